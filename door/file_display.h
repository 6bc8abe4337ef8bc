// Prepared text files shown page by page, with the door's one-byte colour codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void show_file(const std::string& file_name, bool interruptible);

// "Press Any Key to Continue: ", a wait for a key, and the prompt erased.
void press_any_key();

// The lines of a shown file: CR, LF or CR LF end a line, Ctrl-Z ends the
// file, and a line keeps at most 255 bytes.
std::vector<std::string> shown_file_lines(const std::string& contents);

// What one byte of a shown file sends: colour codes become sequences with
// ANSI and nothing without it.
std::string shown_byte_text(std::uint8_t byte, bool ansi);
