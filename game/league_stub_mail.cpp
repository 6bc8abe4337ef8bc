// Stand-in for the league's mail layer until the real one (BSO outbound,
// authenticated packets) is merged: QRVLNET.CFG read as sections of
// "key = value", a packet is "QRVLSTUB <from>\n" and the payload, attached
// with "^" in the member's flow file. Nothing here checks a packet.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/league_config.h"
#include "game/league_mail.h"
#include "platform/files.h"

namespace {

// Returns a view into the caller's text, which must outlive it. A carriage return is dropped at
// the end only, so lines ending in CR LF read like those ending in LF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The whole text must be the number; an empty text fails too, since from_chars finds no digits in
// it.
bool read_int(std::string_view text, int& out) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && ptr == text.data() + text.size();
}

bool same_address(const FtnAddress& a, const FtnAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// The name is net and node as four hex digits each, the usual form in a BSO outbound: net 300 and
// node 20 give "012c0014.flo". The masks keep each part to four digits.
std::string flow_file(const LeagueConfig& config, const LeagueMember& member) {
    char name[32];
    std::snprintf(name, sizeof name, "%04x%04x.flo", member.address.net & 0xffff, member.address.node & 0xffff);
    return config.outbound + "/" + name;
}

}  // namespace

// Cuts at the colon, the slash and an optional dot after the slash: "1:2/3.4" gives zone 1, net 2,
// node 3 and point 4, and without the dot the point stays 0. The parts are gathered in a local
// address, so out is untouched when the text is refused.
bool parse_ftn_address(std::string_view text, FtnAddress& out) {
    const std::size_t colon = text.find(':');
    const std::size_t slash = text.find('/');
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
    const std::size_t dot = text.find('.', slash);
    FtnAddress address{0, 0, 0, 0};
    const std::string_view node = text.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos
                                                                                        : dot - slash - 1);
    if (!read_int(text.substr(0, colon), address.zone) || !read_int(text.substr(colon + 1, slash - colon - 1), address.net) ||
        !read_int(node, address.node)) {
        return false;
    }
    if (dot != std::string_view::npos && !read_int(text.substr(dot + 1), address.point)) return false;
    out = address;
    return true;
}

std::string format_ftn_address(const FtnAddress& a) {
    std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
    // Point 0 is left out, and the parser reads a missing point as 0, so an address survives being
    // written and read back.
    if (a.point != 0) text += "." + std::to_string(a.point);
    return text;
}

// Reads line by line, with the last heading deciding where a key belongs. The first bad line ends
// the reading with ok not set and bad_key naming the culprit; keys that match nothing are passed
// over silently.
LeagueConfigResult parse_league_config(std::string_view text) {
    LeagueConfigResult result;
    result.present = true;
    std::string section;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view view = line;
        // A semicolon starts a comment anywhere in the line, so no value can contain one.
        if (const std::size_t semi = view.find(';'); semi != std::string_view::npos) view = view.substr(0, semi);
        view = trimmed(view);
        if (view.empty()) continue;
        if (view.front() == '[') {
            // For "[this]" the bracket is found at 5, so 4 characters from position 1 are taken.
            section = std::string(trimmed(view.substr(1, view.find(']') - 1)));
            if (section.rfind("member ", 0) == 0) {
                LeagueMember member;
                if (!parse_ftn_address(trimmed(std::string_view(section).substr(7)), member.address)) {
                    result.bad_key = section;
                    return result;
                }
                // Added as soon as the heading is read, so the tag line below it can go to
                // members.back(); a member section is never current without an entry in the list.
                result.config.members.push_back(member);
            }
            continue;
        }
        const std::size_t equals = view.find('=');
        if (equals == std::string_view::npos) {
            result.bad_key = std::string(view);
            return result;
        }
        // The first equals sign divides the line, so a value may hold further ones.
        const std::string key(trimmed(view.substr(0, equals)));
        const std::string value(trimmed(view.substr(equals + 1)));
        LeagueConfig& c = result.config;
        if (section == "league" && key == "name") c.name = value;
        else if (section == "league" && key == "secret") c.secret = value;
        else if (section == "league" && key == "score_file") c.score_file = value;
        else if (section == "league" && key == "bulletin_plain") c.bulletin_plain = value;
        else if (section == "league" && key == "bulletin_ansi") c.bulletin_ansi = value;
        else if (section == "this" && key == "address") {
            if (!parse_ftn_address(value, c.self.address)) {
                result.bad_key = key;
                return result;
            }
        } else if (section == "this" && key == "tag") c.self.tag = value;
        else if (section == "this" && key == "outbound") c.outbound = value;
        else if (section == "this" && key == "inbound") c.inbound = value;
        else if (section.rfind("member ", 0) == 0 && key == "tag") c.members.back().tag = value;
    }
    result.ok = true;
    return result;
}

