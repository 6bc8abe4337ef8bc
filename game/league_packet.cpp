/*
 * Turns a packet header and payload into authenticated bytes and back again. Encoding fills a
 * zeroed header at fixed offsets, appends the payload and ends with the HMAC of both. Checking
 * runs the other way: sizes first, then the format mark and the payload length, then the HMAC, and
 * last the header's fields against the league's settings. Both directions share the offset
 * constants and the small put and get helpers, which do no bounds checks of their own, so their
 * callers must supply a buffer that holds the whole header. Nothing is kept between calls.
 */
#include "game/league_packet.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr std::string_view kMagic = "QRVLLG01";
// The text fields count their length byte: 65 leaves 64 bytes for a league name, 9 leaves 8 for a
// tag, and 13 leaves 12 for a name, which is eight digits plus ".qlg".
constexpr std::size_t kLeagueNameField = 65;
constexpr std::size_t kTagField = 9;
constexpr std::size_t kNameField = 13;
// Where each field starts, as the header's table has it.
constexpr std::size_t kAtLeague = 8;
// Each offset is the previous one plus that field's size, here 8 + 65 = 73. Moving or resizing a
// field shifts the ones after it and changes the format for other boards.
constexpr std::size_t kAtFrom = 73;
constexpr std::size_t kAtFromTag = 81;
constexpr std::size_t kAtTo = 90;
constexpr std::size_t kAtSequence = 98;
constexpr std::size_t kAtName = 106;
constexpr std::size_t kAtPayloadLength = 119;
constexpr std::size_t kAtReserved = 123;
// Only ties the end of the reserved bytes to the header size (123 + 5 = 128); a wrong offset in
// the middle would still compile.
static_assert(kAtReserved + 5 == kPacketHeaderSize);

// Writes the lowest byte first, whatever the machine's own byte order: 0x1234 in two bytes becomes
// 34 12. Bits above the given size are dropped.
void put_number(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xff);
}

std::uint64_t get_number(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    // The cast to unsigned char matters: where char is signed, a byte such as 0xff would otherwise
    // widen to a negative number and set all the higher bits.
    for (std::size_t k = 0; k < size; ++k) value |= std::uint64_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
    return value;
}

// Text longer than the field is cut to fit. The bytes after the text are not written, so the
// buffer must already be zero there, or get_text refuses the field.
void put_text(std::string& bytes, std::size_t at, std::string_view text, std::size_t field) {
    const std::size_t size = std::min(text.size(), field - 1);
    bytes[at] = static_cast<char>(size);
    std::copy_n(text.data(), size, bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

// The text of a field; false when its length byte runs past the field or
// the bytes after the text are not zero.
bool get_text(std::string_view bytes, std::size_t at, std::size_t field, std::string& text) {
    const std::size_t size = static_cast<unsigned char>(bytes[at]);
    // Keeps the text inside its field: a 9-byte tag field accepts lengths 0 to 8, and a 9 would
    // reach into the next field.
    if (size >= field) return false;
    text = std::string(bytes.substr(at + 1, size));
    const std::string_view rest = bytes.substr(at + 1 + size, field - 1 - size);
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c == 0; });
}

void put_address(std::string& bytes, std::size_t at, const FtnAddress& a) {
    put_number(bytes, at, static_cast<std::uint64_t>(a.zone), 2);
    put_number(bytes, at + 2, static_cast<std::uint64_t>(a.net), 2);
    put_number(bytes, at + 4, static_cast<std::uint64_t>(a.node), 2);
    put_number(bytes, at + 6, static_cast<std::uint64_t>(a.point), 2);
}

FtnAddress get_address(std::string_view bytes, std::size_t at) {
    return {static_cast<int>(get_number(bytes, at, 2)), static_cast<int>(get_number(bytes, at + 2, 2)),
            static_cast<int>(get_number(bytes, at + 4, 2)), static_cast<int>(get_number(bytes, at + 6, 2))};
}

// HMAC-SHA256 keyed with the secret itself: init takes a key of any length.
std::array<unsigned char, 32> packet_mac(std::string_view signed_bytes, std::string_view secret) {
    std::array<unsigned char, 32> mac{};
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                                  signed_bytes.size());
    crypto_auth_hmacsha256_final(&state, mac.data());
    // The state is derived from the secret, so it is wiped before its stack memory is reused.
    sodium_memzero(&state, sizeof state);
    return mac;
}

// The pointer leads into config.members, so it holds only while that list is unchanged.
const LeagueMember* member_at(const LeagueConfig& config, const FtnAddress& address) {
    const auto found = std::find_if(config.members.begin(), config.members.end(),
                                    [&](const LeagueMember& m) { return m.address == address; });
    return found == config.members.end() ? nullptr : &*found;
}

// The header's fields once the bytes are known to be a whole packet; the
// reason when they do not fit the league.
std::string check_header(std::string_view bytes, const LeagueConfig& config, PacketHeader& header) {
    const std::string_view reserved = bytes.substr(kAtReserved, kPacketHeaderSize - kAtReserved);
    if (!get_text(bytes, kAtLeague, kLeagueNameField, header.league) ||
        !get_text(bytes, kAtFromTag, kTagField, header.from_tag) ||
        !get_text(bytes, kAtName, kNameField, header.name) ||
        !std::all_of(reserved.begin(), reserved.end(), [](char c) { return c == 0; })) {
        return "not a league packet of a known format";
    }
    header.from = get_address(bytes, kAtFrom);
    header.to = get_address(bytes, kAtTo);
    header.sequence = get_number(bytes, kAtSequence, 8);
    // Fields are compared from the widest question to the narrowest, and the first mismatch gives
    // the reason. The header keeps what was read so far even when the packet is refused.
    if (header.league != config.name) return "of another league";
    const LeagueMember* sender = member_at(config, header.from);
    if (sender == nullptr) return "from " + format_ftn_address(header.from) + ", no member of the league";
    if (header.from_tag != sender->tag) return "the sender's tag is not the one " + sender->tag + " is known by";
    if (!(header.to == config.self.address)) return "addressed to " + format_ftn_address(header.to) + ", not this board";
    if (!plain_packet_name(header.name)) return "a name in the packet is not a plain packet name";
    return "";
}

}  // namespace

