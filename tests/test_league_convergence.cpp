// Three boards of a league in one test directory, each with its own game
// directory, saving changes through the game file as a visit does and
// tossing what the test mail carrier brings, late, lost and sent again,
// twice or in reverse: every board ends with the same record bytes for each
// league game and the same league score file, a race is decided once by the
// game's home, and the loser of a race is told once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <memory>

#include "game/board_rules.h"
#include "game/game_file.h"
#include "game/league_apply.h"
#include "game/league_game.h"
#include "game/league_play.h"
#include "game/league_side.h"
#include "game/shared_files.h"
#include "platform/clock.h"
#include "tests/game_slots.h"
#include "tests/league_carrier.h"
#include "tests/scenario.h"

namespace {

constexpr std::size_t ALPHA = 0, BETA = 1, GAMMA = 2;

void play_turn(GameRecord& r);

class LeagueBoards : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        clock_use_test({1994, 4, 2, 19, 5, 0});
        reset_door_for_test(call, nullptr, false);
        boards = make_league({"ALPHA", "BETA", "GAMMA"});
        carrier = std::make_unique<MailCarrier>(boards);
        for (std::size_t b = 0; b < boards.size(); ++b) on(b, [this] { open_game_file(call); });
    }

    void TearDown() override {
        carrier.reset();
        GameDirectory::TearDown();
    }

    void on(std::size_t b, const std::function<void()>& step) {
        std::filesystem::current_path(boards[b].dir);
        step();
        std::filesystem::current_path(directory);
    }

    std::string name_on(std::size_t b, const std::string& name) { return league_player_name(name, boards[b].tag); }

    int create(std::size_t b, const std::string& player) {
        GameInHand game;
        on(b, [&] { EXPECT_TRUE(start_new_game(call, current_league(), name_on(b, player), 1, 1, game)); });
        return game.slot;
    }

    SlotSave change(std::size_t b, int slot, const std::function<void(GameInHand&)>& edit) {
        SlotSave result = SlotSave::failed;
        on(b, [&] {
            GameInHand game;
            game.slot = slot;
            ASSERT_TRUE(load_game(game));
            edit(game);
            result = save_game(call, current_league(), game);
        });
        return result;
    }

    // Bob, on BETA, joins ALPHA's first game with his first turn.
    SlotSave bob_joins_on_beta(int on_beta) {
        return change(BETA, on_beta, [&](GameInHand& g) {
            g.record.player2 = name_on(BETA, "Bob Smith");
            play_turn(g.record);
        });
    }

    void toss(std::size_t b) {
        on(b, [&] {
            std::vector<std::string> lines;
            toss_league_mail(call, *current_league(), lines);
            for (const std::string& line : lines) ADD_FAILURE() << boards[b].tag << ": " << line;
        });
    }

    // Carries every packet, and the answers they bring, until none is left.
    void carry_everything() {
        for (int round = 0; round < 10; ++round) {
            carrier->collect();
            if (carrier->waiting().empty()) return;
            carrier->deliver_all();
            for (std::size_t b = 0; b < boards.size(); ++b) toss(b);
        }
        ADD_FAILURE() << "the mail never settled";
    }

    // Carries among the boards that pass, keeping the others' mail back.
    template <typename Pick>
    void carry_to(Pick pick) {
        for (int round = 0; round < 10; ++round) {
            carrier->collect();
            const std::size_t before = carrier->delivered();
            carrier->deliver_where([&](const CarriedPacket& p) { return pick(p.to); });
            if (carrier->delivered() == before) return;
            for (std::size_t b = 0; b < boards.size(); ++b) {
                if (pick(b)) toss(b);
            }
        }
    }

    LeagueSide side_of(std::size_t b) {
        LeagueSide side;
        on(b, [&] { EXPECT_TRUE(load_league_side(side)); });
        return side;
    }

    int slot_of(std::size_t b, const LeagueGameId& id) {
        LeagueSide side = side_of(b);
        const SideGame* game = side_game(side, id);
        return game == nullptr ? 0 : game->slot;
    }

    GameRecord record_on(std::size_t b, const LeagueGameId& id) {
        GameRecord record;
        const int slot = slot_of(b, id);
        on(b, [&] { EXPECT_TRUE(read_game(slot, record)) << boards[b].tag << " has no slot for the game"; });
        return record;
    }

    // The bytes of every league game a board shows, by its league identity.
    std::map<std::string, std::string> league_records(std::size_t b) {
        std::map<std::string, std::string> records;
        for (const SideGame& game : side_of(b).games) {
            if (game.slot == 0) continue;
            RecordBytes bytes{};
            on(b, [&] { EXPECT_TRUE(read_record_bytes(game.slot, bytes)); });
            records[format_ftn_address(game.id.home) + "#" + std::to_string(game.id.serial)] =
                std::string(bytes.begin(), bytes.end());
        }
        return records;
    }

    std::string file_on(std::size_t b, const std::string& name) {
        std::string text;
        on(b, [&] { text = read_back(name); });
        return text;
    }

    void expect_converged() {
        for (std::size_t b = 1; b < boards.size(); ++b) {
            SCOPED_TRACE(boards[b].tag);
            EXPECT_EQ(league_records(b), league_records(ALPHA));
            EXPECT_EQ(file_on(b, "LEAGUE.SCR"), file_on(ALPHA, "LEAGUE.SCR"));
            EXPECT_EQ(file_on(b, "LEAGUE.TXT"), file_on(ALPHA, "LEAGUE.TXT"));
        }
    }

    std::vector<std::string> lost_notices(std::size_t b, const std::string& player) {
        std::vector<std::string> lines;
        on(b, [&] { lines = take_lost_notices(call, current_league(), name_on(b, player)); });
        return lines;
    }

    std::vector<TestBoard> boards;
    std::unique_ptr<MailCarrier> carrier;
};

