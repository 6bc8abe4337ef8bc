/*
 * Offers clock, date and text routines that hold no state of their own. Waiting rests on
 * new_second, which compares the clock with a SecondWatch its user keeps; wait_new_second repeats
 * that check, and wait_second_changes repeats the wait. Stored dates are read leniently, with a
 * part that is not a number counting as 0.
 */
#include "support/text_helpers.h"

#include <algorithm>
#include <charconv>

#include "platform/clock.h"
#include "platform/wait.h"

namespace {

// Pads but never cuts: 7 becomes 07 and 2024 stays 2024, so date_text can use it for the year as
// well.
std::string two_digits(int value) {
    std::string text = std::to_string(value);
    if (text.size() < 2) text.insert(0, "0");
    return text;
}

// The number a text forms; 0 when it is not one.
int number_or_zero(const std::string& text) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be digits, with a minus sign allowed in front: "12a", " 5" and an
    // empty text all give 0.
    if (ec != std::errc{} || ptr != text.data() + text.size()) return 0;
    return value;
}

// Returns the first count characters but removes drop of them, which takes a separator along: with
// 2 and 3, "03/15/2024" gives "03" and leaves "15/2024".
std::string take_front(std::string& text, std::size_t count, std::size_t drop) {
    std::string front = text.substr(0, count);
    text.erase(0, std::min(drop, text.size()));
    return front;
}

bool is_leap_year(int year) { return year % 4 == 0; }

int month_length(int month, int year) {
    switch (month) {
        case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
        case 2: return is_leap_year(year) ? 29 : 28;
        default: return 30;
    }
}

}  // namespace

std::string short_string(std::string text) {
    if (text.size() > kShortStringMax) text.resize(kShortStringMax);
    return text;
}

std::vector<std::string> text_lines(const std::string& contents) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // A line end at the very end opens no further line: "a" with CR LF is one line, and empty
    // contents give none.
    while (pos < contents.size()) {
        std::size_t stop = pos;
        while (stop < contents.size() && contents[stop] != '\r' && contents[stop] != '\n') ++stop;
        // What is cut from a long line is lost, not carried into the next one, because stop
        // already stands at the line's end.
        lines.push_back(short_string(contents.substr(pos, stop - pos)));
        if (stop < contents.size() && contents[stop] == '\r') {
            ++stop;
            if (stop < contents.size() && contents[stop] == '\n') ++stop;
        } else if (stop < contents.size()) {
            ++stop;
        }
        pos = stop;
    }
    return lines;
}

bool new_second(SecondWatch& watch) {
    const auto second = static_cast<std::uint8_t>(clock_read().second);
    // Any difference counts once: 59 to 0 is a change, and several seconds missed between two
    // checks are a single one.
    const bool changed = second != watch.second;
    watch.second = second;
    return changed;
}

void wait_new_second(SecondWatch& watch) {
    while (!new_second(watch)) wait_for_next_second();
}

void wait_second_changes(int count) {
    SecondWatch watch;
    // Marks the present second as seen; a fresh watch holds 0, so at any other second the first
    // wait would end at once.
    new_second(watch);
    for (int i = 0; i < count; ++i) wait_new_second(watch);
}

std::string time_text() {
    const ClockReading now = clock_read();
    return two_digits(now.hour) + ":" + two_digits(now.minute);
}

std::string date_text() {
    const ClockReading now = clock_read();
    return two_digits(now.month) + "/" + two_digits(now.day) + "/" + two_digits(now.year);
}

ClockStamp clock_stamp() {
    // One reading serves both texts, so the time and the date cannot come from different sides of
    // midnight.
    const ClockReading now = clock_read();
    return ClockStamp{two_digits(now.hour) + ":" + two_digits(now.minute),
                      std::to_string(now.month) + "/" + std::to_string(now.day) + "/" +
                          std::to_string(now.year)};
}

// Counts by the full year, so that dates in different centuries compare in
// order; within one century every difference is the same as counting by the
// year's last two digits. Leap years are those divisible by 4. A year is at
// most its last four characters, so a damaged date cannot overflow the count.
std::int32_t day_number(const std::string& date) {
    std::string rest = date;
    const int month = number_or_zero(take_front(rest, 2, 3));
    const int day = number_or_zero(take_front(rest, 2, 3));
    if (rest.size() > 4) rest.erase(0, rest.size() - 4);
    const int year = number_or_zero(rest);
    // For 03/15/2024 this is 738760 + 15 = 738775; the loop adds 31 and 29 for the months before
    // March, giving 738835.
    std::int32_t n = year * 365 + day;
    for (int k = 1; k < month; ++k) n += month_length(k, year);
    return n;
}

std::string upper_case(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Only a blank starts a new word: "mary-ann SMITH" becomes "Mary-ann Smith".
std::string name_case(const std::string& text) {
    std::string out = text;
    char previous = ' ';
    for (char& c : out) {
        const char original = c;
        if (previous == ' ') {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        previous = original;
    }
    return out;
}

std::string pad_right(std::string text, std::uint8_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string right_aligned(long long number, std::size_t width) {
    std::string text = std::to_string(number);
    // A number wider than the width comes out whole: 42 in 5 gets three blanks, 12345 in 3 gets
    // none.
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

int days_in_month(int month, int year) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month indexes the table directly, so callers must make sure it is 1 to 12 first. 2000 is
    // a leap year here, 1900 is not.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string printable_text(std::string text) {
    for (char& c : text) {
        // Where char is signed, bytes from 80h up are negative and would pass as below 32; the
        // cast keeps those characters from being blanked.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) c = ' ';
    }
    return text;
}
