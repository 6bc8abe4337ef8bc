// The door's start-up: command line, drop file or local login, and the line.
#pragma once

#include <string>

enum class DropFileKind { dorinfo = 1, door_sys = 2, door32 = 3 };

// How a DOOR32.SYS says the call arrives.
enum class Door32CommType { local = 0, serial = 1, telnet = 2 };

// What the drop file says of the caller's line, beyond the session's fields.
struct DropFileLine {
    bool from_door32 = false;
    Door32CommType comm_type = Door32CommType::local;
    int handle = -1;
};

// The line read from the last drop file.
const DropFileLine& drop_file_line();

void door_startup();
// With /STDIO, a standard error that reaches the caller's own line (a BBS
// that hands the door one terminal, pipe or socket for all three) would show
// the caller the console lines: they are appended to QRVLNODE<node>.LOG in
// the game directory instead. Called before the first of them.
void keep_console_lines_off_the_caller();
DropFileKind choose_drop_file_kind(const std::string& path);
void read_drop_file(DropFileKind kind, const std::string& path);
// Reads a drop file's text into the session; false on a read failure or a
// failed conversion of the port or speed.
bool parse_drop_file(DropFileKind kind, const std::string& contents);
void local_login();