// One turn as the visit makes it: a piece of the mover on the first empty
// cell of each board in play, then the outcome as the mover sees it.
void play_turn(GameRecord& r) {
    for (int board = 1; board <= kBoards; ++board) {
        if (board_result(r, board) != BoardResult::InPlay) continue;
        for (int c = 1; c <= kCellsPerBoard; ++c) {
            if (cell(r, board, c) == 0) {
                place_piece(r, board, c);
                break;
            }
        }
    }
    const int mover = r.turn;
    r.turn = static_cast<std::uint8_t>(3 - r.turn);
    bool decided = true;
    for (int board = 1; board <= kBoards; ++board) decided = decided && board_result(r, board) != BoardResult::InPlay;
    if (!decided) {
        ++r.move_number;
        r.last_played = "04/02/1994";
        return;
    }
    r.status = static_cast<std::uint8_t>(mover);  // first-empty-cell play: the mover's diagonal wins all three
    r.result_views = 1;
}

const LeagueGameId kAlphasFirst{{1, 1, 100, 0}, 1};
const LeagueGameId kBetasFirst{{1, 1, 200, 0}, 1};

// Whether the mover's next turn, as play_turn makes it, ends the game.
bool next_turn_ends(GameRecord r) {
    play_turn(r);
    return r.status != 0;
}

TEST_F(LeagueBoards, AGameStartedOnAlphaIsPlayedFromBetaToTheEndAndEveryBoardSeesEveryStep) {
    const int slot = create(ALPHA, "Ann Lee");
    EXPECT_EQ(change(ALPHA, slot, [](GameInHand& g) { g.record.shift_style = 1; }), SlotSave::saved);
    EXPECT_EQ(change(ALPHA, slot, [](GameInHand& g) { play_turn(g.record); }), SlotSave::saved);
    carry_everything();
    expect_converged();
    EXPECT_EQ(record_on(GAMMA, kAlphasFirst).player1, "Ann Lee@ALPHA");

    const int on_beta = slot_of(BETA, kAlphasFirst);
    ASSERT_NE(on_beta, 0);
    EXPECT_EQ(bob_joins_on_beta(on_beta), SlotSave::saved);
    for (int turn = 0; record_on(ALPHA, kAlphasFirst).status == 0 && turn < 10; ++turn) {
        carry_everything();
        expect_converged();
        const GameRecord now = record_on(GAMMA, kAlphasFirst);
        const std::size_t mover = now.turn == 1 ? ALPHA : BETA;
        EXPECT_EQ(change(mover, slot_of(mover, kAlphasFirst), [](GameInHand& g) { play_turn(g.record); }),
                  SlotSave::saved);
    }
    carry_everything();
    expect_converged();
    const GameRecord ended = record_on(GAMMA, kAlphasFirst);
    EXPECT_EQ(ended.status, static_cast<std::uint8_t>(GameStatus::player1_won));
    EXPECT_EQ(ended.player2, "Bob Smith@BETA");

    // Bob is told on BETA; the slot is freed on every board.
    EXPECT_EQ(change(BETA, on_beta, [](GameInHand& g) {
                  ++g.record.result_views;
                  g.record.player1 = kWaiting;
                  g.record.turn = 1;
              }),
              SlotSave::saved);
    carry_everything();
    expect_converged();
    EXPECT_EQ(record_on(GAMMA, kAlphasFirst).player1, kWaiting);
    // Scored once, in the league's file alone.
    for (std::size_t b = 0; b < boards.size(); ++b) {
        EXPECT_EQ(parse_scores(file_on(b, "LEAGUE.SCR")), (ScoreTable{{"Ann Lee@ALPHA", "04/02/1994", 2}}));
        EXPECT_EQ(file_on(b, "SCOREDAT.QRV"), "");
    }
}

