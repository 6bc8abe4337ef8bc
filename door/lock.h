// The lock file that keeps nodes from changing shared files at once.
#pragma once

#include <string>

// Returns true once this node holds the lock of the name, waiting while a
// live node holds it. A lock whose holder died on this machine is taken at
// once; one whose holder cannot be asked (another machine, or a program that
// keeps no kernel lock) is taken over after about ten seconds of attempts.
// False, with one line on the local console, when no lock file can be made
// there (a read-only directory, or a link, pipe or directory in its place):
// the caller must then leave the shared files alone.
// Taking a lock this process holds already nests: the lock is let go at the
// release that matches the first take.
bool take_lock(const std::string& name);

// Lets go of a lock this process holds (deleting its file); a lock it does
// not hold is left alone.
void release_lock(const std::string& name);
