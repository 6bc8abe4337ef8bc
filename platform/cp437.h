// Code page 437 glyphs as Unicode, for drawing the PC screen on a modern terminal.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point that shows the CP437 glyph of a byte (control bytes
// included: 10h is a right-pointing triangle, 16h a bar, 01h a smiling face).
char32_t cp437_to_unicode(std::uint8_t byte);

// A plain ASCII stand-in for the glyph, for terminals without UTF-8.
char cp437_to_ascii(std::uint8_t byte);

// The byte for a typed character: ASCII as itself, any other character the
// byte 80h-FFh whose glyph it is. False when code page 437 has no such glyph
// (the glyphs of the control bytes are never typed characters).
bool cp437_from_unicode(char32_t code_point, std::uint8_t& byte);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

// A CP437 text as UTF-8; with printable_controls false, CR, LF and TAB pass
// through as themselves (for lines written to a log).
std::string cp437_to_utf8(const std::string& text, bool printable_controls = false);
