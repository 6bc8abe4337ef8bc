// The whole program for one process: a maintenance command of the sysop's,
// or the door for one caller.
#pragma once

struct Call;

// Runs what the call's scanned command line asks for; returns the exit code.
int run_program(Call& call);
