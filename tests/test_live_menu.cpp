// The menu follows the game file while its prompt waits: another node's
// write brings the screen up to date, as a fresh draw of the menu shows it.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/game_file.h"
#include "platform/wait.h"
#include "tests/data_files.h"
#include "tests/game_slots.h"
#include "tests/scenario.h"

namespace {

const std::string kField = "\xb0\xb0\xb0\b\b\b";  // the prompt's empty field, drawn last
const std::string kBlinkingMark = "\x1b[5m*\x1b[0m\x1b[0;37m";

class LiveMenu : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        write_file("QRVL.CFG", config_text());
        write_file("qrvltitl.ans", "\xe5Title picture\r\n");
        write_file("QRVL.ANS", read_data_file("QRVL.ANS"));
    }
};

// John Smith's call up to the menu prompt and its empty field.
Scenario call_to_menu() {
    Scenario s;
    s.args = {"DOOR.SYS", "2"};
    write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR"));
    s.steps = {{"Do you wish ANSI color? (Y/n): ", "\r"}, {"Press Any Key to Continue: ", " "}, {")uit [", ""}};
    return s;
}

void quit(Scenario& s, const std::string& expect) {
    s.steps.push_back({expect, "q\r"});
    s.steps.push_back({"Press Any Key", " "});
}

// What the caller was sent up to the end of the n-th empty field after the menu.
std::string sent_up_to_field(const Scenario& s, int n) {
    std::size_t at = s.link.outgoing.find(")uit [");
    for (int i = 0; i < n && at != std::string::npos; ++i) {
        at = s.link.outgoing.find(kField, at);
        if (at != std::string::npos) at += kField.size();
    }
    return at == std::string::npos ? std::string() : s.link.outgoing.substr(0, at);
}

// Runs the call whose menu follows a change (then quits at the field), and a
// fresh call to the menu over the changed file: the caller's screen at the
// followed call's n-th field is the fresh call's at its first.
void expect_followed_as_fresh(Scenario& live, int field, const std::vector<GameRecord>& after) {
    quit(live, kField);
    EXPECT_EQ(run_scenario(live), 0);
    ASSERT_EQ(live.next_step, live.steps.size());

    write_game_file(after);
    Scenario fresh = call_to_menu();
    quit(fresh, kField);
    EXPECT_EQ(run_scenario(fresh), 0);
    const SentScreen followed = render_caller_screen(sent_up_to_field(live, field));
    const SentScreen drawn = render_caller_screen(sent_up_to_field(fresh, 1));
    for (int row = 1; row <= 22; ++row) EXPECT_EQ(followed.rows[row - 1], drawn.rows[row - 1]) << "row " << row;
    EXPECT_EQ(followed.cursor_col, drawn.cursor_col);
    EXPECT_EQ(followed.cursor_row, drawn.cursor_row);
}

struct LiveCase {
    const char* what;
    std::vector<GameRecord> before;
    std::vector<GameRecord> after;
};

TEST_F(LiveMenu, ChangeAtTheEmptyPromptShowsWhatAFreshMenuShows) {
    const GameRecord alice_to_move = game_between("John Smith", "Alice Able", 2);
    const GameRecord john_to_move = game_between("John Smith", "Alice Able", 1);
    std::vector<GameRecord> twelve_slots(12, game_between("Carl Cole", "Dina Dale"));
    std::vector<GameRecord> twelve_changed = twelve_slots;
    twelve_slots[11] = john_to_move;
    twelve_changed[11] = alice_to_move;
    twelve_changed[1] = free_slot();
    const std::vector<LiveCase> cases = {
        {"the turn passed to the caller: mark and default", {alice_to_move}, {john_to_move}},
        {"a longer default moves the prompt", {alice_to_move, alice_to_move}, {alice_to_move, john_to_move}},
        {"a shorter default, a freed slot's row gone", twelve_slots, twelve_changed},
        {"a new game to join", {alice_to_move}, {alice_to_move, new_game_record("Alice Able")}},
        {"a new slot in the page's place", {john_to_move}, {john_to_move, free_slot(), john_to_move}},
    };
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_game_file(c.before);
        Scenario live = call_to_menu();
        live.steps.push_back({kField, "", "", 0, false, [&] { write_game_file(c.after); }});
        expect_followed_as_fresh(live, 2, c.after);
    }
}

