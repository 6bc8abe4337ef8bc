// A prepared text file shown to the caller, and the bytes a caller or a file
// feed the local screen's ANSI interpreter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/file_display.h"
#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"

namespace {

void check_cursor(const AnsiInterpreter& interp, const ScreenModel& model) {
    if (!on_screen(model.cursor) || !on_screen(interp.saved)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string contents(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = shown_file_lines(contents);
    for (const bool ansi : {true, false}) {
        AnsiInterpreter interp;
        ScreenModel model;
        for (const std::string& line : lines) {
            if (line.size() > 255 || line.find_first_of("\r\n\x1a") != std::string::npos) std::abort();
            for (const char c : line) {
                for (const char sent : shown_byte_text(static_cast<std::uint8_t>(c), ansi)) {
                    ansi_feed(interp, model, static_cast<std::uint8_t>(sent));
                }
                check_cursor(interp, model);
            }
            for (const char c : std::string("\n\r")) ansi_feed(interp, model, static_cast<std::uint8_t>(c));
        }
    }
    // The raw bytes as a caller's terminal stream.
    AnsiInterpreter interp;
    ScreenModel model;
    for (std::size_t i = 0; i < size; ++i) {
        ansi_feed(interp, model, data[i]);
        check_cursor(interp, model);
    }
    return 0;
}
