// A node killed at any moment while it writes the shared files: whatever it
// leaves behind is a whole earlier or whole new state, never a mix, and no
// write it finished is lost. Each round a new node carries on from the files
// the last one left, and dies by SIGKILL after a random delay. The delays
// come from the seed in QRVL_FAULT_SEED (test.sh sets a fixed one), or from
// a new seed when it is not set; a failure names the seed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "game/config.h"
#include "game/game_file.h"
#include "game/scores.h"
#include "platform/clock.h"
#include "tests/game_slots.h"
#include "tests/scenario.h"

namespace {

const ClockReading kToday = kCallTime;
const std::string kTodayText = "03/07/1994";
constexpr int kSlot = 2;  // the slot the node rewrites; slots 1 and 3 stay free
const std::string kPlayer = "Runner";

// A record every field of which tells its generation, so that a record made
// of two writes cannot pass for either.
GameRecord generation_record(std::uint32_t g) {
    GameRecord record;
    const std::string n = std::to_string(g);
    record.player1 = "Gen " + n;
    record.player2 = "Opp " + n;
    record.last_played = "D" + n;
    record.turn = static_cast<std::uint8_t>(g);
    record.move_number = static_cast<std::uint8_t>(g >> 8);
    for (std::size_t i = 0; i < record.cells.size(); ++i) record.cells[i] = static_cast<std::uint8_t>(g * 3 + i);
    record.shift_style = static_cast<std::uint8_t>(g * 5);
    record.status = static_cast<std::uint8_t>(g * 7);
    record.result_views = static_cast<std::uint8_t>(g * 11);
    while (record.message.size() + n.size() + 1 <= kMessageCapacity) record.message += n + "/";
    return record;
}

ScoreTable table_of(std::int32_t points) { return {{kPlayer, kTodayText, points}}; }

// What a node reports, one byte after each call has returned.
constexpr char kReady = 'R';
constexpr char kGameWritten = 'G';
constexpr char kScoreRecorded = 'S';

// The node: from generation `first` on, writes the slot and scores a point,
// over and over, until it is killed.
[[noreturn]] void run_node(int report, std::uint32_t first) {
    Call call;  // the node's own
    reset_door_for_test(call, nullptr, false);
    const GameConfig config = read_config(call);
    auto tell = [report](char what) {
        if (write(report, &what, 1) != 1) _exit(3);
    };
    tell(kReady);
    for (std::uint32_t g = first;; ++g) {
        if (!write_game(call, kSlot, generation_record(g))) _exit(4);
        tell(kGameWritten);
        record_points(call, config, kPlayer, 1);
        tell(kScoreRecorded);
    }
}

// The seed of the delays: QRVL_FAULT_SEED, or a new one when it is not set.
bool fault_seed(unsigned& seed) {
    const char* text = std::getenv("QRVL_FAULT_SEED");
    if (text == nullptr || *text == '\0') {
        seed = std::random_device{}();
        return true;
    }
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, seed);
    return error == std::errc{} && stop == end;
}

class FaultRun : public GameDirectory {};

