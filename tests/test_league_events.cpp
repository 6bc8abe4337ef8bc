// League events as text and the pure rules of league play: what a payload
// carries and refuses, the points a change scores, who made a change, what
// a member may change in another board's game, and league names.
#include <gtest/gtest.h>

#include "game/league_events.h"
#include "game/league_play.h"
#include "tests/game_slots.h"

namespace {

const FtnAddress kAlpha{1, 1, 100, 0};
const FtnAddress kBeta{1, 1, 200, 0};
// It differs from kBeta in zone, net and point, so the address check after the round trip would
// notice if the text dropped or mixed up one of those parts.
const FtnAddress kPointOfBeta{2, 5, 200, 7};

RecordBytes bytes_of(const GameRecord& record) { return encode_record(record); }

// The proposal is a join: in base player 2 is still kWaiting and the turn is 2, in next Bob holds
// the seat and the turn is 1. Each call builds an equal value afresh, so a test can compare what
// it read with a second call.
Proposal a_proposal() {
    Proposal p;
    p.game = {kAlpha, 7};
    p.origin = kPointOfBeta;
    p.seq = 3;
    p.who = "Bob Smith@BETA";
    p.base = bytes_of(game_between("Ann Lee@ALPHA", kWaiting, 2));
    p.next = bytes_of(game_between("Ann Lee@ALPHA", "Bob Smith@BETA", 1));
    return p;
}

// The fullest form of a decision, with an origin, a seq that goes with it, and two awards. Tests
// that need a smaller form clear fields on their own copy.
Decision a_decision() {
    Decision d;
    d.game = {kAlpha, 7};
    d.version = 12;
    d.origin = kBeta;
    d.seq = 4;
    d.record = bytes_of(with_status(game_between("Ann Lee@ALPHA", "Bob Smith@BETA", 1), 3));
    d.awards = {{"Ann Lee@ALPHA", 1, "04/02/1994"}, {"Bob Smith@BETA", 1, "04/02/1994"}};
    return d;
}

// A refusal that still carries the game as its home holds it. The record is optional, and the
// round trip test also sends one without it.
Refusal a_refusal() {
    Refusal r;
    r.game = {kAlpha, 7};
    r.version = 5;
    r.origin = kBeta;
    r.seq = 9;
    r.who = "Cy Young@GAMMA";
    r.record = bytes_of(game_between("Ann Lee@ALPHA", "Bob Smith@BETA", 1));
    return r;
}

TEST(LeagueEvents, EveryKindOfEventReadsBackAsItWasWritten) {
    Decision own = a_decision();  // the home's own change: no origin, no awards
    own.origin.reset();
    // The seq has to go along with the origin, because the decoder refuses a line that has a seq
    // and no origin.
    own.seq = 0;
    own.awards.clear();
    Refusal gone = a_refusal();  // the game is gone at its home
    gone.record.reset();
    Proposal purge = a_proposal();  // made by no player
    purge.who.clear();
    const Renaming renaming{kPointOfBeta, 2, "Bob Smith@BETA", "Rob Smith@BETA"};
    const std::vector<LeagueEvent> events = {a_proposal(), a_decision(), a_refusal(), own, gone, purge, renaming};
    const PayloadRead read = decode_payload(encode_payload(events));
    // The indexing and std::get calls below need the events to be there, so the test stops here if
    // the payload was refused.
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.events.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        // Comparing the encoded text covers the fields that the text carries. A field the encoder
        // left out would look equal on both sides, which is why some fields are also checked
        // directly below.
        EXPECT_EQ(encode_event(read.events[i]), encode_event(events[i]));
    }
    const auto& p = std::get<Proposal>(read.events[0]);
    EXPECT_TRUE(same_address(p.origin, kPointOfBeta));
    EXPECT_EQ(p.who, "Bob Smith@BETA");
    EXPECT_EQ(p.next, a_proposal().next);
    EXPECT_EQ(std::get<Decision>(read.events[1]).awards, a_decision().awards);
    EXPECT_FALSE(std::get<Decision>(read.events[3]).origin.has_value());
    EXPECT_FALSE(std::get<Refusal>(read.events[4]).record.has_value());
    EXPECT_EQ(std::get<Proposal>(read.events[5]).who, "");
    EXPECT_EQ(std::get<Renaming>(read.events[6]), renaming);
    // A renaming belongs to no game, and serial 0 says so. It cannot be confused with a real game,
    // since the decoder refuses a serial below 1.
    EXPECT_EQ(event_game(read.events[6]).serial, 0u);
}