LeagueConfigResult read_league_config(const std::string& game_dir) {
    std::string text;
    // A missing file gives a default result, while one that is there but unreadable is marked
    // present with its name as bad_key, so the caller can tell no league from a broken setup.
    if (!file_exists(game_dir + "/QRVLNET.CFG")) return {};
    if (!file_read_all(game_dir + "/QRVLNET.CFG", text)) {
        LeagueConfigResult unreadable;
        unreadable.present = true;
        unreadable.bad_key = "QRVLNET.CFG";
        return unreadable;
    }
    return parse_league_config(text);
}

// Each member gets a packet file of its own with the same bytes. The first failure ends the loop
// with the reason in why, and what earlier members were given stays in place.
bool post_to_members(const LeagueConfig& config, std::string_view payload, std::string& why) {
    const std::string packet = "QRVLSTUB " + format_ftn_address(config.self.address) + "\n" + std::string(payload);
    for (const LeagueMember& member : config.members) {
        std::string name;
        for (unsigned i = 0;; ++i) {
            const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
            char file[40];
            // The name is the low 32 bits of the clock as eight hex digits. When it is taken, the
            // loop tries again with a new clock reading plus i, and gives up after the try with i
            // at 101.
            std::snprintf(file, sizeof file, "%08llx.qlp",
                          static_cast<unsigned long long>(stamp + i) & 0xffffffffULL);
            name = config.outbound + "/" + file;
            const CreateResult made = file_create_new(name, packet);
            if (made == CreateResult::created) break;
            if (made == CreateResult::failed || i > 100) {
                why = "cannot write " + name;
                return false;
            }
        }
        // Opened only after the packet exists, so the flow file does not name a packet that was
        // never written. Appending keeps entries still waiting for the mailer, and the absolute
        // path holds whatever directory the mailer runs in.
        std::ofstream flow(flow_file(config, member), std::ios::app | std::ios::binary);
        flow << "^" << std::filesystem::absolute(name).string() << "\n";
        if (!flow) {
            why = "cannot write " + flow_file(config, member);
            return false;
        }
    }
    return true;
}

// Only reads: the files stay in the inbound until remove_tossed is called for them, and a packet
// not removed is gathered again next time.
TossBatch gather_inbound(const LeagueConfig& config) {
    TossBatch batch;
    std::error_code error;
    std::vector<std::filesystem::path> names;
    // With the error code given, an inbound directory that cannot be opened yields an empty batch
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(config.inbound, error)) {
        if (entry.path().extension() == ".qlp") names.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the same files come out in the same order on
    // every system.
    std::sort(names.begin(), names.end());
    for (const auto& path : names) {
        std::string text;
        if (!file_read_all(path.string(), text)) continue;
        const std::size_t end = text.find('\n');
        FtnAddress from{};
        // The address starts after the 9 characters of the mark and ends at the newline. In
        // "QRVLSTUB 1:2/3" the newline stands at 14, so 5 characters are parsed. The test for a
        // missing newline must come before that subtraction.
        if (text.rfind("QRVLSTUB ", 0) != 0 || end == std::string::npos ||
            !parse_ftn_address(std::string_view(text).substr(9, end - 9), from)) {
            batch.refused_lines.push_back(" \x16 Not a league packet: " + path.filename().string());
            continue;
        }
        for (const LeagueMember& member : config.members) {
            if (same_address(member.address, from)) {
                // The configured entry is handed on, not just the address, so the receiver has the
                // member's tag; the payload begins after the heading's newline.
                batch.accepted.push_back({member, text.substr(end + 1), path.string()});
            }
        }
    }
    return batch;
}

// To be called once the packet's events have been applied and saved; removing it sooner would lose
// them if the save failed.
bool remove_tossed(const ArrivedPacket& packet) { return file_remove(packet.path); }
