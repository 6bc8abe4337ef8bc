// League boards for tests: game directories under one test directory, each
// with its QRVLNET.CFG, outbound and inbound, and a mail carrier that takes
// the packets out of every board's outbound (the files its flow files
// attach) and puts them into the inbound of the board they are for, when
// and how the test says: late, lost and sent again, twice, out of order.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/league_config.h"

struct TestBoard {
    std::string tag;
    FtnAddress address{1, 1, 0, 0};
    std::filesystem::path dir;
    std::filesystem::path outbound() const { return dir / "out"; }
    std::filesystem::path inbound() const { return dir / "in"; }
};

// The flow file name of an address in the default zone's outbound.
inline std::string flow_name(const FtnAddress& address) {
    char name[32];
    std::snprintf(name, sizeof name, "%04x%04x.flo", address.net & 0xffff, address.node & 0xffff);
    return name;
}

inline std::string league_config_text(const std::vector<TestBoard>& boards, std::size_t self) {
    const TestBoard& me = boards[self];
    std::string text = "; a test league\n[league]\nname = Test League\nsecret = not so secret\n"
                       "score_file = LEAGUE.SCR\nbulletin_plain = LEAGUE.TXT\nbulletin_ansi = LEAGUE.ANS\n"
                       "[this]\naddress = " + format_ftn_address(me.address) + "\ntag = " + me.tag +
                       "\noutbound = " + me.outbound().string() + "\ninbound = " + me.inbound().string() + "\n";
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (i != self) text += "[member " + format_ftn_address(boards[i].address) + "]\ntag = " + boards[i].tag + "\n";
    }
    return text;
}

// Makes the boards' directories and settings under the current directory.
inline std::vector<TestBoard> make_league(const std::vector<std::string>& tags) {
    std::vector<TestBoard> boards;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        TestBoard board;
        board.tag = tags[i];
        board.address.node = static_cast<int>(100 * (i + 1));
        board.dir = std::filesystem::current_path() / tags[i];
        boards.push_back(board);
    }
    for (std::size_t i = 0; i < boards.size(); ++i) {
        std::filesystem::create_directories(boards[i].outbound());
        std::filesystem::create_directories(boards[i].inbound());
        std::ofstream(boards[i].dir / "QRVLNET.CFG") << league_config_text(boards, i);
    }
    return boards;
}

struct CarriedPacket {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string name;
    std::string bytes;
};

class MailCarrier {
public:
    explicit MailCarrier(const std::vector<TestBoard>& boards) : boards_(boards) {}

    // Takes every packet out of every outbound, as a mailer sends it (the
    // "^" file deleted once sent, the flow file emptied).
    void collect() {
        for (std::size_t from = 0; from < boards_.size(); ++from) {
            const TestBoard& board = boards_[from];
            std::error_code none;
            for (const auto& entry : std::filesystem::directory_iterator(board.outbound(), none)) {
                if (entry.path().extension() != ".flo") continue;
                const std::size_t to = board_of_flow(entry.path().filename().string());
                std::ifstream flow(entry.path());
                std::string line;
                while (std::getline(flow, line)) {
                    if (line.empty()) continue;
                    const std::string path = line[0] == '^' ? line.substr(1) : line;
                    std::ifstream in(path, std::ios::binary);
                    waiting_.push_back({from, to, std::filesystem::path(path).filename().string(),
                                        std::string(std::istreambuf_iterator<char>(in), {})});
                    if (line[0] == '^') std::filesystem::remove(path);
                }
                std::filesystem::remove(entry.path());
            }
        }
        ++collected_;
    }

    std::vector<CarriedPacket>& waiting() { return waiting_; }

    // Puts the packet into its board's inbound (again, when it was there).
    void deliver(const CarriedPacket& packet) {
        const std::filesystem::path target = boards_[packet.to].inbound() / (packet.name);
        std::filesystem::path name = target;
        for (int copy = 1; std::filesystem::exists(name); ++copy) {
            name = target;
            name.replace_filename("d" + std::to_string(copy) + packet.name);
        }
        std::ofstream(name, std::ios::binary) << packet.bytes;
        ++delivered_;
    }

    // Delivers and forgets the packets for the boards that pass the test.
    template <typename Pick>
    void deliver_where(Pick pick) {
        std::vector<CarriedPacket> kept;
        for (const CarriedPacket& packet : waiting_) {
            if (pick(packet)) {
                deliver(packet);
            } else {
                kept.push_back(packet);
            }
        }
        waiting_ = kept;
    }
    void deliver_all() {
        deliver_where([](const CarriedPacket&) { return true; });
    }

    std::size_t delivered() const { return delivered_; }

private:
    std::size_t board_of_flow(const std::string& name) const {
        for (std::size_t i = 0; i < boards_.size(); ++i) {
            if (flow_name(boards_[i].address) == name) return i;
        }
        ADD_FAILURE() << "a flow file for no board: " << name;
        return 0;
    }

    const std::vector<TestBoard>& boards_;
    std::vector<CarriedPacket> waiting_;
    std::size_t collected_ = 0;
    std::size_t delivered_ = 0;
};
