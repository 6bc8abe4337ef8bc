/*
 * Builds a complete web page, as one string, from the score table and the game listing it is
 * given. The entry point settles the title, then joins the style sheet and two tables, each made
 * by its own helper. Names and dates from the records pass through one conversion that ends in
 * escaping, while the row helpers add only tags. No state is kept between calls, and writing the
 * page out is left to the caller.
 */
#include "game/html_bulletin.h"

#include "game/game_record.h"
#include "game/play_screen.h"
#include "platform/cp437.h"
#include "support/text_helpers.h"

namespace {

// Goes into the page's head, so the page needs no second file. The class "number" is the one that
// cell and heading put on right-aligned columns.
constexpr const char* kStyleSheet =
    "body { font-family: sans-serif; color: #222; background: #fff; max-width: 52em; margin: 2em auto; "
    "padding: 0 1em; }\n"
    "table { border-collapse: collapse; width: 100%; margin-bottom: 2em; }\n"
    "caption { text-align: left; font-size: 1.3em; font-weight: bold; padding: 0.4em 0; }\n"
    "th, td { text-align: left; padding: 0.3em 0.6em; border-bottom: 1px solid #ccc; }\n"
    "th { background: #eef; }\n"
    ".number { text-align: right; }\n";

// A text of the files (code page 437) for the page: UTF-8, control bytes
// blanked as every listing shows them, escaped.
std::string shown(const std::string& text) { return html_escaped(cp437_to_utf8(printable_text(text))); }

// The content goes in as it stands, so that markup such as <em> works; text from a record must go
// through shown first.
std::string cell(const std::string& html, bool number = false) {
    return std::string(number ? "<td class=\"number\">" : "<td>") + html + "</td>";
}

std::string heading(const std::string& text, bool number = false) {
    return std::string(number ? "<th class=\"number\">" : "<th>") + text + "</th>";
}

std::string winners_table(const ScoreTable& table) {
    if (table.empty()) return "<h2>Top 10 players</h2>\n<p>No game has been scored yet.</p>\n";
    std::string html = "<table>\n<caption>Top 10 players</caption>\n<thead><tr>" + heading("Place", true) +
                       heading("Player") + heading("Points", true) + heading("Since") + "</tr></thead>\n<tbody>\n";
    // Rows keep the table's own order, which is taken as the ranking: index 0 is printed as place
    // 1.
    for (std::size_t place = 0; place < table.size() && place < kBulletinPlaces; ++place) {
        const ScoreEntry& entry = table[place];
        html += "<tr>" + cell(std::to_string(place + 1), true) + cell(shown(entry.name)) +
                cell(std::to_string(entry.score), true) + cell(shown(entry.date)) + "</tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

// A slot with a game in it that is still being played.
bool taken_and_in_play(const GameRecord& record) { return record.player1 != kWaiting && game_in_play(record); }

std::string games_table(const GameListing& games) {
    // Rows are gathered before the table is opened, so an empty listing and one with only free or
    // ended games both give the plain sentence.
    std::string rows;
    for (std::size_t i = 0; i < games.slots.size(); ++i) {
        const GameRecord& r = games.slots[i];
        // Skipped slots still count: with only indexes 0 and 2 in play, the rows read 1 and 3.
        if (!taken_and_in_play(r)) continue;
        const bool open = r.player2 == kWaiting;
        const std::string to_move = player_to_move(r) == kWaiting ? "<em>an opponent</em>" : shown(player_to_move(r));
        rows += "<tr>" + cell(std::to_string(i + 1), true) + cell(shown(r.player1)) +
                cell(open ? "<em>open to join</em>" : shown(r.player2)) + cell(to_move) +
                cell(shift_style_name(r.shift_style)) + cell(std::to_string(r.move_number), true) +
                cell(shown(r.last_played)) + "</tr>\n";
    }
    if (rows.empty()) return "<h2>Games in play</h2>\n<p>No game is in play.</p>\n";
    // These seven headings must stay in the order of the cells above.
    return "<table>\n<caption>Games in play</caption>\n<thead><tr>" + heading("Game", true) + heading("Player 1") +
           heading("Player 2") + heading("Waiting on") + heading("Style") + heading("Move", true) +
           heading("Last played") + "</tr></thead>\n<tbody>\n" + rows + "</tbody>\n</table>\n";
}

}  // namespace

// Works in one pass, so the & of a replacement is not escaped again: "<" gives "&lt;". Escaping
// the result a second time would give "&amp;lt;".
std::string html_escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string html_bulletin_text(const ScoreTable& table, const GameListing& games, const std::string& bbs_name,
                               const std::string& updated) {
    // Escaped here once, then used in both the title and the h1.
    const std::string title = bbs_name.empty() ? "Quorvale" : "Quorvale at " + shown(bbs_name);
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           title + ": standings</title>\n<style>\n" + kStyleSheet + "</style>\n</head>\n<body>\n<h1>" + title +
           "</h1>\n<p>Updated " + html_escaped(updated) + ".</p>\n" + winners_table(table) + games_table(games) +
           "</body>\n</html>\n";
}
