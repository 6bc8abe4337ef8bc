#include "tools/ansi_art.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>

#include "door/file_display.h"
#include "door/session.h"
#include "platform/ansi_interpreter.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr std::uint8_t kPlainAttr = 0x07;
constexpr ScreenCell kBlankCell{' ', kPlainAttr};
constexpr int kPageRows = kScreenRows;  // ANSI art holds one page in one screen
constexpr int kTextAreaRows = 23;       // rows 24 and 25 hold the sysop's status bar
constexpr int kMostLinesOnPage = kDefaultScreenRows - 2;  // one more brings the door's page prompt
constexpr std::size_t kLongestLine = 255;  // the door cuts longer lines
constexpr int kTallestArt = 100 * kPageRows;

constexpr char kCtrlZ = 26;  // the end of the art, before its SAUCE record (and of a shown file)

bool is_blank(const ScreenCell& cell) { return cell == kBlankCell; }

// A file of page breaks is page after page of blank rows, so they are told
// apart quickly: by their bytes, of which a cell's value is made and
// nothing else.
static_assert(std::has_unique_object_representations_v<ScreenCell>);
constexpr ScreenRow kBlankRow = [] {
    ScreenRow row;
    row.fill(kBlankCell);
    return row;
}();
bool is_blank_row(const ScreenRow& row) { return std::memcmp(row.data(), kBlankRow.data(), sizeof row) == 0; }

std::string position_text(int row, int column) {
    return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

// A sequence as a message quotes it: a very long one is shortened.
std::string sequence_text(const std::string& sequence) {
    constexpr std::size_t kLongest = 60;
    return sequence.size() <= kLongest ? sequence : sequence.substr(0, kLongest - 3) + "...";
}

// ---- A shown file, drawn the way the door draws it ----

struct DoorScreen {
    AnsiInterpreter interp;
    ScreenModel model;

    void feed(std::string_view bytes) {
        for (const char c : bytes) ansi_feed(interp, model, static_cast<std::uint8_t>(c));
    }
};

// Hands the lines of a shown file to take one at a time, read as
// shown_file_lines reads them but a piece of the file at a time, so that a
// file of many short lines never stands in memory as one list. A piece ends
// just after a line end, CR LF kept together.
template <typename Take>
void for_each_shown_line(const std::string& contents, const Take& take) {
    constexpr std::size_t kPieceSize = std::size_t{1} << 14;
    const std::string_view text = std::string_view(contents).substr(0, contents.find(kCtrlZ));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.size();
        const std::size_t line_end = text.find_first_of("\r\n", start + kPieceSize);
        if (start + kPieceSize < text.size() && line_end != std::string_view::npos) {
            end = line_end + 1;
            if (text[line_end] == '\r' && end < text.size() && text[end] == '\n') ++end;
        }
        for (const std::string& line : shown_file_lines(std::string(text.substr(start, end - start)))) take(line);
        start = end;
    }
}

// Draws a shown file as the door draws it for a caller with colour, and
// hands take each page's screen as it stands when the door pauses (or
// ends). One screen is kept, however many pages there are.
template <typename Take>
void draw_shown_pages(const std::string& contents, const Take& take) {
    DoorScreen screen;
    screen.feed(kShownFileColour);
    int line_count = 0;
    bool page_open = false;  // lines drawn since the last page ended
    bool any_page = false;
    for_each_shown_line(contents, [&](const std::string& line) {
        for (const char c : line) screen.feed(shown_byte_text(static_cast<std::uint8_t>(c), true));
        screen.feed("\n\r");
        page_open = true;
        const bool page_break = line.find(static_cast<char>(kPageBreakCode)) != std::string::npos;
        if (!page_full_after_line(line_count, page_break, kDefaultScreenRows)) return;
        take(screen.model.cells);
        any_page = true;
        // The door's prompt sets the plain colour, then the screen is cleared.
        screen.feed("\x1b[0m\x1b[2J");
        screen.feed(kShownFileColour);
        page_open = false;
    });
    if (page_open || !any_page) take(screen.model.cells);
}

