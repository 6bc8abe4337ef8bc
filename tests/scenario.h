// Runs the whole door in-process against a scripted caller, a scripted local
// keyboard and a test clock, in a fresh game directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/call.h"
#include "platform/clock.h"
#include "platform/link.h"

// One step of a script: once the caller has been sent `expect` (since the
// previous step), and `idle_seconds` more have passed, the caller sends
// `caller`, the sysop types `keys`, the line drops when `hang_up` is set, and
// `then` runs (what another node does meanwhile).
struct ScriptStep {
    std::string expect;
    std::string caller;
    std::string keys;
    int idle_seconds = 0;
    bool hang_up = false;
    std::function<void()> then;
};

// The moment at which the tests' calls take place, unless they say otherwise.
inline constexpr ClockReading kCallTime{1994, 3, 7, 14, 20, 30};

struct Scenario {
    std::vector<std::string> args;     // the command line after the program name
    std::vector<ScriptStep> steps;
    std::string initial_keys;          // typed at the console before the door starts
    ClockReading start = kCallTime;
    bool paced = false;

    // Filled while running.
    Call call;  // the door's call, made afresh by each run
    MemoryLink link;
    std::size_t next_step = 0;
    std::size_t output_mark = 0;
    int idle_waited = 0;
    std::vector<std::int64_t> step_times;  // seconds after the start at which each step fired
};

// Seconds the test clock has moved since the scenario started.
std::int64_t scenario_elapsed(const Scenario& scenario);

// Puts in the scenario's clock, keyboard and caller, and runs the door to its
// end in a call of its own; returns its exit code.
int run_scenario(Scenario& scenario);

// Makes the call a fresh one and resets the local screen, for a test that
// calls door operations directly; the caller is the given memory link
// (nullptr: local mode).
void reset_door_for_test(Call& call, MemoryLink* link, bool ansi);

// A row (1-based) of the local screen model, and its attribute at a column.
std::string local_row(int row);
std::uint8_t local_attr(int column, int row);

// The caller's screen: what the caller was sent, rendered by a terminal model.
struct SentScreen {
    std::vector<std::string> rows;  // 25 rows of 80 characters
    int cursor_col = 0;             // 1-based
    int cursor_row = 0;             // 1-based
};
SentScreen render_caller_screen(const std::string& sent);

// Writes a file in the current directory, and reads one back whole (empty
// when it cannot be read).
void write_file(const std::string& name, const std::string& contents);
std::string read_back(const std::string& name);
bool file_present(const std::string& name);

// Text checks: how often a part occurs in a text, and the text with the
// first occurrence of `from` replaced (a test fails when there is none).
std::size_t count_of(const std::string& text, const std::string& part);
std::string replaced(std::string text, const std::string& from, const std::string& to);

// The sysop's hot keys as the console sends them: NUL and the PC scan code.
inline const std::string kAltS("\0\x1f", 2);
inline const std::string kAltB("\0\x30", 2);

// A fixture that gives each test its own empty game directory, and a call of
// its own for the door operations it calls.
class GameDirectory : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Call call;
    std::string directory;
    std::string previous_directory;
};

// A remote call at kCallTime, for tests that call door operations directly:
// start_call resets the door kit for a fresh call on the memory link, from
// Ann Lee, who called at 14:20 at 2400 bps and has 45 minutes left. A hook
// the test puts in for the door's waits (wait_set_test_hook) is taken out
// at the end.
class RemoteCall : public GameDirectory {
protected:
    void SetUp() override;
    void TearDown() override;
    void start_call(bool ansi);
    MemoryLink link;
};

// A standard configuration: BBS "Test BBS", sysop, bulletins, limit, games.
std::string config_text(int time_limit = 0, int max_games = 3, const std::string& fossil = "N");

// A DOOR.SYS of 52 lines with CR LF ends, as BBS software writes it.
std::string door_sys_text(const std::string& port_line, const std::string& name, int minutes,
                          const std::string& graphics, int screen_rows = 24, int speed = 38400);
// A DORINFO1.DEF of 13 lines with CR LF ends.
std::string dorinfo_text(const std::string& port_line, const std::string& speed_line, const std::string& first,
                         const std::string& last, int ansi, int minutes);