TEST_F(FaultRun, NodeKilledAnywhereLeavesWholeFilesAndLosesNoFinishedWrite) {
    constexpr int kRounds = 2000;
    clock_use_test(kToday);
    write_file("QRVL.CFG", config_text());
    write_game_file({free_slot(), generation_record(0), free_slot()});
    const std::string free_text = record_text(free_slot());

    unsigned seed = 0;
    ASSERT_TRUE(fault_seed(seed)) << "QRVL_FAULT_SEED is not a whole number: " << std::getenv("QRVL_FAULT_SEED");
    SCOPED_TRACE("seed " + std::to_string(seed) + " (run again with QRVL_FAULT_SEED=" + std::to_string(seed) + ")");
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 6000);

    std::uint32_t generation = 0;  // the one on disk
    std::int32_t points = 0;       // the player's points on disk
    int kills_in_game_write = 0;   // rounds that left a finished but unreported write
    int kills_in_score = 0;
    int stale_bulletins = 0;
    std::set<std::string> bulletin_seen;

    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(report[0]);
            run_node(report[1], generation + 1);
        }
        close(report[1]);
        char first = 0;
        const bool ready = read(report[0], &first, 1) == 1 && first == kReady;
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::string reports;
        char buffer[4096];
        for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
            reports.append(buffer, static_cast<std::size_t>(n));
        }
        close(report[0]);
        ASSERT_TRUE(ready) << "the node failed before it began";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the node stopped by itself: " << status;
        const auto games_written = static_cast<std::uint32_t>(std::count(reports.begin(), reports.end(), kGameWritten));
        const auto scores_recorded =
            static_cast<std::int32_t>(std::count(reports.begin(), reports.end(), kScoreRecorded));

        // What the stale-lock take-over and a sysop's tidy-up would remove.
        std::error_code ignored;
        std::filesystem::remove("LOCK.QRV", ignored);
        std::set<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && name.ends_with(".new")) {
                std::filesystem::remove(entry.path(), ignored);
            } else {
                left.insert(name);
            }
        }
        for (const std::string& name : left) {
            EXPECT_TRUE(std::set<std::string>({"QRVL.CFG", kGameFileName, "SCOREDAT.QRV", "QRVLTOP.TXT", "QRVLTOP.ANS"})
                            .contains(name))
                << "left behind: " << name;
        }

        // The game file: same size, other slots untouched, the slot one whole generation.
        const std::string game_file = read_game_file();
        ASSERT_EQ(game_file.size(), 4 * kRecordSize);
        EXPECT_EQ(slot_text(game_file, 0), std::string(kRecordSize, '\0'));
        EXPECT_EQ(slot_text(game_file, 1), free_text);
        EXPECT_EQ(slot_text(game_file, 3), free_text);
        const std::uint32_t finished = generation + games_written;
        const std::string slot = slot_text(game_file, kSlot);
        if (slot == record_text(generation_record(finished + 1))) {
            generation = finished + 1;
            ++kills_in_game_write;
        } else {
            RecordBytes bytes{};
            std::copy(slot.begin(), slot.end(), bytes.begin());
            const GameRecord found = decode_record(bytes);
            ASSERT_EQ(slot, record_text(generation_record(finished)))
                << "slot " << kSlot << " is neither generation " << finished << " nor the next; it holds "
                << found.player1 << " / " << found.player2 << " / " << found.last_played << " / " << found.message;
            generation = finished;
        }

        // The score file: whole, and every point that was reported is there.
        const std::int32_t least = points + scores_recorded;
        if (least == 0 && !file_present("SCOREDAT.QRV")) {
            EXPECT_FALSE(file_present("QRVLTOP.TXT"));
            continue;
        }
        const std::string score_text = read_back("SCOREDAT.QRV");
        const ScoreTable table = parse_scores(score_text);
        ASSERT_EQ(table.size(), 1u) << score_text;
        ASSERT_EQ(score_text, score_file_text(table));  // ends with "---", nothing torn
        EXPECT_EQ(table[0].name, kPlayer);
        EXPECT_EQ(table[0].date, kTodayText);
        ASSERT_GE(table[0].score, least) << "a reported point was lost";
        ASSERT_LE(table[0].score, least + 1) << "more points than calls";
        if (table[0].score > least) ++kills_in_score;
        points = table[0].score;

        // The bulletins: whole, each showing the table after some earlier
        // call (a node killed between renames leaves one behind), the ANSI
        // one never ahead of the plain one, and none gone once written.
        std::int32_t plain_points = 0;
        for (const std::string name : {"QRVLTOP.TXT", "QRVLTOP.ANS"}) {
            SCOPED_TRACE(name);
            const bool plain = name == "QRVLTOP.TXT";
            if (!file_present(name)) {
                EXPECT_FALSE(bulletin_seen.contains(name)) << "a bulletin went missing";
                continue;
            }
            bulletin_seen.insert(name);
            const std::string text = read_back(name);
            std::int32_t shown = points;
            for (; shown >= 1; --shown) {
                if (text == (plain ? plain_bulletin_text(table_of(shown)) : ansi_bulletin_text(table_of(shown)))) break;
            }
            ASSERT_GE(shown, 1) << "a bulletin that shows no table the score file held:\n" << text;
            if (shown < points) ++stale_bulletins;
            if (plain) {
                plain_points = shown;
            } else {
                EXPECT_LE(shown, plain_points) << "the ANSI bulletin is ahead of the plain one";
            }
        }
    }
    std::printf("[ fault run ] seed %u, %d rounds: %u games written, %d points; killed after an unreported game "
                "write %d, an unreported score %d times; stale bulletins seen %d times\n",
                seed, kRounds, generation, points, kills_in_game_write, kills_in_score, stale_bulletins);
}

}  // namespace