// ---- ANSI art out ----

std::string sgr_change(std::uint8_t from, std::uint8_t to) {
    if (from == to) return {};
    std::vector<int> params;
    std::uint8_t base = from;
    const bool bright_off = (from & 0x08) && !(to & 0x08);
    const bool blink_off = (from & 0x80) && !(to & 0x80);
    if (bright_off || blink_off) {
        params.push_back(0);
        base = kPlainAttr;
    }
    if ((to & 0x08) && !(base & 0x08)) params.push_back(1);
    if ((to & 0x80) && !(base & 0x80)) params.push_back(5);
    if ((to & 0x07) != (base & 0x07)) params.push_back(30 + kAnsiPcColour[to & 0x07]);
    if ((to & 0x70) != (base & 0x70)) params.push_back(40 + kAnsiPcColour[(to >> 4) & 0x07]);
    std::string text = "\x1b[";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) text += ';';
        text += std::to_string(params[i]);
    }
    return text + "m";
}

// The last column that differs from the ground, a cell as a clear leaves it.
int last_drawn_column(const ScreenRow& row, const ScreenCell& ground = kBlankCell) {
    for (int column = kScreenColumns; column >= 1; --column) {
        if (cell_at(row, column) != ground) return column;
    }
    return 0;
}

// One row of art. Blank cells are passed over with a cursor move when the
// colour in force would draw them otherwise.
std::string art_row(const ScreenRow& row, std::uint8_t& attr) {
    std::string text;
    const int last = last_drawn_column(row);
    int column = 1;
    while (column <= last) {
        const ScreenCell& cell = cell_at(row, column);
        if (is_blank(cell) && attr != kPlainAttr) {
            int run = 1;
            while (is_blank(cell_at(row, column + run))) ++run;
            text += "\x1b[" + std::to_string(run) + "C";
            column += run;
            continue;
        }
        text += sgr_change(attr, cell.attr);
        attr = cell.attr;
        text += static_cast<char>(cell.ch);
        ++column;
    }
    return text;
}

