// League mail: the cost of the packet key, the bytes of a packet for
// turn-sized payloads, the time to post one save to two members, and the
// time to gather an inbound of 1,000 packets (read, authenticated, sorted). Medians of several runs, in a
// temporary directory. Prints figures; passes or fails nothing.
//
// Usage: league_mail [packets] [runs]   (default 1000 and 5)

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/league_config.h"
#include "game/league_mail.h"
#include "game/league_packet.h"

namespace fs = std::filesystem;

namespace {

// Settings for one of the three boards, parsed from text built here, with its mail directories
// made under dir/tag. The other two boards become its members, so BETA has ALPHA and GAMMA to post
// to. The address passed in must be the one the list below pairs with the tag.
LeagueConfig board(const fs::path& dir, const char* address, const char* tag) {
    // One secret for every board: main makes BETA's packets with it and ALPHA has to accept them.
    std::string text = "[league]\nname = Bench League\nsecret = a bench passphrase of some length\n";
    text += std::string("[this]\naddress = ") + address + "\ntag = " + tag + "\noutbound = " + (dir / tag).string() +
            "/outbound\ninbound = " + (dir / tag).string() + "/inbound\n";
    for (const auto& [a, t] : {std::pair{"1:1/100", "ALPHA"}, std::pair{"1:1/200", "BETA"}, std::pair{"1:1/300", "GAMMA"}}) {
        // Compared as a string, since two char pointers would compare by address and not by text.
        if (std::string(t) != tag) text += std::string("[member ") + a + "]\ntag = " + t + "\n";
    }
    const LeagueConfigResult result = parse_league_config(text);
    if (!result.ok) {
        std::fprintf(stderr, "bad bench settings: %s\n", result.bad_key.c_str());
        std::exit(1);
    }
    fs::create_directories(result.config.outbound);
    fs::create_directories(result.config.inbound);
    return result.config;
}

// Sorts its own copy and needs at least one value, which the check on runs in main ensures; an
// even count gives the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int packets = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (packets < 1 || runs < 1) {
        std::fprintf(stderr, "usage: league_mail [packets] [runs]\n");
        return 2;
    }
    char pattern[] = "/tmp/qrvl-league-XXXXXX";
    // mkdtemp writes the name it made over the X's in pattern, so the path can be taken from it
    // only afterwards.
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    const LeagueConfig alpha = board(dir, "1:1/100", "ALPHA");
    const LeagueConfig beta = board(dir, "1:1/200", "BETA");

    // The key is the secret itself: what a packet pays for it is HMAC's set-up
    // (the secret hashed into the inner and outer pads), timed over 10,000 packets.
    if (!league_crypto_ready()) return 1;
    const std::string& key = beta.secret;
    constexpr int kKeyedMacs = 10000;
    std::vector<double> keyings;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < kKeyedMacs; ++n) {
            crypto_auth_hmacsha256_state state;
            crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
            // The wipe is timed along with the set-up, so the figure covers both.
            sodium_memzero(&state, sizeof state);
        }
        // Milliseconds for the whole loop become microseconds for one set-up: 5 ms over 10,000 is
        // 0.5 us.
        keyings.push_back(ms_since(start) * 1000.0 / kKeyedMacs);
    }
    std::printf("league packet key (HMAC-SHA256 keyed with the %zu-byte secret, one MAC's set-up): "
                "median %.2f us of %d\n",
                key.size(), median(keyings), runs);
    const PacketHeader header{beta.name, beta.self.address, beta.self.tag, alpha.self.address, 1,
                              packet_name(beta.self.address, alpha.self.address, 1)};
    for (const std::size_t payload : {64, 160, 320, 640}) {
        std::printf("league packet for a %zu-byte payload: %zu bytes (%zu of header and HMAC)\n", payload,
                    encode_packet(header, std::string(payload, 'e'), key).size(), kPacketHeaderSize + kPacketMacSize);
    }

    std::vector<double> posts;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::string why;
        if (!post_to_members(beta, std::string(160, 'e'), why)) {
            std::fprintf(stderr, "post failed: %s\n", why.c_str());
            return 1;
        }
        posts.push_back(ms_since(start));
    }
    std::printf("post one save to 2 members: median %.1f ms of %d\n", median(posts), runs);

    std::vector<double> gathers;
    for (int run = 0; run < runs; ++run) {
        for (int n = 0; n < packets; ++n) {
            // Numbers run on from one run to the next: with 1,000 packets the third run starts at
            // 2,001, so no packet of a later run repeats a sequence.
            const auto sequence = static_cast<std::uint64_t>(run * packets + n + 1);
            const PacketHeader h{beta.name, beta.self.address, beta.self.tag, alpha.self.address, sequence,
                                 packet_name(beta.self.address, alpha.self.address, sequence)};
            // Written straight into ALPHA's inbound before the clock starts, so making the files
            // does not enter the gather time.
            FILE* out = std::fopen((fs::path(alpha.inbound) / h.name).c_str(), "wb");
            const std::string bytes = encode_packet(h, std::string(160, 'e'), key);
            // The null test comes first, so fwrite never gets a null stream; fclose is checked
            // too, because buffered bytes may fail to be written only there.
            if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
                return 1;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const TossBatch batch = gather_inbound(alpha);
        gathers.push_back(ms_since(start));
        // The timing stands only if every packet was accepted; any other count ends the program
        // with 1.
        if (batch.accepted.size() != static_cast<std::size_t>(packets)) {
            std::fprintf(stderr, "gathered %zu of %d\n", batch.accepted.size(), packets);
            return 1;
        }
        // Done outside the timing, to clear the inbound for the next run, whose count must again
        // come to exactly packets.
        for (const ArrivedPacket& p : batch.accepted) remove_tossed(p);
    }
    std::printf("gather an inbound of %d packets of 160-byte payloads: median %.1f ms of %d (%.3f ms a packet)\n",
                packets, median(gathers), runs, median(gathers) / packets);
    std::error_code ignored;
    // With an error code given, a failed clean-up does not throw and the result stays 0.
    fs::remove_all(dir, ignored);
    return 0;
}
