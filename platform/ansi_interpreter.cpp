#include "platform/ansi_interpreter.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

// A count larger than the screen only ever means "to the edge"; capping it
// keeps cursor arithmetic from overflowing.
constexpr int kLargestCount = 999;

int param_or(const std::vector<int>& values, std::size_t i, int fallback) {
    if (i >= values.size() || values[i] <= 0) return fallback;
    return std::min(values[i], kLargestCount);
}

void apply_sgr(AnsiInterpreter& in, const std::vector<int>& values) {
    for (const int value : values) {
        if (const std::optional<std::uint8_t> attr = sgr_attribute(in.attr, value)) in.attr = *attr;
    }
}

void clear_to_line_end(AnsiInterpreter& in, ScreenModel& m) {
    for (int c = m.cursor.column; c <= kScreenColumns; ++c) {
        cell_at(m.cells, {c, m.cursor.row}) = ScreenCell{' ', in.attr};
    }
}

void run_csi(AnsiInterpreter& in, ScreenModel& m, std::uint8_t final_byte) {
    const std::vector<int> p = ansi_parameters(in.params);
    switch (final_byte) {
        case 'H':
        case 'f': model_move_cursor(m, {param_or(p, 1, 1), param_or(p, 0, 1)}); break;
        case 'A': model_move_cursor(m, {m.cursor.column, m.cursor.row - param_or(p, 0, 1)}); break;
        case 'B': model_move_cursor(m, {m.cursor.column, m.cursor.row + param_or(p, 0, 1)}); break;
        case 'C': model_move_cursor(m, {m.cursor.column + param_or(p, 0, 1), m.cursor.row}); break;
        case 'D': model_move_cursor(m, {m.cursor.column - param_or(p, 0, 1), m.cursor.row}); break;
        case 'J':
            if (param_or(p, 0, 0) == 2) {
                model_clear(m, in.attr);
                m.cursor = ScreenPos{1, 1};
            }
            break;
        case 'K': clear_to_line_end(in, m); break;
        case 'm': apply_sgr(in, p); break;
        case 's': in.saved = m.cursor; break;
        case 'u': m.cursor = in.saved; break;
        default: break;  // other sequences change nothing on a PC screen
    }
}

AnsiEffect feed_ground(AnsiInterpreter& in, ScreenModel& m, std::uint8_t byte) {
    switch (byte) {
        case 27: in.state = AnsiInterpreter::State::escape; return AnsiEffect::none;
        case '\r': m.cursor.column = 1; return AnsiEffect::none;
        case '\n': model_line_feed(m, in.attr); return AnsiEffect::none;
        case '\b':
            if (m.cursor.column > 1) --m.cursor.column;
            return AnsiEffect::none;
        case '\t':
            // Tab stops at columns 9, 17, 25 ...
            do {
                model_put_glyph(m, ' ', in.attr);
            } while ((m.cursor.column - 1) % 8 != 0);
            return AnsiEffect::none;
        case 7: return AnsiEffect::bell;
        default: model_put_glyph(m, byte, in.attr); return AnsiEffect::none;
    }
}

}  // namespace

std::vector<int> ansi_parameters(const std::string& text) {
    std::vector<int> values;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        int value = -1;  // empty
        if (end > start) {
            const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, value);
            if (ec != std::errc{} || ptr != text.data() + end) value = -2;  // not a number
        }
        values.push_back(value);
        start = end + 1;
    }
    return values;
}

std::optional<std::uint8_t> sgr_attribute(std::uint8_t attr, int value) {
    const int v = value < 0 ? 0 : value;
    const auto with = [](int bits) { return std::optional<std::uint8_t>(static_cast<std::uint8_t>(bits)); };
    if (v == 0) return with(0x07);
    if (v == 1) return with(attr | 0x08);
    if (v == 5 || v == 6) return with(attr | 0x80);
    if (v == 7) return with((attr & 0x88) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07));
    if (v == 8) return with((attr & 0xF0) | ((attr >> 4) & 0x07));
    if (v == 22) return with(attr & ~0x08);
    if (v == 25) return with(attr & ~0x80);
    if (v >= 30 && v <= 37) return with((attr & 0xF8) | kAnsiPcColour[v - 30]);
    if (v == 39) return with((attr & 0xF8) | 0x07);
    if (v >= 40 && v <= 47) return with((attr & 0x8F) | (kAnsiPcColour[v - 40] << 4));
    if (v == 49) return with(attr & 0x8F);
    if (v >= 90 && v <= 97) return with((attr & 0xF0) | 0x08 | kAnsiPcColour[v - 90]);
    return std::nullopt;
}

constexpr std::size_t kMostParameterBytes = 255;

AnsiEffect ansi_feed(AnsiInterpreter& in, ScreenModel& m, std::uint8_t byte) {
    switch (in.state) {
        case AnsiInterpreter::State::ground: return feed_ground(in, m, byte);
        case AnsiInterpreter::State::escape:
            if (byte == '[') {
                in.state = AnsiInterpreter::State::csi;
                in.params.clear();
                return AnsiEffect::none;
            }
            in.state = AnsiInterpreter::State::ground;
            return feed_ground(in, m, byte);
        case AnsiInterpreter::State::csi:
            if ((byte >= '0' && byte <= '9') || byte == ';' || byte == '?' || byte == '=') {
                // Bounded against an endless sequence, far past any real colour list.
                if (in.params.size() < kMostParameterBytes) in.params += static_cast<char>(byte);
                return AnsiEffect::none;
            }
            in.state = AnsiInterpreter::State::ground;
            if (byte >= 0x40 && byte <= 0x7E) run_csi(in, m, byte);
            return AnsiEffect::none;
    }
    return AnsiEffect::none;
}
