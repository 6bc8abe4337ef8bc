// The watch protocol between a door and the sysop's watcher: the frames and
// what their payloads hold. Bytes in, values out and back; no sockets here
// (platform/watch_offer.h is the door's end, platform/watcher.h the watcher's).
//
// A stream of frames, each a type byte, a payload length (16 bits, most
// significant byte first) and the payload.
//
//   door -> watcher
//     'W' welcome     version (1 byte, 1), node number (16 bits, signed);
//                     the first frame a watcher that is let in receives
//     'R' refused     one line of text saying why; the door then closes
//     'S' screen      cursor column, cursor row (0-based), cursor start and
//                     end scan lines (start and end 255: hidden), then the
//                     25 rows of 80 cells, each a CP437 character and a PC
//                     attribute: 4004 bytes. Always the whole screen.
//     'B' bell        the error tone; no payload
//     'X' shell       run the sysop's shell on the watcher's terminal now;
//                     no payload; answered with 'D'
//   watcher -> door
//     'K' keys        PC key codes: an ASCII byte, or 0 followed by a scan code
//     'D' shell done  the shell's status as shell_run gives it
//                     (platform/shell.h), 32 bits, signed, most significant
//                     byte first
//
// Frames of an unknown type are skipped, so either side can grow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/screen_model.h"

constexpr char kWatchWelcome = 'W';
constexpr char kWatchRefused = 'R';
constexpr char kWatchScreen = 'S';
constexpr char kWatchBell = 'B';
constexpr char kWatchShell = 'X';
constexpr char kWatchKeys = 'K';
constexpr char kWatchShellDone = 'D';

constexpr std::uint8_t kWatchVersion = 1;
constexpr std::size_t kWatchHeaderSize = 3;
constexpr std::size_t kWatchScreenPayloadSize = 4 + kScreenRows * kScreenColumns * 2;

struct WatchFrame {
    char type = 0;
    std::string payload;
};

// A frame of the type; a payload longer than 65535 bytes is cut to that.
std::string watch_frame(char type, const std::string& payload = {});

// Takes the first complete frame off the front of the buffer; false (and the
// buffer as it was) while the frame is not whole yet.
bool watch_take_frame(std::string& buffer, WatchFrame& frame);

// 'W': this version and the node.
std::string watch_welcome_payload(int node);
// True when a welcome speaks this version.
bool watch_welcome_matches(const std::string& payload);

// 'S': the whole screen and its cursor.
std::string watch_screen_payload(const ScreenModel& model);
// False (and the model untouched) when the payload is not a whole screen; a
// cursor position off the screen is put on its last column or row.
bool watch_read_screen_payload(const std::string& payload, ScreenModel& model);
// Whether two screens would give the same 'S' frame.
bool watch_same_screen(const ScreenModel& a, const ScreenModel& b);

// 'K': the keys as the door takes them. An extended key is never split: a
// lone 0 at the end is dropped.
std::string watch_whole_keys(std::string payload);

// 'D': the shell's status.
std::string watch_status_payload(std::int32_t status);
// The first four bytes; a shorter payload is read as a shorter number.
std::int32_t watch_status_from(const std::string& payload);

// A node number as the door takes it from its command line: a whole number
// of 16 bits, a plus sign allowed before a digit.
bool watch_parse_node(const std::string& text, int& node);

// The node's socket file in the game directory.
std::string watch_socket_name(int node);