// The D lines show the field order: game address, serial, version, origin or "-", seq, record in
// hex, number of awards, then a name in hex, points and a date for each award.
TEST(LeagueEvents, AnEventThatCannotBeReadIsRefusedWithItsReason) {
    const std::string good = encode_event(a_decision());
    // A record is written as two hex digits a byte, hence twice kRecordSize. Zeros are good enough
    // as a record here, since the faults placed after it in a line are the ones reported.
    const std::string record(kRecordSize * 2, '0');
    struct Case {
        std::string line;
        std::string error;
    };
    // Each row expects one exact reason. Dropping two digits makes the record a byte short, while
    // putting "zz" in their place restores the length but not the hex. The name of 62 digits
    // stands for 31 bytes, one more than the 30 that league names are cut to further down. Seqs of
    // proposals and renamings start at 1, so their 0 is "not a number", whereas a decision without
    // an origin carries 0.
    const Case cases[] = {
        {"X 1:1/100 7", "an unknown kind of event"},
        {"", "not an event"},
        {good + " ", "not an event"},
        {"D 1:1/100 7 12 - 0 " + record, "fields missing"},
        {"D 1:1/100 7 12 - 0 " + record + " 0 extra", "fields left over"},
        {"D 1:1/100 0 12 - 0 " + record + " 0", "not a number"},  // serials start at 1
        {"D 1:1/100 7 12 - 3 " + record + " 0", "a seq without an origin"},
        {"D 1-1-100 7 12 - 0 " + record + " 0", "not an address"},
        {"D 1:1/100 7 12 - 0 " + record.substr(2) + " 0", "not a game record"},
        {"D 1:1/100 7 12 - 0 " + record.substr(2) + "zz 0", "not a game record"},
        {"D 1:1/100 7 12 - 0 " + record + " 3", "too many awards"},
        {"D 1:1/100 7 12 - 0 " + record + " 1 416e6e 99999 04/02/1994", "not a number of points"},
        {"D 1:1/100 7 12 - 0 " + record + " 1 416e6e 2 4/2/1994", "not a date"},
        {"D 1:1/100 7 12 - 0 " + record + " 1 " + std::string(62, 'a') + " 2 04/02/1994", "not a name"},
        {"R 1:1/100 7 5 1:1/200 9 - " + record.substr(1), "not a game record"},
        {"P 1:1/100 7 1:1/200 0 - " + record + " " + record, "not a number"},
        {"N 1:1/200 1 416e6e", "fields missing"},
        {"N 1:1/200 0 416e6e 426f62", "not a number"},
        {"N 1:1/200 1 - 426f62", "not a name"},
        {"N 1:1/200 1 416e6e 426f62 426f62", "fields left over"},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 characters because the hex record would otherwise flood the
        // failure message.
        SCOPED_TRACE(c.line.substr(0, 40));
        const EventRead read = decode_event(c.line);
        EXPECT_FALSE(read.event.has_value());
        EXPECT_EQ(read.error, c.error);
    }
}

