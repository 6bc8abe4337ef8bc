// The door's start-up: command line, drop file or local login, and the line.
#pragma once

#include <string>

enum class DropFileKind { dorinfo = 1, door_sys = 2 };

void door_startup();
DropFileKind choose_drop_file_kind(const std::string& path);
void read_drop_file(DropFileKind kind, const std::string& path);
void local_login();
