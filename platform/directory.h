// Directories, users and where the program itself lies: what making a new
// game directory for a BBS's user needs of the system.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

// The directory of the running program, links resolved; empty when the
// system cannot tell.
std::string program_directory();

// The user of a name, or of a number, with the user's own group; nothing
// when the system knows no such user.
std::optional<FileOwner> find_user(const std::string& name);

enum class DirectoryMade { created, exists, failed };

// Makes a directory (mode 0755, its parent must be there), given to the owner
// when there is one. "exists" when a directory is there already (a link the
// sysop made to one included), which is left as it is; failed with errno set
// when anything else is there or it cannot be made or given.
DirectoryMade directory_make(const std::string& path, const std::optional<FileOwner>& owner);

// The names of the regular files of a directory (links followed), sorted;
// false with errno set when it cannot be read.
bool directory_files(const std::string& path, std::vector<std::string>& names);

// The system's words for an errno value ("Permission denied").
std::string system_error_text(int error);
