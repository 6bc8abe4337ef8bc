// The menu follows the game file while its prompt waits: another node's
// write brings the screen up to date, as a fresh draw of the menu shows it.
#include <gtest/gtest.h>

#include "game/game_file.h"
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
        quit(live, kField);
        EXPECT_EQ(run_scenario(live), 0);
        ASSERT_EQ(live.next_step, live.steps.size());

        write_game_file(c.after);
        Scenario fresh = call_to_menu();
        quit(fresh, kField);
        EXPECT_EQ(run_scenario(fresh), 0);

        const CallerScreen followed = render_caller_screen(sent_up_to_field(live, 2));
        const CallerScreen drawn = render_caller_screen(sent_up_to_field(fresh, 1));
        for (int row = 1; row <= 22; ++row) EXPECT_EQ(followed.rows[row - 1], drawn.rows[row - 1]) << "row " << row;
        EXPECT_EQ(followed.cursor_col, drawn.cursor_col);
        EXPECT_EQ(followed.cursor_row, drawn.cursor_row);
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

}  // namespace
