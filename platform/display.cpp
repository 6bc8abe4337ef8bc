#include "platform/display.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "platform/cp437.h"
#include "platform/screen_diff.h"
#include "platform/pc_keys.h"

namespace {

// The frame the terminal shows, so that a paint sends only what changed.
struct Shown {
    bool valid = false;  // false: every cell is drawn on the next paint
    ScreenModel frame;
};

// Colour pairs are made as the screen first needs them: a terminal of eight
// colours has 64 pairs, one short of every PC combination, but no screen
// uses them all.
struct Colours {
    bool enabled = false;
    bool bright = false;  // sixteen foregrounds of its own; else bold makes them bright
    std::array<std::array<short, 8>, 16> pair{};  // 0: not made yet
    int next_pair = 1;
};

bool active = false;
Shown shown;
Colours colours;
std::array<wchar_t, 256> glyphs{};  // each CP437 byte as the terminal draws it

// Saved for the signal path, where curses itself may not be called.
termios saved_modes{};
bool saved_modes_valid = false;
char reset_sequence[96] = {};
std::size_t reset_length = 0;

// PC colour numbers (blue = 1, red = 4) to curses colour numbers.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Box and block glyphs as Unicode in a UTF-8 locale; elsewhere, and for any
// glyph the terminal would not draw one cell wide, a plain ASCII stand-in.
void build_glyphs(bool utf8) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        glyphs[byte] = static_cast<wchar_t>(cp437_to_ascii(byte));
        if (utf8) {
            const auto wide = static_cast<wchar_t>(cp437_to_unicode(byte));
            if (wcwidth(wide) == 1) glyphs[byte] = wide;
        }
    }
}

void set_up_colours() {
    colours = Colours{};
    if (!has_colors() || start_color() != OK) return;
    colours.enabled = true;
    colours.bright = COLORS >= 16;
}

short pair_for(int fg, int bg) {
    short& pair = colours.pair[fg][bg];
    if (pair == 0 && colours.next_pair < COLOR_PAIRS && colours.next_pair < 0x7FFF) {
        const auto number = static_cast<short>(colours.next_pair);
        const auto curses_fg = static_cast<short>(kPcToCurses[fg & 7] + ((fg & 8) != 0 ? 8 : 0));
        if (init_pair(number, curses_fg, kPcToCurses[bg]) == OK) {
            pair = number;
            ++colours.next_pair;
        }
    }
    return pair;  // 0 when the terminal has no pair left: its own colours
}

void remember_reset_sequence() {
    reset_length = 0;
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
        const char* seq = tigetstr(cap);
        if (seq == nullptr || seq == reinterpret_cast<char*>(-1)) continue;
        const std::size_t n = std::strlen(seq);
        if (reset_length + n > sizeof reset_sequence) break;
        std::memcpy(reset_sequence + reset_length, seq, n);
        reset_length += n;
    }
}