void put_number(std::string& record, std::size_t offset, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put_text(std::string& record, std::size_t offset, const std::string& text, std::size_t width) {
    record.replace(offset, width, text.substr(0, width) + std::string(width - std::min(width, text.size()), ' '));
}

// The 128-byte SAUCE record of character art, ANSi, 80 columns wide. Its
// count of lines holds at most 65535; a taller picture says that many.
std::string sauce_record(const std::string& title, const std::string& date, std::size_t art_size, std::size_t lines) {
    std::string record(128, '\0');
    put_text(record, 0, "SAUCE00", 7);
    put_text(record, 7, title, 35);
    put_text(record, 42, "", 20);  // author
    put_text(record, 62, "", 20);  // group
    put_text(record, 82, date, 8);
    put_number(record, 90, static_cast<unsigned>(art_size), 4);
    record[94] = 1;  // data type: character
    record[95] = 1;  // file type: ANSi
    put_number(record, 96, kScreenColumns, 2);
    put_number(record, 98, static_cast<unsigned>(std::min<std::size_t>(lines, 0xFFFF)), 2);
    const std::string font = "IBM VGA";
    record.replace(106, font.size(), font);
    return record;
}

// The pages' rows, one below the other, written as ANSI art and handed to
// a sink in pieces. The art ends after its last drawn row: blank rows are
// only counted until a drawn row follows them.
struct ArtWriter {
    static constexpr std::size_t kPieceSize = std::size_t{1} << 16;

    std::string out;            // art not handed over yet
    std::size_t art_size = 0;   // bytes of art made
    std::size_t rows = 0;       // rows of art made
    std::size_t blank_rows = 0; // blank rows since the last drawn one
    bool row_unended = false;   // the last drawn row still wants its end
    bool full_width = false;    // that row is drawn to column 80
    std::uint8_t attr = kPlainAttr;
    bool sink_ok = true;

    void hand_over(const ArtSink& sink) {
        art_size += out.size();
        if (sink_ok && !out.empty()) sink_ok = sink(out);
        out.clear();
    }

    // A terminal that scrolls fills the new row in the colour in force, so
    // the plain colour comes back before each row ends. A row drawn to
    // column 80 has put the cursor on the next row already, and that row is
    // cleared again.
    void end_row() {
        if (!row_unended) return;
        if (attr != kPlainAttr) out += full_width ? "\x1b[0m\x1b[K" : "\x1b[0m";
        attr = kPlainAttr;
        if (!full_width) out += "\r\n";
        row_unended = false;
    }

    void add(const ScreenRow& row, const ArtSink& sink) {
        if (is_blank_row(row)) {
            ++blank_rows;
            return;
        }
        const int last = last_drawn_column(row);
        end_row();
        for (; blank_rows > 0; --blank_rows, ++rows) out += "\r\n";
        out += art_row(row, attr);
        ++rows;
        row_unended = true;
        full_width = last == kScreenColumns;
        if (out.size() >= kPieceSize) hand_over(sink);
    }

    // The colour back to plain after the last drawn row, then the end of
    // the art and its SAUCE record.
    bool finish(const std::string& title, const std::string& date, const ArtSink& sink) {
        if (attr != kPlainAttr) out += "\x1b[0m";
        hand_over(sink);
        out = kCtrlZ + sauce_record(title, date, art_size, rows);
        if (sink_ok) sink_ok = sink(out);
        return sink_ok;
    }
};

// ---- ANSI art in ----

struct Canvas {
    std::vector<ScreenRow> rows;
    int row = 0;     // the cursor, from 0
    int column = 0;
    std::uint8_t attr = kPlainAttr;
    int saved_row = 0;
    int saved_column = 0;
    bool ice_colours = false;
    std::string error;

    void fail(const std::string& why) {
        if (error.empty()) error = why;
    }

    ScreenCell* cell(int r, int c) {
        if (r >= kTallestArt) {
            fail("the picture is taller than " + std::to_string(kTallestArt) + " rows");
            return nullptr;
        }
        if (static_cast<std::size_t>(r) >= rows.size()) {
            ScreenRow blank;
            blank.fill(kBlankCell);
            rows.resize(static_cast<std::size_t>(r) + 1, blank);
        }
        return &rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    }

    void put(std::uint8_t glyph) {
        if (ScreenCell* target = cell(row, column)) *target = ScreenCell{glyph, attr};
        if (++column == kScreenColumns) {
            column = 0;
            ++row;
        }
    }
};

int count_or_one(const std::vector<int>& values, std::size_t i) {
    if (i >= values.size() || values[i] <= 0) return 1;
    return std::min(values[i], kTallestArt);
}

// Colours as a PC shows them: the attribute's bits are what the door sends.
void apply_sgr(Canvas& canvas, const std::vector<int>& values, const std::string& sequence) {
    for (const int value : values) {
        const std::optional<std::uint8_t> attr = sgr_attribute(canvas.attr, value);
        if (!attr) {
            canvas.fail("the colour sequence " + sequence_text(sequence) + " at " +
                        position_text(canvas.row + 1, canvas.column + 1) +
                        " has no match among the door's sixteen colours on eight backgrounds");
            return;
        }
        canvas.attr = *attr;
    }
}

void clear_canvas(Canvas& canvas) {
    const std::size_t height = canvas.attr == kPlainAttr ? 0 : std::max<std::size_t>(canvas.rows.size(), kPageRows);
    canvas.rows.clear();
    if (height > 0) {
        ScreenRow filled;
        filled.fill(ScreenCell{' ', canvas.attr});
        canvas.rows.resize(height, filled);
    }
    canvas.row = 0;
    canvas.column = 0;
}

void run_csi(Canvas& canvas, const std::string& params, char final_byte) {
    const std::string sequence = "ESC[" + params + final_byte;
    const bool private_mode = !params.empty() && (params[0] == '?' || params[0] == '=');
    const std::vector<int> values = ansi_parameters(private_mode ? params.substr(1) : params);
    const auto refuse = [&] {
        canvas.fail("the sequence " + sequence_text(sequence) + " at " +
                    position_text(canvas.row + 1, canvas.column + 1) + " is not one the door's screens can follow");
    };
    // A parameter that is no number (sub-parameters, intermediate bytes, a
    // number past int) would be read as some other one.
    if (std::find(values.begin(), values.end(), -2) != values.end()) {
        refuse();
        return;
    }
    switch (final_byte) {
        case 'm':
            if (!private_mode) {
                apply_sgr(canvas, values, sequence);
                return;
            }
            break;
        case 'H':
        case 'f':
            canvas.row = count_or_one(values, 0) - 1;
            canvas.column = std::min(count_or_one(values, 1), kScreenColumns) - 1;
            return;
        case 'A': canvas.row = std::max(0, canvas.row - count_or_one(values, 0)); return;
        case 'B': canvas.row = std::min(kTallestArt, canvas.row + count_or_one(values, 0)); return;
        case 'C': canvas.column = std::min(kScreenColumns - 1, canvas.column + count_or_one(values, 0)); return;
        case 'D': canvas.column = std::max(0, canvas.column - count_or_one(values, 0)); return;
        case 'J':
            if (values.size() == 1 && values[0] == 2) {
                clear_canvas(canvas);
                return;
            }
            break;
        case 'K':
            if (values.size() == 1 && values[0] <= 0) {
                for (int c = canvas.column; c < kScreenColumns; ++c) {
                    if (ScreenCell* target = canvas.cell(canvas.row, c)) *target = ScreenCell{' ', canvas.attr};
                }
                return;
            }
            break;
        case 's':
            canvas.saved_row = canvas.row;
            canvas.saved_column = canvas.column;
            return;
        case 'u':
            canvas.row = canvas.saved_row;
            canvas.column = canvas.saved_column;
            return;
        case 'h':
        case 'l':
            // Terminal modes (line wrap, cursor shown) change no cell; one
            // turns the blink bit into bright backgrounds.
            if (params == "?33" && final_byte == 'h') canvas.ice_colours = true;
            if (private_mode) return;
            break;
        default: break;
    }
    refuse();
}

// How a byte that stops a sequence reads in a message.
std::string byte_text(std::uint8_t byte) {
    if (byte > ' ' && byte < 0x7F) return std::string(1, static_cast<char>(byte));
    return "byte " + std::to_string(byte);
}

// A CSI sequence's parameters are taken whatever their length: colour lists
// such as ESC[0;1;5;37;44m run long in art.
void draw_art(Canvas& canvas, const std::string& art) {
    enum class State { ground, escape, csi } state = State::ground;
    std::string params;
    const auto broken_off = [&](const std::string& sequence, const std::string& by) {
        canvas.fail("the sequence " + sequence_text(sequence) + " at " +
                    position_text(canvas.row + 1, canvas.column + 1) + " is " + by +
                    "; the door's screens cannot follow it");
    };
    for (const char c : art) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (state == State::csi) {
            if (byte >= 0x40 && byte <= 0x7E) {
                state = State::ground;
                run_csi(canvas, params, static_cast<char>(byte));
            } else if (byte >= 0x20 && byte <= 0x3F) {
                params += c;
            } else {
                broken_off("ESC[" + params, "broken off by " + byte_text(byte));
            }
            if (!canvas.error.empty()) return;
            continue;
        }
        if (state == State::escape) {
            state = State::ground;
            if (byte != '[') {
                canvas.fail("the sequence ESC " + byte_text(byte) + " at " +
                            position_text(canvas.row + 1, canvas.column + 1) +
                            " is not one the door's screens can follow");
                return;
            }
            state = State::csi;
            params.clear();
            continue;
        }
        switch (byte) {
            case 27: state = State::escape; break;
            case '\r': canvas.column = 0; break;
            case '\n':
                // Art editors end a row with LF alone too.
                canvas.column = 0;
                ++canvas.row;
                break;
            case '\b': canvas.column = std::max(0, canvas.column - 1); break;
            case '\t':
                do {
                    canvas.put(' ');
                } while (canvas.column % 8 != 0);
                break;
            case 7:
                canvas.fail("byte 7 at " + position_text(canvas.row + 1, canvas.column + 1) +
                            " rings the caller's bell instead of showing a glyph");
                break;
            default:
                if (byte >= kFirstDoorCode) {
                    canvas.fail("the glyph " + std::to_string(byte) + " at " +
                                position_text(canvas.row + 1, canvas.column + 1) +
                                " is read by the door as one of its codes (225 to 255) and cannot be shown");
                }
                canvas.put(byte);
                break;
        }
        if (!canvas.error.empty()) return;
    }
    if (state == State::escape) broken_off("ESC", "where the art ends");
    if (state == State::csi) broken_off("ESC[" + params, "where the art ends");
}