TEST_F(LeagueBoards, ABoardWhoseCallersNeverPlayedTakesTheLeaguesGamesIntoANewGameFile) {
    // GAMMA joined the league before its first call: it has no game file yet.
    on(GAMMA, [] { std::filesystem::remove(kGameFile); });
    const int slot = create(ALPHA, "Ann Lee");
    EXPECT_EQ(change(ALPHA, slot, [](GameInHand& g) { play_turn(g.record); }), SlotSave::saved);
    carry_everything();
    expect_converged();
    EXPECT_EQ(record_on(GAMMA, kAlphasFirst).player1, "Ann Lee@ALPHA");
    EXPECT_EQ(file_on(GAMMA, kGameFile).size(), 2 * kRecordSize) << "record 0 and the game's slot";
}

// Files this process writes may grow to the given size and no further (a
// write past it fails with EFBIG rather than ending the process).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old_), 0);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(LeagueBoards, ATossWhoseSlotsCannotAllBeWrittenChangesNothingAndIsTakenWholeLater) {
    on(GAMMA, [] { std::filesystem::remove(kGameFile); });
    create(ALPHA, "Ann Lee");
    create(ALPHA, "Cy Young");
    carrier->collect();
    carrier->deliver_where([](const CarriedPacket& p) { return p.to == GAMMA; });
    on(GAMMA, [&] {
        std::vector<std::string> lines;
        TossCount count;
        {
            // The disk takes record 0 and one slot of GAMMA's game file, not the second game's.
            FileSizeLimit limit(2 * kRecordSize);
            count = toss_league_mail(call, *current_league(), lines);
        }
        EXPECT_EQ(count.kept, 2);
        EXPECT_EQ(count.tossed, 0);
        LeagueSide side;
        ASSERT_TRUE(load_league_side(side));
        EXPECT_TRUE(side.games.empty()) << "the side file is as it was before the toss";
        GameRecord first;
        ASSERT_TRUE(read_game(1, first));
        EXPECT_EQ(first.player1, kWaiting) << "the slot written is put back";
    });
    toss(GAMMA);
    EXPECT_EQ(record_on(GAMMA, kAlphasFirst).player1, "Ann Lee@ALPHA");
    EXPECT_EQ(record_on(GAMMA, {{1, 1, 100, 0}, 2}).player1, "Cy Young@ALPHA");
}

TEST_F(LeagueBoards, OfTwoBoardsJoiningAtOnceTheHomeTakesTheFirstAndTheOtherCallerIsToldOnce) {
    const int slot = create(ALPHA, "Ann Lee");
    change(ALPHA, slot, [](GameInHand& g) { play_turn(g.record); });
    carry_everything();
    for (const auto& [b, name] : {std::pair{BETA, "Bob Smith"}, std::pair{GAMMA, "Cy Young"}}) {
        const std::size_t board = b;
        EXPECT_EQ(change(board, slot_of(board, kAlphasFirst), [&](GameInHand& g) {
                      g.record.player2 = name_on(board, name);
                      play_turn(g.record);
                  }),
                  SlotSave::saved);
    }
    // BETA's join reaches ALPHA first.
    carrier->collect();
    carrier->deliver_where([](const CarriedPacket& p) { return p.to == ALPHA && p.from == BETA; });
    toss(ALPHA);
    carry_everything();
    expect_converged();
    for (std::size_t b = 0; b < boards.size(); ++b) EXPECT_EQ(record_on(b, kAlphasFirst).player2, "Bob Smith@BETA");
    EXPECT_EQ(lost_notices(GAMMA, "Cy Young"),
              std::vector<std::string>{"Your last change to game #1 lost a race at its home board and did not count."});
    EXPECT_TRUE(lost_notices(GAMMA, "Cy Young").empty());
    EXPECT_TRUE(lost_notices(BETA, "Bob Smith").empty());
}