void draw_cell(int row, int col, const ScreenCell& cell) {
    int fg = cell.attr & 0x0F;
    const int bg = (cell.attr >> 4) & 0x07;
    attr_t attrs = (cell.attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
    short pair = 0;
    std::uint8_t ch = cell.ch;
    if (colours.enabled) {
        if (!colours.bright && (fg & 8) != 0) {
            attrs |= A_BOLD;
            fg &= 7;
        }
        pair = pair_for(fg, bg);
    } else {
        // A screen without colours: bright is bold, a coloured background
        // (the status bar's light grey) is reverse, black on black is blank.
        if ((fg & 8) != 0) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        if (bg == 0 && (fg & 7) == 0) ch = ' ';
    }
    const wchar_t text[2] = {glyphs[ch], 0};
    cchar_t cc{};
    setcchar(&cc, text, attrs, pair, nullptr);
    // At the bottom-right corner curses reports that the cursor cannot move
    // on, but the cell is drawn.
    mvadd_wch(row, col, &cc);
}

int curses_visibility(CursorLook look) {
    switch (look) {
        case CursorLook::hidden: return 0;
        case CursorLook::line: return 1;
        case CursorLook::block: return 2;
    }
    return 1;
}

// Curses counts lines and columns from 0. Cells beyond a small window are
// not drawn; the cursor is kept inside it.
void paint(const ScreenChanges& changes) {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    for (const PaintRun& run : changes.runs) {
        const int row = run.start.row - 1;
        for (std::size_t i = 0; i < run.cells.size(); ++i) {
            const int col = run.start.column - 1 + static_cast<int>(i);
            if (row < rows && col < cols) draw_cell(row, col, run.cells[i]);
        }
    }
    if (changes.cursor_look) curs_set(curses_visibility(*changes.cursor_look));
    if (changes.cursor) {
        move(std::min(changes.cursor->row - 1, rows - 1), std::min(changes.cursor->column - 1, cols - 1));
        refresh();
    }
}

// After the window changed size: the whole of the last picture again.
void repaint_shown() {
    clear();
    if (!shown.valid) {
        refresh();
        return;
    }
    ScreenChanges everything = screen_changes(nullptr, shown.frame);
    everything.cursor_look.reset();  // the cursor keeps its look
    paint(everything);
}

// Other sequences that terminals send for the same keys.
void define_alternate_keys() {
    struct Alternate {
        const char* sequence;
        int key;
    };
    const Alternate alternates[] = {
        {"\x1b[A", KEY_UP},     {"\x1b[B", KEY_DOWN},  {"\x1b[C", KEY_RIGHT},  {"\x1b[D", KEY_LEFT},
        {"\x1bOA", KEY_UP},     {"\x1bOB", KEY_DOWN},  {"\x1bOC", KEY_RIGHT},  {"\x1bOD", KEY_LEFT},
        {"\x1b[H", KEY_HOME},   {"\x1b[F", KEY_END},   {"\x1bOH", KEY_HOME},   {"\x1bOF", KEY_END},
        {"\x1b[1~", KEY_HOME},  {"\x1b[4~", KEY_END},  {"\x1b[7~", KEY_HOME},  {"\x1b[8~", KEY_END},
        {"\x1b[2~", KEY_IC},    {"\x1b[3~", KEY_DC},   {"\x1b[1;3P", KEY_F(49)}, {"\x1bOP", KEY_F(1)},
    };
    for (const Alternate& a : alternates) {
        if (key_defined(a.sequence) == 0) define_key(a.sequence, a.key);
    }
}

bool is_letter(wint_t ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// Scan codes of ALT and a letter, by letter.

void push_extended(std::deque<std::uint8_t>& keys, std::uint8_t scan) {
    keys.push_back(0);
    keys.push_back(scan);
}

bool push_function_key(std::deque<std::uint8_t>& keys, int key) {
    switch (key) {
        case KEY_UP: push_extended(keys, kCursorUp); return true;
        case KEY_DOWN: push_extended(keys, kCursorDown); return true;
        case KEY_LEFT: push_extended(keys, kCursorLeft); return true;
        case KEY_RIGHT: push_extended(keys, kCursorRight); return true;
        case KEY_HOME: push_extended(keys, kHome); return true;
        case KEY_END: push_extended(keys, kEnd); return true;
        case KEY_IC: push_extended(keys, kInsert); return true;
        case KEY_DC: push_extended(keys, 83); return true;
        case KEY_PPAGE: push_extended(keys, 73); return true;
        case KEY_NPAGE: push_extended(keys, 81); return true;
        case KEY_BACKSPACE: keys.push_back(8); return true;
        case KEY_ENTER: keys.push_back(13); return true;
        default: break;
    }
    // F1 to F10 are scan codes 59 to 68; xterm-style terminals report ALT-F1
    // as the 49th function key.
    for (int n = 1; n <= 10; ++n) {
        if (key == KEY_F(n)) {
            push_extended(keys, static_cast<std::uint8_t>(58 + n));
            return true;
        }
    }
    if (key == KEY_F(49)) {
        push_extended(keys, kAltF1);
        return true;
    }
    return false;
}

// A typed character as the byte the PC keyboard would give. NUL is dropped:
// it would read as the start of an extended key.
void push_typed(std::deque<std::uint8_t>& keys, wint_t ch) {
    std::uint8_t byte = 0;
    if (ch == 127) {
        keys.push_back(8);
    } else if (ch == '\n') {
        keys.push_back(13);
    } else if (ch != 0 && cp437_from_unicode(static_cast<char32_t>(ch), byte)) {
        keys.push_back(byte);
    }
}

// An escape followed at once by a letter is the terminal's ALT-letter; an
// escape followed by F1 is ALT-F1; a lone escape is the Escape key.
void read_after_escape(std::deque<std::uint8_t>& keys) {
    wint_t next = 0;
    const int kind = get_wch(&next);
    if (kind == KEY_CODE_YES && static_cast<int>(next) == KEY_F(1)) {
        push_extended(keys, kAltF1);
        return;
    }
    if (kind == OK && is_letter(next)) {
        push_extended(keys, kAltLetterScan[(next | 0x20) - 'a']);
        return;
    }
    keys.push_back(27);
    // Whatever followed is a key of its own.
    if (kind == KEY_CODE_YES) ungetch(static_cast<int>(next));
    if (kind == OK) unget_wch(static_cast<wchar_t>(next));
}

// True when the terminal has hung up: nothing more will ever come from it.
bool terminal_gone() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

SCREEN* open_terminal() {
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    // A terminal type this machine does not know: today's terminals all
    // understand xterm's sequences.
    if (screen == nullptr) screen = newterm("xterm", stdout, stdin);
    return screen;
}

}  // namespace

bool display_start() {
    if (active) return true;
    saved_modes_valid = tcgetattr(STDIN_FILENO, &saved_modes) == 0;
    // Only the character set follows the user's locale: the glyphs and the
    // typed characters; nothing else of the program depends on it.
    std::setlocale(LC_CTYPE, "");
    if (open_terminal() == nullptr) return false;
    raw();
    noecho();
    nonl();
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    define_alternate_keys();
    set_up_colours();
    build_glyphs(locale_is_utf8());
    remember_reset_sequence();
    active = true;
    shown = Shown{};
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
    const ScreenChanges changes = screen_changes(shown.valid ? &shown.frame : nullptr, model);
    shown.frame = model;
    shown.valid = true;
    paint(changes);
}

void display_beep() {
    if (active) beep();
}

void display_read_keys(std::deque<std::uint8_t>& keys) {
    if (!active) return;
    for (;;) {
        wint_t ch = 0;
        const int kind = get_wch(&ch);
        if (kind == ERR) break;
        if (kind == KEY_CODE_YES) {
            if (static_cast<int>(ch) == KEY_RESIZE) {
                repaint_shown();
            } else {
                push_function_key(keys, static_cast<int>(ch));
            }
        } else if (ch == 27) {
            read_after_escape(keys);
        } else {
            push_typed(keys, ch);
        }
    }
    // A hung-up terminal would wake every wait at once for ever: let go of it,
    // and the node runs on as if the sysop had walked away.
    if (terminal_gone()) display_stop();
}

void display_emergency_restore() {
    if (!active) return;
    if (reset_length > 0) {
        const ssize_t ignored = write(STDOUT_FILENO, reset_sequence, reset_length);
        (void)ignored;
    }
    if (saved_modes_valid) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}