TEST(LeagueEvents, APayloadIsTakenWholeOrNotAtAll) {
    // The newline belongs to the event's line. Taking it off the last one is enough to make a
    // payload count as cut short.
    const std::string one = encode_event(a_proposal()) + "\n";
    const std::string header = "QRVL-EVENTS 1\n";
    std::string too_many = header;
    // The loop runs to the limit inclusive, so the payload holds kMostEventsPerPayload + 1 events,
    // one over what is taken.
    for (std::size_t i = 0; i <= kMostEventsPerPayload; ++i) too_many += one;
    struct Case {
        std::string payload;
        std::string error;
        std::size_t events;
    };
    // A header with no events after it is a good payload, but an empty string is not. When event 2
    // is bad, the good event 1 is dropped as well, and the count in the message starts at 1.
    const Case cases[] = {
        {header + one + one, "", 2},
        {header, "", 0},
        {"", "empty", 0},
        {"QRVL-EVENTS 2\n" + one, "not a payload of league events", 0},
        {header + one + one.substr(0, one.size() - 1), "cut short", 0},
        {header + one + "D nonsense\n", "event 2: not an address", 0},
        {too_many, "too many events", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const PayloadRead read = decode_payload(c.payload);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.events.size(), c.events);
    }
}

// Returns a changed copy, so one game in play can serve as the start of many endings. The count of
// result views matters to scoring: a win scores as it goes from 0 to 1 and not again from 1 to 2.
GameRecord ended(GameRecord record, GameStatus status, std::uint8_t views, std::uint8_t turn) {
    record.status = static_cast<std::uint8_t>(status);
    record.result_views = views;
    record.turn = turn;
    return record;
}

