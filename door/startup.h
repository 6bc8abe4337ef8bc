// The door's start-up: command line, drop file or local login, and the line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct Call;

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
const DropFileLine& drop_file_line(const Call& call);

// Reads the caller in and opens the line. A caller whose name is one of
// refused_names (as name_refused matches them: the game's own words, such as
// the one that marks an empty place) is told so in one line, which the
// console shows too, and the program ends with exit code 0.
void door_startup(Call& call, std::initializer_list<std::string_view> refused_names = {});

// True when the name is the refused one as callers are told apart: the same
// letters in any case, with the blanks around it (and bytes that show as
// blanks) aside.
bool name_refused(const std::string& name, std::string_view refused);
// With /STDIO, a standard error that reaches the caller's own line (a BBS
// that hands the door one terminal, pipe or socket for all three) would show
// the caller the console lines: they are appended to QRVLNODE<node>.LOG in
// the game directory instead. Called before the first of them.
void keep_console_lines_off_the_caller(const Call& call);
// The node number of the command line: the whole text a whole number that
// fits the node field (a plus sign allowed); false when it is not one.
bool parse_node_number(const std::string& text, std::int16_t& node);
DropFileKind choose_drop_file_kind(const std::string& path);
void read_drop_file(Call& call, DropFileKind kind, const std::string& path);
// Reads a drop file's text into the session; false on a read failure or a
// failed conversion of the port or speed.
bool parse_drop_file(Call& call, DropFileKind kind, const std::string& contents);
void local_login(Call& call);