struct ArtBody {
    std::string content;
    std::string error;
    bool ice_colours = false;
};

unsigned number_at(const std::string& record, std::size_t offset, int bytes) {
    unsigned value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value * 256 + static_cast<std::uint8_t>(record[offset + i]);
    return value;
}

// The art without its SAUCE record, comment block and end-of-file mark, and
// what the record says about how to read it.
ArtBody art_body(const std::string& art) {
    ArtBody body;
    std::string data = art;
    constexpr std::size_t kRecordSize = 128;
    if (data.size() >= kRecordSize && data.compare(data.size() - kRecordSize, 5, "SAUCE") == 0) {
        const std::string record = data.substr(data.size() - kRecordSize);
        data.resize(data.size() - kRecordSize);
        const std::size_t comment_size = 5 + 64 * static_cast<std::size_t>(static_cast<std::uint8_t>(record[104]));
        if (record[104] != 0 && data.size() >= comment_size &&
            data.compare(data.size() - comment_size, 5, "COMNT") == 0) {
            data.resize(data.size() - comment_size);
        }
        const int data_type = static_cast<std::uint8_t>(record[94]);
        const int file_type = static_cast<std::uint8_t>(record[95]);
        const unsigned width = number_at(record, 96, 2);
        if (data_type != 0 && (data_type != 1 || file_type > 1)) {
            body.error = "the SAUCE record names data type " + std::to_string(data_type) + ", file type " +
                         std::to_string(file_type) + "; only ASCII or ANSi character art can be shown";
        } else if (data_type == 1 && width != 0 && width != kScreenColumns) {
            body.error = "the picture is " + std::to_string(width) + " columns wide; the door's screen has 80";
        }
        body.ice_colours = data_type == 1 && (record[105] & 0x01) != 0;
    }
    body.content = data.substr(0, data.find(kCtrlZ));
    return body;
}

