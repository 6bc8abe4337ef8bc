// The program's way out: the terminal is given back on every path.
#pragma once

#include <string>

// Restores the console and ends the program with the exit code.
[[noreturn]] void platform_exit(int code);

// Fatal signals give the terminal back before the program dies.
void platform_install_signal_handlers();

// This machine's name, as other machines sharing the game directory see it
// in the files it writes ("" when it cannot be told).
std::string this_host_name();

// Whether a process of the number runs on this machine (another user's too).
bool process_alive(long pid);
