/*
 * Carries league payloads between boards as packet files, out through a mailer's outbound and in
 * from its inbound. Posting finds a sequence number that is free for every member, writes one
 * packet for each, then lists them in the members' flow files under a busy flag. A packet that
 * could not be listed stays in its folder, and a later pass finds it by comparing folder and flow
 * file. Gathering checks the inbound files, moves refused ones to the bad folder and returns the
 * rest in order, for the caller to apply and then delete. The sequence counter has no lock of its
 * own here, so posts must be kept apart by the caller's.
 */
#include "game/league_mail.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "game/league_packet.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/text_helpers.h"

namespace {

constexpr int kBusyPollMs = 100;
constexpr int kMostNameTries = 64;
constexpr int kMostBadCopies = 1000;

// Pads with zeros to at least the given width and never cuts: hex(261, 4) gives "0105".
std::string hex(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
    return text;
}

// Lets paths be joined with a single slash, which matters where they are later compared as text.
// "/out//" becomes "/out", while "/" alone stays as it is.
std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string packet_root(const LeagueConfig& config) { return without_trailing_slashes(config.outbound) + "/qrvlnet"; }

std::string reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Ignores case, since file names may change case on their way between systems. A name that is
// nothing but the extension does not count.
bool ends_with_packet_extension(const std::string& name) {
    if (name.size() <= kPacketExtension.size()) return false;
    return upper_case(name.substr(name.size() - kPacketExtension.size())) == upper_case(std::string(kPacketExtension));
}

// --- The sequence number ------------------------------------------------------

// The next number after the last one given, and never below the clock's
// milliseconds, so that a lost counter does not take the numbers back.
bool next_sequence(const LeagueConfig& config, std::uint64_t& sequence, std::string& why) {
    const std::string counter = packet_root(config) + "/sequence";
    std::uint64_t last = 0;
    std::string text;
    if (file_read_all(counter, text, FileRole::shared, 64)) {
        const auto end = text.find_first_of("\r\n");
        const std::string digits = text.substr(0, end);
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), last);
        // A counter that is not wholly a number is treated as lost: last becomes 0 and the clock
        // below supplies the number.
        if (ec != std::errc{} || ptr != digits.data() + digits.size()) last = 0;
    } else if (errno != ENOENT) {
        why = reason("Cannot read " + counter, errno);
        return false;
    }
    // A time before the epoch is raised to 0 first, because a negative value cast to unsigned
    // would become a huge number.
    const auto now = static_cast<std::uint64_t>(std::max<std::int64_t>(0, clock_seconds(clock_read()))) * 1000;
    // With last at 5000 and the clock at 9 seconds this gives 9000, and a second post within that
    // second gives 9001. If the clock has gone back to 4 seconds, last still wins and gives 5001.
    sequence = std::max(last + 1, now);
    return true;
}

bool store_sequence(const LeagueConfig& config, std::uint64_t sequence, std::string& why) {
    const std::string counter = packet_root(config) + "/sequence";
    int error = 0;
    if (file_replace(counter, std::to_string(sequence) + "\n", error, FileRole::shared)) return true;
    why = reason("Cannot write " + counter, error);
    return false;
}

// --- The busy flag and the flow file --------------------------------------------

enum class Busy { taken, held_by_another, failed };

// Takes the member's busy flag, waiting up to kBusyWaitMs while the mailer
// (or another board's program) holds it.
Busy take_busy_flag(const std::string& flag) {
    const std::int64_t start = clock_elapsed_ms();
    const std::string content = std::to_string(getpid()) + "\n";
    for (;;) {
        // Creating the file is what takes the flag: it succeeds only where none exists, so two
        // programs cannot both get it. The time is looked at after a try, so at least one is made
        // however short the wait.
        switch (file_create_new(flag, content)) {
        case CreateResult::created:
            return Busy::taken;
        case CreateResult::failed:
            return Busy::failed;
        case CreateResult::exists:
            break;
        }
        if (clock_elapsed_ms() - start >= kBusyWaitMs) return Busy::held_by_another;
        clock_pause_ms(kBusyPollMs);
    }
}

// The path a flow file's line attaches: without the mark before it ('^'
// delete once sent, '#' truncate, '~' sent already, '-', '!', '@').
std::string attached_path(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Takes off one mark at most, so "^/out/p" and "~/out/p" both give "/out/p". A packet marked
    // as sent therefore still counts as listed and is not attached a second time.
    if (!line.empty() && std::strchr("^#~-!@", line.front()) != nullptr) line.erase(0, 1);
    return line;
}

