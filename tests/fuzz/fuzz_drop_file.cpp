// A drop file as the BBS (or a broken BBS) wrote it, read as each of the
// three kinds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/call.h"
#include "door/session.h"
#include "door/startup.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

void read_as(DropFileKind kind, std::int16_t limit, const std::string& contents) {
    Call call;
    door_init(call);
    call.session.minutes_left = limit;
    const bool read = parse_drop_file(call, kind, contents);
    // The name rule holds whatever the file says.
    if (call.session.user_name.size() > 34 || call.session.user_name.find_first_of("\r\n") != std::string::npos) {
        std::abort();
    }
    if (call.session.speed < 0) std::abort();
    // With a limit configured the caller never gets more than the limit.
    if (limit > 0 && call.session.minutes_left > limit) std::abort();
    if (kind == DropFileKind::door_sys && read && (call.session.com_port < 0 || call.session.com_port > 9)) std::abort();
    if (kind == DropFileKind::door32) {
        const DropFileLine& line = drop_file_line(call);
        if (!line.from_door32 || line.handle < -1 || line.handle > 65535) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    clock_use_test(ClockReading{1994, 3, 7, 14, 20, 30});
    console_init();
    console_use_test_keyboard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string contents(reinterpret_cast<const char*>(data), size);
    for (const DropFileKind kind : {DropFileKind::dorinfo, DropFileKind::door_sys, DropFileKind::door32}) {
        read_as(kind, 0, contents);
        read_as(kind, 45, contents);
    }
    return 0;
}
