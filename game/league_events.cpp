/*
 * Writes league events as lines of text and reads them back, refusing whatever does not fit the
 * format exactly. On the way out encode_payload puts a header before the lines that the encode
 * overloads build. On the way in decode_payload cuts the lines, decode_event splits one into
 * fields and picks a reader by its first field, and that reader draws the fields in order from a
 * FieldReader. An encode overload and its reader must name the same fields in the same order, so a
 * change to one needs the same change in the other. Names and records travel as hex, which keeps
 * blanks and newlines out of the fields.
 */
#include "game/league_events.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

#include "support/text_helpers.h"

namespace {

constexpr const char* kPayloadHeader = "QRVL-EVENTS 1";
// Two digits a byte: the 176 bytes of a record make 352 characters.
constexpr std::size_t kRecordHex = kRecordSize * 2;

std::string hex_of(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Without the cast a byte from 128 up could be negative and index before kDigits. Byte
        // 0xE9 gives 14 and 9, so "e9".
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Upper-case digits are refused, so given bytes have one spelling in hex, the one hex_of writes.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Works through pairs, "4a" giving 4 * 16 + 10 = 74. On a bad digit out is left with the bytes
// read so far, so callers must not use it after false. An empty hex text is good and gives no
// bytes.
bool bytes_of(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit(hex[i]);
        const int low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string record_hex(const RecordBytes& record) {
    return hex_of(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
}

// The fields of a line, split at single blanks; an empty field (two blanks,
// a blank at an end) makes the line unreadable.
bool split_fields(std::string_view line, std::vector<std::string_view>& fields) {
    // The fields are views into line, which must outlive them. Success means at least one field,
    // so decode_event may look at fields[0].
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = line.find(' ', start);
        const std::string_view field = line.substr(start, blank == std::string_view::npos ? blank : blank - start);
        if (field.empty()) return false;
        fields.push_back(field);
        if (blank == std::string_view::npos) return true;
        start = blank + 1;
    }
}

// Reads the fields in order; the first failure is kept as the error.
class FieldReader {
public:
    // Keeps a reference to the vector, which must live as long as the reader. Reading starts at
    // field 1, behind the kind. Once an error is set the value readers return false without
    // touching their output, so calls can be chained with && and error() still tells of the first
    // failure.
    explicit FieldReader(const std::vector<std::string_view>& fields) : fields_(fields) {}

    bool address(FtnAddress& out) {
        const std::string_view field = next();
        if (!error_.empty()) return false;
        if (!parse_ftn_address(field, out)) return fail("not an address");
        return true;
    }

    bool number(std::uint32_t& out, std::uint32_t least) {
        const std::string_view field = next();
        if (!error_.empty()) return false;
        // The type being unsigned, from_chars takes no minus, and 4294967296 is refused as out of
        // range. out may already be written when the number is below least.
        const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
        if (ec != std::errc{} || ptr != field.data() + field.size() || out < least) return fail("not a number");
        return true;
    }

    bool points(std::int16_t& out) {
        const std::string_view field = next();
        if (!error_.empty()) return false;
        // Reading straight into 16 signed bits makes from_chars do the range check: "-5" is taken,
        // "32768" is not.
        const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
        if (ec != std::errc{} || ptr != field.data() + field.size()) return fail("not a number of points");
        return true;
    }

    bool name(std::string& out) {
        const std::string_view field = next();
        if (!error_.empty()) return false;
        // The length is checked before decoding, which bounds the work and the name.
        if (field.size() > kNameCapacity * 2 || !bytes_of(field, out) || out.empty()) return fail("not a name");
        return true;
    }

    bool record(RecordBytes& out) {
        const std::string_view field = next();
        if (!error_.empty()) return false;
        std::string bytes;
        // The exact length is what lets the copy below fill out without running past it.
        if (field.size() != kRecordHex || !bytes_of(field, bytes)) return fail("not a game record");
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return true;
    }

    bool date(std::string& out) {
        const std::string_view field = next();
        if (!error_.empty()) return false;
        // Looks at the shape alone, the length and the two slashes; the digits are not checked
        // against a calendar.
        if (field.size() != kDateLength || field[2] != '/' || field[5] != '/') return fail("not a date");
        out = std::string(field);
        return true;
    }

    // A "-" in place of a value.
    bool dash() {
        // Moves on only when the field is "-", so after false the same field is still there for
        // the real reader, as in dash() || name(). A lone "-" is never valid hex, so the two
        // cannot be confused.
        if (at_ < fields_.size() && fields_[at_] == "-") {
            ++at_;
            return true;
        }
        return false;
    }

    bool done() {
        // Extra fields are an error as well, so a line with something added at its end is not
        // taken.
        if (error_.empty() && at_ != fields_.size()) fail("fields left over");
        return error_.empty();
    }

    const std::string& error() const { return error_; }

private:
    std::string_view next() {
        if (at_ < fields_.size()) return fields_[at_++];
        fail("fields missing");
        return {};
    }
    bool fail(const char* why) {
        if (error_.empty()) error_ = why;
        return false;
    }
    const std::vector<std::string_view>& fields_;
    std::size_t at_ = 1;  // after the kind
    std::string error_;
};

std::string id_fields(const LeagueGameId& game) {
    return format_ftn_address(game.home) + " " + std::to_string(game.serial);
}

// A player's name, "-" for none.
std::string who_field(const std::string& who) { return who.empty() ? "-" : hex_of(who); }

std::string encode(const Proposal& p) {
    // Same order as read_proposal.
    return "P " + id_fields(p.game) + " " + format_ftn_address(p.origin) + " " + std::to_string(p.seq) + " " +
           who_field(p.who) + " " + record_hex(p.base) + " " + record_hex(p.next);
}

std::string encode(const Decision& d) {
    // The number of awards goes before them, so read_decision knows how many groups of three
    // fields follow.
    std::string line = "D " + id_fields(d.game) + " " + std::to_string(d.version) + " " +
                       (d.origin ? format_ftn_address(*d.origin) : "-") + " " + std::to_string(d.seq) + " " +
                       record_hex(d.record) + " " + std::to_string(d.awards.size());
    for (const LeagueAward& award : d.awards) {
        line += " " + hex_of(award.name) + " " + std::to_string(award.points) + " " + award.date;
    }
    return line;
}

std::string encode(const Refusal& r) {
    return "R " + id_fields(r.game) + " " + std::to_string(r.version) + " " + format_ftn_address(r.origin) + " " +
           std::to_string(r.seq) + " " + who_field(r.who) + " " + (r.record ? record_hex(*r.record) : "-");
}

std::string encode(const Renaming& n) {
    return "N " + format_ftn_address(n.origin) + " " + std::to_string(n.seq) + " " + hex_of(n.old_name) + " " +
           hex_of(n.new_name);
}

// A serial starts at 1; 0 is left for "no game", as event_game returns it for a renaming.
bool read_id(FieldReader& in, LeagueGameId& game) { return in.address(game.home) && in.number(game.serial, 1); }

EventRead read_proposal(FieldReader& in) {
    Proposal p;
    // The && chain stops at the first failure, and in.error() then says which kind of field was
    // wrong.
    const bool read = read_id(in, p.game) && in.address(p.origin) && in.number(p.seq, 1) && (in.dash() || in.name(p.who)) &&
                      in.record(p.base) && in.record(p.next);
    if (!read || !in.done()) return {std::nullopt, in.error()};
    return {LeagueEvent{p}, {}};
}

EventRead read_decision(FieldReader& in) {
    Decision d;
    if (!read_id(in, d.game) || !in.number(d.version, 1)) return {std::nullopt, in.error()};
    // The "-" is tried first; when it is there d.origin stays empty, which the check of the seq
    // below depends on.
    if (!in.dash()) {
        FtnAddress origin{};
        if (!in.address(origin)) return {std::nullopt, in.error()};
        d.origin = origin;
    }
    std::uint32_t awards = 0;
    // With an origin the seq must be at least 1. Without one 0 is let through here and anything
    // else is refused below: "- 0" is good, "- 3" is not.
    if (!in.number(d.seq, d.origin ? 1 : 0) || !in.record(d.record) || !in.number(awards, 0)) {
        return {std::nullopt, in.error()};
    }
    if (!d.origin && d.seq != 0) return {std::nullopt, "a seq without an origin"};
    // Checked before the loop, so a huge count in the line is refused before any award is read.
    if (awards > kMostAwardsPerDecision) return {std::nullopt, "too many awards"};
    for (std::uint32_t i = 0; i < awards; ++i) {
        LeagueAward award;
        if (!in.name(award.name) || !in.points(award.points) || !in.date(award.date)) {
            return {std::nullopt, in.error()};
        }
        d.awards.push_back(award);
    }
    if (!in.done()) return {std::nullopt, in.error()};
    return {LeagueEvent{d}, {}};
}

EventRead read_refusal(FieldReader& in) {
    Refusal r;
    // The version may be 0 here, while a decision needs at least 1.
    if (!read_id(in, r.game) || !in.number(r.version, 0) || !in.address(r.origin) || !in.number(r.seq, 1) ||
        !(in.dash() || in.name(r.who))) {
        return {std::nullopt, in.error()};
    }
    // A "-" leaves r.record empty, which tells the receiver that the game is gone at its home.
    if (!in.dash()) {
        RecordBytes record{};
        if (!in.record(record)) return {std::nullopt, in.error()};
        r.record = record;
    }
    if (!in.done()) return {std::nullopt, in.error()};
    return {LeagueEvent{r}, {}};
}

EventRead read_renaming(FieldReader& in) {
    Renaming n;
    // Both names are required: "-" is not accepted here, since name() fails on it.
    if (!in.address(n.origin) || !in.number(n.seq, 1) || !in.name(n.old_name) || !in.name(n.new_name) || !in.done()) {
        return {std::nullopt, in.error()};
    }
    return {LeagueEvent{n}, {}};
}

}  // namespace

bool same_address(const FtnAddress& a, const FtnAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

bool operator==(const LeagueGameId& a, const LeagueGameId& b) {
    return same_address(a.home, b.home) && a.serial == b.serial;
}

std::string encode_event(const LeagueEvent& event) {
    // The type held by the variant picks the encode overload, so a new kind of event needs an
    // overload of its own.
    return std::visit([](const auto& e) { return encode(e); }, event);
}

std::string encode_payload(const std::vector<LeagueEvent>& events) {
    // The last line ends in a newline too; decode_payload relies on that to notice a cut. The
    // number of events is not checked here, so a caller with more than kMostEventsPerPayload must
    // split them or the payload is refused on arrival.
    std::string text = std::string(kPayloadHeader) + "\n";
    for (const LeagueEvent& event : events) text += encode_event(event) + "\n";
    return text;
}

EventRead decode_event(std::string_view line) {
    std::vector<std::string_view> fields;
    if (!split_fields(line, fields)) return {std::nullopt, "not an event"};
    // The reader refers to fields and those to line. The event returned holds copies, so it may
    // outlive both.
    FieldReader in(fields);
    if (fields[0] == "P") return read_proposal(in);
    if (fields[0] == "D") return read_decision(in);
    if (fields[0] == "R") return read_refusal(in);
    if (fields[0] == "N") return read_renaming(in);
    return {std::nullopt, "an unknown kind of event"};
}

PayloadRead decode_payload(std::string_view payload) {
    PayloadRead read;
    std::size_t start = 0;
    bool header = true;
    while (start < payload.size()) {
        const std::size_t end = payload.find('\n', start);
        // A line without its newline means that the end of the payload was lost, even if what is
        // left would read as an event.
        if (end == std::string_view::npos) {
            read.events.clear();
            read.error = "cut short";
            return read;
        }
        const std::string_view line = payload.substr(start, end - start);
        start = end + 1;
        if (header) {
            header = false;
            if (line != kPayloadHeader) {
                read.error = "not a payload of league events";
                return read;
            }
            continue;
        }
        // Tested before the line is decoded: with 256 events read, one more line refuses the
        // payload.
        if (read.events.size() == kMostEventsPerPayload) {
            read.events.clear();
            read.error = "too many events";
            return read;
        }
        EventRead event = decode_event(line);
        if (!event.event) {
            // The number must be taken before the events are cleared. It counts from 1 without the
            // header, so a bad third event is reported as "event 3: ".
            read.error = "event " + std::to_string(read.events.size() + 1) + ": " + event.error;
            read.events.clear();
            return read;
        }
        read.events.push_back(std::move(*event.event));
    }
    // header is still true only if the loop never ran. A payload of the header alone is good and
    // gives no events.
    if (header) read.error = "empty";
    return read;
}

std::string hex_text(std::string_view bytes) { return hex_of(bytes); }
bool text_from_hex(std::string_view hex, std::string& out) { return bytes_of(hex, out); }

const LeagueGameId& event_game(const LeagueEvent& event) {
    // Static, so that the reference returned for a renaming stays valid. For the other kinds it
    // points into event and lasts no longer than that.
    static const LeagueGameId kNoGame{};
    return std::visit(
        [](const auto& e) -> const LeagueGameId& {
            // The explicit return type keeps visit passing a reference; the constexpr test is
            // needed because Renaming has no member game and the other branch would not compile
            // for it.
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, Renaming>) {
                return kNoGame;
            } else {
                return e.game;
            }
        },
        event);
}
