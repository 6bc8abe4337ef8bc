/*
 * Turns the league side file into a LeagueSide in memory and back, one text line per record, and
 * holds the lookups and additions made on a loaded side. Reading cuts the text into lines and
 * sorts each by its first word into the list it belongs to. Writing walks the same lists and puts
 * the same fields in the same order, so the reader and the writer have to change together. Lookups
 * and additions touch memory only; what they change reaches the disk when the whole side is saved.
 */
#include "game/league_side.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <tuple>

#include "game/game_file.h"
#include "platform/files.h"

namespace {

constexpr const char* kSideHeader = "QRVL-LEAGUE 1";

// Splits at each single blank and keeps empty words: two blanks in a row give an empty word
// between them, and a trailing blank gives an empty last one. An empty line gives one empty word,
// so read_line can take w[0] unchecked.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t blank = line.find(' ', start);
        words.push_back(line.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return words;
}

// The number must fill the whole word: "12x" stops before the end and fails, as do an empty word
// and a value too large for the type of out.
template <typename Number>
bool number_of(const std::string& text, Number& out) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc{} && ptr == text.data() + text.size();
}

// Apart from held, each kind needs its exact word count, the kind itself included, so a line with
// a field too few or too many falls through to the final false.
bool read_line(const std::string& line, LeagueSide& side) {
    const std::vector<std::string> w = words_of(line);
    const std::string& kind = w[0];
    if (kind == "serial" && w.size() == 2) return number_of(w[1], side.next_serial);
    if ((kind == "sent" || kind == "done") && w.size() == 3) {
        // Filled aside and added only once both fields parse, so a bad line leaves no half-read
        // count in the list.
        SeqCount count;
        if (!parse_ftn_address(w[1], count.address) || !number_of(w[2], count.seq)) return false;
        (kind == "sent" ? side.sent : side.done).push_back(count);
        return true;
    }
    if (kind == "game" && w.size() == 6) {
        SideGame game;
        // The upper bound here is the fixed kMostSlots; whether the slot exists in the present
        // game file is checked in league_side_damage, which knows its size.
        if (!number_of(w[1], game.slot) || game.slot < 0 || game.slot > kMostSlots ||
            !parse_ftn_address(w[2], game.id.home) || !number_of(w[3], game.id.serial) ||
            !number_of(w[4], game.version) || !number_of(w[5], game.answered)) {
            return false;
        }
        side.games.push_back(game);
        return true;
    }
    // The event contains blanks of its own, so it is taken as the rest of the line after "held "
    // and not by words. It is decoded only to prove it is a proposal; the text is what is kept,
    // and it is written back unchanged.
    if (kind == "held" && line.size() > 5) {
        const EventRead event = decode_event(line.substr(5));
        if (!event.event || !std::holds_alternative<Proposal>(*event.event)) return false;
        side.held.push_back(line.substr(5));
        return true;
    }
    // The name is in hex because a blank in it would otherwise break the word count. The date is
    // held to its length of 10 characters and nothing more.
    if (kind == "award" && w.size() == 8) {
        LedgerAward a;
        if (!parse_ftn_address(w[1], a.game.home) || !number_of(w[2], a.game.serial) || !number_of(w[3], a.version) ||
            !number_of(w[4], a.index) || !number_of(w[5], a.award.points) || w[6].size() != 10 ||
            !text_from_hex(w[7], a.award.name) || a.award.name.empty()) {
            return false;
        }
        a.award.date = w[6];
        side.awards.push_back(a);
        return true;
    }
    if (kind == "lost" && w.size() == 3) {
        LostNotice notice;
        if (!number_of(w[1], notice.slot) || !text_from_hex(w[2], notice.who)) return false;
        side.lost.push_back(notice);
        return true;
    }
    if (kind == "rename" && w.size() == 5) {
        Renaming r;
        if (!parse_ftn_address(w[1], r.origin) || !number_of(w[2], r.seq) || !text_from_hex(w[3], r.old_name) ||
            !text_from_hex(w[4], r.new_name) || r.old_name.empty() || r.new_name.empty()) {
            return false;
        }
        side.renames.push_back(r);
        return true;
    }
    return false;
}

}  // namespace

// Damage does not stop the reading: a wrong heading is reported and the lines after it are still
// read. A last line without a newline counts as a line, while a newline at the very end adds no
// empty one. An empty text gives a default side and no damage.
LeagueSide parse_league_side(const std::string& text, std::vector<std::string>& damage) {
    LeagueSide side;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (number == 1) {
            if (line != kSideHeader) damage.push_back(std::string(kLeagueSideFile) + " line 1 is not its heading.");
            continue;
        }
        if (!read_line(line, side)) {
            damage.push_back(std::string(kLeagueSideFile) + " line " + std::to_string(number) + " cannot be read.");
        }
    }
    return side;
}

