// The program's way out: the terminal is given back on every path.
#pragma once

// Restores the console and ends the program with the exit code.
[[noreturn]] void platform_exit(int code);

// Fatal signals give the terminal back before the program dies.
void platform_install_signal_handlers();
