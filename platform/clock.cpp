#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace {

bool test_clock_active = false;
std::time_t test_now = 0;  // seconds, read through gmtime so no time zone applies
int test_now_ms = 0;       // milliseconds into that second, moved on by pauses

ClockReading reading_from_tm(const std::tm& t) {
    return ClockReading{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

timespec system_now() {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        now.tv_sec = std::time(nullptr);
        now.tv_nsec = 0;
    }
    return now;
}

}  // namespace

std::int64_t clock_seconds(const ClockReading& r) {
    std::tm t{};
    t.tm_year = r.year - 1900;
    t.tm_mon = r.month - 1;
    t.tm_mday = r.day;
    t.tm_hour = r.hour;
    t.tm_min = r.minute;
    t.tm_sec = r.second;
    return static_cast<std::int64_t>(timegm(&t));
}

ClockReading clock_read() {
    std::tm t{};
    if (test_clock_active) {
        if (gmtime_r(&test_now, &t) == nullptr) return ClockReading{};
        return reading_from_tm(t);
    }
    const std::time_t now = system_now().tv_sec;
    if (localtime_r(&now, &t) == nullptr) return ClockReading{};
    return reading_from_tm(t);
}

int clock_ms_to_next_second() {
    if (test_clock_active) return 1000;
    const timespec now = system_now();
    return static_cast<int>((1'000'000'000L - now.tv_nsec + 999'999L) / 1'000'000L);
}

std::int64_t clock_elapsed_ms() {
    if (test_clock_active) return static_cast<std::int64_t>(test_now) * 1000 + test_now_ms;
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000L;
}

void clock_sleep_to_next_second() {
    if (test_clock_active) {
        ++test_now;
        return;
    }
    const timespec now = system_now();
    timespec rest{0, 1'000'000'000L - now.tv_nsec};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

void clock_pause_ms(int milliseconds) {
    if (test_clock_active) {
        const int total = test_now_ms + milliseconds;
        test_now += total / 1000;
        test_now_ms = total % 1000;
        return;
    }
    timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

void clock_use_test(const ClockReading& start) {
    test_now = static_cast<std::time_t>(clock_seconds(start));
    test_now_ms = 0;
    test_clock_active = true;
}

void clock_use_system() { test_clock_active = false; }

bool clock_is_test() { return test_clock_active; }

void clock_advance(std::int64_t seconds) { test_now += static_cast<std::time_t>(seconds); }