TEST_F(LeagueBoards, ABoardOfflineCatchesUpInOrderAndRepeatedOrReversedMailChangesNothing) {
    const int slot = create(ALPHA, "Ann Lee");
    change(ALPHA, slot, [](GameInHand& g) { play_turn(g.record); });
    carry_everything();
    bob_joins_on_beta(slot_of(BETA, kAlphasFirst));
    carry_everything();
    const auto online = [](std::size_t b) { return b != GAMMA; };

    // GAMMA is offline while Ann and Bob each play a turn.
    change(ALPHA, slot, [](GameInHand& g) { play_turn(g.record); });
    carry_to(online);
    change(BETA, slot_of(BETA, kAlphasFirst), [](GameInHand& g) {
        play_turn(g.record);
        g.record.message = "your move, Ann";
    });
    carry_to(online);
    const GameRecord at_home = record_on(ALPHA, kAlphasFirst);
    EXPECT_EQ(at_home.move_number, 5);
    EXPECT_NE(record_on(GAMMA, kAlphasFirst), at_home);

    // Its mail arrives newest first, each packet twice.
    std::vector<CarriedPacket> for_gamma;
    for (const CarriedPacket& p : carrier->waiting()) {
        if (p.to == GAMMA) for_gamma.insert(for_gamma.begin(), p);
    }
    std::erase_if(carrier->waiting(), [](const CarriedPacket& p) { return p.to == GAMMA; });
    ASSERT_GE(for_gamma.size(), 3u);
    for (const CarriedPacket& p : for_gamma) {
        carrier->deliver(p);
        carrier->deliver(p);
        toss(GAMMA);
    }
    carrier->deliver_where([](const CarriedPacket& p) { return p.to != GAMMA; });
    carry_everything();
    expect_converged();
    EXPECT_EQ(record_on(GAMMA, kAlphasFirst), at_home);

    // Its mail delivered once more, newest first: no file of any board changes.
    std::vector<std::string> before;
    for (std::size_t b = 0; b < boards.size(); ++b) {
        before.push_back(file_on(b, kGameFileName) + file_on(b, "LEAGUE.SCR") + file_on(b, kLeagueSideFile));
    }
    for (const CarriedPacket& p : for_gamma) {
        carrier->deliver(p);
        toss(GAMMA);
    }
    for (std::size_t b = 0; b < boards.size(); ++b) {
        EXPECT_EQ(file_on(b, kGameFileName) + file_on(b, "LEAGUE.SCR") + file_on(b, kLeagueSideFile), before[b]);
    }
}

TEST_F(LeagueBoards, AProposalThatOvertakesTheOneBeforeItIsHeldUntilThatOneIsSentAgain) {
    const int slot = create(ALPHA, "Ann Lee");
    change(ALPHA, slot, [](GameInHand& g) { play_turn(g.record); });
    carry_everything();
    const int on_beta = slot_of(BETA, kAlphasFirst);
    // Bob joins with a turn, then leaves a message from the prompt after it.
    bob_joins_on_beta(on_beta);
    change(BETA, on_beta, [](GameInHand& g) { set_message(g, "good luck"); });
    carrier->collect();
    std::vector<CarriedPacket> to_alpha;
    for (const CarriedPacket& p : carrier->waiting()) {
        if (p.to == ALPHA) to_alpha.push_back(p);
    }
    ASSERT_EQ(to_alpha.size(), 2u);
    carrier->deliver_where([](const CarriedPacket& p) { return p.to != ALPHA; });  // the first to ALPHA is lost
    carrier->deliver(to_alpha[1]);
    toss(ALPHA);
    EXPECT_EQ(record_on(ALPHA, kAlphasFirst).player2, kWaiting);
    EXPECT_EQ(side_of(ALPHA).held.size(), 1u);

    carrier->deliver(to_alpha[0]);  // sent again
    toss(ALPHA);
    EXPECT_TRUE(side_of(ALPHA).held.empty());
    const GameRecord at_home = record_on(ALPHA, kAlphasFirst);
    EXPECT_EQ(at_home.player2, "Bob Smith@BETA");
    EXPECT_EQ(at_home.message, "good luck");
    carry_everything();
    expect_converged();
    EXPECT_TRUE(lost_notices(BETA, "Bob Smith").empty());
}