// The member's packets that its flow file does not list yet, sorted.
bool unattached_packets(const std::string& dir, const std::string& flow, std::vector<std::string>& paths,
                        std::string& why) {
    std::vector<std::string> names;
    if (!directory_list(dir, names)) {
        // No folder means that no packet was ever written for this member, which is success with
        // nothing waiting.
        if (errno == ENOENT) return true;
        why = reason("Cannot read " + dir, errno);
        return false;
    }
    std::string listed;
    // A missing flow file leaves listed empty, so every packet in the folder counts as unattached.
    if (!file_read_all(flow, listed, FileRole::shared) && errno != ENOENT) {
        why = reason("Cannot read " + flow, errno);
        return false;
    }
    std::vector<std::string> in_flow;
    std::size_t start = 0;
    while (start < listed.size()) {
        // The last line may lack its newline; find then gives npos and min turns that into the end
        // of the text. For "^/a\n^/b" the lines end at 3 and 7, and start becomes 8, which ends
        // the loop.
        const std::size_t end = std::min(listed.find('\n', start), listed.size());
        in_flow.push_back(attached_path(listed.substr(start, end - start)));
        start = end + 1;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        if (!plain_packet_name(name) || file_kind(path) != FileKind::regular) continue;  // a temporary file too
        // Paths are compared as text, so a flow line matches only when it is spelled just as
        // attach_for_member writes it. A change in how these paths are built would make packets
        // already listed look new.
        if (std::find(in_flow.begin(), in_flow.end(), path) == in_flow.end()) paths.push_back(path);
    }
    return true;
}

// The outbound of a member's zone: this board's own, or "<outbound>.ZZZ"
// beside it for another zone.
std::string zone_outbound(const LeagueConfig& config, const FtnAddress& member) {
    std::string dir = without_trailing_slashes(config.outbound);
    // For a board in zone 1 with its outbound at "/out", a member in zone 2 gets "/out.002".
    if (member.zone != config.self.address.zone) dir += "." + hex(member.zone, 3);
    return dir;
}

// The folders a member's flow file lives in: its zone's outbound, a point's
// folder.
bool make_flow_dirs(const LeagueConfig& config, const FtnAddress& member, std::string& why) {
    // The zone's folder stands first because a point's folder lies inside it and has to be made
    // after it.
    std::vector<std::string> dirs{zone_outbound(config, member)};
    if (member.point != 0) dirs.push_back(dirs.front() + "/" + hex(member.net, 4) + hex(member.node, 4) + ".pnt");
    for (const std::string& dir : dirs) {
        if (!directory_make(dir)) {
            why = reason("Cannot make " + dir, errno);
            return false;
        }
    }
    return true;
}

enum class Attach { done, busy, failed };

Attach attach_for_member(const LeagueConfig& config, const LeagueMember& member, std::string& why) {
    const std::string base = bso_base(config, member.address);
    const std::string flow = base + ".flo";
    std::vector<std::string> waiting;
    // A first look without the flag, so that a member with nothing waiting costs no wait and
    // leaves the mailer alone.
    if (!unattached_packets(member_packet_dir(config, member.address), flow, waiting, why)) return Attach::failed;
    if (waiting.empty()) return Attach::done;
    // Comes before the flag is taken, since the flag is a file in these same folders.
    if (!make_flow_dirs(config, member.address, why)) return Attach::failed;
    const std::string flag = base + ".bsy";
    switch (take_busy_flag(flag)) {
    case Busy::held_by_another:
        why = std::to_string(waiting.size()) + " packet(s) for " + member.tag + " wait to be attached: " + flag +
              " is held by the mailer.";
        return Attach::busy;
    case Busy::failed:
        why = reason("Cannot make " + flag, errno);
        return Attach::failed;
    case Busy::taken:
        break;
    }
    // The list is read again under the flag: the mailer may have sent some meanwhile.
    waiting.clear();
    // From here on a failure is kept in result instead of returned at once, so that the flag is
    // removed on the failing paths too. One left behind would block later attaching for this
    // member.
    Attach result = Attach::done;
    if (!unattached_packets(member_packet_dir(config, member.address), flow, waiting, why)) result = Attach::failed;
    std::string lines;
    // The '^' asks the mailer to delete the packet once it is sent, which is what empties the
    // member's folder over time.
    for (const std::string& path : waiting) lines += "^" + path + "\n";
    if (result == Attach::done && !lines.empty() && !file_append_synced(flow, lines)) {
        why = reason("Cannot write " + flow, errno);
        result = Attach::failed;
    }
    // Removal is tried whatever happened before, but its failure is reported only when nothing
    // else failed, so that why keeps the first cause.
    if (!file_remove(flag) && result == Attach::done) {
        why = reason("Cannot remove " + flag, errno);
        result = Attach::failed;
    }
    return result;
}

// --- Writing the packets ------------------------------------------------------------