std::string league_side_text(const LeagueSide& side) {
    std::string text = std::string(kSideHeader) + "\n";
    text += "serial " + std::to_string(side.next_serial) + "\n";
    for (const SeqCount& c : side.sent) text += "sent " + format_ftn_address(c.address) + " " + std::to_string(c.seq) + "\n";
    for (const SeqCount& c : side.done) text += "done " + format_ftn_address(c.address) + " " + std::to_string(c.seq) + "\n";
    for (const SideGame& g : side.games) {
        text += "game " + std::to_string(g.slot) + " " + format_ftn_address(g.id.home) + " " +
                std::to_string(g.id.serial) + " " + std::to_string(g.version) + " " + std::to_string(g.answered) +
                "\n";
    }
    for (const std::string& line : side.held) text += "held " + line + "\n";
    for (const LedgerAward& a : side.awards) {
        text += "award " + format_ftn_address(a.game.home) + " " + std::to_string(a.game.serial) + " " +
                std::to_string(a.version) + " " + std::to_string(a.index) + " " + std::to_string(a.award.points) +
                " " + a.award.date + " " + hex_text(a.award.name) + "\n";
    }
    for (const LostNotice& n : side.lost) text += "lost " + std::to_string(n.slot) + " " + hex_text(n.who) + "\n";
    for (const Renaming& r : side.renames) {
        text += "rename " + format_ftn_address(r.origin) + " " + std::to_string(r.seq) + " " + hex_text(r.old_name) +
                " " + hex_text(r.new_name) + "\n";
    }
    return text;
}

// Both failures leave an empty side, and the result tells them apart: true when the file is
// missing, as for a board new to the league, false when it exists but cannot be read. A caller
// must not save after false, as that would replace the file with an empty side whose serials start
// at 1 again.
bool load_league_side(LeagueSide& side) {
    std::string text;
    if (!file_read_all(kLeagueSideFile, text, FileRole::shared)) {
        side = LeagueSide{};
        return file_kind(kLeagueSideFile) == FileKind::missing;
    }
    std::vector<std::string> damage;
    side = parse_league_side(text, damage);
    return true;
}

bool save_league_side(const LeagueSide& side) {
    int error_code = 0;
    return file_replace(kLeagueSideFile, league_side_text(side), error_code, FileRole::shared);
}

// The pointer leads into side.games and is good only until a game is added or removed there.
SideGame* side_game(LeagueSide& side, const LeagueGameId& id) {
    for (SideGame& game : side.games) {
        if (game.id == id) return &game;
    }
    return nullptr;
}

SideGame* side_game_in_slot(LeagueSide& side, int slot) {
    // Several displaced games can share slot 0, so it names no game and must not match one.
    if (slot <= 0) return nullptr;
    for (SideGame& game : side.games) {
        if (game.slot == slot) return &game;
    }
    return nullptr;
}

// Returns a reference so that the caller can raise the count in place. Asking for another address
// may add an entry and move the list, so use the reference before the next call.
std::uint32_t& seq_count(std::vector<SeqCount>& counts, const FtnAddress& address) {
    for (SeqCount& count : counts) {
        if (same_address(count.address, address)) return count.seq;
    }
    counts.push_back({address, 0});
    return counts.back().seq;
}

// An award is known by game, version and place in the decision, not by its points or name. A tie
// at version 5 adds indexes 0 and 1; the same decision arriving again finds both and returns
// false, so no points count twice.
bool add_awards(LeagueSide& side, const LeagueGameId& game, std::uint32_t version,
                const std::vector<LeagueAward>& awards) {
    bool added = false;
    for (std::uint32_t index = 0; index < awards.size(); ++index) {
        const bool known = std::any_of(side.awards.begin(), side.awards.end(), [&](const LedgerAward& a) {
            return a.game == game && a.version == version && a.index == index;
        });
        if (known) continue;
        side.awards.push_back({game, version, index, awards[index]});
        added = true;
    }
    return added;
}

// The origin and its seq identify a renaming; the names are not compared, and the first one stored
// stays.
bool add_renaming(LeagueSide& side, const Renaming& renaming) {
    const bool known = std::any_of(side.renames.begin(), side.renames.end(), [&](const Renaming& r) {
        return same_address(r.origin, renaming.origin) && r.seq == renaming.seq;
    });
    if (!known) side.renames.push_back(renaming);
    return !known;
}

std::vector<std::string> league_side_damage(const std::string& text, int slot_count) {
    std::vector<std::string> damage;
    const LeagueSide side = parse_league_side(text, damage);
    std::set<int> slots;
    std::set<std::tuple<int, int, int, int, std::uint32_t>> ids;
    for (const SideGame& g : side.games) {
        const std::string name = "League game " + format_ftn_address(g.id.home) + " #" + std::to_string(g.id.serial);
        // The set needs an ordering, so the address is spread into its four numbers beside the
        // serial; a failed insert means the same game came earlier.
        if (!ids.insert({g.id.home.zone, g.id.home.net, g.id.home.node, g.id.home.point, g.id.serial}).second) {
            damage.push_back(name + " is listed twice in " + kLeagueSideFile + ".");
        }
        // Displaced games are left out of the slot checks, or two of them would be reported as
        // sharing slot 0.
        if (g.slot == 0) continue;
        if (g.slot > slot_count) damage.push_back(name + " is in game #" + std::to_string(g.slot) + ", past the game file's end.");
        if (!slots.insert(g.slot).second) {
            damage.push_back("Game #" + std::to_string(g.slot) + " is given to two league games in " +
                             kLeagueSideFile + ".");
        }
    }
    return damage;
}
