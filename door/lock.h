// The lock file that keeps nodes from changing shared files at once.
#pragma once

#include <string>

// Returns when this node holds the lock. A lock left by a crashed node is
// taken over after about ten seconds of attempts.
bool take_lock(const std::string& name);
void release_lock(const std::string& name);
