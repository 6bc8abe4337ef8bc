// Dates, times and small text routines shared by the game and the door kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Texts in memory and in files hold at most this many characters.
constexpr std::size_t kShortStringMax = 255;

// A text cut to what a short string holds.
std::string short_string(std::string text);

// The lines of a text file: CR, LF or CR LF ends a line, and a line keeps
// at most a short string's length.
std::vector<std::string> text_lines(const std::string& contents);

// The clock's second as one user of second boundaries saw it last. Each user
// (pacing, a pause, a warning) keeps its own, so that one user's check never
// takes a boundary another is waiting for. A new watch has seen second 0.
struct SecondWatch {
    std::uint8_t second = 0;
};

// True when the clock's second differs from the one the watch saw last; the
// watch then holds the clock's second either way.
bool new_second(SecondWatch& watch);
// Blocks until new_second answers true for the watch.
void wait_new_second(SecondWatch& watch);
// Blocks until the clock's second has changed `count` times, counted from now.
void wait_second_changes(int count);

std::string time_text();  // hh:mm
std::string date_text();  // MM/DD/YYYY
constexpr std::size_t kDateLength = 10;  // of a date_text

struct ClockStamp {
    std::string time;  // hh:mm
    std::string date;  // M/D/YYYY, no leading zeros
};
ClockStamp clock_stamp();

// A count of days for differences between stored dates (MM/DD/YYYY).
std::int32_t day_number(const std::string& date);

// The days of a month (1..12) by the Gregorian calendar, for checking that a
// date is one; day_number's count takes every fourth year as a leap year.
int days_in_month(int month, int year);

std::string upper_case(std::string text);
std::string name_case(const std::string& text);
std::string pad_right(std::string text, std::uint8_t width);
// The number's digits with blanks before them to fill the width.
std::string right_aligned(long long number, std::size_t width);

// A text another caller wrote, safe to show on a terminal: control bytes
// (escape included) become blanks.
std::string printable_text(std::string text);
