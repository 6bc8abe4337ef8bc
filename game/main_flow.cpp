#include "game/main_flow.h"

#include <array>
#include <charconv>

#include "door/caller_screen.h"
#include "door/file_display.h"
#include "door/input.h"
#include "door/node_registry.h"
#include "door/output.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "door/startup.h"
#include "door/status_bar.h"
#include "game/config.h"
#include "game/game_file.h"
#include "game/game_visit.h"
#include "game/game_list.h"
#include "game/local_game.h"
#include "game/shared_files.h"
#include "platform/console.h"
#include "platform/file_watch.h"
#include "support/screen_windows.h"
#include "support/text_helpers.h"

namespace {

struct MainFlowState {
    std::string answer;
    int prompt_column = 1;
    int prompt_row = 1;
    bool invalid = false;
    FileWatch game_watch;  // the game file, which the menu follows
};

MainFlowState flow;

// The menu follows other nodes' writes of the game file at most once in this
// time: a writer at many changes a second costs the menu a few refreshes,
// and its last change is on the screen within it.
constexpr int kMenuFollowGapMs = 300;

constexpr std::array kUsageLines = {
    "",  // the title line, built below
    "",
    "USAGE: QRVL [Config_file.ext] [/switches]",
    "",
    "WHERE: Switches = /L  Force Local Mode",
    "                  /F  Force Use of Fossil Routines",
    "                  /NS No Snoop (Snoop defualts off)",
    "                  /NB No Bar   (Status Bar defualts off",
    "                  /H  Help!    (This screen)",
    "                  /?  Help!    (This screen)",
    "",
    "       Linux:     /STDIO          Caller on standard input and output",
    "                  /DEVICE:<path>  Serial device for the drop file's COM port",
    "                                  (default /dev/ttyS<n-1> for COMn)",
    "                  /UTF8 /CP437    The caller's terminal's code page",
    "                                  (default: asked of the terminal)",
    "                  /WATCH:<node>   Watch a node's screen, at its keyboard",
    "                  --help          This screen",
    "                  --version       The version, on one line",
    "",
    "       Sysop:     Run in the game directory, with no drop file:",
    "                  /GAMES          Every game in use",
    "                  /SCORES         The whole score file",
    "                  /FREE:<n>       Free game n",
    "                  /RENAME:<old>=<new>",
    "                                  A caller's new name in games and scores",
    "                  /BULLETINS      Rewrite both bulletins from the score file",
    "                  /RESET          A new season: no scores (kept under the date)",
    "                  /RESET:ALL      A new season: no scores and no games",
    "                  /CHECK [/FIX]   List damage in the game and score files",
    "                                  (/FIX frees or drops it, keeping .BAK copies)",
    "                  /TOANSI:<file>  A shown file as ANSI art on standard output",
    "                  /FROMANSI:<file>",
    "                                  An ANSI art file in the door's format",
    "                  /YES            Answer \"Are you sure?\" for a script",
    "                  /SETUP:<dir> [/OWNER:<user>]",
    "                                  Make a game directory from the samples",
};

// The exit banner: six lines 60 characters wide; its middle four lines.
constexpr std::array<const char*, 4> kBannerText = {
    "           Thank you for playing   Q U O R V A L E        ",
    "   Three boards, nine cells each, and every round the     ",
    "   pieces shift.  Your opponent is waiting for a move:    ",
    "       call again soon and keep your games alive!         ",
};

constexpr std::array<const char*, 4> kBannerColours = {"\x1b[1;33m", "\x1b[0;36m", "\x1b[0;36m",
                                                       "\x1b[1;32m"};

// For ANSI callers a blue double frame, ten columns in.
std::array<std::string, 6> ansi_banner() {
    const std::string edge = std::string(58, '\xcd');
    std::array<std::string, 6> lines;
    lines[0] = "\x1b[10C\x1b[0;34m\xc9" + edge + "\xbb";
    for (std::size_t i = 0; i < kBannerText.size(); ++i) {
        lines[i + 1] = std::string("\x1b[10C\x1b[0;34m\xba") + kBannerColours[i] + kBannerText[i] +
                       "\x1b[0;34m\xba";
    }
    lines[5] = "\x1b[10C\x1b[0;34m\xc8" + edge + "\xbc";
    return lines;
}

std::array<std::string, 6> plain_banner() {
    const std::string edge = "+" + std::string(58, '-') + "+";
    std::array<std::string, 6> lines;
    lines[0] = edge;
    for (std::size_t i = 0; i < kBannerText.size(); ++i) lines[i + 1] = std::string("|") + kBannerText[i] + "|";
    lines[5] = edge;
    return lines;
}

void remember_prompt_position() {
    const ScreenPos cursor = caller_cursor();
    flow.prompt_column = cursor.column;
    flow.prompt_row = cursor.row;
}

// Reads a one-character answer; Enter alone means "Y".
std::string read_yes_no() {
    std::string answer;
    CONTROL_INPUT(answer, 1);
    if (answer.empty()) answer = "Y";
    return upper_case(answer.substr(0, 1));
}

void show_usage() {
    for (std::size_t i = 0; i < kUsageLines.size(); ++i) {
        console_stdout_line(i == 0 ? std::string(kProgramTitle) + "  " + kMakerNotice : kUsageLines[i]);
    }
}

// False when the caller declines ANSI and is handed back.
bool ask_ansi_questions() {
    if (!door_session().ansi) {
        for (int i = 0; i < 25; ++i) send_line("");
        std::string answer;
        do {
            send_line("This game requires ANSI animation sequences.  Do you wish to continue");
            send_text("using ANSI animation (you will be asked about color later)? (Y/n): ");
            answer = read_yes_no();
        } while (answer != "Y" && answer != "N" && !door_session().exit_requested);
        if (answer == "N") {
            send_line("");
            send_line("Now returning you to " + game_config().bbs_name);
            fossil_close(door_session().com_port);
            return false;
        }
    }
    if (door_session().exit_requested) return true;
    send_line("");
    remember_prompt_position();
    std::string answer;
    do {
        cursor_to(flow.prompt_column, flow.prompt_row);
        send_text("Do you wish ANSI color? (Y/n): ");
        answer = read_yes_no();
    } while (answer != "Y" && answer != "N" && !door_session().exit_requested);
    if (answer == "Y") set_caller_ansi(true);
    if (answer == "N") set_caller_ansi(false);
    return true;
}

bool is_menu_command(const std::string& answer) {
    for (const char* command : {"NEW GAME", "LOCAL GAME", "G", "I", "W", "Q"}) {
        if (answer == command) return true;
    }
    return false;
}

// One pass of the prompt: reads an answer and decides whether it is valid.
// A game number typed at the prompt (leading blanks allowed), or 0.
int game_number(const std::string& answer) {
    const std::size_t start = answer.find_first_not_of(' ');
    if (start == std::string::npos) return 0;
    int number = 0;
    const char* last = answer.data() + answer.size();
    const auto [ptr, ec] = std::from_chars(answer.data() + start, last, number);
    if (ec != std::errc{} || ptr != last || number < 1 || number > slot_count()) return 0;
    return number;
}

void run_new_game_command() {
    if (count_open_games(player_at_keyboard()) >= game_config().max_games) {
        in_colour("\x1b[1;31m");
        send_text("You are only allowed " + std::to_string(game_config().max_games) + " games at one time.");
        wait_second_changes(3);
        cursor_to(1, caller_cursor().row);
        send_text("\x1b[K");
        cursor_to(flow.prompt_column, flow.prompt_row);
        return;
    }
    GameInHand game;
    if (start_new_game(player_at_keyboard(), flow.prompt_column, flow.prompt_row, game)) {
        play_game(game, {player_at_keyboard()});
    }
    flow.answer = "NEW GAME";
}

// Another node changed the game file while the prompt waits with nothing
// typed; true when the menu had to be drawn anew in part.
bool follow_game_file() {
    file_watch_take_changes(flow.game_watch);
    if (!refresh_menu_screen()) return false;
    remember_prompt_position();
    return true;
}

// One pass of the prompt: draws the page's rows as the listing has them,
// reads an answer and decides whether it is valid.
void read_menu_answer(const GameListing& games) {
    show_game_rows(games);
    flow.invalid = false;
    cursor_to(flow.prompt_column, flow.prompt_row);
    flow.answer.clear();
    CONTROL_INPUT(flow.answer, 3, {&flow.game_watch, follow_game_file});
    // A call that ended at the prompt (a lost carrier, the time used up) chose
    // nothing: it leaves every game as it was, as Q does.
    if (door_session().exit_requested) {
        flow.answer = "Q";
        return;
    }
    if (flow.answer.empty()) flow.answer = menu_default();
    flow.answer = upper_case(flow.answer);
    if (flow.answer == "N" || flow.answer == "P") {
        turn_page(flow.answer, flow.prompt_column, flow.prompt_row);
        flow.invalid = true;
    } else if (flow.answer == "S") {
        flow.invalid = true;
        run_new_game_command();
    } else {
        if (game_number(flow.answer) == 0) flow.invalid = true;
    }
    if (door_session().local_game_request) flow.answer = "LOCAL GAME";
    if (is_menu_command(flow.answer)) flow.invalid = false;
}

void run_menu_command() {
    if (const int number = game_number(flow.answer); number > 0) {
        GameInHand game;
        game.slot = number;
        play_game(game, {player_at_keyboard()});
    } else if (flow.answer == "LOCAL GAME") {
        play_local_game();
    } else if (flow.answer == "G") {
        set_caller_ansi(!door_session().ansi);
    } else if (flow.answer == "I") {
        send_text("\x1b[2J");
        show_file("instruct.qrv", true);
        press_any_key();
        flow.answer.clear();
    } else if (flow.answer == "W") {
        show_file(door_session().ansi ? game_config().bulletin_ansi : game_config().bulletin_plain, true,
                  ShownBytes::glyphs);
        press_any_key();
        flow.answer.clear();
    }
}

void run_menu_loop() {
    while (!door_session().exit_requested && door_session().minutes_left > 0 && flow.answer != "Q") {
        // This node writes the game file only away from the menu (a visit, a
        // new game), so what it wrote is in the screen drawn now, and only
        // later writes, other nodes', count as changes.
        file_watch_take_changes(flow.game_watch);
        // The menu's default and its first page of rows come from one read
        // of the game file; each further pass reads it again.
        const GameListing games = read_listing();
        show_menu_screen(games);
        remember_prompt_position();
        read_menu_answer(games);
        while (flow.invalid && !door_session().exit_requested) read_menu_answer(read_listing());
        run_menu_command();
    }
}

void run_exit_sequence() {
    cursor_to(1, 6);
    for (int i = 0; i < 14; ++i) send_line("\x1b[K");
    cursor_to(1, 6);
    if (door_session().ansi) {
        for (const std::string& line : ansi_banner()) send_line(line);
    } else {
        send_line("");
        for (const std::string& line : plain_banner()) send_centred_line(line);
    }
    in_colour("\x1b[1;31m");
    send_line("");
    send_line("");
    send_centred("Now returning you to " + game_config().bbs_name + "...");
    cursor_to(26, 19);
    press_any_key();
    send_line("\x1b[0m");
    fossil_close(door_session().com_port);
    purge_inactive_games();
}

}  // namespace