TEST_F(LeagueBoards, AResignationThatCrossesATurnLosesAtTheHomeAndTheGameStandsAsTheHomeHasIt) {
    const int slot = create(ALPHA, "Ann Lee");
    change(ALPHA, slot, [](GameInHand& g) { play_turn(g.record); });
    carry_everything();
    const int on_beta = slot_of(BETA, kAlphasFirst);
    bob_joins_on_beta(on_beta);
    carry_everything();
    // Ann plays her turn at home while Bob, on BETA, resigns from the game as he last saw it.
    change(ALPHA, slot, [](GameInHand& g) { play_turn(g.record); });
    EXPECT_EQ(change(BETA, on_beta, [](GameInHand& g) {
                  g.record.status = static_cast<std::uint8_t>(GameStatus::resigned);
              }),
              SlotSave::saved);
    carry_everything();
    expect_converged();
    EXPECT_EQ(record_on(BETA, kAlphasFirst).status, 0);
    EXPECT_EQ(record_on(BETA, kAlphasFirst).turn, 2);
    EXPECT_EQ(lost_notices(BETA, "Bob Smith").size(), 1u);
    EXPECT_EQ(file_on(BETA, "LEAGUE.SCR"), "");
}

TEST_F(LeagueBoards, APacketOfAnotherBoardsGameOrInAnotherBoardsNameChangesNothing) {
    const int slot = create(ALPHA, "Ann Lee");
    change(ALPHA, slot, [](GameInHand& g) { play_turn(g.record); });
    carry_everything();
    const std::string before = file_on(GAMMA, kGameFileName) + file_on(GAMMA, kLeagueSideFile);
    // BETA claims a decision on ALPHA's game; ALPHA sends what is no payload.
    RecordBytes freed = encode_record(record_on(BETA, kAlphasFirst));
    freed[1] = 'X';
    Decision d;
    d.game = kAlphasFirst;
    d.version = 99;
    d.record = freed;
    on(GAMMA, [&] {
        const LeagueConfig config = *current_league();
        std::string why;
        EXPECT_TRUE(apply_league_payload(call, config, {config.members[1], encode_payload({d}), "p1"}, why));
        EXPECT_TRUE(apply_league_payload(call, config, {config.members[0], "QRVL-EVENTS 1\nD 1\n", "p2"}, why));
        EXPECT_EQ(why, "");
    });
    EXPECT_EQ(file_on(GAMMA, kGameFileName) + file_on(GAMMA, kLeagueSideFile), before);
}

