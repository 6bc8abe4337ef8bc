/*
 * Turns the watch's messages into bytes and back again. watch_frame puts a type and length before
 * a payload, and watch_take_frame cuts one whole frame off the front of a receive buffer; the
 * payload functions build or read what lies between. Nothing here keeps state or touches a socket,
 * so the caller owns the buffer and appends to it as bytes arrive.
 */
#include "platform/watch_protocol.h"

#include <charconv>
#include <limits>

namespace {

// Shifting an unsigned copy gives negative values their two's complement bytes: -2 in two bytes is
// FF FE.
std::string int_bytes(std::int64_t value, int count) {
    std::string bytes;
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
        bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> shift) & 0xFF);
    }
    return bytes;
}

}  // namespace

std::string watch_frame(char type, const std::string& payload) {
    // A longer payload is cut to what 16 bits can state, so length and body agree; 4004 bytes are
    // announced as 0F A4.
    const std::size_t size = payload.size() < 0xFFFF ? payload.size() : 0xFFFF;
    std::string frame;
    frame += type;
    frame += static_cast<char>((size >> 8) & 0xFF);
    frame += static_cast<char>(size & 0xFF);
    frame.append(payload, 0, size);
    return frame;
}

// Until a frame is complete the buffer stays untouched, so the caller can loop until false and
// retry after the next read.
bool watch_take_frame(std::string& buffer, WatchFrame& frame) {
    if (buffer.size() < kWatchHeaderSize) return false;
    const std::size_t size = (static_cast<std::size_t>(static_cast<std::uint8_t>(buffer[1])) << 8) |
                             static_cast<std::uint8_t>(buffer[2]);
    if (buffer.size() < kWatchHeaderSize + size) return false;
    frame.type = buffer[0];
    frame.payload = buffer.substr(kWatchHeaderSize, size);
    buffer.erase(0, kWatchHeaderSize + size);
    return true;
}

std::string watch_welcome_payload(int node) { return int_bytes(kWatchVersion, 1) + int_bytes(node, 2); }

bool watch_welcome_matches(const std::string& payload) {
    return !payload.empty() && static_cast<std::uint8_t>(payload[0]) == kWatchVersion;
}

std::string watch_screen_payload(const ScreenModel& model) {
    std::string payload;
    payload.reserve(kWatchScreenPayloadSize);
    payload += static_cast<char>(model.cursor.column - 1);  // counted from 0 on the wire
    payload += static_cast<char>(model.cursor.row - 1);
    payload += static_cast<char>(model.cursor_shape.start);
    payload += static_cast<char>(model.cursor_shape.end);
    for (const auto& row : model.cells) {
        for (const ScreenCell& cell : row) {
            payload += static_cast<char>(cell.ch);
            payload += static_cast<char>(cell.attr);
        }
    }
    return payload;
}

// The size is checked before the first write, so a refused payload leaves the model as it was.
bool watch_read_screen_payload(const std::string& payload, ScreenModel& model) {
    if (payload.size() != kWatchScreenPayloadSize) return false;
    const auto byte = [&payload](std::size_t i) { return static_cast<std::uint8_t>(payload[i]); };
    const int col = byte(0);
    const int row = byte(1);
    // A position off the screen is clamped to the last column, then counted from 1 again.
    model.cursor.column = (col < kScreenColumns ? col : kScreenColumns - 1) + 1;
    model.cursor.row = (row < kScreenRows ? row : kScreenRows - 1) + 1;
    model.cursor_shape.start = byte(2);
    model.cursor_shape.end = byte(3);
    std::size_t at = 4;
    for (auto& cells : model.cells) {
        for (ScreenCell& cell : cells) {
            cell.ch = byte(at++);
            cell.attr = byte(at++);
        }
    }
    return true;
}

bool watch_same_screen(const ScreenModel& a, const ScreenModel& b) {
    return a.cells == b.cells && a.cursor == b.cursor && a.cursor_shape == b.cursor_shape;
}

std::string watch_whole_keys(std::string payload) {
    std::size_t count = 0;
    while (count < payload.size()) count += payload[count] == 0 ? 2 : 1;
    // A count past the end means the last byte is a 0 without its scan code: 'A', 0 counts to 3 of
    // 2. Left in, it would pair with the next key's byte.
    if (count > payload.size()) payload.pop_back();
    return payload;
}

std::string watch_status_payload(std::int32_t status) { return int_bytes(status, 4); }

// Fewer than four bytes give the value of those present, and none give 0.
std::int32_t watch_status_from(const std::string& payload) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && i < payload.size(); ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(payload[i]);
    }
    return static_cast<std::int32_t>(value);
}

bool watch_parse_node(const std::string& text, int& node) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a minus but no plus, so one plus is skipped, only before a digit; "+-5"
    // still fails.
    if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') ++first;
    long value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc{} || ptr != last) return false;
    // The welcome frame carries the node in 16 signed bits.
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        return false;
    }
    node = static_cast<int>(value);
    return true;
}

std::string watch_socket_name(int node) { return "QRVLNODE" + std::to_string(node) + ".SOCK"; }
