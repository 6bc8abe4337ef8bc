#include "game/game_list.h"

#include "door/output.h"
#include "door/session.h"
#include "support/text_helpers.h"

const char* const kProgramTitle = "Quorvale Version 1.10";
const char* const kMakerNotice = "Copyright (c) Orvane Software";

namespace {

struct MenuState {
    std::string default_answer = "Q";
};

MenuState menu;

constexpr const char* kBlue = "\x1b[0;34m";
constexpr const char* kWhite = "\x1b[0;37m";

void in_colour(const char* sequence) {
    if (session.ansi) send_text(sequence);
}

std::string rule() { return std::string(79, '\xcd'); }

// A command letter in blue between white text.
void command_letter(const char* letter, const char* text_after) {
    in_colour(kBlue);
    send_text(letter);
    in_colour(kWhite);
    send_text(text_after);
}

void draw_status_line() {
    in_colour(session.minutes_left > 4 ? "\x1b[1;37m\x1b[44m" : "\x1b[1;37m\x1b[41m");
    std::string title = pad_right(std::string(" ") + kProgramTitle + "  " + kMakerNotice, 60);
    send_line(title + "Timeleft: " + std::to_string(session.minutes_left) + "\x1b[K");
}

void draw_commands() {
    cursor_to(1, 20);
    send_line(rule());
    in_colour(kWhite);
    send_text("(");
    command_letter("#", ") Play/Veiw a game, (");
    command_letter("S", ")tart a new game, (");
    command_letter("I", ")nstructions, Toggle (");
    in_colour(kBlue);
    send_text("G");
    in_colour(kWhite);
    send_line(")raphics, ");
    send_text("(");
    command_letter("W", ")inners listing, (");
    command_letter("N", ")ext page, (");
    command_letter("P", ")revious Page, or (");
    command_letter("Q", ")uit [");
}

}  // namespace

void cursor_to(int column, int row) {
    send_text("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void show_menu_screen() {
    send_text("\x1b[2J");
    draw_status_line();
    in_colour(kBlue);
    send_line("");
    send_line(rule());
    in_colour(kWhite);
    send_line(" ### Player 1               Player 2               Waiting on            Style");
    in_colour(kBlue);
    send_line(rule());
    draw_commands();
    // Until games can be listed, Enter alone leaves the menu.
    menu.default_answer = "Q";
    in_colour("\x1b[1;33m");
    send_text(menu.default_answer);
    in_colour(kWhite);
    send_text("]: ");
}

const std::string& menu_default() { return menu.default_answer; }
