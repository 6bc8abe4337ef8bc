#include "platform/display.h"

#include <curses.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <cwchar>

#include "platform/cp437.h"

namespace {

bool active = false;
bool utf8 = false;
bool shown_once = false;
ScreenGrid shown{};
int shown_col = -1;
int shown_row = -1;
int shown_visibility = -1;

// Saved for the signal path, where curses itself may not be called.
termios saved_modes{};
bool saved_modes_valid = false;
char reset_sequence[64] = {};
std::size_t reset_length = 0;

// PC colour numbers (blue = 1, red = 4) to curses colour numbers.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool bright_colours = false;

short pair_for(std::uint8_t attr) {
    const int fg = bright_colours ? (attr & 0x0F) : (attr & 0x07);
    const int bg = (attr >> 4) & 0x07;
    return static_cast<short>(1 + fg * 8 + bg);
}

void set_up_colours() {
    if (!has_colors()) return;
    start_color();
    bright_colours = COLORS >= 16 && COLOR_PAIRS >= 129;
    const int foregrounds = bright_colours ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg) {
        const short curses_fg = static_cast<short>(kPcToCurses[fg & 7] + (fg & 8));
        for (int bg = 0; bg < 8; ++bg) {
            init_pair(static_cast<short>(1 + fg * 8 + bg), curses_fg, kPcToCurses[bg]);
        }
    }
}

void remember_reset_sequence() {
    reset_length = 0;
    for (const char* cap : {"rmcup", "sgr0", "cnorm"}) {
        const char* seq = tigetstr(cap);
        if (seq == nullptr || seq == reinterpret_cast<char*>(-1)) continue;
        const std::size_t n = std::strlen(seq);
        if (reset_length + n >= sizeof reset_sequence) break;
        std::memcpy(reset_sequence + reset_length, seq, n);
        reset_length += n;
    }
}

void draw_cell(int row, int col, const ScreenCell& cell) {
    attr_t attrs = A_NORMAL;
    if (!bright_colours && (cell.attr & 0x08) != 0) attrs |= A_BOLD;
    if ((cell.attr & 0x80) != 0) attrs |= A_BLINK;
    wchar_t glyph[2] = {0, 0};
    if (utf8) {
        glyph[0] = static_cast<wchar_t>(cp437_to_unicode(cell.ch));
    } else {
        glyph[0] = static_cast<wchar_t>(cp437_to_ascii(cell.ch));
    }
    cchar_t cc{};
    setcchar(&cc, glyph, attrs, has_colors() ? pair_for(cell.attr) : 0, nullptr);
    mvadd_wch(row, col, &cc);
}

bool is_alt_letter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// Scan codes of ALT and a letter, by letter.
constexpr std::uint8_t kAltScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

void push_extended(std::deque<std::uint8_t>& keys, std::uint8_t scan) {
    keys.push_back(0);
    keys.push_back(scan);
}

bool push_function_key(std::deque<std::uint8_t>& keys, int key) {
    switch (key) {
        case KEY_UP: push_extended(keys, 72); return true;
        case KEY_DOWN: push_extended(keys, 80); return true;
        case KEY_LEFT: push_extended(keys, 75); return true;
        case KEY_RIGHT: push_extended(keys, 77); return true;
        case KEY_HOME: push_extended(keys, 71); return true;
        case KEY_END: push_extended(keys, 79); return true;
        case KEY_IC: push_extended(keys, 82); return true;
        case KEY_DC: push_extended(keys, 83); return true;
        case KEY_PPAGE: push_extended(keys, 73); return true;
        case KEY_NPAGE: push_extended(keys, 81); return true;
        case KEY_BACKSPACE: keys.push_back(8); return true;
        case KEY_ENTER: keys.push_back(13); return true;
        default: break;
    }
    if (key == KEY_F(1)) { push_extended(keys, 59); return true; }
    // xterm-style terminals report ALT-F1 as the 49th function key.
    if (key == KEY_F(49)) { push_extended(keys, 104); return true; }
    return false;
}

