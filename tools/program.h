// The whole program for one process: a maintenance command of the sysop's,
// or the door for one caller.
#pragma once

// Runs what the scanned command line asks for; returns the exit code. The
// modules must have been initialised.
int run_program();