// What the screen of a page is cleared to: the cell in its bottom right
// corner, which nothing but a clear can set (drawing it scrolls the screen),
// or the plain blank on a page of fewer rows.
ScreenCell page_ground(const std::vector<ScreenRow>& rows, std::size_t first) {
    const std::size_t corner_row = first + kPageRows - 1;
    if (corner_row >= rows.size()) return kBlankCell;
    const ScreenCell corner = cell_at(rows[corner_row], kScreenColumns);
    return corner.ch == ' ' ? corner : kBlankCell;
}

// Checks each 25-row screen of the canvas against what the door can draw
// without scrolling: rows 1 to 23, and of the last cell of row 23 (after
// which the cursor would stand on the status bar) only a blank, which a
// clear to the end of the row draws.
std::string out_of_reach(const std::vector<ScreenRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i % kPageRows) + 1;
        const int screen = static_cast<int>(i / kPageRows) + 1;
        const int last = last_drawn_column(rows[i], page_ground(rows, i - i % kPageRows));
        const std::string where = "row " + std::to_string(row) + " of screen " + std::to_string(screen);
        if (row > kTextAreaRows && last > 0) {
            return where + " is drawn, but rows 24 and 25 belong to the door's status bar";
        }
        const ScreenCell& corner = cell_at(rows[i], kScreenColumns);
        if (row == kTextAreaRows && last == kScreenColumns && corner.ch != ' ') {
            return where + " is drawn to column 80, which would scroll the door's screen; leave that cell blank";
        }
    }
    return {};
}