void push_plain(std::deque<std::uint8_t>& keys, wint_t ch) {
    if (ch == 127) {
        keys.push_back(8);
    } else if (ch == '\n') {
        keys.push_back(13);
    } else if (ch < 256) {
        keys.push_back(static_cast<std::uint8_t>(ch));
    }
}

// An escape followed at once by a letter is the terminal's ALT-letter; an
// escape followed by F1 is ALT-F1; a lone escape is the Escape key.
void read_after_escape(std::deque<std::uint8_t>& keys) {
    wint_t next = 0;
    const int kind = get_wch(&next);
    if (kind == ERR) {
        keys.push_back(27);
    } else if (kind == KEY_CODE_YES) {
        if (static_cast<int>(next) == KEY_F(1)) {
            push_extended(keys, 104);
        } else if (!push_function_key(keys, static_cast<int>(next))) {
            keys.push_back(27);
        }
    } else if (is_alt_letter(static_cast<int>(next))) {
        const int index = (static_cast<int>(next) | 0x20) - 'a';
        push_extended(keys, kAltScan[index]);
    } else {
        keys.push_back(27);
        push_plain(keys, next);
    }
}

}  // namespace

bool display_start() {
    if (active) return true;
    if (tcgetattr(STDIN_FILENO, &saved_modes) == 0) saved_modes_valid = true;
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    if (newterm(nullptr, stdout, stdin) == nullptr) return false;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    set_up_colours();
    remember_reset_sequence();
    active = true;
    shown_once = false;
    shown_visibility = -1;
    return true;
}

void display_stop() {
    if (!active) return;
    curs_set(1);
    endwin();
    active = false;
}

bool display_active() { return active; }

void display_paint(const ScreenModel& model) {
    if (!active) return;
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    bool changed = false;
    for (int r = 0; r < kScreenRows && r < rows; ++r) {
        for (int c = 0; c < kScreenColumns && c < cols; ++c) {
            if (shown_once && shown[r][c] == model.cells[r][c]) continue;
            // The bottom-right cell of a terminal this size would scroll it.
            if (r == rows - 1 && c == cols - 1) continue;
            draw_cell(r, c, model.cells[r][c]);
            shown[r][c] = model.cells[r][c];
            changed = true;
        }
    }
    shown_once = true;
    const int visibility = model_cursor_hidden(model) ? 0 : (model.cursor_start <= 4 ? 2 : 1);
    if (visibility != shown_visibility) {
        curs_set(visibility);
        shown_visibility = visibility;
        changed = true;
    }
    if (changed || model.cursor_col != shown_col || model.cursor_row != shown_row) {
        move(model.cursor_row < rows ? model.cursor_row : rows - 1,
             model.cursor_col < cols ? model.cursor_col : cols - 1);
        shown_col = model.cursor_col;
        shown_row = model.cursor_row;
        refresh();
    }
}

void display_beep() {
    if (active) beep();
}

void display_read_keys(std::deque<std::uint8_t>& keys) {
    if (!active) return;
    for (;;) {
        wint_t ch = 0;
        const int kind = get_wch(&ch);
        if (kind == ERR) return;
        if (kind == KEY_CODE_YES) {
            if (static_cast<int>(ch) == KEY_RESIZE) {
                shown_once = false;  // repaint everything on the next paint
                clear();
                continue;
            }
            push_function_key(keys, static_cast<int>(ch));
        } else if (ch == 27) {
            read_after_escape(keys);
        } else {
            push_plain(keys, ch);
        }
    }
}

void display_emergency_restore() {
    if (!active) return;
    if (reset_length > 0) {
        const ssize_t ignored = write(STDOUT_FILENO, reset_sequence, reset_length);
        (void)ignored;
    }
    if (saved_modes_valid) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}
