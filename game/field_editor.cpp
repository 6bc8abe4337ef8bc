#include "game/field_editor.h"

#include <algorithm>
#include <cstdint>

#include "door/call.h"
#include "door/input.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "platform/console.h"
#include "platform/pc_keys.h"
#include "support/screen_windows.h"

namespace {

constexpr char kShade = '\xb0';


struct Field {
    std::string text;   // without the light-shade padding
    std::string start;  // the text as it came in, for Escape
    std::size_t width = 1;
    ScreenPos at;  // where the field starts
    std::size_t position = 0;  // characters before the cursor
    bool replacing = true;     // the next printable key replaces the whole text
    bool inserting = false;
};

bool is_editing_key(std::uint8_t scan) {
    return scan == kHome || scan == kCursorLeft || scan == kCursorRight || scan == kEnd || scan == kInsert;
}

CursorShape field_cursor(const Field& field) {
    return field.inserting ? CursorShape{4, 8} : CursorShape{7, 8};
}

std::string padded(const Field& field) {
    std::string cells = field.text.substr(0, field.width);
    cells.append(field.width - cells.size(), kShade);
    return cells;
}

void place_field_cursor(const Field& field) {
    move_cursor({field.at.column + static_cast<int>(field.position), field.at.row});
}

void draw_field(Field& field) {
    hide_cursor();
    fast_write(field.at, console_attr(), padded(field));
    if (field.position >= field.width) field.position = field.width - 1;
    place_field_cursor(field);
    restore_cursor_shape(field_cursor(field));
}

void move_in_field(Field& field, std::uint8_t scan) {
    field.replacing = false;  // moving about means the text is kept for editing
    switch (scan) {
        case kCursorRight:
            if (field.position < field.width) {
                if (field.position >= field.text.size()) field.text.push_back(' ');
                ++field.position;
            }
            break;
        case kCursorLeft:
            if (field.position > 1) --field.position;
            break;
        case kInsert: field.inserting = !field.inserting; break;
        case kHome: field.position = 0; break;
        case kEnd: field.position = field.text.size(); break;
        default: break;
    }
    draw_field(field);
}

void type_into_field(Field& field, char typed) {
    if (field.replacing) {
        field.text.assign(1, typed);
        field.position = 1;
        field.replacing = false;
    } else if (field.position < field.width) {
        if (field.inserting && field.text.size() < field.width) {
            field.text.insert(field.position, 1, typed);
        } else if (field.position < field.text.size()) {
            field.text[field.position] = typed;
        } else {
            field.text.push_back(typed);
        }
        ++field.position;
    }
    draw_field(field);
}

void handle_field_key(Field& field, const Key& key) {
    if (key.extended) {
        if (is_editing_key(key.code)) move_in_field(field, key.code);
        return;  // ALT-T and ALT-L have done their work; they type nothing here
    }
    const std::uint8_t k = is_key(key) ? key.code : 0;
    if (field.replacing && (k == ' ' || k == kBackspace || k == kEnter)) field.replacing = false;
    if (k == kBackspace) {
        if (!field.text.empty() && field.position > 0) {
            field.text.erase(field.position - 1, 1);
            --field.position;
            draw_field(field);
        }
    } else if (k == kEscape) {
        field.text = field.start;
        field.position = field.text.size();
        field.replacing = true;
        draw_field(field);
    } else if (k >= ' ' && k != 127) {
        // Control keys are left out: the field holds a name that reaches the
        // caller's screen.
        type_into_field(field, static_cast<char>(k));
    }
}

// Takes the padding (and any stray carriage return) out of the text, from
// its end towards its start, blanking each one's cell.
void finish_field(Field& field) {
    std::string cells = padded(field);
    for (std::size_t i = cells.size(); i-- > 0;) {
        if (cells[i] != kShade && cells[i] != '\r') continue;
        fast_write({field.at.column + static_cast<int>(i), field.at.row}, console_attr(), " ");
        cells.erase(i, 1);
    }
    field.text = cells;
    place_field_cursor(field);
}

}  // namespace

void edit_field(Call& call, std::string& text, int width) {
    const CursorShape kept = get_cursor_shape();
    set_cursor_shape(7, 8);
    Field field;
    field.at = console_view().cursor;
    field.width = static_cast<std::size_t>(std::clamp(width, 1, kScreenColumns + 1 - field.at.column));
    field.text = text.substr(0, field.width);
    field.start = field.text;
    field.position = field.text.size();
    draw_field(field);

    for (;;) {
        // The sysop's keys only; the editing keys come back instead of being
        // taken as hot keys.
        const Key key = next_key(call, {.order = KeyOrder::keyboard_only, .keep = is_editing_key});
        handle_field_key(field, key);
        if (is_plain_key(key, kEnter) || !carrier_present(call) || call.session.exit_requested) break;
    }
    finish_field(field);
    restore_cursor_shape(kept);
    text = field.text;
}
