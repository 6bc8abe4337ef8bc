#include "platform/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <vector>

#include "platform/ansi_interpreter.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/files.h"

namespace {

struct Console {
    ScreenModel model;
    AnsiInterpreter interpreter;
    std::deque<std::uint8_t> keys;
    bool test_keyboard = false;
    bool dirty = false;
    std::string pending_text;                // a line not yet ended while the display is up
    std::vector<std::string> lines_to_show;  // written while the display was up
    const ConsoleRemote* remote = nullptr;   // a sysop watching a remote call; read by the signal handler
    std::FILE* log_file = nullptr;           // where the lines go instead of standard error
};

Console console;

void write_stream(std::FILE* stream, const std::string& text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        return;  // nowhere left to report a broken log stream
    }
    std::fflush(stream);
}

// Where the lines the program writes about itself go while headless.
std::FILE* log_stream() { return console.log_file != nullptr ? console.log_file : stderr; }

void close_log_file() {
    std::FILE* file = console.log_file;
    console.log_file = nullptr;
    if (file != nullptr && std::fclose(file) != 0) return;  // nowhere left to report it
}

// The same open file, or the same terminal opened twice.
bool same_file(int a, int b) {
    struct stat first {};
    struct stat second {};
    if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino) return true;
    return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && isatty(a) == 1 && isatty(b) == 1 &&
           first.st_rdev == second.st_rdev;
}

// Why a log file was refused, for the sysop.
std::string refused_log_reason(int error) {
    switch (error) {
        case ELOOP: return "a link stands at its name";
        case EISDIR: return "it is a directory";
        case EINVAL: return "it is not a regular file";
        case EMLINK: return "it is a hard link of another file";
        default: return std::strerror(error);
    }
}

void feed_model(const std::string& text) {
    for (const char c : text) {
        if (ansi_feed(console.interpreter, console.model, static_cast<std::uint8_t>(c)) ==
            AnsiEffect::bell) {
            console_bell();
        }
    }
    console.dirty = true;
}

// While headless the text goes to standard error at once (a prompt must show
// before its answer is typed); while the display is up, whole lines are kept
// to be shown again when the terminal is given back.
void log_text(const std::string& text, bool line_end) {
    if (!display_active()) {
        write_stream(log_stream(), cp437_to_utf8(text) + (line_end ? "\n" : ""));
        return;
    }
    console.pending_text += text;
    if (!line_end) return;
    console.lines_to_show.push_back(console.pending_text);
    console.pending_text.clear();
}

}  // namespace

void console_init() {
    console.model = ScreenModel{};
    console.interpreter = AnsiInterpreter{};
    console.keys.clear();
    console.pending_text.clear();
    console.lines_to_show.clear();
    console.dirty = true;
    close_log_file();
}

const ScreenModel& console_view() { return console.model; }

void console_clear(std::uint8_t attr) {
    model_clear(console.model, attr);
    console.dirty = true;
}

void console_scroll_up(int top, int bottom, std::uint8_t fill_attr) {
    model_scroll_up(console.model, top, bottom, fill_attr);
    console.dirty = true;
}

void console_put_text(ScreenPos at, std::uint8_t attr, const std::string& text) {
    model_put_text(console.model, at, attr, text);
    console.dirty = true;
}

void console_put_cells(ScreenPos at, const std::vector<ScreenCell>& cells) {
    if (!on_screen(at)) return;
    ScreenPos place = at;
    for (const ScreenCell& cell : cells) {
        if (place.column > kScreenColumns) break;
        cell_at(console.model.cells, place) = cell;
        ++place.column;
    }
    console.dirty = true;
}

void console_move_cursor(ScreenPos at) {
    model_move_cursor(console.model, at);
    console.dirty = true;
}

void console_set_cursor_shape(CursorShape shape) {
    console.model.cursor_shape = shape;
    console.dirty = true;
}

void console_show_screen(const ScreenModel& screen) {
    console.model = screen;
    console.dirty = true;
}

void console_echo(std::uint8_t byte) {
    if (ansi_feed(console.interpreter, console.model, byte) == AnsiEffect::bell) console_bell();
    console.dirty = true;
}

std::uint8_t console_attr() { return console.interpreter.attr; }

void console_set_attr(std::uint8_t attr) { console.interpreter.attr = attr; }

void console_text(const std::string& text) {
    feed_model(text);
    log_text(text, false);
}

void console_line(const std::string& text) {
    feed_model(text + "\r\n");
    log_text(text, true);
}

void console_log_line(const std::string& text) { write_stream(log_stream(), text + "\n"); }

