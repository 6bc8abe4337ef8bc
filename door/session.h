// The door kit's per-call state and the scanned command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/status_bar.h"

// The rows of the caller's screen that text may use, before a drop file says.
constexpr std::uint8_t kDefaultScreenRows = 23;

struct DoorSession {
    std::string user_name;
    std::int32_t speed = 0;
    std::int16_t com_port = 0;
    std::int16_t minutes_left = 100;
    std::uint8_t screen_rows = kDefaultScreenRows;
    std::int16_t node_number = 1;
    bool exit_requested = false;
    bool local_mode = false;
    bool snoop = true;
    bool ansi = false;
    std::string start_time;
    bool fossil_init = true;
    std::int16_t idle_minutes = 0;
    StatusBarMode status_bar_mode = StatusBarMode::none;
    StatusBarMode saved_status_bar_mode = StatusBarMode::none;
    std::int16_t bottom_row = 23;
    bool local_game_request = false;
    std::uint8_t input_foreground = 15;
    std::uint8_t input_background = 1;
    std::uint8_t bar_foreground = 0;
    std::uint8_t bar_background = 7;
};

struct Call;

// The game changes the call's state through these operations; the door kit
// changes it directly.
void set_caller_ansi(Call& call, bool on);
void set_minutes_left(Call& call, std::int16_t minutes);
void force_fossil_init(Call& call);
void set_status_bar_mode(Call& call, StatusBarMode mode);
void clear_exit_request(Call& call);
void clear_local_game_request(Call& call);

constexpr int kCommandLineEntries = 30;

struct CommandLine {
    std::array<std::string, kCommandLineEntries> switches;   // first character removed, upper case
    std::array<std::string, kCommandLineEntries> switch_texts;  // first character removed, as typed
    std::array<std::string, kCommandLineEntries> arguments;  // as typed
    std::uint8_t switch_count = 0;
    std::uint8_t argument_count = 0;
};

// Scans the program's arguments into a command line for the call;
// entries beyond the thirtieth of either kind are ignored.
CommandLine scan_command_line(int argc, const char* const* argv);
bool switch_given(const Call& call, const std::string& name);
// The rest of a switch that begins with the prefix (case-blind), as typed:
// switch_text(call, "DEVICE:") of /device:/dev/ttyUSB0 is "/dev/ttyUSB0". Empty when absent.
std::string switch_text(const Call& call, const std::string& prefix);
// Positional argument n (1-based); empty when there is none.
const std::string& command_argument(const Call& call, int n);

// Starts the call's clock: the start time the status bar shows.
void door_init(Call& call);

// A line of the program's own on the local console, behind the start-up prefix.
void startup_line(const std::string& text);

// Ends the program with the exit code.
[[noreturn]] void door_stop(int code);
