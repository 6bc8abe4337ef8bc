// An ANSI.SYS-compatible interpreter: turns the bytes the program echoes
// locally into changes of the screen model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_model.h"

struct AnsiInterpreter {
    enum class State { ground, escape, csi };
    State state = State::ground;
    std::string params;
    std::uint8_t attr = 0x07;  // the drawing attribute that SGR sets
    ScreenPos saved;  // the place ESC[s saved for ESC[u
};

enum class AnsiEffect { none, bell };

// PC colour numbers (blue 1, red 4) and ANSI colour numbers (red 1, blue 4):
// the table takes either to the other.
inline constexpr std::array<std::uint8_t, 8> kAnsiPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The parameters of a CSI sequence in order: -1 for an empty one, -2 for one
// that is not a number.
std::vector<int> ansi_parameters(const std::string& text);

// The PC attribute after one SGR parameter (a missing one counts as 0);
// nothing for a parameter that has no meaning on a PC screen.
std::optional<std::uint8_t> sgr_attribute(std::uint8_t attr, int value);

AnsiEffect ansi_feed(AnsiInterpreter& interp, ScreenModel& model, std::uint8_t byte);