std::string blink_cell(const std::vector<ScreenRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            if (cell_at(rows[i], column).attr & 0x80) return position_text(static_cast<int>(i) + 1, column);
        }
    }
    return {};
}

// ---- The door's format out ----

// The door's colour codes that take the caller's colour from one attribute
// to another. A foreground of 0 to 7 also resets background and blinking.
std::string door_colour_codes(std::uint8_t from, std::uint8_t to) {
    std::string codes;
    std::uint8_t current = from;
    const std::uint8_t foreground = to & 0x0F;
    const bool blink = (to & 0x80) != 0;
    const bool blink_off = (current & 0x80) && !blink;
    const bool bright_off = (current & 0x08) && !(foreground & 0x08);
    if ((current & 0x0F) != foreground || blink_off || bright_off) {
        if (foreground >= 8 && blink_off) {
            codes += static_cast<char>(kResetCode);
            current = kPlainAttr;
        }
        codes += static_cast<char>(kFirstForegroundCode + foreground);
        current = foreground < 8 ? foreground : static_cast<std::uint8_t>((current & 0xF0) | foreground);
    }
    const int background = (to >> 4) & 0x07;
    if (((current >> 4) & 0x07) != background) {
        codes += static_cast<char>(kFirstBackgroundCode + background);
        current = static_cast<std::uint8_t>((current & 0x8F) | (background << 4));
    }
    if (blink && !(current & 0x80)) codes += static_cast<char>(kBlinkCode);
    return codes;
}

// Writes the lines of a shown file, keeping track of where the caller's
// cursor stands: the door ends every line with LF CR.
struct DoorWriter {
    std::string out;
    std::string line;
    int lines_on_page = 0;
    ScreenPos cursor{1, 1};
    std::uint8_t attr = kPlainAttr;
    ScreenCell ground = kBlankCell;  // what the page's clear left in every cell

    static constexpr std::size_t kHomeRoom = 3;  // "\e[H" before a line end low on the screen

    void end_line() {
        if (cursor.row >= kTextAreaRows) {
            // The line end would push the cursor onto the status bar.
            line += "\x1b[H";
            cursor = ScreenPos{1, 1};
        }
        out += line + "\r\n";
        line.clear();
        ++lines_on_page;
        cursor = ScreenPos{1, cursor.row + 1};
    }

    // The cells passed over on the cursor's row are ones the page's clear
    // left, so in the colour of the clear blanks can step over them too.
    std::string move_to(ScreenPos at) const {
        if (at == cursor) return {};
        const std::string jump = "\x1b[" + std::to_string(at.row) + ";" + std::to_string(at.column) + "H";
        if (at.row != cursor.row || at.column < cursor.column) return jump;
        const int gap = at.column - cursor.column;
        const std::string step = "\x1b[" + std::to_string(gap) + "C";
        if (attr == ground.attr && static_cast<std::size_t>(gap) <= step.size()) return std::string(gap, ' ');
        return step.size() < jump.size() ? step : jump;
    }

    // Adds what piece() gives, on a new line when it does not fit there;
    // piece() is asked again then, as the line end moved the cursor.
    template <typename Piece>
    void add(const Piece& piece) {
        std::string text = piece();
        if (line.size() + text.size() + kHomeRoom > kLongestLine) {
            end_line();
            text = piece();
        }
        line += text;
    }

