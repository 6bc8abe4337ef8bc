// The league packet: one file a board sends another, holding the game's
// events of one save as an opaque payload. Pure: bytes in, bytes out.
//
// Layout (numbers little-endian), kPacketHeaderSize bytes of header, then the
// payload, then the HMAC-SHA256 of everything before it:
//
//   offset  size  field
//        0     8  "QRVLLG01" (format and its version)
//        8    65  league name: length byte, then up to 64 bytes, zero-filled
//       73     8  from address: zone, net, node, point (16 bits each)
//       81     9  from tag: length byte, then up to 8 bytes, zero-filled
//       90     8  to address
//       98     8  sequence number of the sender (64 bits)
//      106    13  packet name as sent: length byte, then up to 12 bytes
//      119     4  payload length (at most kMostPayload)
//      123     5  zero
//      128     n  payload
//    128+n    32  HMAC-SHA256 keyed with the league's secret
//
// The HMAC is the standard one (RFC 2104), its key the secret's bytes as the
// settings hold them: a secret longer than 64 bytes is hashed first, as HMAC
// does. The key costs nothing to make, so the secret must be long and random
// for a captured packet not to give it away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/league_config.h"

inline constexpr std::size_t kPacketHeaderSize = 128;
inline constexpr std::size_t kPacketMacSize = 32;
inline constexpr std::size_t kMostPayload = 60 * 1024;
inline constexpr std::size_t kMostPacketSize = kPacketHeaderSize + kMostPayload + kPacketMacSize;
// League packets end in this, in any letter case.
inline constexpr std::string_view kPacketExtension = ".qlg";

// False when the crypto library cannot start: no packet may be made or checked.
bool league_crypto_ready();

struct PacketHeader {
    std::string league;
    FtnAddress from{};
    std::string from_tag;
    FtnAddress to{};
    std::uint64_t sequence = 0;
    std::string name;
};

// The file name of the packet from one board to another with a sequence
// number: eight hexadecimal digits and ".qlg", in BSO style.
std::string packet_name(const FtnAddress& from, const FtnAddress& to, std::uint64_t sequence);

// True when the name is one packet_name could give (what the header carries).
bool plain_packet_name(std::string_view name);

// The packet's bytes; the payload must be at most kMostPayload bytes.
std::string encode_packet(const PacketHeader& header, std::string_view payload, std::string_view secret);

// What a packet's bytes hold, checked against the league: the sender one of
// its members with the tag it is known by, a valid HMAC under the league's
// secret, this league, this
// board as the receiver, the format, bounded sizes and a plain name. why is
// the reason a packet is refused ("" when it is not).
struct PacketCheck {
    std::string why;
    PacketHeader header;
    std::string payload;
};
PacketCheck check_packet(std::string_view bytes, const LeagueConfig& config);