bool console_stderr_on_standard_io() {
    return same_file(STDERR_FILENO, STDIN_FILENO) || same_file(STDERR_FILENO, STDOUT_FILENO);
}

bool console_log_to_file(const std::string& path) {
    const int fd = file_open_log(path);
    std::FILE* file = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (file == nullptr) {
        const std::string why = refused_log_reason(errno);
        if (fd >= 0 && close(fd) != 0) {
            // Nothing was written through it.
        }
        console_line(" \x16 Cannot log to " + path + " (" + why + "); the lines stay on standard error.");
        return false;
    }
    close_log_file();
    console.log_file = file;
    return true;
}

void console_stdout_line(const std::string& text) {
    feed_model(text + "\r\n");
    write_stream(stdout, cp437_to_utf8(text) + "\n");
}

bool console_stdout_bytes(const std::string& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return false;
    return std::fflush(stdout) == 0;
}

void console_stderr_line(const std::string& text) { write_stream(stderr, cp437_to_utf8(text) + "\n"); }

int console_command_failed(const std::string& line) {
    console_stderr_line(line);
    return 1;
}

void console_refresh() {
    if (console.remote != nullptr) console.remote->show(console.model);  // compares with what it has itself
    if (!console.dirty) return;
    console.dirty = false;
    display_paint(console.model);
}

bool console_key_waiting() {
    if (console.keys.empty() && display_active()) display_read_keys(console.keys);
    if (console.keys.empty() && console.remote != nullptr) console.remote->read_keys(console.keys);
    return !console.keys.empty();
}

std::uint8_t console_read_key() {
    if (!console_key_waiting()) return 0;
    const std::uint8_t key = console.keys.front();
    console.keys.pop_front();
    return key;
}

std::string console_read_line() {
    std::string line;
    if (console.test_keyboard) {
        while (!console.keys.empty()) {
            const std::uint8_t key = console.keys.front();
            console.keys.pop_front();
            if (key == '\r' || key == '\n') break;
            line += static_cast<char>(key);
        }
        write_stream(log_stream(), cp437_to_utf8(line) + "\n");  // as a terminal would echo it
    } else if (!std::getline(std::cin, line)) {
        line.clear();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    feed_model(line + "\r\n");
    return line;
}

int console_key_fd() { return display_active() ? STDIN_FILENO : -1; }

bool console_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool console_has_terminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

bool console_attach_display() {
    if (console.test_keyboard || !console_has_terminal()) return false;
    if (!display_start()) return false;
    console.dirty = true;
    console_refresh();
    return true;
}

void console_restore() {
    if (console.remote != nullptr) console.remote->close();
    if (!display_active()) return;
    display_stop();
    for (const std::string& line : console.lines_to_show) {
        write_stream(log_stream(), cp437_to_utf8(line) + "\n");
    }
    console.lines_to_show.clear();
}

void console_emergency_restore() {
    if (console.remote != nullptr) console.remote->remove_from_signal();
    display_emergency_restore();
}

bool console_suspend_display() {
    if (!display_active()) return false;
    display_stop();
    // The terminal's own screen is back, and it knows nothing of the model.
    std::string text;
    const ScreenPos cursor = console.model.cursor;
    for (int row = 1; row < cursor.row; ++row) {
        std::string line = model_row_text(console.model, row);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    text += model_row_text(console.model, cursor.row).substr(0, static_cast<std::size_t>(cursor.column - 1));
    write_stream(stdout, cp437_to_utf8(text));
    return true;
}

void console_resume_display() {
    if (!display_start()) return;
    console.dirty = true;  // a new display has nothing drawn yet
    console_refresh();
}

void console_bell() {
    if (console.remote != nullptr) console.remote->bell();
    if (display_active()) {
        display_beep();
    } else if (console.log_file == nullptr && isatty(STDERR_FILENO) == 1) {
        write_stream(stderr, "\a");
    }
}

void console_set_remote(const ConsoleRemote* remote) { console.remote = remote; }

nfds_t console_remote_wait_fds(pollfd* fds) {
    return console.remote != nullptr ? console.remote->wait_fds(fds) : 0;
}

void console_remote_note_ready(const pollfd* fds, nfds_t count) {
    if (console.remote != nullptr) console.remote->note_ready(fds, count);
}

bool console_remote_shell(int& status) { return console.remote != nullptr && console.remote->run_shell(status); }

void console_use_test_keyboard() { console.test_keyboard = true; }

void console_push_keys(const std::string& bytes) {
    for (const char c : bytes) console.keys.push_back(static_cast<std::uint8_t>(c));
}