    void append(const std::string& text) {
        add([&] { return text; });
    }

    void put(ScreenPos at, const ScreenCell& cell) {
        add([&] { return move_to(at) + door_colour_codes(attr, cell.attr) + static_cast<char>(cell.ch); });
        attr = cell.attr;
        cursor = at.column == kScreenColumns ? ScreenPos{1, at.row + 1} : ScreenPos{at.column + 1, at.row};
    }

    // Blanks from a place to the end of its row, in one colour: the cursor
    // stays where it is.
    void clear_to_end(ScreenPos at, std::uint8_t blank_attr) {
        add([&] { return move_to(at) + door_colour_codes(attr, blank_attr) + static_cast<char>(kClearToEndCode); });
        attr = blank_attr;
        cursor = at;
    }
};

// Where a row ends in blanks of one colour other than the ground's, which a
// clear to the end of the row draws without taking the cursor past column
// 80; beyond the row when it does not.
int blank_tail_start(const ScreenRow& cells, const ScreenCell& ground) {
    const ScreenCell last = cell_at(cells, kScreenColumns);
    if (last.ch != ' ' || last == ground) return kScreenColumns + 1;
    int start = kScreenColumns;
    while (start > 1 && cell_at(cells, start - 1) == last) --start;
    return start;
}

// One page: cleared first in the colour of its ground (a literal clear
// reaches callers without colour too), drawn, and ended with the cursor under
// the picture, where the door's prompt goes. Every page but the last forces
// the door's pause.
void write_page(DoorWriter& writer, const std::vector<ScreenRow>& rows, std::size_t first, bool last_page) {
    writer.ground = page_ground(rows, first);
    writer.append(static_cast<char>(kResetCode) + door_colour_codes(kPlainAttr, writer.ground.attr) + "\x1b[2J");
    writer.attr = writer.ground.attr;
    writer.cursor = ScreenPos{1, 1};
    int last_row = 0;
    for (int row = 1; row <= kTextAreaRows; ++row) {
        const std::size_t index = first + static_cast<std::size_t>(row - 1);
        if (index >= rows.size()) break;
        const ScreenRow& cells = rows[index];
        const int last = last_drawn_column(cells, writer.ground);
        if (last == 0) continue;
        last_row = row;
        const int blank_tail = blank_tail_start(cells, writer.ground);
        for (int column = 1; column < blank_tail; ++column) {
            const ScreenCell& cell = cell_at(cells, column);
            // Cells stay as the clear left them where they can.
            if (cell != writer.ground) writer.put(ScreenPos{column, row}, cell);
        }
        if (blank_tail <= kScreenColumns) {
            writer.clear_to_end(ScreenPos{blank_tail, row}, cell_at(cells, kScreenColumns).attr);
        }
    }
    std::string ending;
    if (writer.attr != kPlainAttr) ending += static_cast<char>(kResetCode);
    writer.attr = kPlainAttr;
    const int prompt_row = std::clamp(last_row, 1, kTextAreaRows - 1);
    ending += "\x1b[" + std::to_string(prompt_row) + ";1H";
    if (!last_page) ending += static_cast<char>(kPageBreakCode);
    writer.append(ending);
    writer.cursor = ScreenPos{1, prompt_row};
    writer.end_line();
}

std::string read_error(const std::string& path) {
    return "Cannot read " + path + ": " + std::strerror(errno);
}

// Reads a file to convert; the error line when it cannot be read whole.
std::string read_whole(const std::string& path, std::string& contents) {
    if (!file_read_all(path, contents, FileRole::sysop, kFileReadLimit + 1)) return read_error(path);
    if (contents.size() <= kFileReadLimit) return {};
    contents.clear();
    contents.shrink_to_fit();
    return "Cannot convert " + path + ": it is larger than " + std::to_string(kFileReadLimit >> 20) +
           " MiB, the most the door reads of a file.";
}

