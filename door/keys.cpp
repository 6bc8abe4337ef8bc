/*
 * Turns single reads of the console and of the caller's line into Key values, and judges which of
 * those count as input to a prompt.
 */
#include "door/keys.h"

#include "door/call.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "platform/console.h"
#include "platform/link.h"

bool is_key(const Key& key) {
    if (key.source == KeySource::none || key.source == KeySource::watched_file || key.consumed) return false;
    // The floor of 1 is for plain bytes; an extended key passes with whatever scan code it has.
    return key.extended || key.code > 1;
}

bool is_plain_key(const Key& key, std::uint8_t byte) { return is_key(key) && !key.extended && key.code == byte; }

Key read_keyboard_key() {
    if (!console_key_waiting()) return {};
    const std::uint8_t first = console_read_key();
    if (first != 0) return Key{KeySource::keyboard, false, false, first};
    // The 0 was only a prefix, so a second read fetches the scan code; left unread, it would come
    // back as a plain key.
    return Key{KeySource::keyboard, true, false, console_read_key()};
}

Key read_caller_key(Call& call) {
    if (call.session.local_mode || !carrier_present(call)) return {};
    if (!link_byte_waiting()) {
        // What receive_byte does when nothing waits: a line that the look
        // found dropped ends the call.
        if (!carrier_present(call)) call.session.exit_requested = true;
        return {};
    }
    std::uint8_t byte = 0;
    receive_byte(call, byte);
    return Key{KeySource::caller, false, false, byte};
}
