// Clock texts, day numbers and the small text routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/text_helpers.h"

namespace {

// Tests run the clock and text routines against literal expected values, mostly from case tables
// whose rows use EXPECT checks, so one bad row does not stop the rest. Clock tests share one
// global clock: each sets a fixed reading first, moves it by hand, and the fixture's teardown puts
// the system clock back so that no later test inherits the fake time. Day number and text tests
// need no setup, as their results depend on their arguments alone.
class ClockTexts : public testing::Test {
protected:
    void TearDown() override { clock_use_system(); }
};

TEST_F(ClockTexts, TimeDateAndStampFromTheClock) {
    struct Case {
        ClockReading at;
        const char* time;
        const char* date;
        const char* short_date;
    };
    // Readings run year, month, day, hour, minute, second. March 7 shows the two date forms apart:
    // 03/07/1993 is zero-padded, the stamp's 3/7/1993 is not. Seconds are dropped without
    // rounding, so 23:59:59 stays 23:59.
    const std::vector<Case> cases = {
        {{1993, 3, 7, 9, 5, 0}, "09:05", "03/07/1993", "3/7/1993"},
        {{2001, 12, 31, 0, 0, 59}, "00:00", "12/31/2001", "12/31/2001"},
        {{2024, 10, 1, 17, 30, 0}, "17:30", "10/01/2024", "10/1/2024"},
        {{1999, 1, 10, 23, 59, 59}, "23:59", "01/10/1999", "1/10/1999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        // Must come before the calls below, which take no time argument and read whatever the
        // clock holds.
        clock_use_test(c.at);
        EXPECT_EQ(time_text(), c.time);
        EXPECT_EQ(date_text(), c.date);
        const ClockStamp stamp = clock_stamp();
        EXPECT_EQ(stamp.time, c.time);
        EXPECT_EQ(stamp.date, c.short_date);
    }
}

TEST_F(ClockTexts, NewSecondComparesTheSecondsField) {
    // The starting second must not be 0, or the first check on a new watch would see no change.
    clock_use_test({1993, 3, 7, 12, 0, 5});
    SecondWatch watch;
    EXPECT_TRUE(new_second(watch)) << "a new watch has seen second 0";
    EXPECT_FALSE(new_second(watch));
    clock_advance(1);
    EXPECT_TRUE(new_second(watch));
    EXPECT_FALSE(new_second(watch));
    clock_advance(60);  // a minute on, the same seconds field
    EXPECT_FALSE(new_second(watch));
    // The field goes from 6 back to 5, so any difference counts, not just an increase.
    clock_advance(59);
    EXPECT_TRUE(new_second(watch));
}

TEST_F(ClockTexts, EachWatchSeesEveryBoundaryItself) {
    clock_use_test({1993, 3, 7, 12, 0, 5});
    SecondWatch pacing;
    SecondWatch warning;
    // These first calls bring both watches up to second 5, so a later true can come only from the
    // advance.
    new_second(pacing);
    new_second(warning);
    clock_advance(1);
    EXPECT_TRUE(new_second(pacing));
    EXPECT_TRUE(new_second(warning)) << "one watch's check takes no boundary from another";

    // Nothing else moves the test clock here, so the wait itself must carry it from 6 to 9.
    wait_second_changes(3);
    EXPECT_EQ(clock_read().second, 9) << "three changes counted from now, whatever the watches saw";
}

// Day numbers only ever meet as differences and comparisons.
TEST(DayNumber, DifferencesBetweenDates) {
    struct Case {
        const char* later;
        const char* earlier;
        int difference;
    };
    // Rows cross month, year and century ends; February 28 to March 1 is 2 in leap years 1992 and
    // 2000, but 1 in 1993.
    const std::vector<Case> cases = {
        {"03/07/1993", "03/07/1992", 364},  // 34011 - 33647 by two-digit years
        {"01/01/1994", "12/31/1993", 1},
        {"03/01/1992", "02/28/1992", 2},
        {"03/01/1993", "02/28/1993", 1},
        {"03/01/2000", "02/28/2000", 2},
        {"01/01/2000", "12/31/1999", 1},
        {"01/05/2000", "12/31/1999", 5},
        {"02/06/1993", "01/07/1993", 30},
        {"12/31/1993", "01/01/1993", 364},
        {"05/20/1993", "05/20/1993", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.later) + " - " + c.earlier);
        EXPECT_EQ(day_number(c.later) - day_number(c.earlier), c.difference);
    }
}

TEST(DayNumber, TextsThatAreNotDatesGiveZero) {
    for (const char* text : {"Never", "", "ab/cd/efgh"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(day_number(text), 0);
    }
}

TEST(DayNumber, LongYearCountsByItsLastFourDigits) {
    EXPECT_EQ(day_number("01/01/9999999"), day_number("01/01/9999"));
}

TEST(TextHelpers, UpperCase) {
    // The backquote and the opening brace sit just outside a to z in ASCII, so they catch a range
    // check that is off by one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"john smith", "JOHN SMITH"},
        {"az AZ", "AZ AZ"},
        {"a1!z-{}`", "A1!Z-{}`"},
        {"\x81\xa4\x84x", "\x81\xa4\x84X"},  // CP437 letters stay
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(upper_case(in), out) << in;
}

TEST(TextHelpers, NameCaseStartsWordsOnlyAfterABlank) {
    // A digit or apostrophe does not start a new word, hence 1st and O'brien. The last literal is
    // split because B and C are hex digits and would otherwise join the \x81 escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"JOHN SMITH", "John Smith"},
        {"mcDONALD", "Mcdonald"},
        {"o'BRIEN", "O'brien"},
        {"anne-MARIE", "Anne-marie"},
        {" bob", " Bob"},
        {"a  b", "A  B"},
        {"1ST PLACE", "1st Place"},
        {"\x81" "BC", "\x81" "bc"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(name_case(in), out) << in;
}

TEST(TextHelpers, PadRightNeverCuts) {
    struct Case {
        std::string in;
        std::uint8_t width;
        std::string out;
    };
    // Width is a minimum: 3 characters at width 5 gain two blanks, while 10 at width 8 come back
    // whole.
    const std::vector<Case> cases = {
        {"abc", 5, "abc  "},
        {"", 3, "   "},
        {"abcde", 5, "abcde"},
        {"abcdefghij", 8, "abcdefghij"},
        {"abc", 0, "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(pad_right(c.in, c.width), c.out) << c.in;
}

TEST(TextHelpers, ShortStringKeeps255Characters) {
    EXPECT_EQ(short_string(std::string(300, 'x')), std::string(255, 'x'));
    EXPECT_EQ(short_string("abc"), "abc");
}

}  // namespace