std::string player_at_keyboard() { return record_name(door_session().user_name); }

void show_title_screen() {
    send_text("\x1b[2J");
    show_file(door_session().ansi ? "qrvltitl.ans" : "qrvltitl.asc", true);
    in_colour("\x1b[1;31m");
    cursor_to(49, 1);
    send_text(kProgramTitle);
    in_colour("\x1b[0;37m");
    cursor_to(49, 2);
    send_text(kMakerNotice);
    cursor_to(26, 23);
    press_any_key();
}

// "--help" and "--version" scan as the switches "-HELP" and "-VERSION".
bool help_asked() { return switch_given("H") || switch_given("?") || switch_given("-HELP"); }
bool version_asked() { return switch_given("-VERSION"); }

int run_door() {
    console_clear(0x07);
    set_caller_ansi(false);
    flow = MainFlowState{};
    if (help_asked()) {
        show_usage();
        return 0;
    }
    if (version_asked()) {
        console_stdout_line(kProgramTitle);
        return 0;
    }
    keep_console_lines_off_the_caller();
    startup_line(std::string(" ") + kProgramTitle + " loaded.");
    console_line("   Reading support files and checking for errors...");
    clear_exit_request();
    set_status_bar_mode(StatusBarMode::two_rows);

    read_config();
    door_startup({kWaiting});  // the name that marks an empty place is no caller's
    if (!door_session().local_mode && !carrier_present()) {
        startup_line(" Carrier lost");
        fossil_close(door_session().com_port);
        return 0;
    }
    if (door_session().ansi) {
        send_text("\x1b[40m\x1b[1;32m\x1b[2J");
    } else {
        for (int i = 0; i < 26; ++i) send_line("");
    }
    draw_status_bar(door_session().status_bar_mode);
    if (!ask_ansi_questions()) return 0;
    if (!door_session().ansi) send_text("\x1b[0m");
    if (!door_session().exit_requested) show_title_screen();

    open_game_file();
    // Other nodes' purges leave this caller's games alone while the call lasts.
    join_node_registry(kNodeRegistryFile, player_at_keyboard());
    flow.answer.clear();
    set_page_start(1);
    file_watch_open(flow.game_watch, kGameFile, WatchMethod::best, kMenuFollowGapMs);
    run_menu_loop();
    file_watch_close(flow.game_watch);
    run_exit_sequence();
    leave_node_registry();
    return 0;
}
