// QRVL.CFG as the sysop's editor left it: any bytes at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/config.h"

namespace {

// A text value is one line of at most 255 characters.
bool one_short_line(const std::string& text) {
    return text.size() <= 255 && text.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string contents(reinterpret_cast<const char*>(data), size);
    ConfigValues values;
    if (!parse_config(contents, values)) return 0;
    const GameConfig& game = values.game;
    if (!one_short_line(game.bbs_name) || !one_short_line(game.sysop_name) ||
        !one_short_line(game.bulletin_plain) || !one_short_line(game.bulletin_ansi)) {
        std::abort();
    }
    return 0;
}
