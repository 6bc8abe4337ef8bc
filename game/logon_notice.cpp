#include "game/logon_notice.h"

#include "door/call.h"
#include "door/lock.h"
#include "door/output.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "door/startup.h"
#include "game/game_record.h"
#include "game/shared_files.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/wire_text.h"
#include "support/text_helpers.h"

namespace {

constexpr const char* kHeadingColour = "\x1b[1;33m";
constexpr const char* kGameColour = "\x1b[0;36m";

std::optional<int> days_since(const std::string& last_played, std::int32_t today) {
    const std::int32_t day = day_number(last_played);
    // "Never", or any text that is no date, counts as day 0.
    if (day <= 0 || day > today) return std::nullopt;
    return today - day;
}

const std::string& other_player(const GameRecord& record, const std::string& player) {
    return record.player1 == player ? record.player2 : record.player1;
}

std::string plural(std::size_t count, const std::string& one, const std::string& many) {
    return count == 1 ? one : std::to_string(count) + " " + many;
}

std::string waiting_text(const std::optional<int>& days) {
    if (!days) return ".";
    if (*days == 0) return ", waiting since today.";
    return ", waiting " + plural(static_cast<std::size_t>(*days), "1 day", "days") + ".";
}

std::string game_line(const NoticeGame& game, bool open) {
    const std::string number = "  Game " + std::to_string(game.number);
    const std::string other = printable_text(game.other_player);
    if (open) return number + ", started by " + other + waiting_text(game.days);
    if (game.ended) return number + " with " + other + " has ended: see the result.";
    if (game.other_player.empty()) return number + ", no opponent yet" + waiting_text(game.days);
    return number + " with " + other + waiting_text(game.days);
}

void add_games(std::vector<std::string>& lines, const std::vector<NoticeGame>& games, bool open,
               std::size_t limit) {
    const std::size_t shown = limit > 0 && games.size() > limit ? limit : games.size();
    for (std::size_t i = 0; i < shown; ++i) lines.push_back(game_line(games[i], open));
    if (shown < games.size()) lines.push_back("  ... and " + std::to_string(games.size() - shown) + " more.");
}

// The game file as it stands, read once while holding the lock; false when
// the lock cannot be had or the file cannot be read (the console has a line
// saying why).
bool read_listing_under_lock(Call& call, GameListing& games) {
    if (!take_lock(call, kLockFile)) return false;
    games = read_listing();
    release_lock(call, kLockFile);
    return !games.unreadable;
}

// The notice of the caller of the game file as it stands today; false when
// the game file cannot be read (the local console says why).
bool notice_for(Call& call, const std::string& player, LogonNotice& notice) {
    GameListing games;
    if (!read_listing_under_lock(call, games)) return false;
    notice = logon_notice(games, player, day_number(date_text()));
    return true;
}

// The caller named in the drop file of the command line, read without a word
// on the console and without opening the line, so that a caller with nothing
// waiting is sent nothing at all; none when there is no drop file to read
// (the door's start-up then says why).
std::optional<std::string> drop_file_player(Call& call) {
    const std::string path = command_argument(call, 1);
    std::string contents;
    if (switch_given(call, "L") || path.empty() || !file_read_all(path, contents)) return std::nullopt;
    const bool read = parse_drop_file(call, choose_drop_file_kind(path), contents);
    const std::string name = call.session.user_name;
    door_init(call);  // the door's start-up reads the drop file afresh
    if (!read) return std::nullopt;
    return record_name(name);
}

void send_notice(Call& call, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        in_colour(call, line.starts_with(' ') ? kGameColour : kHeadingColour);
        send_line(call, line);
    }
    in_colour(call, "\x1b[0m");
}

// A name typed at a shell or given by a BBS menu: UTF-8 when it reads as
// UTF-8, else the code page 437 bytes as they are.
std::string name_as_cp437(const std::string& typed) {
    Utf8InputState state;
    std::string cp437;
    for (const char c : typed) utf8_input_take(state, static_cast<std::uint8_t>(c), cp437);
    return cp437_to_utf8(cp437) == typed ? cp437 : typed;
}

}  // namespace

LogonNotice logon_notice(const GameListing& games, const std::string& player, std::int32_t today) {
    LogonNotice notice;
    if (player.empty() || name_refused(player, kWaiting)) return notice;
    for (std::size_t i = 0; i < games.slots.size(); ++i) {
        const GameRecord& record = games.slots[i];
        if (record.player1 == kWaiting) continue;  // a free slot
        NoticeGame game{static_cast<int>(i) + 1, other_player(record, player), days_since(record.last_played, today),
                        !game_in_play(record)};
        if (game.other_player == kWaiting) game.other_player.clear();
        const bool a_player = record.player1 == player || record.player2 == player;
        if (a_player && player_to_move(record) == player) {
            notice.your_move.push_back(game);
        } else if (!a_player && record.player2 == kWaiting && game_in_play(record)) {
            notice.open_to_join.push_back(game);
        }
    }
    return notice;
}

std::vector<std::string> notice_lines(const LogonNotice& notice, std::size_t limit) {
    std::vector<std::string> lines;
    if (!notice.your_move.empty()) {
        lines.push_back("Quorvale: " + plural(notice.your_move.size(), "a game waits", "games wait") +
                        " on your move.");
        add_games(lines, notice.your_move, false, limit);
    }
    if (!notice.open_to_join.empty()) {
        lines.push_back("Quorvale: " + plural(notice.open_to_join.size(), "an open game", "open games") +
                        " you may join.");
        add_games(lines, notice.open_to_join, true, limit);
    }
    return lines;
}

int run_logon_notice(Call& call) {
    keep_console_lines_off_the_caller(call);
    const std::optional<std::string> player = drop_file_player(call);
    LogonNotice notice;
    if (player && (!notice_for(call, *player, notice) || notice.empty())) return 0;
    door_startup(call, {kWaiting});
    // Only a local login leaves the caller to be known now.
    if (!player && !notice_for(call, record_name(call.session.user_name), notice)) return 0;
    send_notice(call, notice_lines(notice, kNoticeGamesShown));
    fossil_close(call, call.session.com_port);
    return 0;
}

int print_waiting_games(Call& call, const std::string& typed_name) {
    const std::string player = record_name(name_case(name_as_cp437(typed_name)));
    if (player.empty()) {
        console_stderr_line("Name the caller: /WAITING:<name>.");
        return 2;
    }
    if (name_refused(player, kWaiting)) {
        console_stderr_line(std::string("\"") + kWaiting + "\" marks a free slot; it is no caller's name.");
        return 2;
    }
    LogonNotice notice;
    if (!notice_for(call, player, notice)) return 2;  // the console has said why
    for (const std::string& line : notice_lines(notice)) console_stdout_line(line);
    return notice.your_move.empty() ? 1 : 0;
}
