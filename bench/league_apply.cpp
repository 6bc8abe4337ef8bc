// League mail on the game's side: the payload bytes one turn makes (the
// proposal of the board that saved it, the decision its home announces) and
// the time to apply 1,000 events: 1,000 one-event packets handed over one at
// a time (as a mail layer that applies each packet alone does), the same
// packets as one toss, and four packets of 250. Runs
// in a temporary game directory; prints figures, passes or fails nothing.
//
// Usage: league_apply [events]   (default 1000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/call.h"
#include "door/session.h"
#include "game/game_file.h"
#include "game/league_apply.h"
#include "game/league_events.h"
#include "game/league_game.h"
#include "game/league_play.h"
#include "platform/console.h"

namespace {

// Events go round these games in turn, so each hundred events raise every game by one version:
// with the default 1,000 events each game gets versions 1 to 10.
constexpr int kGames = 100;
// The same address as the [member 1:1/200] that make_board writes, so the games are homed on the
// board the packets come from.
const FtnAddress kHome{1, 1, 200, 0};

// Leaves the process inside dir, since the working directory is switched before the game file is
// opened.
void make_board(Call& call, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "in");
    // The stream is a temporary, closed at the end of this statement, so the settings are written
    // out before open_game_file runs.
    std::ofstream(dir / "QRVLNET.CFG") << "[league]\nname = Bench\nsecret = s\nscore_file = LEAGUE.SCR\n"
                                          "bulletin_plain = LEAGUE.TXT\nbulletin_ansi = LEAGUE.ANS\n"
                                          "[this]\naddress = 1:1/100\ntag = ALPHA\noutbound = "
                                       << (dir / "out").string() << "\ninbound = " << (dir / "in").string()
                                       << "\n[member 1:1/200]\ntag = BETA\n";
    std::filesystem::current_path(dir);
    open_game_file(call);
}

GameRecord game_of(int serial, int move) {
    GameRecord r = new_game_record("Player " + std::to_string(serial) + "@BETA");
    r.player2 = "Rival " + std::to_string(serial) + "@BETA";
    r.move_number = static_cast<std::uint8_t>(move);
    // The turn follows the parity of the move: move 7 gives player 2, move 8 gives player 1.
    r.turn = static_cast<std::uint8_t>(1 + move % 2);
    r.last_played = "04/02/1994";
    r.message = "A message of a usual length for the opponent, left with the turn.";
    return r;
}

// Event i: version 1 + i / kGames of game 1 + i % kGames, homed on BETA.
LeagueEvent decision(int i) {
    Decision d;
    // Event 250 is game 51 at version 3; as i goes up, the versions of one game come in rising
    // order without gaps.
    d.game = {kHome, static_cast<std::uint32_t>(1 + i % kGames)};
    d.version = static_cast<std::uint32_t>(1 + i / kGames);
    d.record = encode_record(game_of(1 + i % kGames, static_cast<int>(d.version)));
    return d;
}

// Gives the milliseconds spent on applying alone: the directory is rebuilt and every payload
// encoded and wrapped before the clock starts. per_payload must be at least 1, or the loop that
// cuts the batches would never move on.
double apply_all(Call& call, const std::filesystem::path& dir, int events, int per_payload, bool one_toss) {
    std::filesystem::remove_all(dir);
    make_board(call, dir);
    const LeagueConfig config = *current_league();
    std::vector<std::string> payloads;
    for (int first = 0; first < events; first += per_payload) {
        std::vector<LeagueEvent> batch;
        // The min shortens the last batch: 1,000 events at 300 a payload make 300, 300, 300 and
        // 100.
        for (int i = first; i < std::min(events, first + per_payload); ++i) batch.push_back(decision(i));
        payloads.push_back(encode_payload(batch));
    }
    std::vector<ArrivedPacket> packets;
    for (const std::string& payload : payloads) {
        ArrivedPacket packet;
        // BETA, the only member in the settings and the home of every game in the payloads.
        packet.from = config.members[0];
        packet.payload = payload;
        packet.path = "bench";
        packets.push_back(packet);
    }
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    if (one_toss) {
        if (!apply_league_packets(call, config, packets, why)) std::fprintf(stderr, "%s\n", why.c_str());
    } else {
        for (const ArrivedPacket& packet : packets) {
            if (!apply_league_payload(call, config, packet, why)) std::fprintf(stderr, "%s\n", why.c_str());
        }
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Sorts its own copy and needs at least one value; of five it takes the third.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int events = argc > 1 ? std::atoi(argv[1]) : 1000;
    console_init();
    Call call;  // the node's own
    door_init(call);
    call.session.local_mode = true;

    Proposal turn;
    turn.game = {kHome, 1};
    turn.origin = {1, 1, 100, 0};
    turn.seq = 1234;
    turn.who = "Player 1@ALPHA";
    // The proposal carries two whole records, before and after the turn; the decision below
    // carries only the later one.
    turn.base = encode_record(game_of(1, 7));
    turn.next = encode_record(game_of(1, 8));
    Decision decided;
    decided.game = turn.game;
    decided.version = 57;
    decided.origin = turn.origin;
    decided.seq = turn.seq;
    decided.record = turn.next;
    std::printf("payload bytes per turn: proposal %zu, decision %zu\n", encode_payload({turn}).size(),
                encode_payload({decided}).size());

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qrvl-bench-league";
    struct Way {
        const char* what;
        int per_payload;
        bool one_toss;
    };
    for (const Way& way : {Way{"one packet at a time", 1, false}, Way{"in one toss", 1, true},
                           Way{"250 to a packet, one toss", 250, true}}) {
        std::vector<double> runs;
        // Each run starts over in a rebuilt directory, so the versions begin at 1 again each time.
        for (int run = 0; run < 5; ++run) runs.push_back(apply_all(call, dir, events, way.per_payload, way.one_toss));
        std::printf("apply %d events, %s: median %.1f ms of 5 runs (%.1f us an event)\n", events, way.what,
                    median(runs), median(runs) * 1000.0 / events);
    }
    // apply_all left the process inside dir, so it steps out before the directory is removed.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