// A sequence number whose packet names are free in every member's folder.
bool free_sequence(const LeagueConfig& config, std::uint64_t& sequence, std::string& why) {
    if (!next_sequence(config, sequence, why)) return false;
    for (int tries = 0; tries < kMostNameTries; ++tries, ++sequence) {
        // One number serves all members, so it must be free in each folder. If 9000 is taken for
        // just one of them, 9001 is tried for all.
        const bool all_free = std::all_of(config.members.begin(), config.members.end(), [&](const LeagueMember& m) {
            const std::string path =
                member_packet_dir(config, m.address) + "/" + packet_name(config.self.address, m.address, sequence);
            return file_kind(path) == FileKind::missing;
        });
        // Stored before any packet is written: if writing then fails the number is skipped, not
        // given out again.
        if (all_free) return store_sequence(config, sequence, why);
    }
    why = "No free packet name in " + packet_root(config) + ".";
    return false;
}

// Every member's packet written whole, or none: the ones already written are
// taken back on a failure.
bool write_packets(const LeagueConfig& config, std::string_view payload, std::uint64_t sequence, std::string& why) {
    if (!league_crypto_ready()) {
        why = "Cannot start the crypto library (libsodium).";
        return false;
    }
    std::vector<std::string> written;
    bool ok = true;
    for (const LeagueMember& member : config.members) {
        const std::string dir = member_packet_dir(config, member.address);
        const std::string name = packet_name(config.self.address, member.address, sequence);
        // The payload is the same for all, but the header names the one member it is meant for and
        // the packet's own file name, so each member's packet is encoded separately.
        const PacketHeader header{config.name, config.self.address, config.self.tag, member.address, sequence, name};
        int error = 0;
        if (!directory_make(dir)) {
            why = reason("Cannot make " + dir, errno);
            ok = false;
        } else if (!file_replace(dir + "/" + name, encode_packet(header, payload, config.secret), error,
                                 FileRole::shared)) {
            why = reason("Cannot write " + dir + "/" + name, error);
            ok = false;
        }
        if (!ok) break;
        written.push_back(dir + "/" + name);
    }
    if (!ok) {
        // These are in no flow file yet, as post_to_members attaches only after this function
        // succeeds. Deleting them leaves no line that points at a missing packet.
        for (const std::string& path : written) file_remove(path);
    }
    return ok;
}

// --- The inbound ------------------------------------------------------------------

// Moves a refused file into bad/ under its own name, or the name with a
// number after it when that is taken; the line for the console.
std::string refuse_file(const LeagueConfig& config, const std::string& name, const std::string& why) {
    const std::string from = without_trailing_slashes(config.inbound) + "/" + name;
    const std::string dir = bad_dir(config);
    const std::string told = "Refused league packet " + printable_text(name) + ": " + why;
    if (!directory_make(dir)) return told + "; it stays in the inbound (" + reason("cannot make " + dir, errno) + ").";
    for (int copy = 0; copy < kMostBadCopies; ++copy) {
        // The first try uses the plain name, the next add ".1", ".2" and so on up to ".999".
        const std::string to = dir + "/" + name + (copy == 0 ? "" : "." + std::to_string(copy));
        // The move does not replace an existing file but fails with EEXIST, so packets refused
        // earlier under the same name are kept and the next number is tried.
        if (file_move_new(from, to)) return told + "; moved to " + printable_text(to) + ".";
        if (errno != EEXIST) {
            // Gone already: another node tossing at the same time refused it too.
            if (errno == ENOENT) return "";
            return told + "; it stays in the inbound (" + reason("cannot move it to " + dir, errno) + ").";
        }
    }
    return told + "; it stays in the inbound (" + dir + " is full of its name).";
}

// Why an inbound file is not taken, or "" with the packet filled in.
std::string read_packet(const LeagueConfig& config, const std::string& path, ArrivedPacket& packet) {
    if (file_kind(path) != FileKind::regular) return "not a regular file (a link, a folder or a device)";
    const long long size = file_size(path);
    if (size < 0) return reason("cannot be read", errno);
    // Never read whole when it is too large to be a packet.
    if (static_cast<unsigned long long>(size) > kMostPacketSize) {
        return "oversized (" + std::to_string(size) + " bytes)";
    }
    std::string bytes;
    if (!file_read_shared(path, bytes, kMostPacketSize + 1)) return reason("cannot be read", errno);
    PacketCheck check = check_packet(bytes, config);
    if (!check.why.empty()) return check.why;
    const auto sender = std::find_if(config.members.begin(), config.members.end(),
                                     [&](const LeagueMember& m) { return m.address == check.header.from; });
    // The sender is copied from the config's member list, so later steps use the tag and address
    // set up on this board. The path is kept for remove_tossed and the sequence for sorting.
    packet = {*sender, std::move(check.payload), path, check.header.sequence};
    return "";
}

}  // namespace

