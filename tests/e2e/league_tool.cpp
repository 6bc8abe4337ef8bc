// The mail layer of one board, for the end-to-end tests that run it with real
// mailers before any game uses it:
//   qrvl_league_tool post <game dir> <payload>...  posts each payload to every member, in order
//   qrvl_league_tool gather <game dir>           lists what the inbound holds, removing nothing
// Gather prints "accepted <tag> <sequence> <payload>" and "refused <line>".

#include <unistd.h>

#include <cstdio>
#include <string>

#include "game/league_config.h"
#include "game/league_mail.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: qrvl_league_tool post <game dir> <payload>... | gather <game dir>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    const LeagueConfigResult settings = read_league_config(argv[2]);
    if (!settings.ok) {
        std::fprintf(stderr, "%s\n", league_config_error_line(settings).c_str());
        return 1;
    }
    if (command == "post" && argc >= 4) {
        for (int i = 3; i < argc; ++i) {
            std::string why;
            const bool posted = post_to_members(settings.config, argv[i], why);
            if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
            if (!posted) return 1;
        }
        return 0;
    }
    if (command == "gather" && argc == 3) {
        const TossBatch batch = gather_inbound(settings.config);
        for (const std::string& line : batch.refused_lines) std::printf("refused %s\n", line.c_str());
        for (const ArrivedPacket& p : batch.accepted) {
            std::printf("accepted %s %llu %s\n", p.from.tag.c_str(), static_cast<unsigned long long>(p.sequence),
                        p.payload.c_str());
        }
        return 0;
    }
    return usage();
}