// The points depend on the step from one record to the next, not on the final record alone, so
// every row gives both.
TEST(LeaguePlay, AResultScoresOnceWhenFirstAnnouncedAndAResignationOnceWhenMade) {
    const GameRecord in_play = game_between("Ann@ALPHA", "Bob@BETA", 1);
    GameRecord tie_freed = ended(in_play, GameStatus::tie, 1, 2);
    // Ann's name is gone from the record after the change, yet she is awarded a point, so the
    // names have to come from the record before it.
    tie_freed.player1 = kWaiting;  // a tie frees its slot as it is scored
    // This record is the result of one row and the starting point of the next, which follows one
    // win through both announcements.
    GameRecord won_told = ended(in_play, GameStatus::player2_won, 1, 1);
    GameRecord second_view = ended(in_play, GameStatus::player2_won, 2, 2);
    second_view.player1 = kWaiting;
    const std::string day = "04/02/1994";
    struct Case {
        const char* what;
        GameRecord before, after;
        std::vector<LeagueAward> awards;
    };
    // A win gives 2 points to the winner; a tie and three scratched boards give 1 to each player.
    // A resignation scores with the views still at 0, and the single point goes to the seat that
    // is not on turn afterwards: turn 2 gives it to Ann, turn 1 to Bob. In the last row the status
    // also changes from resigned to a win, and still nothing more is scored.
    const Case cases[] = {
        {"a turn", in_play, game_between("Ann@ALPHA", "Bob@BETA", 2), {}},
        {"player 1 won", in_play, ended(in_play, GameStatus::player1_won, 1, 2), {{"Ann@ALPHA", 2, day}}},
        {"player 2 won", in_play, won_told, {{"Bob@BETA", 2, day}}},
        {"the second announcement", won_told, second_view, {}},
        {"a tie", in_play, tie_freed, {{"Ann@ALPHA", 1, day}, {"Bob@BETA", 1, day}}},
        {"three scratched boards", in_play, ended(in_play, GameStatus::all_scratched, 1, 2),
         {{"Ann@ALPHA", 1, day}, {"Bob@BETA", 1, day}}},
        {"Ann resigns during her turn", in_play, ended(in_play, GameStatus::resigned, 0, 2), {{"Ann@ALPHA", 1, day}}},
        {"Bob resigns after his turn", in_play, ended(in_play, GameStatus::resigned, 0, 1), {{"Bob@BETA", 1, day}}},
        {"the resignation told and freed", ended(in_play, GameStatus::resigned, 0, 2), second_view, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(awards_of_change(c.before, c.after, day), c.awards);
    }
}

TEST(LeaguePlay, TheChangeIsTheMoversTheJoinersOrTheWritersOfTheMessage) {
    const GameRecord open = game_between("Ann@ALPHA", kWaiting, 2);
    const GameRecord in_play = game_between("Ann@ALPHA", "Bob@BETA", 1);
    GameRecord turn_made = in_play;
    turn_made.turn = 2;
    GameRecord joined = in_play;
    GameRecord message = game_between("Ann@ALPHA", "Bob@BETA", 2);
    GameRecord message_left = message;
    // Only the message differs while the turn stays at 2, so the turn cannot show who acted. The
    // answer is player 1, the one who has just handed the turn over.
    message_left.message = "your move";
    GameRecord freed = in_play;
    freed.player1 = kWaiting;
    // With player 2 still waiting and the turn at 1, the player not on turn is nobody, so a change
    // of style has to be put down to Ann.
    GameRecord new_game = game_between("Ann@ALPHA", kWaiting, 1);
    GameRecord styled = new_game;
    styled.shift_style = 4;
    struct Case {
        const char* what;
        GameRecord before, after;
        std::string who;
    };
    // Where the turn passes on, the change belongs to the player who had it before: turn 1 going
    // to 2 is Ann's, turn 2 going to 1 is Bob's join. A freed seat with no other change belongs to
    // no one and gives an empty name.
    const Case cases[] = {
        {"a turn", in_play, turn_made, "Ann@ALPHA"},
        {"a join", open, joined, "Bob@BETA"},
        {"a message after the turn", message, message_left, "Ann@ALPHA"},
        {"a resignation after the turn", message, ended(message, GameStatus::resigned, 0, 2), "Ann@ALPHA"},
        {"a style", new_game, styled, "Ann@ALPHA"},
        {"freed by the purge", in_play, freed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(changed_by(c.before, c.after), c.who);
    }
}

TEST(LeaguePlay, AMemberMayNotChangeWhoPlaysButJoinWithItsOwnCallers) {
    const GameRecord open = game_between("Ann@ALPHA", kWaiting, 2);
    const GameRecord in_play = game_between("Ann@ALPHA", "Bob@BETA", 1);
    // Freeing empties a seat held by ALPHA's caller, and BETA may still propose it. Emptying a
    // seat is thus judged differently from putting another name in it.
    GameRecord freed = in_play;
    freed.player1 = kWaiting;
    struct Case {
        const char* what;
        GameRecord base, next;
        bool allowed;
    };
    // A join needs a caller's name as well as the right tag, so "@BETA" alone is refused. Once a
    // seat is held, a new name is refused even when it bears the proposer's own tag, as with
    // Eve@BETA.
    const Case cases[] = {
        {"a turn", in_play, game_between("Ann@ALPHA", "Bob@BETA", 2), true},
        {"a join by its caller", open, game_between("Ann@ALPHA", "Bob@BETA", 2), true},
        {"a join in another board's name", open, game_between("Ann@ALPHA", "Cy@GAMMA", 2), false},
        {"a join by a bare tag", open, game_between("Ann@ALPHA", "@BETA", 2), false},
        {"player 2 replaced", in_play, game_between("Ann@ALPHA", "Eve@BETA", 1), false},
        {"player 1 replaced", in_play, game_between("Eve@BETA", "Bob@BETA", 1), false},
        {"the game freed", in_play, freed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(proposal_allowed(c.base, c.next, "BETA"), c.allowed);
    }
}

TEST(LeaguePlay, ALeagueNameFitsTheRecordAndKeepsItsTagAsConfigured) {
    struct Case {
        std::string name, tag, league_name, read_back;
    };
    // The caller's name gives way and the tag stays whole. Both long results are 30 characters:
    // with "@GAMMA" taking 6, 24 are left for the name, and with "@ABCDEFGH" taking 9, 21 are
    // left.
    const Case cases[] = {
        {"Ann Lee", "ALPHA", "Ann Lee@ALPHA", "Ann Lee@ALPHA"},
        {"Ann Lee", "MiXed9", "Ann Lee@MiXed9", "Ann Lee@MiXed9"},
        {"Bartholomew Fitzgerald Smith", "GAMMA", "Bartholomew Fitzgerald S@GAMMA", "Bartholomew Fitzgerald S@GAMMA"},
        {"Bartholomew Fitzgerald Smith", "ABCDEFGH", "Bartholomew Fitzgeral@ABCDEFGH", "Bartholomew Fitzgeral@ABCDEFGH"},
        {"ann lee", "beta", "ann lee@beta", "Ann Lee@beta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.league_name);
        EXPECT_EQ(league_player_name(c.name, c.tag), c.league_name);
        EXPECT_LE(c.league_name.size(), kNameCapacity);
        // Reading the name back fixes the capitals before the "@" only, so "ann lee@beta" becomes
        // "Ann Lee@beta" and the tag still matches the configured one.
        EXPECT_EQ(player_name_case(c.league_name), c.read_back);
    }
    // A name with no tag, or with more after the "@" than a tag holds, is name-cased whole.
    EXPECT_EQ(player_name_case("JOE@HOME"), "Joe@HOME");
    // Name-casing capitalises after a space but not after the "@", so "far" stays as it is and
    // "away" becomes "Away".
    EXPECT_EQ(player_name_case("joe@far away"), "Joe@far Away");
    EXPECT_EQ(player_name_case("joe@toolongtag"), "Joe@toolongtag");
}

TEST(LeaguePlay, TheLeagueTableDoesNotDependOnTheOrderPointsArrived) {
    const LeagueGameId alpha{kAlpha, 1};
    const LeagueGameId beta{kBeta, 1};
    // The two awards of alpha's version 6 differ in the number after it, 0 and 1, which tells
    // apart awards made by the same change.
    std::vector<LedgerAward> awards = {
        {beta, 9, 0, {"Cy@GAMMA", 2, "04/03/1994"}},
        {alpha, 4, 0, {"Ann@ALPHA", 2, "04/02/1994"}},
        {alpha, 6, 0, {"Bob@BETA", 1, "04/03/1994"}},
        {alpha, 6, 1, {"Ann@ALPHA", 1, "04/03/1994"}},
    };
    const std::string text = score_file_text(league_score_table(awards, {}));
    // Reversed, Ann's later award comes first. A table that took her date from whichever award
    // arrived first would now show 04/03 instead of 04/02.
    std::reverse(awards.begin(), awards.end());
    EXPECT_EQ(score_file_text(league_score_table(awards, {})), text);
    // Ann's 2 and 1 add up to 3 under the date of her earlier award, and the rows run from most
    // points to fewest.
    EXPECT_EQ(text,
              "Ann@ALPHA\r\n3\r\n04/02/1994\r\nCy@GAMMA\r\n2\r\n04/03/1994\r\nBob@BETA\r\n1\r\n04/03/1994\r\n---\r\n");
}

// A renamed caller's points, those scored before the renaming and those the
// mail brings after it, count under the new name, in whatever order the
// renamings arrived; each board's renamings follow one another in its order.
TEST(LeaguePlay, TheLeagueTableCountsARenamedCallersPointsUnderTheNewName) {
    const LeagueGameId alpha{kAlpha, 1};
    const std::vector<LedgerAward> awards = {
        {alpha, 4, 0, {"Ann@ALPHA", 2, "04/02/1994"}},
        {alpha, 6, 0, {"Bob@BETA", 1, "04/03/1994"}},
        {alpha, 8, 0, {"Ann@ALPHA", 1, "04/05/1994"}},
    };
    const Renaming ann_to_anne{kAlpha, 1, "Ann@ALPHA", "Anne@ALPHA"};
    const Renaming anne_to_annie{kAlpha, 2, "Anne@ALPHA", "Annie@ALPHA"};
    // Bob's renaming is also number 1, since each board numbers its own renamings. The number
    // alone does not identify one.
    const Renaming bob_to_rob{kBeta, 1, "Bob@BETA", "Rob@BETA"};
    struct Case {
        const char* what;
        std::vector<Renaming> renames;
        ScoreTable expected;
    };
    // Taken in arrival order, the reversed pair would fail: Anne to Annie would find no Anne yet,
    // and Ann to Anne would then leave her as Anne. Expecting Annie makes the board's numbering
    // decide.
    const Case cases[] = {
        {"none", {}, {{"Ann@ALPHA", "04/02/1994", 3}, {"Bob@BETA", "04/03/1994", 1}}},
        {"one", {ann_to_anne}, {{"Anne@ALPHA", "04/02/1994", 3}, {"Bob@BETA", "04/03/1994", 1}}},
        {"two of one board, arrived in reverse", {anne_to_annie, ann_to_anne},
         {{"Annie@ALPHA", "04/02/1994", 3}, {"Bob@BETA", "04/03/1994", 1}}},
        {"two boards'", {bob_to_rob, ann_to_anne}, {{"Anne@ALPHA", "04/02/1994", 3}, {"Rob@BETA", "04/03/1994", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(score_file_text(league_score_table(awards, c.renames)), score_file_text(c.expected));
    }
}

// ALPHA, the home, takes what BETA sends about Ann's game with Bob, which has
// moved on since BETA last saw it: a rename of Bob that BETA announced goes
// into the game as it stands; a change of who plays without one, a rename
// of another board's caller, or of a seat that holds someone else by now, is
// refused; BETA's renaming of ALPHA's caller changes nothing.
TEST(LeaguePlay, AHomeRenamesItsGameAsItStandsForTheBoardWhoseCallerItIs) {
    const LeagueMember alpha{kAlpha, "ALPHA"};
    const LeagueMember beta{kBeta, "BETA"};
    const LeagueGameId game{kAlpha, 1};
    const GameRecord seen_on_beta = game_between("Ann@ALPHA", "Bob@BETA", 1);
    // The home's record differs from BETA's base in turn and move number, so a proposal on that
    // base is stale and can succeed only as a renaming.
    GameRecord at_home = seen_on_beta;
    at_home.turn = 2;
    at_home.move_number = 2;
    const Renaming bob_to_rob{kBeta, 1, "Bob@BETA", "Rob@BETA"};
    const Renaming ann_to_eve{kBeta, 1, "Ann@ALPHA", "Eve@ALPHA"};
    struct Case {
        const char* what;
        GameRecord now, base, next;
        std::vector<LeagueEvent> before;  // sent ahead of the proposal
        std::string player1, player2;     // the game at home afterwards
        bool decided;
        std::size_t renamings_kept;
    };
    // The second row's base equals the home's record, so it is refused for the missing renaming
    // and not for being stale. In the third, BETA's renaming of Ann is not even kept. In the last,
    // Bob's renaming is BETA's to announce and is kept, but Cy holds the seat, so the game stays
    // as it is.
    const Case cases[] = {
        {"Bob renamed", at_home, seen_on_beta, game_between("Ann@ALPHA", "Rob@BETA", 1), {bob_to_rob}, "Ann@ALPHA",
         "Rob@BETA", true, 1},
        {"no renaming announced", at_home, at_home, game_between("Ann@ALPHA", "Rob@BETA", 2), {}, "Ann@ALPHA",
         "Bob@BETA", false, 0},
        {"ALPHA's caller", at_home, seen_on_beta, game_between("Eve@ALPHA", "Bob@BETA", 1), {ann_to_eve}, "Ann@ALPHA",
         "Bob@BETA", false, 0},
        {"the seat taken by another", game_between("Ann@ALPHA", "Cy@BETA", 2), seen_on_beta,
         game_between("Ann@ALPHA", "Rob@BETA", 1), {bob_to_rob}, "Ann@ALPHA", "Cy@BETA", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LeagueBoard board;
        board.self = alpha;
        board.members = {beta};
        board.slots = {bytes_of(c.now)};
        board.side.games = {{1, game, 3, 0}};
        // The player's name in the proposal is left empty, as a renaming is not a player's move.
        Proposal p;
        p.game = game;
        p.origin = kBeta;
        p.seq = 1;
        p.base = bytes_of(c.base);
        p.next = bytes_of(c.next);
        std::vector<LeagueEvent> events = c.before;
        // The proposal goes last, so that the renaming it relies on has been taken in by the time
        // it is judged.
        events.push_back(p);
        const ApplyResult result = apply_events(board, beta, events);
        const GameRecord after = decode_record(board.slots[0]);
        EXPECT_EQ(after.player1, c.player1);
        EXPECT_EQ(after.player2, c.player2);
        // A renaming taken must change the name alone. Copying the proposed record over the home's
        // would undo the moves made since, and the move number would show it.
        EXPECT_EQ(after.move_number, c.now.move_number);
        // A proposal gets one answer whether it is taken or refused, and the next line reads that
        // answer by index.
        ASSERT_EQ(result.outgoing.size(), 1u);
        EXPECT_EQ(std::holds_alternative<Decision>(result.outgoing[0]), c.decided);
        EXPECT_EQ(board.side.renames.size(), c.renamings_kept);
    }
}

// ALPHA renamed Ann to Anne in its own game while Bob, on BETA, played his
// turn on the game as he saw it, with Ann: the turn counts, with Anne in
// it. A turn built on anything else that is stale still loses.
TEST(LeaguePlay, AMembersChangeBuiltOnANameBeforeItsRenameIsTaken) {
    const LeagueMember beta{kBeta, "BETA"};
    const LeagueGameId game{kAlpha, 1};
    const GameRecord seen_on_beta = game_between("Ann@ALPHA", "Bob@BETA", 2);
    // Bob's turn is built on the record with the old name, so both records of the proposal still
    // say Ann.
    GameRecord bobs_turn = seen_on_beta;
    bobs_turn.turn = 1;
    bobs_turn.move_number = 4;
    GameRecord stale = seen_on_beta;
    // This base differs from the home's record in its move number too, so it does not match even
    // after Ann is read as Anne.
    stale.move_number = 1;
    struct Case {
        const char* what;
        GameRecord base;
        std::vector<Renaming> renames;
        bool decided;
    };
    // The double renaming is stored in reverse, so Ann to Anna and Anna to Anne must be followed
    // by number. Without a known renaming the same base is refused, though a name is all that
    // differs.
    const Case cases[] = {
        {"renamed since", seen_on_beta, {{kAlpha, 1, "Ann@ALPHA", "Anne@ALPHA"}}, true},
        {"renamed twice since", seen_on_beta,
         {{kAlpha, 2, "Anna@ALPHA", "Anne@ALPHA"}, {kAlpha, 1, "Ann@ALPHA", "Anna@ALPHA"}}, true},
        {"no renaming known", seen_on_beta, {}, false},
        {"stale besides", stale, {{kAlpha, 1, "Ann@ALPHA", "Anne@ALPHA"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LeagueBoard board;
        board.self = {kAlpha, "ALPHA"};
        board.members = {beta};
        board.slots = {bytes_of(game_between("Anne@ALPHA", "Bob@BETA", 2))};
        board.side.games = {{1, game, 3, 0}};
        // The home already holds these renamings; unlike in the test above, none arrives with the
        // proposal.
        board.side.renames = c.renames;
        Proposal p;
        p.game = game;
        p.origin = kBeta;
        p.seq = 1;
        p.who = "Bob@BETA";
        p.base = bytes_of(c.base);
        p.next = bytes_of(bobs_turn);
        const ApplyResult result = apply_events(board, beta, {p});
        ASSERT_EQ(result.outgoing.size(), 1u);
        EXPECT_EQ(std::holds_alternative<Decision>(result.outgoing[0]), c.decided);
        const GameRecord after = decode_record(board.slots[0]);
        // The proposed record says Ann, so even when the turn is taken the old name must not come
        // back with it.
        EXPECT_EQ(after.player1, "Anne@ALPHA");
        // A turn that is taken brings Bob's move number 4, and a refused one leaves the home's 3.
        EXPECT_EQ(after.move_number, c.decided ? 4 : 3);
    }
}

}  // namespace
