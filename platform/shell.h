// The sysop's shell: a program run on the sysop's terminal while the door waits.
#pragma once

#include <string>

// Statuses that do not come from the program itself.
constexpr int kShellCannotStart = 127;  // no process could be made, or the program cannot run
constexpr int kShellNoTerminal = 126;   // no sysop's terminal to run it on (headless)
constexpr int kShellLost = -1;          // the end of the program could not be learned

// The program to run: $COMSPEC, else $SHELL, else /bin/sh (an empty
// variable counts as unset).
std::string shell_program();

// Gives the sysop's terminal to the program in the terminal's normal mode,
// runs it with the door's environment and waits for it to end, then takes the
// terminal back and repaints the screen. Gives the program's exit status (0 to
// 255), 128 + the signal number when a signal ended it, or one of the statuses
// above. Nothing is run while the console is headless.
int shell_run(const std::string& program);