// sodium_init gives 0 the first time, 1 when already started and -1 on failure, so calling this
// repeatedly does no harm.
bool league_crypto_ready() { return sodium_init() >= 0; }

std::string packet_name(const FtnAddress& from, const FtnAddress& to, std::uint64_t sequence) {
    // Unique in practice per sender, receiver and sequence: the names of one
    // save's packets to several members differ, and so do two senders' names
    // in one inbound.
    std::string identity(24, '\0');
    put_address(identity, 0, from);
    put_address(identity, 8, to);
    put_number(identity, 16, sequence, 8);
    // Four of the digest's bytes make the eight digits of the name. The same sender, receiver and
    // sequence give the same name again.
    std::array<unsigned char, crypto_generichash_BYTES_MIN> digest{};
    if (league_crypto_ready()) {
        crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(identity.data()),
                           identity.size(), nullptr, 0);
    }
    char name[16];
    std::snprintf(name, sizeof name, "%02x%02x%02x%02x", digest[0], digest[1], digest[2], digest[3]);
    return std::string(name) + std::string(kPacketExtension);
}

bool plain_packet_name(std::string_view name) {
    // The length is tested first, so the substr at 8 cannot throw on a short name. Capitals are
    // refused, both in the digits and in the extension.
    if (name.size() != 8 + kPacketExtension.size() || name.substr(8) != kPacketExtension) return false;
    return std::all_of(name.begin(), name.begin() + 8,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string encode_packet(const PacketHeader& header, std::string_view payload, std::string_view secret) {
    // Starting from zeros supplies the reserved bytes and the filling after each text, both of
    // which checking insists on.
    std::string bytes(kPacketHeaderSize, '\0');
    bytes.replace(0, kMagic.size(), kMagic);
    put_text(bytes, kAtLeague, header.league, kLeagueNameField);
    put_address(bytes, kAtFrom, header.from);
    put_text(bytes, kAtFromTag, header.from_tag, kTagField);
    put_address(bytes, kAtTo, header.to);
    put_number(bytes, kAtSequence, header.sequence, 8);
    put_text(bytes, kAtName, header.name, kNameField);
    put_number(bytes, kAtPayloadLength, payload.size(), 4);
    bytes.append(payload);
    // Must come after every field and the payload are in place, since the HMAC covers them all.
    const std::array<unsigned char, 32> mac = packet_mac(bytes, secret);
    bytes.append(reinterpret_cast<const char*>(mac.data()), mac.size());
    return bytes;
}

PacketCheck check_packet(std::string_view bytes, const LeagueConfig& config) {
    PacketCheck check;
    if (bytes.size() > kMostPacketSize) {
        check.why = "oversized (" + std::to_string(bytes.size()) + " bytes)";
        return check;
    }
    // Anything under 128 + 32 = 160 bytes stops here, which keeps the reads at fixed offsets in
    // bounds and the subtraction for body from wrapping below zero.
    if (bytes.size() < kPacketHeaderSize + kPacketMacSize) {
        check.why = "cut short (" + std::to_string(bytes.size()) + " bytes)";
        return check;
    }
    if (bytes.substr(0, kMagic.size()) != kMagic) {
        check.why = "not a league packet of a known format";
        return check;
    }
    const std::uint64_t length = get_number(bytes, kAtPayloadLength, 4);
    // The stated length must match exactly: a 200-byte packet has 200 - 128 - 32 = 40 bytes of
    // body, so 41 reads as cut short and 39 as longer than its payload.
    const std::size_t body = bytes.size() - kPacketHeaderSize - kPacketMacSize;
    if (length > kMostPayload) {
        check.why = "oversized (a payload of " + std::to_string(length) + " bytes)";
    } else if (length > body) {
        check.why = "cut short (" + std::to_string(bytes.size()) + " bytes)";
    } else if (length < body) {
        check.why = "longer than its payload";
    }
    if (!check.why.empty()) return check;
    // The bytes are authenticated before anything else in them is believed.
    const std::string_view signed_bytes = bytes.substr(0, bytes.size() - kPacketMacSize);
    const std::array<unsigned char, 32> mac = packet_mac(signed_bytes, config.secret);
    // Compares in a time that does not depend on where the first difference lies, unlike memcmp.
    if (sodium_memcmp(mac.data(), bytes.data() + signed_bytes.size(), mac.size()) != 0) {
        // The sender is named when the league knows its address, for the sysop to ask.
        const LeagueMember* claimed = member_at(config, get_address(bytes, kAtFrom));
        // The address is unproven at this point and serves only the wording of the reason; the
        // packet is refused either way.
        check.why = claimed == nullptr ? "wrong HMAC, from " + format_ftn_address(get_address(bytes, kAtFrom)) +
                                             ", no member of the league"
                                       : "wrong HMAC (not made with this league's secret)";
        return check;
    }
    check.why = check_header(bytes, config, check.header);
    // The payload is filled in only for an accepted packet, so callers must look at why first.
    if (check.why.empty()) check.payload = std::string(bytes.substr(kPacketHeaderSize, length));
    return check;
}
