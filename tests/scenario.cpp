#include "tests/scenario.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "door/call.h"
#include "door/session.h"
#include "game/main_flow.h"
#include "platform/ansi_interpreter.h"
#include "platform/console.h"
#include "platform/wait.h"
#include "tools/program.h"

namespace {

Scenario* running = nullptr;
std::int64_t scenario_start_seconds = 0;
constexpr std::int64_t kLongestScenarioSeconds = 4 * 3600;

// Where the step's expected output ends, or npos when it has not been sent yet.
std::size_t expected_output_end(const Scenario& s, const std::string& expect) {
    if (expect.empty()) return s.output_mark;
    const std::size_t found = s.link.outgoing.find(expect, s.output_mark);
    return found == std::string::npos ? found : found + expect.size();
}

bool expected_output_seen(const Scenario& s, const std::string& expect) {
    return expected_output_end(s, expect) != std::string::npos;
}

// Fires the next step of the script once its time has come.
void scenario_hook() {
    Scenario& s = *running;
    if (scenario_elapsed(s) > kLongestScenarioSeconds) {
        ADD_FAILURE() << "scenario ran past four hours of test time at step " << s.next_step;
        s.link.carrier = false;
        return;
    }
    if (s.next_step >= s.steps.size()) return;
    const ScriptStep& step = s.steps[s.next_step];
    if (!expected_output_seen(s, step.expect)) return;
    if (s.idle_waited < step.idle_seconds) {
        ++s.idle_waited;
        return;
    }
    for (const char c : step.caller) s.link.incoming.push_back(static_cast<std::uint8_t>(c));
    console_push_keys(step.keys);
    if (step.hang_up) s.link.carrier = false;
    if (step.then) step.then();
    s.output_mark = expected_output_end(s, step.expect);
    s.idle_waited = 0;
    s.step_times.push_back(scenario_elapsed(s));
    ++s.next_step;
}

std::vector<const char*> argv_of(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"qrvl"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

std::int64_t scenario_elapsed(const Scenario&) {
    const ClockReading now = clock_read();
    return clock_seconds(now) - scenario_start_seconds;
}

void reset_door_for_test(Call& call, MemoryLink* link, bool ansi) {
    console_init();
    console_use_test_keyboard();
    call = Call{};
    door_init(call);
    link_use_memory(link);
    call.session.local_mode = link == nullptr;
    call.session.ansi = ansi;
    if (link != nullptr) link->open = true;
}

int run_scenario(Scenario& s) {
    clock_use_test(s.start);
    scenario_start_seconds = clock_seconds(s.start);
    running = &s;
    s.link.paced = s.paced;
    console_init();
    console_use_test_keyboard();
    console_push_keys(s.initial_keys);
    const std::vector<const char*> argv = argv_of(s.args);
    s.call = Call{};
    s.call.command_line = scan_command_line(static_cast<int>(s.args.size() + 1), argv.data());
    door_init(s.call);
    link_use_memory(&s.link);
    wait_set_test_hook(scenario_hook);
    const int code = run_program(s.call);
    // Steps that only watch for output sent after the last wait still count.
    while (s.next_step < s.steps.size() && s.steps[s.next_step].idle_seconds == 0 &&
           expected_output_seen(s, s.steps[s.next_step].expect)) {
        scenario_hook();
    }
    wait_set_test_hook(nullptr);
    running = nullptr;
    return code;
}

std::string local_row(int row) { return model_row_text(console_view(), row); }

std::uint8_t local_attr(int column, int row) { return cell_at(console_view().cells, {column, row}).attr; }

SentScreen render_caller_screen(const std::string& sent) {
    ScreenModel model;
    AnsiInterpreter interpreter;
    for (const char c : sent) ansi_feed(interpreter, model, static_cast<std::uint8_t>(c));
    SentScreen screen;
    for (int r = 1; r <= kScreenRows; ++r) screen.rows.push_back(model_row_text(model, r));
    screen.cursor_col = model.cursor.column;
    screen.cursor_row = model.cursor.row;
    return screen;
}

void write_file(const std::string& name, const std::string& contents) {
    std::ofstream out(name, std::ios::binary);
    out << contents;
    ASSERT_TRUE(out.good()) << "cannot write " << name;
}

std::string read_back(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool file_present(const std::string& name) { return std::filesystem::exists(name); }

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

void GameDirectory::SetUp() {
    previous_directory = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "qrvl-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    std::filesystem::current_path(directory);
}

void GameDirectory::TearDown() {
    clock_use_system();
    link_use_memory(nullptr);
    std::filesystem::current_path(previous_directory);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

void RemoteCall::SetUp() {
    GameDirectory::SetUp();
    clock_use_test(kCallTime);
}

void RemoteCall::TearDown() {
    wait_set_test_hook(nullptr);
    GameDirectory::TearDown();
}

void RemoteCall::start_call(bool ansi) {
    link = MemoryLink{};
    reset_door_for_test(call, &link, ansi);
    call.session.user_name = "Ann Lee";
    call.session.start_time = "14:20";
    call.session.minutes_left = 45;
    call.session.speed = 2400;
}

std::string config_text(int time_limit, int max_games, const std::string& fossil) {
    return "Test BBS\r\nsam sysop\r\nQRVLTOP.TXT\r\nQRVLTOP.ANS\r\n" + std::to_string(time_limit) + "\r\n" +
           std::to_string(max_games) + "\r\n" + fossil + "\r\n";
}

std::string door_sys_text(const std::string& port_line, const std::string& name, int minutes,
                          const std::string& graphics, int screen_rows, int speed) {
    std::vector<std::string> lines = {
        port_line, std::to_string(speed), "8", "1", std::to_string(speed), "Y", "Y", "Y", "Y", name,
        "Springfield, IL", "555-555-1212", "555-555-1212", "SECRET", "30", "12", "03/01/94", "5400",
        std::to_string(minutes), graphics, std::to_string(screen_rows), "Y", "1,2,3", "7", "12/31/99", "1",
        "Y", "0", "0", "0", "32767", "04/05/94", "C:\\BBS\\FILES", "C:\\BBS\\DL", "Sysop Sam", "Jsmith", "00:00",
        "Y", "Y", "Y", "14", "0", "02/01/94", "10:00", "11:00", "32767", "0", "0", "0", "Notes", "0", "0"};
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

std::string dorinfo_text(const std::string& port_line, const std::string& speed_line, const std::string& first,
                         const std::string& last, int ansi, int minutes) {
    const std::vector<std::string> lines = {"TEST BBS", "SAM", "SYSOP", port_line, speed_line, "0", first,
                                            last, "SPRINGFIELD, IL", std::to_string(ansi), "30",
                                            std::to_string(minutes), "-1"};
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}
