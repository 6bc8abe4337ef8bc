// The events a league game's changes become, and the payload that carries
// the events of one save (or of one toss) between the boards. Pure: text in,
// values out, every size bounded.
//
// A payload is text, one event a line:
//
//   QRVL-EVENTS 1
//   P <home> <serial> <origin> <seq> <who> <base> <new>
//   D <home> <serial> <version> <origin|-> <seq> <record> <awards> [<name> <points> <date>]...
//   R <home> <serial> <version> <origin> <seq> <who> <record|->
//   N <origin> <seq> <old name> <new name>
//
// <home>, <origin>: FTN addresses (1:1/100, 1:1/100.5); <serial>, <version>,
// <seq>: decimal, at least 1 (the seq of a home's own change is 0); <who>,
// <name>: a player's name in hex, at most 30 characters ("-" for no player
// as <who>);
// <base>, <new>, <record>: the 176 bytes of a game record in hex; <points>:
// a signed decimal that fits 16 bits; <date>: MM/DD/YYYY.
//
// P, a proposal: a board that is not the game's home saved a change (base
// is the slot as it was, new as it was saved; seq counts the origin's
// proposals to that home). D, a decision of the home: the game's record at
// its version (origin and seq name the proposal it accepted, "-" and 0 for
// the home's own change), with the points the change scored. R, a refusal:
// the origin's proposal seq lost a race; the record is the game as it now
// stands at home ("-" when the game is gone there). N, a renaming: the
// sysop of the origin board renamed one of its callers (both names carry
// its tag; seq counts the origin's renamings), which every board applies to
// the points of the league's scores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/game_record.h"
#include "game/league_config.h"

// A league game everywhere: the board that started it and its number there.
struct LeagueGameId {
    FtnAddress home{0, 0, 0, 0};
    std::uint32_t serial = 0;
};
bool same_address(const FtnAddress& a, const FtnAddress& b);
bool operator==(const LeagueGameId& a, const LeagueGameId& b);

// Points a decided change gave a player, dated by the home.
struct LeagueAward {
    std::string name;
    std::int16_t points = 0;
    std::string date;
    bool operator==(const LeagueAward&) const = default;
};

struct Proposal {
    LeagueGameId game;
    FtnAddress origin{0, 0, 0, 0};
    std::uint32_t seq = 0;
    std::string who;
    RecordBytes base{};
    RecordBytes next{};
};

struct Decision {
    LeagueGameId game;
    std::uint32_t version = 0;
    std::optional<FtnAddress> origin;  // none: the home's own change
    std::uint32_t seq = 0;
    RecordBytes record{};
    std::vector<LeagueAward> awards;
};

struct Refusal {
    LeagueGameId game;
    std::uint32_t version = 0;
    FtnAddress origin{0, 0, 0, 0};
    std::uint32_t seq = 0;
    std::string who;
    std::optional<RecordBytes> record;  // none: the game is gone at its home
};

struct Renaming {
    FtnAddress origin{0, 0, 0, 0};
    std::uint32_t seq = 0;
    std::string old_name, new_name;
    bool operator==(const Renaming&) const = default;
};

using LeagueEvent = std::variant<Proposal, Decision, Refusal, Renaming>;

// Bounds of a payload a board takes.
constexpr std::size_t kMostEventsPerPayload = 256;
constexpr std::size_t kMostAwardsPerDecision = 2;

std::string encode_event(const LeagueEvent& event);
std::string encode_payload(const std::vector<LeagueEvent>& events);

// One event line; the error says what is wrong with it.
struct EventRead {
    std::optional<LeagueEvent> event;
    std::string error;
};
EventRead decode_event(std::string_view line);

struct PayloadRead {
    std::vector<LeagueEvent> events;
    std::string error;  // empty when the whole payload was read
};
// All events of a payload, or none and why: a payload is taken whole or not at all.
PayloadRead decode_payload(std::string_view payload);

// Bytes as lower-case hex, and back (false for anything but pairs of hex digits).
std::string hex_text(std::string_view bytes);
bool text_from_hex(std::string_view hex, std::string& out);

// The game an event is about; a renaming is about none (serial 0).
const LeagueGameId& event_game(const LeagueEvent& event);
