// What a UTF-8 caller sends, as bytes an outsider controls: whatever arrives,
// no key is ever NUL, no key comes from nothing, and the keys sent back out as
// UTF-8 read in again as the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/wire_text.h"

namespace {

std::string keys_of(const std::uint8_t* data, std::size_t size) {
    Utf8InputState state;
    std::string keys;
    for (std::size_t i = 0; i < size; ++i) utf8_input_take(state, data[i], keys);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string keys = keys_of(data, size);
    // ASCII comes from its own byte, any other key from two bytes or more.
    std::size_t bytes_used = 0;
    std::string as_utf8;
    for (const char key : keys) {
        const auto byte = static_cast<std::uint8_t>(key);
        if (byte == 0) std::abort();  // a key is a byte 1-255
        bytes_used += byte < 0x80 ? 1 : 2;
        if (byte < 0x80) {
            as_utf8 += key;
        } else {
            append_utf8(as_utf8, cp437_to_unicode(byte));
        }
    }
    if (bytes_used > size) std::abort();
    if (keys_of(reinterpret_cast<const std::uint8_t*>(as_utf8.data()), as_utf8.size()) != keys) std::abort();
    return 0;
}
