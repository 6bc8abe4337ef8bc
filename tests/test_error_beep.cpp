// The error tone on the test clock: it starts when the clock's second next
// changes, wherever in a second it is called, and ends two changes later, so
// that it lasts two to three seconds on a real clock.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "support/error_beep.h"

namespace {

// Clock readings at which the console rang its bell.
std::vector<ClockReading> bells;

const ConsoleRemote kBellCounter{
    [](std::deque<std::uint8_t>&) {},
    [](const ScreenModel&) {},
    [] { bells.push_back(clock_read()); },
    [](pollfd*) -> nfds_t { return 0; },
    [](const pollfd*, nfds_t) {},
    [](int&) { return false; },
    [] {},
    [] {},
};

class ErrorTone : public testing::Test {
protected:
    void SetUp() override {
        bells.clear();
        console_set_remote(&kBellCounter);
    }
    void TearDown() override {
        console_set_remote(nullptr);
        clock_use_system();
    }
};

TEST_F(ErrorTone, StartsAtTheNextChangeOfTheSecondAndEndsTwoChangesLater) {
    struct Case {
        int second;  // where the clock stands when the tone is asked for
        int ms;
    };
    // Second 0 is the one a fresh watch of the clock has seen already.
    const Case cases[] = {{30, 0}, {30, 400}, {30, 999}, {0, 500}, {59, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at second " << c.second << " and " << c.ms << " ms");
        bells.clear();
        const ClockReading start{1994, 4, 2, 19, 5, c.second};
        clock_use_test(start);
        clock_pause_ms(c.ms);
        error_beep();
        ASSERT_EQ(bells.size(), 1u);
        EXPECT_EQ(clock_seconds(bells[0]) - clock_seconds(start), 1) << "the tone waits for the next second";
        EXPECT_EQ(clock_seconds(clock_read()) - clock_seconds(bells[0]), 2) << "a second of tone, one of silence";
    }
}

}  // namespace
