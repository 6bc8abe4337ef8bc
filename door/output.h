// Everything the caller is shown goes through here, mirrored on the local screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct Call;

// ANSI sequences for the PC's colour numbers: sixteen foregrounds, eight backgrounds.
extern const std::array<const char*, 16> ForegroundCodes;
extern const std::array<const char*, 8> BackgroundCodes;

void send_text(Call& call, const std::string& text);
// A colour sequence, sent only when the caller takes ANSI colour.
void in_colour(Call& call, const char* sequence);
void send_line(Call& call, const std::string& text);
void send_centred(Call& call, const std::string& text);
void send_centred_line(Call& call, const std::string& text);
// Moves the caller's cursor: cursor_to always (the game's screens need
// cursor control from every caller), ansi_goto only for a caller with ANSI.
void cursor_to(Call& call, int column, int row);
void ansi_goto(Call& call, int column, int row);