std::string today() {
    const ClockReading now = clock_read();
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", now.year % 10000, now.month % 100, now.day % 100);
    return text;
}

}  // namespace

std::vector<ScreenGrid> shown_file_pages(const std::string& contents) {
    std::vector<ScreenGrid> pages;
    draw_shown_pages(contents, [&](const ScreenGrid& page) { pages.push_back(page); });
    return pages;
}

bool write_shown_text_as_ansi_art(const std::string& contents, const std::string& title, const std::string& date,
                                  const ArtSink& sink) {
    ArtWriter writer;
    draw_shown_pages(contents, [&](const ScreenGrid& page) {
        for (const ScreenRow& row : page) writer.add(row, sink);
    });
    return writer.finish(title, date, sink);
}

ArtConversion shown_text_as_ansi_art(const std::string& contents, const std::string& title,
                                     const std::string& date) {
    ArtConversion art{true, {}, {}};
    write_shown_text_as_ansi_art(contents, title, date, [&](const std::string& piece) {
        art.bytes += piece;
        return true;
    });
    return art;
}

ArtConversion ansi_art_text_as_shown_file(const std::string& art) {
    const ArtBody body = art_body(art);
    if (!body.error.empty()) return ArtConversion{false, {}, body.error};
    Canvas canvas;
    canvas.ice_colours = body.ice_colours;
    draw_art(canvas, body.content);
    if (!canvas.error.empty()) return ArtConversion{false, {}, canvas.error};
    while (!canvas.rows.empty() && last_drawn_column(canvas.rows.back()) == 0) canvas.rows.pop_back();
    if (canvas.ice_colours) {
        const std::string where = blink_cell(canvas.rows);
        if (!where.empty()) {
            return ArtConversion{false, {}, "the picture uses bright backgrounds (iCE colours) at " + where +
                                                "; the door's screens blink there instead"};
        }
    }
    const std::string unreachable = out_of_reach(canvas.rows);
    if (!unreachable.empty()) return ArtConversion{false, {}, unreachable};

    DoorWriter writer;
    const std::size_t pages = std::max<std::size_t>(1, (canvas.rows.size() + kPageRows - 1) / kPageRows);
    for (std::size_t page = 0; page < pages; ++page) {
        writer.lines_on_page = 0;
        write_page(writer, canvas.rows, page * kPageRows, page + 1 == pages);
        if (writer.lines_on_page > kMostLinesOnPage) {
            return ArtConversion{false, {},
                                 "screen " + std::to_string(page + 1) + " takes " +
                                     std::to_string(writer.lines_on_page) + " lines in the door's format, more than " +
                                     std::to_string(kMostLinesOnPage) +
                                     " would bring the door's page prompt; use fewer colour changes"};
        }
    }
    return ArtConversion{true, writer.out, {}};
}

ArtConversion write_shown_file_as_ansi_art(const std::string& path, const ArtSink& sink) {
    std::string contents;
    const std::string error = read_whole(path, contents);
    if (!error.empty()) return ArtConversion{false, {}, error};
    if (!write_shown_text_as_ansi_art(contents, std::filesystem::path(path).filename().string(), today(), sink)) {
        return ArtConversion{false, {}, "Error writing the art of " + path + "."};
    }
    return ArtConversion{true, {}, {}};
}

ArtConversion shown_file_as_ansi_art(const std::string& path) {
    std::string bytes;
    ArtConversion art = write_shown_file_as_ansi_art(path, [&](const std::string& piece) {
        bytes += piece;
        return true;
    });
    if (art.ok) art.bytes = std::move(bytes);
    return art;
}

ArtConversion ansi_art_as_shown_file(const std::string& path) {
    std::string art;
    const std::string error = read_whole(path, art);
    if (!error.empty()) return ArtConversion{false, {}, error};
    return ansi_art_text_as_shown_file(art);
}