std::string bso_base(const LeagueConfig& config, const FtnAddress& member) {
    // The result has no extension; attach_for_member adds ".flo" and ".bsy" to it. Net 5020, node
    // 1042 gives "139c0412" in the zone's outbound, and point 7 below it gives
    // "139c0412.pnt/00000007".
    std::string base = zone_outbound(config, member) + "/" + hex(member.net, 4) + hex(member.node, 4);
    if (member.point != 0) base += ".pnt/" + hex(member.point, 8);
    return base;
}

std::string member_packet_dir(const LeagueConfig& config, const FtnAddress& member) {
    // Four digits for each part, zeros included, keep two addresses from running together into one
    // name: zone 2, net 5020, node 1042, point 7 gives "0002139c04120007".
    return packet_root(config) + "/" + hex(member.zone, 4) + hex(member.net, 4) + hex(member.node, 4) +
           hex(member.point, 4);
}

std::string bad_dir(const LeagueConfig& config) {
    const std::string inbound = without_trailing_slashes(config.inbound);
    const std::size_t slash = inbound.rfind('/');
    // The folder lies beside the inbound: "/bbs/in" gives "/bbs/bad" and "/in" gives "/bad". A
    // name without a slash has no parent to cut back to, so "in" gives "in/bad".
    return (slash == 0 ? std::string() : inbound.substr(0, slash)) + "/bad";
}

bool post_to_members(const LeagueConfig& config, std::string_view payload, std::string& why) {
    why.clear();
    if (payload.size() > kMostPayload) {
        why = "The league packet would hold " + std::to_string(payload.size()) + " bytes, more than the " +
              std::to_string(kMostPayload) + " a packet may.";
        return false;
    }
    // A league without other members has nobody to tell, so the post succeeds without using up a
    // number.
    if (config.members.empty()) return true;
    const std::string root = packet_root(config);
    if (!directory_make(root)) {
        why = reason("Cannot make " + root, errno);
        return false;
    }
    std::uint64_t sequence = 0;
    if (!free_sequence(config, sequence, why) || !write_packets(config, payload, sequence, why)) return false;
    // Every packet is whole in its folder: one the mailer keeps busy now is
    // attached later, so the post stands.
    std::string notes;
    attach_waiting_packets(config, notes);
    // With a true result, why may still hold text: it then says which packets wait to be attached,
    // and is not an error.
    why = notes;
    return true;
}

bool attach_waiting_packets(const LeagueConfig& config, std::string& why) {
    why.clear();
    bool all_attached = true;
    for (const LeagueMember& member : config.members) {
        std::string note;
        // A busy or failing member does not hold up the others. Its note is joined to the rest,
        // and its packets are found again at the next call.
        if (attach_for_member(config, member, note) != Attach::done) {
            all_attached = false;
            why += (why.empty() ? "" : " ") + note;
        }
    }
    return all_attached;
}

TossBatch gather_inbound(const LeagueConfig& config) {
    TossBatch batch;
    const std::string inbound = without_trailing_slashes(config.inbound);
    std::vector<std::string> names;
    if (!directory_list(inbound, names)) {
        // An inbound that cannot be read is reported through refused_lines too, as the batch has
        // no other way to carry an error.
        batch.refused_lines.push_back(reason("Cannot read the inbound " + inbound, errno));
        return batch;
    }
    // Other files in the inbound belong to other mail: they are neither read nor moved to the bad
    // folder.
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !ends_with_packet_extension(n); }),
                names.end());
    if (names.empty()) return batch;
    std::sort(names.begin(), names.end());
    if (!league_crypto_ready()) {
        // Without the library no packet can be checked, so they all stay in the inbound for a
        // later toss and none is refused.
        batch.refused_lines.push_back("Cannot start the crypto library (libsodium); nothing tossed.");
        return batch;
    }
    for (const std::string& name : names) {
        ArrivedPacket packet;
        const std::string why = read_packet(config, inbound + "/" + name, packet);
        if (why.empty()) {
            batch.accepted.push_back(std::move(packet));
        } else if (const std::string line = refuse_file(config, name, why); !line.empty()) {
            batch.refused_lines.push_back(line);
        }
    }
    // Puts each sender's packets in the order of their numbers, which their names need not follow,
    // because the batch is applied front to back. Between two senders the address decides, which
    // says nothing about which of them wrote first.
    std::stable_sort(batch.accepted.begin(), batch.accepted.end(), [](const ArrivedPacket& a, const ArrivedPacket& b) {
        return std::tie(a.from.address, a.sequence, a.path) < std::tie(b.from.address, b.sequence, b.path);
    });
    return batch;
}

// Kept apart from gathering so that a packet leaves the inbound only when the caller has applied
// it.
bool remove_tossed(const ArrivedPacket& packet) { return file_remove(packet.path); }
