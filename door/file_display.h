// Prepared text files shown page by page, with the door's one-byte colour codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Call;

// The door's one-byte codes in a shown file: a foreground colour is
// kFirstForegroundCode plus its PC colour number (0-15), a background
// kFirstBackgroundCode plus its number (0-7); every byte from
// kFirstDoorCode on is a code, never a glyph.
constexpr std::uint8_t kFirstDoorCode = 225;
constexpr std::uint8_t kFirstForegroundCode = 225;
constexpr std::uint8_t kFirstBackgroundCode = 241;
constexpr std::uint8_t kResetCode = 249;
constexpr std::uint8_t kBlinkCode = 250;
constexpr std::uint8_t kPageBreakCode = 251;
constexpr std::uint8_t kBrightCode = 252;
constexpr std::uint8_t kClearToEndCode = 253;
constexpr std::uint8_t kClearScreenCode = 254;

// The colour a shown file starts in, and each page after the first.
constexpr const char* kShownFileColour = "\x1b[0m\x1b[0;37m";

// How a shown file's bytes from kFirstDoorCode on are read: as the door's
// codes (the prepared screens), or as the glyphs they are (texts written for
// the BBS to show as well, such as the winners bulletins, whose names may
// hold any glyph). Either way the lines are paged.
enum class ShownBytes { door_codes, glyphs };

void show_file(Call& call, const std::string& file_name, bool interruptible, ShownBytes bytes = ShownBytes::door_codes);

// Counts one more line shown on a page of screen_rows rows; true when the
// page is full with it (a page break fills it at once), and the count then
// starts again for the next page.
bool page_full_after_line(int& line_count, bool page_break, int screen_rows);

// "Press Any Key to Continue: ", a wait for a key, and the prompt erased.
void press_any_key(Call& call);

// The lines of a shown file: CR, LF or CR LF end a line, Ctrl-Z ends the
// file, and a line keeps at most 255 bytes.
std::vector<std::string> shown_file_lines(const std::string& contents);

// What one byte of a shown file sends: colour codes become sequences with
// ANSI and nothing without it.
std::string shown_byte_text(std::uint8_t byte, bool ansi);
