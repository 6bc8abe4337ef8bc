// An ANSI.SYS-compatible interpreter: turns the bytes the program echoes
// locally into changes of the screen model.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen_model.h"

struct AnsiInterpreter {
    enum class State { ground, escape, csi };
    State state = State::ground;
    std::string params;
    std::uint8_t attr = 0x07;  // the drawing attribute that SGR sets
    ScreenPos saved;  // the place ESC[s saved for ESC[u
};

enum class AnsiEffect { none, bell };

AnsiEffect ansi_feed(AnsiInterpreter& interp, ScreenModel& model, std::uint8_t byte);
