// The keys that reach the door: bytes from the caller's line and keys from
// the sysop's keyboard, read one at a time without waiting.
#pragma once

#include <cstdint>

struct Call;

enum class KeySource : std::uint8_t {
    none,      // nothing came
    caller,    // a byte from the caller's line
    keyboard,  // the sysop's keyboard (at the console, or a watching sysop's)
    watched_file,  // no key: the file the reader watches changed
};

// One key from the caller or the sysop. The keyboard gives an extended key
// (function keys, ALT combinations, arrows) as a 0 and a scan code; here it
// is the scan code with `extended` set.
struct Key {
    KeySource source = KeySource::none;
    bool extended = false;  // code is a scan code from the keyboard
    bool consumed = false;  // a hot key that did its work and hands no key on
    std::uint8_t code = 0;  // the byte, or the scan code
};

// Whether a waiting prompt takes the key: something came, it is no consumed
// hot key, and it is not one of the bytes 0 and 1, which mean no key. ALT-T
// and ALT-L do their work and still reach the prompt, as extended keys.
bool is_key(const Key& key);

// Whether the key is that byte, typed at either side (no extended key).
bool is_plain_key(const Key& key, std::uint8_t byte);

// The sysop's next key, or none; a hot key is not acted on here.
Key read_keyboard_key();

// The caller's next byte, or none. The line is read only in a remote call
// while the carrier is present; a line found dropped sets exit_requested.
Key read_caller_key(Call& call);
