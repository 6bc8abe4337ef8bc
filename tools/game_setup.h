// qrvl /SETUP:<dir> [/OWNER:<user>]: a new game directory made from the
// sample game files installed with the door, for the BBS's user. It adds
// what is missing and never overwrites: a file of a sample's name (in any
// letter case, a link included) is kept as it is.
#pragma once

#include <string>
#include <vector>

// Where the samples are looked for, given the program's directory: where the
// installation puts them relative to the program, then a "data" beside the
// program (a build tree links the source's data there).
std::vector<std::string> sample_directories(const std::string& program_dir);

// Makes the game directory named and copies the samples into it; what it
// did, and the next step, on standard output. The exit code.
int set_up_game_directory(const std::string& dir, const std::string& owner_name);