TEST_F(LiveMenu, TypedTextHoldsTheChangeUntilTheLineIsEmptyAndEnterOpensTheGame) {
    write_game_file({game_between("John Smith", "Alice Able", 2)});
    Scenario s = call_to_menu();
    s.steps.push_back({kField, "1"});
    s.steps.push_back({"1", "", "", 0, false,
                       [] { write_game_file({game_between("John Smith", "Alice Able", 1)}); }});
    s.steps.push_back({"", "\b", "", 5});
    s.steps.push_back({kField, "\r"});  // the field drawn again after the change
    s.steps.push_back({"Select: ", "", "", 0, true});
    EXPECT_EQ(run_scenario(s), 0);
    ASSERT_EQ(s.next_step, s.steps.size());
    const std::string& out = s.link.outgoing;
    const std::size_t field = out.find(kField, out.find(")uit ["));
    ASSERT_NE(field, std::string::npos);
    const std::string after_field = out.substr(field + kField.size());
    EXPECT_EQ(after_field.substr(0, 4), "1\b\xb0\b") << "nothing is drawn while the 1 is in the line";
    const std::string update = after_field.substr(4, after_field.find(kField) - 4);
    EXPECT_NE(update.find("  1" + kBlinkingMark), std::string::npos) << "the caller's turn blinks";
    EXPECT_NE(update.find("\x1b[1;33m1\x1b[0;37m]: "), std::string::npos) << "the default is the game";
}

// An answer that is no game, typed while another node frees game 1: the
// prompt's next pass draws the page's rows over the old ones without
// clearing them, and the update that follows at the empty prompt still ends
// as a fresh draw.
TEST_F(LiveMenu, RowsDrawnOverOthersAreDrawnAgainWhenTheMenuFollows) {
    const std::vector<GameRecord> after = {free_slot(), game_between("John Smith", "Al", 1)};
    write_game_file({game_between("John Smith", "Alexandra Longname-Able", 2), game_between("Carl Cole", "Dina Dale")});
    Scenario live = call_to_menu();
    live.steps.push_back({kField, "x"});
    live.steps.push_back({"x", "", "", 0, false, [&] { write_game_file(after); }});
    live.steps.push_back({"", "\r"});
    live.steps.push_back({kField, ""});  // the next pass's field; the update follows
    expect_followed_as_fresh(live, 3, after);
}

// Another node writing game 1 a hundred times a second for three seconds of
// the test clock, from the door's first wait at the menu's field: each write
// passes the turn on and gives Alice a new name, so that every write changes
// the game's row (and every other one the default). It acts at the door's
// waits, and a wait with nothing due ends with its next write, as a real
// write ends the door's poll. It notes at what time each update of the menu
// came (the field drawn again ends one), and a second after its last write
// the caller quits.
class BusyWriter {
public:
    static constexpr int kWrites = 300;
    static constexpr std::int64_t kEveryMs = 10;

    BusyWriter(Scenario& scenario, std::vector<GameRecord> first_slots)
        : slots(std::move(first_slots)), call(scenario) {}

    void start() {
        start_ms = clock_elapsed_ms();
        looked = call.link.outgoing.size();
        wait_set_test_hook([this] { on_wait(); });
    }

    std::vector<std::int64_t> update_ms;  // after the start, on the test clock
    std::int64_t last_write_ms = 0;
    std::size_t sent_before_quitting = 0;
    std::vector<GameRecord> slots;  // as the last write left them

private:
    void write() {
        ++made;
        // Names of many lengths, the last write's the shortest: a shorter
        // one must not leave the end of a longer one on the row.
        const auto dashes = static_cast<std::size_t>((kWrites - made) % 13);
        const std::string name = "Alice " + std::to_string(made) + std::string(dashes, '-');
        slots[0] = game_between("John Smith", name, made % 2 == 1 ? 1 : 2);
        write_game_file(slots);
        last_write_ms = clock_elapsed_ms() - start_ms;
    }

