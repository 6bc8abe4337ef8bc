#include "door/serial_link.h"

#include <string>

#include "door/call.h"
#include "door/caller_screen.h"
#include "door/session.h"
#include "platform/link.h"
#include "support/error_beep.h"
#include "support/text_helpers.h"

std::uint8_t line_parameter_byte(std::int32_t speed) {
    switch (static_cast<std::int16_t>(speed)) {
        case 300: return 0x43;
        case 1200: return 0x83;
        case 2400: return 0xA3;
        case 9600: return 0xE3;
        default: return 0xA3;
    }
}

// The line itself is always opened; whether the door reports setting up the
// driver follows fossil_init. A line that cannot be opened without it shows
// as a missing carrier.
void fossil_open(Call& call, int port) {
    const bool opened = link_open(port);
    if (!call.session.fossil_init) return;
    if (!opened) {
        startup_line(" Error initializing comport #" + std::to_string(port) + ".");
        error_beep();
        door_stop(1);
    }
    startup_line(" Fossil driver initialized.");
}

// The line keeps the rate the BBS set, like a driver with a locked port rate.
void fossil_set_speed(int /*port*/, std::int32_t /*speed*/) {}

void fossil_close(Call& call, int /*port*/) {
    if (call.session.local_mode) return;
    console_catch_up(call);  // the caller's last screen
    link_close();
    if (!call.session.fossil_init) return;
    startup_line(" Fossil de-initialized.");
}

bool carrier_present(const Call& call) {
    if (call.session.local_mode) return true;
    return link_carrier();
}

bool receive_byte(Call& call, std::uint8_t& byte) {
    if (link_byte_waiting()) {
        call.session.idle_minutes = 0;
        link_receive(byte);
    }
    const bool carrier = carrier_present(call);
    if (!carrier) call.session.exit_requested = true;
    return carrier;
}

std::size_t transmit_byte(std::uint8_t byte) { return link_transmit(byte); }
