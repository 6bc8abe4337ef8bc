// The local console: the PC screen model, what draws it, and the sysop's
// keyboard. Until a display attaches (and always in a remote call) the console
// is headless: lines the program writes about itself go to standard error.
#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/screen_model.h"

// Empties the screen model and starts headless. Called once at start-up.
void console_init();

// What the local screen shows, for reading. Only the operations below change
// it, and each tells the display that there is something to repaint.
const ScreenModel& console_view();

// Every cell blank in attr; the cursor stays.
void console_clear(std::uint8_t attr);
// Rows top..bottom (inclusive) up by one line, the freed row blank in
// fill_attr; the cursor stays.
void console_scroll_up(int top, int bottom, std::uint8_t fill_attr);
// A text in one attribute into consecutive cells from a place, on into the
// next row past column 80; the cursor stays.
void console_put_text(ScreenPos at, std::uint8_t attr, const std::string& text);
// Cells as they are (character and attribute), side by side from a place
// along one row, cut at its end; the cursor stays.
void console_put_cells(ScreenPos at, const std::vector<ScreenCell>& cells);
// Moves the cursor, kept on the screen.
void console_move_cursor(ScreenPos at);
void console_set_cursor_shape(CursorShape shape);
// The whole screen at once: what a watched door sent.
void console_show_screen(const ScreenModel& screen);

// The local echo of what the caller is sent: bytes through the ANSI
// interpreter into the model.
void console_echo(std::uint8_t byte);

// The colour the interpreter draws in, as a PC attribute.
std::uint8_t console_attr();
void console_set_attr(std::uint8_t attr);

// A text the program writes about itself, for the sysop only: shown on the
// local screen, and as a UTF-8 line on standard error while headless.
void console_text(const std::string& text);
void console_line(const std::string& text);

// A line for the log alone (standard error, or the file below), written as it
// is and not shown on the local screen.
void console_log_line(const std::string& text);

// True when standard error reaches the same terminal, pipe or socket as
// standard input or output: with the caller on standard I/O, the caller would
// see the lines meant for the sysop.
bool console_stderr_on_standard_io();
// From now on the lines that went to standard error are appended to this file
// instead. The file is opened as file_open_log opens it: never through a
// link, only a regular file, made with mode 0644 when missing. False
// (standard error kept, with one line there telling why) when it cannot be
// opened or is refused. console_init goes back to standard error.
bool console_log_to_file(const std::string& path);

// A line for standard output (the usage screen), also kept on the local screen.
void console_stdout_line(const std::string& text);
// Bytes for standard output exactly as they are (a file the sysop redirects),
// not shown; false when they could not all be written.
bool console_stdout_bytes(const std::string& bytes);
// A line for standard error (a command-line tool's failure), as UTF-8 text.
void console_stderr_line(const std::string& text);
// A command-line tool's failure: its line on standard error; gives 1, the
// tool's exit status.
int console_command_failed(const std::string& line);

// Brings the display (if any) up to date with the model.
void console_refresh();

// The sysop's keyboard: PC key codes, extended keys as 0 then a scan code.
bool console_key_waiting();
std::uint8_t console_read_key();
// A line typed at the console before the display attaches (the local login).
std::string console_read_line();
// Descriptor to wait on for keys, or -1 when no keyboard is attached.
int console_key_fd();

// True when standard input is a terminal: someone there can answer a question.
bool console_input_is_terminal();

// True when standard input and output are a terminal.
bool console_has_terminal();
// Takes the door's own terminal as the sysop's screen and keyboard.
bool console_attach_display();
// Gives the terminal back and shows the lines that explain why the program ends.
void console_restore();
void console_emergency_restore();
// Lends the terminal out for a while (the sysop's shell): the display stops,
// and the text above the cursor is written on the terminal as plain lines, so
// that what the screen showed last goes on from there. False when no display
// was up.
bool console_suspend_display();
// Takes the terminal back and repaints the whole screen.
void console_resume_display();

void console_bell();

// A second screen and keyboard on another terminal: the sysop watching a
// remote call. The console knows it only by this record, which the watch
// fills in and attaches: it shows the model on every refresh, takes the
// remote keys after the display's, rings the remote bell with its own, and
// closes it when the terminal is given back.
struct ConsoleRemote {
    void (*read_keys)(std::deque<std::uint8_t>& keys);  // appends the keys that came
    void (*show)(const ScreenModel& model);             // the screen, when it changed
    void (*bell)();
    // Up to kConsoleRemoteWaitFds descriptors for the wait; returns how many.
    nfds_t (*wait_fds)(pollfd* fds);
    // What the wait's poll found on those descriptors.
    void (*note_ready)(const pollfd* fds, nfds_t count);
    // Runs the sysop's shell on the remote terminal; false when there is
    // none to run it on (nothing was run).
    bool (*run_shell)(int& status);
    void (*close)();
    void (*remove_from_signal)();  // safe in a signal handler
};
constexpr int kConsoleRemoteWaitFds = 2;

// Attaches the remote for the rest of the run (nullptr: none). The record
// must outlive the run.
void console_set_remote(const ConsoleRemote* remote);

// The remote's descriptors for the wait, and what the wait found on them.
nfds_t console_remote_wait_fds(pollfd* fds);
void console_remote_note_ready(const pollfd* fds, nfds_t count);
// The sysop's shell on the remote terminal: false when no remote runs it.
bool console_remote_shell(int& status);

// Tests: a keyboard fed by the test instead of a terminal.
void console_use_test_keyboard();
void console_push_keys(const std::string& bytes);
