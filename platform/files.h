// Files of the game directory. Names are looked up case-blind, as the sysop
// may have copied a file under another letter case.
#pragma once

#include <cstddef>
#include <string>

// The name to open for a file: the name itself when it exists, else a file of
// its directory whose name differs only in letter case, else the name itself.
std::string file_find(const std::string& name);

bool file_exists(const std::string& name);

// Reads a whole file (at most max_bytes of it); false when it cannot be opened or read.
bool file_read_all(const std::string& name, std::string& contents,
                   std::size_t max_bytes = 1u << 22);

enum class CreateResult { created, exists, failed };

// Creates a file that must not exist yet, in one step, and writes it.
CreateResult file_create_new(const std::string& name, const std::string& contents);

// Size of a file in bytes, or -1 when it cannot be looked at.
long long file_size(const std::string& name);

// Reads size bytes at an offset (opening and closing the file for this one
// read); false when the file cannot be opened or holds fewer bytes there.
bool file_read_at(const std::string& name, long long offset, void* buffer, std::size_t size);

// Writes size bytes at an offset of an existing file (opened and closed for
// this one write); the bytes go in one write call.
bool file_write_at(const std::string& name, long long offset, const void* data, std::size_t size);

// Replaces a whole file so that readers and a crash see the old contents or
// the new, never part of them: the text goes to "<name>.new" beside it, is
// flushed to disk and renamed over the file (an existing file of the name in
// another letter case is the one replaced, and keeps its permissions). False
// with the errno in error_code when any step fails; the file is then unchanged.
bool file_replace(const std::string& name, const std::string& contents, int& error_code);

// Deletes a file; a missing file is no error.
bool file_remove(const std::string& name);

// The path with its directory made explicit.
std::string file_full_path(const std::string& path);