// The sysop of ALPHA renames Ann while mail is on its way: her winning turn
// in ALPHA's game, and Bob's turn in BETA's game that ALPHA has not seen.
// Her games are renamed on every board (BETA renames its game as it then
// stands, Bob's turn kept) and her league points follow her name, on GAMMA
// too, which gets ALPHA's mail newest first.
TEST_F(LeagueBoards, ARenameOfThisBoardsCallerReachesHerGamesAndLeaguePointsOnEveryBoard) {
    for (std::size_t b = 0; b < boards.size(); ++b) {
        std::ofstream(boards[b].dir / "QRVL.CFG") << "A Board\r\nA Sysop\r\nTOP.TXT\r\nTOP.ANS\r\n60\r\n5\r\nN\r\n";
    }
    const int bobs = create(BETA, "Bob Smith");
    change(BETA, bobs, [](GameInHand& g) { play_turn(g.record); });
    carry_everything();
    change(ALPHA, slot_of(ALPHA, kBetasFirst), [&](GameInHand& g) {
        g.record.player2 = name_on(ALPHA, "Ann Lee");
        play_turn(g.record);
    });
    const int anns = create(ALPHA, "Ann Lee");
    change(ALPHA, anns, [](GameInHand& g) { play_turn(g.record); });
    carry_everything();
    bob_joins_on_beta(slot_of(BETA, kAlphasFirst));
    carry_everything();
    for (int turn = 0; turn < 10; ++turn) {
        const GameRecord now = record_on(ALPHA, kAlphasFirst);
        if (now.turn == 1 && next_turn_ends(now)) break;
        const std::size_t mover = now.turn == 1 ? ALPHA : BETA;
        change(mover, slot_of(mover, kAlphasFirst), [](GameInHand& g) { play_turn(g.record); });
        carry_everything();
    }
    // Ann wins at home; Bob plays in his game; neither is carried yet.
    EXPECT_EQ(change(ALPHA, anns, [](GameInHand& g) { play_turn(g.record); }), SlotSave::saved);
    EXPECT_EQ(change(BETA, bobs, [](GameInHand& g) { play_turn(g.record); }), SlotSave::saved);
    const std::uint16_t bobs_move = record_on(BETA, kBetasFirst).move_number;

    const auto sysop = [&](std::size_t b, const std::string& command) {
        Scenario s;
        s.args = {command, "/YES"};
        s.start = {1994, 4, 2, 19, 30, 0};
        std::pair<int, std::string> run;
        on(b, [&] {
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            run.first = run_scenario(s);
            run.second = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        });
        return run;
    };
    const auto renamed = sysop(ALPHA, "/RENAME:ann lee@alpha=Ann Smith");
    EXPECT_EQ(renamed.first, 0) << renamed.second;
    EXPECT_EQ(renamed.second, "Ann Lee@ALPHA is now Ann Smith@ALPHA in game #1; its home board BETA is told.\n"
                              "Ann Lee@ALPHA is now Ann Smith@ALPHA in game #2.\n"
                              "Ann Lee@ALPHA is now Ann Smith@ALPHA in the league's scores, with 2 points.\n");

    carrier->collect();
    std::vector<CarriedPacket> for_gamma;
    for (const CarriedPacket& p : carrier->waiting()) {
        if (p.to == GAMMA) for_gamma.insert(for_gamma.begin(), p);
    }
    std::erase_if(carrier->waiting(), [](const CarriedPacket& p) { return p.to == GAMMA; });
    for (const CarriedPacket& p : for_gamma) {
        carrier->deliver(p);
        toss(GAMMA);
    }
    carrier->deliver_all();
    for (std::size_t b = 0; b < boards.size(); ++b) toss(b);
    carry_everything();
    expect_converged();
    for (std::size_t b = 0; b < boards.size(); ++b) {
        SCOPED_TRACE(boards[b].tag);
        EXPECT_EQ(record_on(b, kAlphasFirst).player1, "Ann Smith@ALPHA");
        EXPECT_EQ(record_on(b, kAlphasFirst).status, static_cast<std::uint8_t>(GameStatus::player1_won));
        EXPECT_EQ(record_on(b, kBetasFirst).player2, "Ann Smith@ALPHA");
        EXPECT_EQ(record_on(b, kBetasFirst).move_number, bobs_move);
        EXPECT_EQ(parse_scores(file_on(b, "LEAGUE.SCR")), (ScoreTable{{"Ann Smith@ALPHA", "04/02/1994", 2}}));
    }
    EXPECT_TRUE(lost_notices(BETA, "Bob Smith").empty());

    // Refused with one line, nothing changed on any board.
    struct Refused {
        std::size_t board;
        const char* command;
        const char* line;
    };
    const Refused cases[] = {
        {ALPHA, "/RENAME:Bob Smith@BETA=Rob", "Bob Smith@BETA is a caller of BETA; only BETA can rename them.\n"},
        {ALPHA, "/RENAME:Ann Smith=Rob@beta", "Rob@beta is a caller of BETA; only BETA can rename them.\n"},
        {BETA, "/RENAME:Bob Smith=Ann Lee@ALPHA", "Ann Lee@ALPHA is a caller of ALPHA; only ALPHA can rename them.\n"},
        {ALPHA, "/RENAME:Ann Smith=Ann Lee", "Ann Lee@ALPHA is a name in the league already; nothing changed.\n"},
        {BETA, "/RENAME:Zed=Bob", "No game and no score of Zed; nothing changed.\n"},
    };
    const auto all_files = [&] {
        std::string files;
        for (std::size_t b = 0; b < boards.size(); ++b) {
            files += file_on(b, kGameFileName) + file_on(b, "LEAGUE.SCR") + file_on(b, kLeagueSideFile);
        }
        return files;
    };
    const std::string before = all_files();
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.command);
        const auto run = sysop(c.board, c.command);
        EXPECT_EQ(run.first, 1);
        EXPECT_EQ(run.second, c.line);
    }
    carrier->collect();
    EXPECT_TRUE(carrier->waiting().empty());
    EXPECT_EQ(all_files(), before);
}

}  // namespace
