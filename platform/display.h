// Draws a screen model on a real terminal with ncursesw and reads its keys as
// PC key codes. Only this unit knows the terminal.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/screen_model.h"

// Takes the terminal on standard input and output; false when it cannot.
bool display_start();
// Gives the terminal back as it was found.
void display_stop();
bool display_active();

// Brings the terminal up to date with the model, sending only changed cells.
void display_paint(const ScreenModel& model);

void display_beep();

// Reads what the terminal has sent and appends PC key codes: an ASCII byte,
// or 0 followed by a scan code for an extended key.
void display_read_keys(std::deque<std::uint8_t>& keys);

// Safe to call from a signal handler: puts the terminal modes back.
void display_emergency_restore();
