// The lock file that keeps nodes from changing shared files at once.
#pragma once

#include <string>

#include "platform/file_lock.h"

struct Call;

// A lock this process holds, and how often it was taken.
struct HeldLock {
    std::string name;
    LockFileHandle handle;
    int depth = 0;  // takes not yet matched by a release
};

// Returns true once this node holds the lock of the name, waiting while a
// live node of this machine holds it (its lock file names it, and it keeps
// the file's kernel lock). A lock whose holder died on this machine is taken
// at once; any other lock file (another machine's, a program's that keeps no
// kernel lock, or one whose kernel lock another process keeps) is taken over
// once it has stood in the way for about ten seconds of attempts. A lock
// that stands in the way for two seconds is named once on the local console.
// False, with one line on the local console, when no lock file can be made
// there (a read-only directory, or a link, pipe or directory in its place),
// and false when the caller's line drops during the wait (the call is then
// ending): the caller must then leave the shared files alone.
// Taking a lock this process holds already nests: the lock is let go at the
// release that matches the first take.
bool take_lock(Call& call, const std::string& name);

// Lets go of a lock this process holds (deleting its file); a lock it does
// not hold is left alone.
void release_lock(Call& call, const std::string& name);
