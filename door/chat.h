// The sysop's chat with the caller, entered and left with ALT-C.
#pragma once

#include <cstdint>

#include "platform/screen_model.h"

struct Call;

// The local text area as it was when the chat began, and where the cursor
// stood. Only rows 1 to bottom_row are copied; the rest stay blank.
struct ChatScreen {
    ScreenGrid cells{};
    ScreenPos cursor;
};

// Runs the chat until ALT-C, exit_requested or the end of the caller's time.
void sysop_chat(Call& call);

// Copies the local text area (rows 1 to bottom_row) and the cursor position.
void save_chat_screen(Call& call, ChatScreen& screen);
// Draws the copy again on both screens as ANSI text and puts the cursor back.
void replay_chat_screen(Call& call, const ChatScreen& screen);
