// The hot keys the sysop presses at the console: ALT-letters, ALT-F1 and the
// cursor keys that give or take a minute.
#pragma once

#include <cstdint>

struct Call;

// What a hot key leaves for the reader that was waiting.
enum class HotKeyOutcome : std::uint8_t {
    done,            // it did its work; no key is handed on
    chat_asked,      // ALT-C: the reader opens the chat with the caller
    key_handed_on,   // it did its work, and the reader also gets the key (ALT-T, ALT-L)
};

// Acts on an extended key from the sysop's keyboard.
HotKeyOutcome handle_hot_key(Call& call, std::uint8_t scan_code);
