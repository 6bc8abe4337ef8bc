/*
 * Turns the text of the league settings into a checked LeagueConfig, or into the name of the first
 * setting found bad. read_league_config fetches the text and parse_league_config walks it line by
 * line: a heading goes to start_section, a setting to take_setting, and both work on one shared
 * Reading. A heading must come before its keys, since the current section decides which field a
 * key fills. After the last line check_settings fills in defaults and judges what needs the whole
 * file, such as unique tags. A refusal at a line ends the reading there, so the config beside ok =
 * false may be half filled.
 */
#include "game/league_config.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "game/shared_files.h"
#include "platform/files.h"
#include "support/text_helpers.h"

namespace {

constexpr int kMostAddressPart = 32767;
constexpr std::size_t kMostTagLength = 8;
constexpr std::size_t kMostLeagueNameLength = 64;
constexpr std::size_t kMostPathLength = 1024;

// One number of an address, up to the character that ends it.
bool take_part(std::string_view& text, char end, int least, int& value) {
    // Cuts the part off the front of text, so that the next call starts behind the separator; '\0'
    // as end takes the whole rest. For "1:1/100.5" the four calls see "1:1/100.5", "1/100.5",
    // "100.5" and "5".
    const std::size_t stop = end == '\0' ? text.size() : text.find(end);
    if (stop == std::string_view::npos || stop == 0) return false;
    const char* first = text.data();
    const char* last = first + stop;
    // from_chars takes a minus for an int, and "-0" would then pass the range check as 0.
    if (*first < '0' || *first > '9') return false;  // no sign
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // A ptr short of last means that something follows the digits, as in "12a"; a number too big
    // for int is caught by ec.
    if (ec != std::errc{} || ptr != last || value < least || value > kMostAddressPart) return false;
    text.remove_prefix(end == '\0' ? stop : stop + 1);
    return true;
}

std::string_view trimmed(std::string_view text) {
    // The \r is cut too, so lines that end in CR LF leave no CR at the end of a value.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool has_control_character(std::string_view text) {
    // The cast keeps bytes from 128 up, negative where char is signed, from counting as control
    // characters.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 127; });
}

bool valid_tag(std::string_view tag) {
    return !tag.empty() && tag.size() <= kMostTagLength && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

bool valid_directory(std::string_view path) {
    // The mailer runs in a directory of its own, so flow files name packets
    // by absolute paths; the inbound's parent holds bad/.
    return path.size() > 1 && path.size() <= kMostPathLength && path.front() == '/' && !has_control_character(path);
}

// A league file must not be rewritten over one of the game's own files, nor
// over the league settings or another league file.
bool names_game_file(std::string_view path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the base
    // name. Upper case makes "data/qrvlnet.cfg" match QRVLNET.CFG.
    const std::string base = upper_case(std::string(path.substr(path.rfind('/') + 1)));
    if (base == kLeagueConfigFile) return true;
    return std::any_of(kSharedFiles.begin(), kSharedFiles.end(), [&](const char* own) { return base == own; });
}

bool valid_league_file(std::string_view path) {
    return !path.empty() && path.back() != '/' && path.size() <= kMostPathLength && !has_control_character(path) &&
           !names_game_file(path);
}

enum class Section { none, league, self, member };

// What the line handlers share while one text is read. member_has_tag runs parallel to
// config.members: both grow together in start_section, and check_settings uses one index for the
// two.
struct Reading {
    LeagueConfigResult result;
    Section section = Section::none;
    std::string section_name;  // as "[...]" for the bad_key
    std::vector<std::string> keys_seen;  // "[section] key" of this file so far
    std::vector<bool> member_has_tag;
};

// Returns false so that a caller can refuse and leave in one statement.
bool refuse(Reading& r, const std::string& bad_key) {
    r.result.ok = false;
    r.result.bad_key = bad_key;
    return false;
}

bool start_section(Reading& r, std::string_view inside) {
    const std::string lower = [&] {
        std::string text(trimmed(inside));
        std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        return text;
    }();
    // The heading as typed is kept for error messages; the comparisons below use the lower-case
    // copy.
    r.section_name = "[" + std::string(trimmed(inside)) + "]";
    if (lower == "league") {
        r.section = Section::league;
    } else if (lower == "this") {
        r.section = Section::self;
    } else if (lower.starts_with("member") && lower.size() > 6 && (lower[6] == ' ' || lower[6] == '\t')) {
        FtnAddress address{};
        // The test above wants a blank after "member", so substr(6) starts at that blank and
        // trimmed leaves the bare address.
        if (!parse_ftn_address(trimmed(std::string_view(lower).substr(6)), address)) return refuse(r, r.section_name);
        const auto& members = r.result.config.members;
        // A second heading for the same address is refused, which also keeps members.back() the
        // member whose keys are being read.
        if (std::any_of(members.begin(), members.end(), [&](const LeagueMember& m) { return m.address == address; })) {
            return refuse(r, r.section_name);
        }
        r.result.config.members.push_back({address, ""});
        r.member_has_tag.push_back(false);
        r.section = Section::member;
        // The name is rebuilt from the parsed numbers, so "[member 01:1/100]" is reported as
        // "[member 1:1/100]", the form check_settings uses as well.
        r.section_name = "[member " + format_ftn_address(address) + "]";
    } else {
        return refuse(r, r.section_name);
    }
    return true;
}

std::string lower_case(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return lower;
}

// The setting's field, or nullptr when the section has no such key.
std::string* field_of(Reading& r, const std::string& key) {
    // The pointer leads into r.result.config and a later push_back to members may invalidate it,
    // so take_setting writes through it at once. The address of [this] is no string and is handled
    // there before this is called.
    LeagueConfig& c = r.result.config;
    switch (r.section) {
    case Section::league:
        if (key == "name") return &c.name;
        if (key == "secret") return &c.secret;
        if (key == "score_file") return &c.score_file;
        if (key == "bulletin_plain") return &c.bulletin_plain;
        if (key == "bulletin_ansi") return &c.bulletin_ansi;
        return nullptr;
    case Section::self:
        if (key == "tag") return &c.self.tag;
        if (key == "outbound") return &c.outbound;
        if (key == "inbound") return &c.inbound;
        return nullptr;
    case Section::member:
        if (key == "tag") {
            // back() is there: the section becomes member only after start_section has added an
            // entry to both vectors.
            r.member_has_tag.back() = true;
            return &c.members.back().tag;
        }
        return nullptr;
    case Section::none:
        return nullptr;
    }
    return nullptr;
}

bool take_setting(Reading& r, std::string_view line, int line_number) {
    const std::size_t equals = line.find('=');
    // A line that is no "key = value" may hold the secret mistyped: it is
    // named by its number alone.
    if (equals == std::string_view::npos) return refuse(r, "line " + std::to_string(line_number));
    const std::string key = lower_case(trimmed(line.substr(0, equals)));
    // The line is split at its first '=', so a value may hold more of them. An empty value is
    // taken here and left to check_settings.
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (r.section == Section::none) return refuse(r, "line " + std::to_string(line_number));
    const std::string bad_key = r.section_name + " " + key;
    // The same key twice under the same heading is refused, so a later line cannot silently
    // replace an earlier one. The name is noted before the key is known to exist.
    if (std::find(r.keys_seen.begin(), r.keys_seen.end(), bad_key) != r.keys_seen.end()) return refuse(r, bad_key);
    r.keys_seen.push_back(bad_key);
    if (r.section == Section::self && key == "address") {
        if (!parse_ftn_address(value, r.result.config.self.address)) return refuse(r, bad_key);
        return true;
    }
    std::string* field = field_of(r, key);
    if (field == nullptr) return refuse(r, bad_key);
    *field = std::string(value);
    return true;
}

bool seen(const Reading& r, const std::string& key) {
    return std::find(r.keys_seen.begin(), r.keys_seen.end(), key) != r.keys_seen.end();
}

bool same_tag(const std::string& a, const std::string& b) { return upper_case(a) == upper_case(b); }

// Every setting there and usable, the tags and addresses unique.
bool check_settings(Reading& r) {
    LeagueConfig& c = r.result.config;
    if (c.name.empty() || c.name.size() > kMostLeagueNameLength || has_control_character(c.name)) {
        return refuse(r, "[league] name");
    }
    if (c.secret.empty()) return refuse(r, "[league] secret");
    // Defaults go in before the checks, so they are also compared with the names that were given:
    // a bulletin_plain of "leaguesc.qrv" is refused when score_file is left out.
    if (c.score_file.empty()) c.score_file = kDefaultLeagueScoreFile;
    if (c.bulletin_plain.empty()) c.bulletin_plain = kDefaultLeagueBulletinPlain;
    if (c.bulletin_ansi.empty()) c.bulletin_ansi = kDefaultLeagueBulletinAnsi;
    if (!valid_league_file(c.score_file)) return refuse(r, "[league] score_file");
    // The three files must differ even without regard to case, or one would be written over
    // another.
    if (!valid_league_file(c.bulletin_plain) || upper_case(c.bulletin_plain) == upper_case(c.score_file)) {
        return refuse(r, "[league] bulletin_plain");
    }
    if (!valid_league_file(c.bulletin_ansi) || upper_case(c.bulletin_ansi) == upper_case(c.score_file) ||
        upper_case(c.bulletin_ansi) == upper_case(c.bulletin_plain)) {
        return refuse(r, "[league] bulletin_ansi");
    }
    // Asks whether the key was read, not what the field holds: an address left out stays at its
    // default 0:0/0.
    if (!seen(r, "[this] address")) return refuse(r, "[this] address");
    if (!valid_tag(c.self.tag)) return refuse(r, "[this] tag");
    if (!valid_directory(c.outbound)) return refuse(r, "[this] outbound");
    if (!valid_directory(c.inbound)) return refuse(r, "[this] inbound");
    for (std::size_t k = 0; k < c.members.size(); ++k) {
        const LeagueMember& member = c.members[k];
        const std::string section = "[member " + format_ftn_address(member.address) + "]";
        if (member.address == c.self.address) return refuse(r, section);
        // Tags are compared without case, so "abc" and "ABC" clash. Looking at this board's tag
        // and at the members before k is enough to cover each pair once.
        bool tag_taken = same_tag(member.tag, c.self.tag);
        for (std::size_t j = 0; j < k; ++j) tag_taken = tag_taken || same_tag(member.tag, c.members[j].tag);
        if (!r.member_has_tag[k] || !valid_tag(member.tag) || tag_taken) return refuse(r, section + " tag");
    }
    return true;
}

}  // namespace

bool parse_ftn_address(std::string_view text, FtnAddress& out) {
    // Parsed into a local, so out keeps its old value when the text is refused.
    FtnAddress address{0, 0, 0, 0};
    // Decides beforehand what ends the node. "1:1/100." has a point that is empty and is refused;
    // "1:1/100.0" is the same address as "1:1/100".
    const bool has_point = text.find('.') != std::string_view::npos;
    if (!take_part(text, ':', 1, address.zone) || !take_part(text, '/', 0, address.net)) return false;
    if (!take_part(text, has_point ? '.' : '\0', 0, address.node)) return false;
    if (has_point && !take_part(text, '\0', 0, address.point)) return false;
    if (!text.empty()) return false;
    out = address;
    return true;
}

std::string format_ftn_address(const FtnAddress& a) {
    std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
    // A zero point is left out, so equal addresses give equal text.
    if (a.point != 0) text += "." + std::to_string(a.point);
    return text;
}

bool operator==(const FtnAddress& a, const FtnAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

bool operator<(const FtnAddress& a, const FtnAddress& b) {
    // Orders by number and not by text: 1:1/9 comes before 1:1/100. It compares the same four
    // parts as ==, so the two agree.
    return std::tie(a.zone, a.net, a.node, a.point) < std::tie(b.zone, b.net, b.node, b.point);
}

LeagueConfigResult parse_league_config(std::string_view text) {
    Reading r;
    // Stays true unless something calls refuse; a text without settings thus returns ok with
    // present still false.
    r.result.ok = true;
    // A file saved by a DOS editor may end in Ctrl-Z: nothing after it counts.
    text = text.substr(0, text.find('\x1a'));
    int line_number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++line_number;
        // Without a final newline find gives npos, and min turns that into the end of the text, so
        // the last line is read too.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // The comment is cut before anything else is looked at, so no value can contain a ';', the
        // secret included.
        line = trimmed(line.substr(0, line.find(';')));
        if (line.empty()) continue;
        // Set before the line is judged, so a file whose first line is already bad counts as
        // present and its error gets reported.
        r.result.present = true;
        bool taken = false;
        if (line.front() != '[') {
            taken = take_setting(r, line, line_number);
        } else if (line.back() == ']') {
            // At least two characters are there, since the first is '[' and the last is ']';
            // size() - 2 cannot wrap.
            taken = start_section(r, line.substr(1, line.size() - 2));
        } else {
            taken = refuse(r, "line " + std::to_string(line_number));
        }
        if (!taken) return r.result;
    }
    // The verdict is already in r.result, so the returned bool is not needed.
    if (r.result.present) check_settings(r);
    return r.result;
}

LeagueConfigResult read_league_config(const std::string& game_dir) {
    const std::string path = file_find((game_dir.empty() ? std::string(".") : game_dir) + "/" + kLeagueConfigFile);
    // Only a file that both tests fail to find counts as no league. One that is there but cannot
    // be read goes on to the error below, so the board does not quietly play alone.
    if (file_kind(path) == FileKind::missing && !file_exists(path)) return {};
    std::string text;
    if (!file_read_all(path, text)) {
        // ok stays false and bad_key empty, which league_config_error_line takes as the sign of a
        // reading error.
        LeagueConfigResult unreadable;
        unreadable.present = true;
        return unreadable;
    }
    return parse_league_config(text);
}

std::string league_config_error_line(const LeagueConfigResult& result) {
    if (!result.present || result.ok) return "";
    if (result.bad_key.empty()) return std::string("Error reading league settings file ") + kLeagueConfigFile + ".";
    // bad_key can carry a heading or key just as typed in the file, so it goes through
    // printable_text before it reaches the console.
    return std::string("Bad data in ") + kLeagueConfigFile + ": " + printable_text(result.bad_key) + ".";
}