    void on_wait() {
        const std::int64_t now = clock_elapsed_ms() - start_ms;
        for (std::size_t at; (at = call.link.outgoing.find(kField, looked)) != std::string::npos;) {
            update_ms.push_back(now);
            looked = at + kField.size();
        }
        if (now > 60'000) {
            ADD_FAILURE() << "the menu never settled after the writes";
            call.link.carrier = false;
        } else if (made < kWrites) {
            const std::int64_t next_ms = (made + 1) * kEveryMs;
            if (next_ms > now) clock_pause_ms(static_cast<int>(next_ms - now));
            while (made < kWrites && (made + 1) * kEveryMs <= clock_elapsed_ms() - start_ms) write();
        } else if (sent_before_quitting == 0 && now >= last_write_ms + 1000) {
            sent_before_quitting = call.link.outgoing.size();
            for (const char c : std::string("q\r ")) call.link.incoming.push_back(static_cast<std::uint8_t>(c));
        }
    }

    Scenario& call;
    std::int64_t start_ms = 0;
    std::size_t looked = 0;
    int made = 0;
};

// A writer at 100 changes a second: the menu is brought up to date a few
// times a second, each time with only the game's row and the default, and
// ends as a fresh draw of the last write shows it.
TEST_F(LiveMenu, AWriterAtAHundredChangesASecondIsFollowedAFewTimesASecondRowByRow) {
    std::vector<GameRecord> slots(20, game_between("Carl Cole", "Dina Dale"));
    slots[0] = game_between("John Smith", "Alice 0", 2);
    write_game_file(slots);
    Scenario live = call_to_menu();
    BusyWriter writer(live, slots);
    live.steps.push_back({kField, "", "", 0, false, [&] { writer.start(); }});
    EXPECT_EQ(run_scenario(live), 0);
    ASSERT_NE(writer.sent_before_quitting, 0U) << "the writer never finished";

    const std::vector<std::int64_t>& updates = writer.update_ms;
    ASSERT_GE(updates.size(), 5U) << "the menu did not follow the writes";
    EXPECT_LE(updates.size(), 13U) << "more than one update in each quarter second";
    std::int64_t closest = 1000;
    for (std::size_t i = 1; i < updates.size(); ++i) closest = std::min(closest, updates[i] - updates[i - 1]);
    EXPECT_GE(closest, 250) << "the least time between two updates, in ms";
    EXPECT_GE(updates.back(), writer.last_write_ms) << "the last write is shown";
    EXPECT_LE(updates.back(), writer.last_write_ms + 500);

    // Each update sends the game's row, at most the default and the field
    // again: no other row of the page and no status line.
    const std::string& out = live.link.outgoing;
    std::size_t from = out.find(kField, out.find(")uit [")) + kField.size();
    for (std::size_t at; (at = out.find(kField, from)) < writer.sent_before_quitting; from = at + kField.size()) {
        const std::string update = out.substr(from, at + kField.size() - from);
        SCOPED_TRACE(update);
        EXPECT_NE(update.find("\x1b[6;1H"), std::string::npos) << "game 1's row drawn";
        for (int row = 7; row <= 19; ++row) {
            const std::string row_start = "\x1b[" + std::to_string(row) + ";1H";
            EXPECT_EQ(update.find(row_start), std::string::npos) << "row " << row << " drawn";
        }
        EXPECT_EQ(update.find("\x1b[1;1H"), std::string::npos) << "the status line drawn";
        EXPECT_LT(update.size(), 200U);
    }

    write_game_file(writer.slots);
    Scenario fresh = call_to_menu();
    quit(fresh, kField);
    EXPECT_EQ(run_scenario(fresh), 0);
    const SentScreen followed = render_caller_screen(out.substr(0, writer.sent_before_quitting));
    const SentScreen drawn = render_caller_screen(sent_up_to_field(fresh, 1));
    EXPECT_NE(drawn.rows[5].find("Alice 300 "), std::string::npos);
    for (int row = 1; row <= 22; ++row) EXPECT_EQ(followed.rows[row - 1], drawn.rows[row - 1]) << "row " << row;
    EXPECT_EQ(followed.cursor_col, drawn.cursor_col);
    EXPECT_EQ(followed.cursor_row, drawn.cursor_row);
}

}  // namespace
