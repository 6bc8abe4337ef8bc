#include "game/main_flow.h"

#include <array>
#include <charconv>
#include <optional>

#include "door/call.h"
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
#include "game/house.h"
#include "game/league_apply.h"
#include "game/league_config.h"
#include "game/league_game.h"
#include "game/league_play.h"
#include "game/local_game.h"
#include "game/options.h"
#include "game/shared_files.h"
#include "platform/console.h"
#include "platform/file_watch.h"
#include "support/error_beep.h"
#include "support/screen_windows.h"
#include "support/text_helpers.h"

namespace {

// What the main flow keeps for the length of run_door: the call, the
// configuration it read, the menu on show and where its prompt is.
struct MainFlowState {
    Call& call;
    const GameConfig& config;
    const GameOptions& options;  // QRVLOPTS.CFG, read at start-up
    MenuState menu;  // with the caller's name, worked out once at start-up
    int prompt_column = 1;
    int prompt_row = 1;
    FileWatch game_watch;  // the game file, which the menu follows
};

// An answer at the menu's prompt, and whether it asks for something the
// menu does (a page turned or a new game started asks again instead).
struct MenuAnswer {
    std::string text;
    bool valid = true;
};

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
    "                  /NOTICE         With a drop file: the caller's games that",
    "                                  wait on them, for a logon event",
    "                  --help          This screen",
    "                  --version       The version, on one line",
    "",
    "       Sysop:     Run in the game directory, with no drop file:",
    "                  /GAMES          Every game in use",
    "                  /SCORES         The whole score file",
    "                  /JSON           Given with /GAMES or /SCORES, as JSON",
    "                  /WAITING:<name> The games that wait on a caller",
    "                                  (exit code 0 when one waits on a move)",
    "                  /FREE:<n>       Free game n",
    "                  /RENAME:<old>=<new>",
    "                                  A caller's new name in games and scores",
    "                  /BULLETINS      Rewrite both bulletins from the score file",
    "                                  (/HTML:<path> also writes the web page there)",
    "                  /HOUSE          The house player's turns (QRVLOPTS.CFG)",
    "                  /RESET          A new season: no scores (kept under the date)",
    "                  /RESET:ALL      A new season: no scores and no games",
    "                  /CHECK [/FIX]   List damage in the game and score files",
    "                                  (/FIX frees or drops it, keeping .BAK copies)",
    "                  /TOANSI:<file>  A shown file as ANSI art on standard output",
    "                  /FROMANSI:<file>",
    "                                  An ANSI art file in the door's format",
    "                  /TOSS           League packets of the mailer's inbound",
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

void remember_prompt_position(MainFlowState& flow) {
    const ScreenPos cursor = caller_cursor(flow.call);
    flow.prompt_column = cursor.column;
    flow.prompt_row = cursor.row;
}

// Reads a one-character answer; Enter alone means "Y".
std::string read_yes_no(Call& call) {
    std::string answer;
    CONTROL_INPUT(call, answer, 1);
    if (answer.empty()) answer = "Y";
    return upper_case(answer.substr(0, 1));
}

void show_usage() {
    for (std::size_t i = 0; i < kUsageLines.size(); ++i) {
        console_stdout_line(i == 0 ? std::string(kProgramTitle) + "  " + kMakerNotice : kUsageLines[i]);
    }
}

// False when the caller declines ANSI and is handed back.
bool ask_ansi_questions(MainFlowState& flow) {
    Call& call = flow.call;
    if (!call.session.ansi) {
        for (int i = 0; i < 25; ++i) send_line(call, "");
        std::string answer;
        do {
            send_line(call, "This game requires ANSI animation sequences.  Do you wish to continue");
            send_text(call, "using ANSI animation (you will be asked about color later)? (Y/n): ");
            answer = read_yes_no(call);
        } while (answer != "Y" && answer != "N" && !call.session.exit_requested);
        if (answer == "N") {
            send_line(call, "");
            send_line(call, "Now returning you to " + flow.config.bbs_name);
            fossil_close(call, call.session.com_port);
            return false;
        }
    }
    if (call.session.exit_requested) return true;
    send_line(call, "");
    remember_prompt_position(flow);
    std::string answer;
    do {
        cursor_to(call, flow.prompt_column, flow.prompt_row);
        send_text(call, "Do you wish ANSI color? (Y/n): ");
        answer = read_yes_no(call);
    } while (answer != "Y" && answer != "N" && !call.session.exit_requested);
    if (answer == "Y") set_caller_ansi(call, true);
    if (answer == "N") set_caller_ansi(call, false);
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

// One visit to a game; then the house plays every game that waits on it.
void visit_game(MainFlowState& flow, GameInHand& game) {
    Call& call = flow.call;
    play_game(call, flow.config, game, {flow.menu.player, GameStore::shared_file, flow.options.house_name});
    house_takes_turns(call, flow.config, flow.options);
}

// The answer is "NEW GAME" once the menu is to be drawn anew.
std::string run_new_game_command(MainFlowState& flow) {
    Call& call = flow.call;
    if (count_open_games(flow.menu.player) >= flow.config.max_games) {
        in_colour(call, "\x1b[1;31m");
        send_text(call, "You are only allowed " + std::to_string(flow.config.max_games) + " games at one time.");
        console_catch_up(call);
        wait_second_changes(3);
        cursor_to(call, 1, caller_cursor(call).row);
        send_text(call, "\x1b[K");
        cursor_to(call, flow.prompt_column, flow.prompt_row);
        return "S";
    }
    GameInHand game;
    if (start_new_game(call, flow.config.league, flow.menu.player, flow.prompt_column, flow.prompt_row, game)) {
        visit_game(flow, game);
    }
    return "NEW GAME";
}

// Another node changed the game file while the prompt waits with nothing
// typed; true when the menu had to be drawn anew in part.
bool follow_game_file(MainFlowState& flow) {
    file_watch_take_changes(flow.game_watch);
    if (!refresh_menu_screen(flow.call, flow.menu)) return false;
    remember_prompt_position(flow);
    return true;
}

// One pass of the prompt: draws the page's rows as the listing has them,
// reads an answer and decides whether it is valid.
MenuAnswer read_menu_answer(MainFlowState& flow, const GameListing& games) {
    Call& call = flow.call;
    show_game_rows(call, flow.menu, games);
    cursor_to(call, flow.prompt_column, flow.prompt_row);
    MenuAnswer answer;
    CONTROL_INPUT(call, answer.text, 3, {&flow.game_watch, [&flow] { return follow_game_file(flow); }});
    // A call that ended at the prompt (a lost carrier, the time used up) chose
    // nothing: it leaves every game as it was, as Q does.
    if (call.session.exit_requested) return {"Q"};
    if (answer.text.empty()) answer.text = flow.menu.default_answer;
    answer.text = upper_case(answer.text);
    if (answer.text == "N" || answer.text == "P") {
        turn_page(call, flow.menu, answer.text, flow.prompt_column, flow.prompt_row);
        answer.valid = false;
    } else if (answer.text == "S") {
        answer.valid = false;
        answer.text = run_new_game_command(flow);
    } else {
        if (game_number(answer.text) == 0) answer.valid = false;
    }
    if (call.session.local_game_request) answer.text = "LOCAL GAME";
    if (is_menu_command(answer.text)) answer.valid = true;
    return answer;
}

void run_menu_command(MainFlowState& flow, const std::string& answer) {
    Call& call = flow.call;
    if (const int number = game_number(answer); number > 0) {
        GameInHand game;
        game.slot = number;
        visit_game(flow, game);
    } else if (answer == "LOCAL GAME") {
        play_local_game(call, flow.config);
    } else if (answer == "G") {
        set_caller_ansi(call, !call.session.ansi);
    } else if (answer == "I") {
        send_text(call, "\x1b[2J");
        show_file(call, "instruct.qrv", true);
        press_any_key(call);
    } else if (answer == "W") {
        show_file(call, call.session.ansi ? flow.config.bulletin_ansi : flow.config.bulletin_plain, true,
                  ShownBytes::glyphs);
        press_any_key(call);
    }
}

void run_menu_loop(MainFlowState& flow) {
    const Call& call = flow.call;
    std::string answer;
    while (!call.session.exit_requested && call.session.minutes_left > 0 && answer != "Q") {
        // This node writes the game file only away from the menu (a visit, a
        // new game), so what it wrote is in the screen drawn now, and only
        // later writes, other nodes', count as changes.
        file_watch_take_changes(flow.game_watch);
        // The menu's default and its first page of rows come from one read
        // of the game file; each further pass reads it again.
        const GameListing games = read_listing();
        show_menu_screen(flow.call, flow.menu, games);
        remember_prompt_position(flow);
        MenuAnswer read = read_menu_answer(flow, games);
        while (!read.valid && !call.session.exit_requested) read = read_menu_answer(flow, read_listing());
        answer = read.text;
        run_menu_command(flow, answer);
    }
}

// What arrived from the other boards is applied before the caller sees the
// list; a caller whose change lost a race at a home board is told so.
void start_call_in_league(Call& call, const League& league, const std::string& player) {
    std::vector<std::string> lines;
    toss_league_mail(call, *league, lines);
    for (const std::string& line : lines) console_line(line);
    const std::vector<std::string> notices = take_lost_notices(call, league, player);
    if (notices.empty() || call.session.exit_requested) return;
    send_text(call, "\x1b[2J");
    in_colour(call, "\x1b[1;31m");
    for (const std::string& notice : notices) send_line(call, notice);
    in_colour(call, "\x1b[0;37m");
    press_any_key(call);
}

void run_exit_sequence(Call& call, const GameConfig& config, const GameOptions& options) {
    cursor_to(call, 1, 6);
    for (int i = 0; i < 14; ++i) send_line(call, "\x1b[K");
    cursor_to(call, 1, 6);
    if (call.session.ansi) {
        for (const std::string& line : ansi_banner()) send_line(call, line);
    } else {
        send_line(call, "");
        for (const std::string& line : plain_banner()) send_centred_line(call, line);
    }
    in_colour(call, "\x1b[1;31m");
    send_line(call, "");
    send_line(call, "");
    send_centred(call, "Now returning you to " + config.bbs_name + "...");
    cursor_to(call, 26, 19);
    press_any_key(call);
    send_line(call, "\x1b[0m");
    fossil_close(call, call.session.com_port);
    // The house plays first: a game that waits on it is not left to go stale.
    house_takes_turns(call, config, options);
    purge_inactive_games(call, config.league);
}

}  // namespace

std::string player_at_keyboard(const Call& call, const League& league) {
    if (!league) return record_name(call.session.user_name);
    return league_player_name(call.session.user_name, league->self.tag);
}

void show_title_screen(Call& call) {
    send_text(call, "\x1b[2J");
    show_file(call, call.session.ansi ? "qrvltitl.ans" : "qrvltitl.asc", true);
    in_colour(call, "\x1b[1;31m");
    cursor_to(call, 49, 1);
    send_text(call, kProgramTitle);
    in_colour(call, "\x1b[0;37m");
    cursor_to(call, 49, 2);
    send_text(call, kMakerNotice);
    cursor_to(call, 26, 23);
    press_any_key(call);
}

// "--help" and "--version" scan as the switches "-HELP" and "-VERSION".
bool help_asked(const Call& call) {
    return switch_given(call, "H") || switch_given(call, "?") || switch_given(call, "-HELP");
}
bool version_asked(const Call& call) { return switch_given(call, "-VERSION"); }

int run_door(Call& call) {
    console_clear(0x07);
    set_caller_ansi(call, false);
    if (help_asked(call)) {
        show_usage();
        return 0;
    }
    if (version_asked(call)) {
        console_stdout_line(kProgramTitle);
        return 0;
    }
    keep_console_lines_off_the_caller(call);
    startup_line(std::string(" ") + kProgramTitle + " loaded.");
    console_line("   Reading support files and checking for errors...");
    clear_exit_request(call);
    set_status_bar_mode(call, StatusBarMode::two_rows);

    GameConfig config = read_config(call);
    const GameOptions options = read_options(call);
    config.html_bulletin = options.html_bulletin;
    MainFlowState flow{call, config, options, MenuState{}, 1, 1, FileWatch{}};
    // The name that marks an empty place is no caller's, nor is the house player's.
    if (options.house_name.empty()) {
        door_startup(call, {kWaiting});
    } else {
        door_startup(call, {kWaiting, options.house_name});
    }
    if (!call.session.local_mode && !carrier_present(call)) {
        startup_line(" Carrier lost");
        fossil_close(call, call.session.com_port);
        return 0;
    }
    if (call.session.ansi) {
        send_text(call, "\x1b[40m\x1b[1;32m\x1b[2J");
    } else {
        for (int i = 0; i < 26; ++i) send_line(call, "");
    }
    draw_status_bar(call, call.session.status_bar_mode);
    if (!ask_ansi_questions(flow)) return 0;
    if (!call.session.ansi) send_text(call, "\x1b[0m");
    if (!call.session.exit_requested) show_title_screen(call);

    open_game_file(call);
    // The caller's name is known once the drop file is read.
    flow.menu.player = player_at_keyboard(call, config.league);
    if (config.league) start_call_in_league(call, config.league, flow.menu.player);
    // Other nodes' purges leave this caller's games alone while the call lasts.
    join_node_registry(call, kNodeRegistryFile, flow.menu.player);
    file_watch_open(flow.game_watch, kGameFile, WatchMethod::best, kMenuFollowGapMs);
    run_menu_loop(flow);
    file_watch_close(flow.game_watch);
    run_exit_sequence(call, config, options);
    leave_node_registry(call);
    return 0;
}
