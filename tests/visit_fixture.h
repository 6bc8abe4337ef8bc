// One caller visiting one game in-process: a game directory with the play
// screen pictures and a configuration, a remote caller on a memory link who
// types each answer once the door has sent what the test waits for, and the
// test clock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/call.h"
#include "door/session.h"
#include "game/config.h"
#include "game/game_file.h"
#include "game/game_visit.h"
#include "game/scores.h"
#include "platform/clock.h"
#include "platform/wait.h"
#include "tests/game_slots.h"
#include "tests/scenario.h"

inline constexpr ClockReading kVisitDay{1994, 4, 2, 19, 5, 0};
inline constexpr const char* kVisitDate = "04/02/1994";

// The nine cells of one board, numbered row by row from the upper left.
using Board = std::array<std::uint8_t, kCellsPerBoard>;
inline constexpr Board kEmptyBoard{};
inline constexpr Board kXLine{1, 1, 1, 2, 2, 0, 0, 0, 0};     // player 1's
inline constexpr Board kOLine{2, 2, 2, 1, 1, 0, 1, 0, 0};     // player 2's
inline constexpr Board kTwoLines{1, 1, 1, 1, 2, 0, 1, 2, 0};  // counts for both
inline constexpr Board kFullNoLine{1, 2, 1, 1, 2, 2, 2, 1, 1};  // scratched

inline GameRecord with_boards(GameRecord record, const Board& one, const Board& two, const Board& three) {
    const std::array<const Board*, kBoards> boards{&one, &two, &three};
    for (int b = 1; b <= kBoards; ++b) {
        for (int c = 1; c <= kCellsPerBoard; ++c) cell(record, b, c) = (*boards[b - 1])[c - 1];
    }
    return record;
}

// Points per name in SCOREDAT.QRV; empty when there is no file.
inline std::map<std::string, int> score_points() {
    std::map<std::string, int> points;
    std::ifstream in("SCOREDAT.QRV", std::ios::binary);
    if (!in) return points;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const ScoreEntry& entry : parse_scores(text)) points[entry.name] = entry.score;
    return points;
}

// Texts the visit sends that scripts wait for.
inline const std::string kJoinQuestion = "Do you wish to join this game? (y/N): ";
inline const std::string kPostTurn = "Select (Q/m/r/!):";
inline const std::string kAnyKey = "Press Any Key to Continue: ";

inline std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

inline std::string pad_to_80(std::string text) {
    text.resize(80, ' ');
    return text;
}

// What the caller types once the door has sent `expect` (counted from where
// the previous answer was given); `first` runs just before, for example
// another node writing the slot.
struct Answer {
    std::string expect;
    std::string typed;
    std::function<void()> first;
};

class CallerAtGame : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        write_file("QRVL.ANS", data_file("QRVL.ANS"));
        write_file("QRVL.ASC", data_file("QRVL.ASC"));
        write_file("shftstle.qrv", "The shift styles\r\n");
        wait_set_test_hook([this] { on_wait(); });
        start("Ann Lee");
    }

    void TearDown() override {
        wait_set_test_hook(nullptr);
        GameDirectory::TearDown();
    }

    // A fresh call of the named remote caller.
    void start(const std::string& caller, bool ansi = true, int max_games = 3) {
        clock_use_test(kVisitDay);
        link = MemoryLink{};
        reset_door_for_test(call, &link, ansi);
        write_file("QRVL.CFG", config_text(0, max_games));
        config = read_config(call);
        call.session.minutes_left = 45;
        call.session.user_name = caller;
        answers.clear();
        answered_up_to = 0;
        idle_waits = 0;
    }

    void visit(int slot, std::vector<Answer> script = {}) {
        answers.assign(script.begin(), script.end());
        GameInHand game{slot, {}};
        play_game(call, config, game, {record_name(call.session.user_name)});
        EXPECT_TRUE(answers.empty()) << "the visit ended before \"" << answers.front().expect << "\" was sent";
    }

    // The next answer once its text has come; a caller left waiting with
    // nothing more to say hangs up, so that no test waits for ever.
    void on_wait() {
        if (!answers.empty()) {
            const Answer& next = answers.front();
            const std::size_t found = link.outgoing.find(next.expect, answered_up_to);
            if (found != std::string::npos) {
                answered_up_to = found + next.expect.size();
                if (next.first) next.first();
                for (const char c : next.typed) link.incoming.push_back(static_cast<std::uint8_t>(c));
                answers.pop_front();
                idle_waits = 0;
                return;
            }
        }
        if (++idle_waits < kMostIdleWaits) return;
        ADD_FAILURE() << "the door waits for an answer the script does not give; last sent: "
                      << link.outgoing.substr(link.outgoing.size() > 200 ? link.outgoing.size() - 200 : 0);
        link.carrier = false;
        call.session.exit_requested = true;
    }

    static std::string data_file(const std::string& name) {
        const std::filesystem::path path =
            std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / name;
        std::ifstream in(path, std::ios::binary);
        EXPECT_TRUE(in) << "cannot open " << path;
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static constexpr int kMostIdleWaits = 20;

    MemoryLink link;
    GameConfig config;
    std::deque<Answer> answers;
    std::size_t answered_up_to = 0;
    int idle_waits = 0;
};
