#include "tools/standings_json.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "game/play_screen.h"
#include "platform/cp437.h"
#include "support/text_helpers.h"

namespace {

// Fields in the order the README lists them.
using json = nlohmann::ordered_json;

// A name or other text of the files (code page 437) as JSON text: UTF-8, with
// control bytes blanked as every listing shows them.
json text_value(const std::string& text) { return cp437_to_utf8(printable_text(text)); }

// The text, or null when the record holds the word for no player.
json player_value(const std::string& name) { return name == kWaiting ? json() : text_value(name); }

json date_value(const std::string& stored) {
    const std::optional<std::string> date = iso_date(stored);
    return date ? json(*date) : json();
}

json style_value(std::uint8_t style) {
    const std::string name = shift_style_name(style);
    return name.empty() ? json() : json(name);
}

// Two spaces of indent, UTF-8 as it is; the text is valid UTF-8 by making,
// and anything else would be replaced rather than thrown over.
std::string json_text(const json& value) {
    return value.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool digits(const std::string& text, std::size_t from, std::size_t count, int& value) {
    const char* first = text.data() + from;
    const auto [ptr, ec] = std::from_chars(first, first + count, value);
    return ec == std::errc{} && ptr == first + count;
}

}  // namespace

std::optional<std::string> iso_date(const std::string& stored) {
    int month = 0;
    int day = 0;
    int year = 0;
    if (stored.size() != 10 || stored[2] != '/' || stored[5] != '/') return std::nullopt;
    if (!digits(stored, 0, 2, month) || !digits(stored, 3, 2, day) || !digits(stored, 6, 4, year)) {
        return std::nullopt;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(month, year)) return std::nullopt;
    return stored.substr(6, 4) + "-" + stored.substr(0, 2) + "-" + stored.substr(3, 2);
}

const char* game_state_code(const GameRecord& record) {
    switch (record.status) {
    case static_cast<std::uint8_t>(GameStatus::in_play):
        return record.player2 == kWaiting ? "open" : "in_play";
    case static_cast<std::uint8_t>(GameStatus::player1_won):
        return "won_by_player1";
    case static_cast<std::uint8_t>(GameStatus::player2_won):
        return "won_by_player2";
    case static_cast<std::uint8_t>(GameStatus::tie):
        return "tie";
    case static_cast<std::uint8_t>(GameStatus::all_scratched):
        return "scratched";
    case static_cast<std::uint8_t>(GameStatus::resigned):
        return "resigned";
    default:
        return "unknown";
    }
}

std::string games_json(const std::vector<NumberedGame>& games) {
    json list = json::array();
    for (const NumberedGame& game : games) {
        const GameRecord& r = game.record;
        list.push_back(json::object({
            {"number", game.number},
            {"player1", player_value(r.player1)},
            {"player2", player_value(r.player2)},
            {"to_move", !game_in_play(r) ? json() : player_value(player_to_move(r))},
            {"style", style_value(r.shift_style)},
            {"move", r.move_number},
            {"last_played", date_value(r.last_played)},
            {"state", game_state_code(r)},
        }));
    }
    return json_text({{"games", list}});
}

std::string scores_json(const ScoreTable& table) {
    json list = json::array();
    for (std::size_t k = 0; k < table.size(); ++k) {
        const ScoreEntry& entry = table[k];
        list.push_back(json::object({
            {"place", k + 1},
            {"name", text_value(entry.name)},
            {"points", entry.score},
            {"since", date_value(entry.date)},
        }));
    }
    return json_text({{"scores", list}});
}
