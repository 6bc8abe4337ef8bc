// League mail: packets posted through the BSO outbound, and the inbound
// tossed: what is taken, what is refused into bad/, in what order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/league_config.h"
#include "game/league_mail.h"
#include "game/league_packet.h"
#include "platform/clock.h"
#include "tests/scenario.h"

namespace fs = std::filesystem;

namespace {

// The settings of a board of the three-board league, its mail folders in dir.
LeagueConfig board(const std::string& dir, const std::string& tag, const std::string& secret = "the members' secret") {
    const std::vector<std::pair<std::string, std::string>> boards = {
        {"1:1/100", "ALPHA"}, {"1:1/200", "BETA"}, {"1:1/300", "GAMMA"}};
    std::string text = "[league]\nname = Test League\nsecret = " + secret + "\n";
    for (const auto& [address, t] : boards) {
        if (t == tag) {
            text += "[this]\naddress = " + address + "\ntag = " + t + "\noutbound = " + dir + "/" + t +
                    "/outbound\ninbound = " + dir + "/" + t + "/inbound\n";
        }
    }
    for (const auto& [address, t] : boards) {
        if (t != tag) text += "[member " + address + "]\ntag = " + t + "\n";
    }
    const LeagueConfigResult result = parse_league_config(text);
    // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
    // function that returns the settings cannot do.
    EXPECT_TRUE(result.ok) << result.bad_key;
    fs::create_directories(result.config.outbound);
    fs::create_directories(result.config.inbound);
    return result.config;
}

// A last line without a newline still counts, and a closing newline adds no empty line: "a\nb" and
// "a\nb\n" both give two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The names are sorted because a directory is listed in no fixed order. A folder that does not
// exist gives an empty list, the same as an empty folder.
std::vector<std::string> mail_names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Carries what a board's flow files attach into the receiver's inbound, the
// way the mailer does: the '^' files are moved and the flow file removed.
void carry(const LeagueConfig& from, const LeagueMember& to, const LeagueConfig& receiver) {
    const std::string flow = bso_base(from, to.address) + ".flo";
    for (const std::string& line : lines_of(read_back(flow))) {
        // A failed assertion here leaves only this function; the test that called it goes on.
        ASSERT_EQ(line.front(), '^');
        const fs::path path = line.substr(1);
        // copy_file throws if the target exists, so two packets that arrived under one name would
        // stop the test instead of one silently replacing the other.
        fs::copy_file(path, fs::path(receiver.inbound) / path.filename());
        fs::remove(path);
    }
    // Left in place, the flow file would name packets that have already been moved away.
    fs::remove(flow);
}

class LeagueMail : public GameDirectory {
protected:
    void SetUp() override {
        // The base class must run first, since the boards put their folders under the directory it
        // provides.
        GameDirectory::SetUp();
        alpha = board(directory, "ALPHA");
        beta = board(directory, "BETA");
        gamma = board(directory, "GAMMA");
    }
    LeagueConfig alpha, beta, gamma;
};

TEST_F(LeagueMail, APostedPacketIsWholeAndAttachedInEachMembersFlowFile) {
    std::string why;
    ASSERT_TRUE(post_to_members(alpha, "a turn's events", why)) << why;
    EXPECT_EQ(why, "");
    for (const LeagueMember& member : alpha.members) {
        SCOPED_TRACE(member.tag);
        const std::string base = bso_base(alpha, member.address);
        const std::vector<std::string> lines = lines_of(read_back(base + ".flo"));
        ASSERT_EQ(lines.size(), 1u);
        // A flow line is the '^' followed by the full path of the packet.
        const std::string packet = lines[0].substr(1);
        EXPECT_EQ(lines[0][0], '^');
        EXPECT_EQ(fs::path(packet).parent_path().string(), member_packet_dir(alpha, member.address));
        EXPECT_TRUE(plain_packet_name(fs::path(packet).filename().string()));
        // The busy flag must not outlive the post, or the next one to want this flow file would
        // wait for nobody.
        EXPECT_FALSE(fs::exists(base + ".bsy"));
        // Nothing but the packet in its folder: no temporary file is left.
        EXPECT_EQ(mail_names_in(member_packet_dir(alpha, member.address)).size(), 1u);
        // The payload is 15 characters long, and a packet is exactly header, payload and MAC with
        // no padding.
        EXPECT_EQ(fs::file_size(packet), kPacketHeaderSize + 15 + kPacketMacSize);
    }
    // The name is net and node as four hex digits each: net 1 gives 0001 and node 200 gives 00c8.
    EXPECT_EQ(bso_base(alpha, alpha.members[0].address), directory + "/ALPHA/outbound/000100c8");
}

TEST_F(LeagueMail, FlowFilesOfPointsAndOtherZonesAreWhereTheMailerLooks) {
    LeagueConfig far = alpha;
    far.members = {{{1, 1, 200, 7}, "POINT"}, {{2, 5020, 1042, 0}, "EUROPE"}};
    std::string why;
    ASSERT_TRUE(post_to_members(far, "x", why)) << why;
    // A point's flow file lies in a folder named after its node with ".pnt" added, under the point
    // number in eight hex digits.
    EXPECT_EQ(bso_base(far, far.members[0].address), directory + "/ALPHA/outbound/000100c8.pnt/00000007");
    // A zone other than the board's own gets an outbound folder of its own, with the zone as three
    // hex digits in its extension. Net 5020 is 139c in hex and node 1042 is 0412.
    EXPECT_EQ(bso_base(far, far.members[1].address), directory + "/ALPHA/outbound.002/139c0412");
    for (const LeagueMember& member : far.members) EXPECT_TRUE(fs::exists(bso_base(far, member.address) + ".flo"));
}

TEST_F(LeagueMail, PacketsArriveInOrderOfSenderThenSequenceAndAreRemovedOnceTossed) {
    std::string why;
    for (const std::string payload : {"beta 1", "beta 2"}) {
        ASSERT_TRUE(post_to_members(beta, payload, why)) << why;
        // The pause sets the two posts apart on the clock; further down the first must have the
        // lower sequence.
        clock_pause_ms(1);
    }
    ASSERT_TRUE(post_to_members(gamma, "gamma 1", why)) << why;
    // ALPHA's own post lies in its outbound and must not turn up in its toss, which is to find
    // three packets and not four.
    ASSERT_TRUE(post_to_members(alpha, "alpha 1", why)) << why;
    // GAMMA's mail is carried in first, so the order expected below cannot come from the order of
    // arrival.
    carry(gamma, gamma.members[0], alpha);
    carry(beta, beta.members[0], alpha);
    // The flow file of GAMMA for BETA is untouched by ALPHA's toss.
    const TossBatch batch = gather_inbound(alpha);
    EXPECT_TRUE(batch.refused_lines.empty());
    ASSERT_EQ(batch.accepted.size(), 3u);
    std::vector<std::string> payloads;
    for (const ArrivedPacket& p : batch.accepted) payloads.push_back(p.from.tag + ": " + p.payload);
    EXPECT_EQ(payloads, (std::vector<std::string>{"BETA: beta 1", "BETA: beta 2", "GAMMA: gamma 1"}));
    EXPECT_LT(batch.accepted[0].sequence, batch.accepted[1].sequence);
    // Removing is a separate call for each packet, so the one who tosses decides when the file may
    // go.
    for (const ArrivedPacket& p : batch.accepted) EXPECT_TRUE(remove_tossed(p));
    EXPECT_TRUE(mail_names_in(alpha.inbound).empty());
    EXPECT_TRUE(gather_inbound(alpha).accepted.empty());
}

TEST_F(LeagueMail, APayloadTooLargeIsRefusedAndNothingIsPosted) {
    std::string why;
    EXPECT_FALSE(post_to_members(alpha, std::string(kMostPayload + 1, 'x'), why));
    EXPECT_NE(why.find("more than"), std::string::npos);
    // The limit itself is allowed: kMostPayload bytes are posted, one more is refused.
    ASSERT_TRUE(post_to_members(alpha, std::string(kMostPayload, 'x'), why)) << why;
}

TEST_F(LeagueMail, AFailedWriteTakesBackThePacketsAlreadyWritten) {
    // GAMMA's folder is taken by a file, so its packet cannot be written.
    fs::create_directories(directory + "/ALPHA/outbound/qrvlnet");
    // A directory cannot be made where a file of that name stands. GAMMA is the second member, so
    // BETA's packet comes before the failure and has to be taken back.
    write_file(member_packet_dir(alpha, alpha.members[1].address), "in the way");
    std::string why;
    EXPECT_FALSE(post_to_members(alpha, "x", why));
    EXPECT_NE(why.find("Cannot make"), std::string::npos) << why;
    EXPECT_TRUE(mail_names_in(member_packet_dir(alpha, alpha.members[0].address)).empty());
    // A flow line for BETA would point the mailer at a packet that is no longer there.
    EXPECT_FALSE(fs::exists(bso_base(alpha, alpha.members[0].address) + ".flo"));
}

// The mailer's busy flag is waited for a bounded time; past it the packet
// stays whole in its folder and the next post or toss attaches it.
TEST_F(LeagueMail, AFlowFileTheMailerKeepsBusyIsAttachedLater) {
    // The wait is measured on the clock set here, through clock_elapsed_ms, and not on the time of
    // day.
    clock_use_test({2026, 12, 1, 10, 0, 0});
    const std::string base = bso_base(alpha, alpha.members[0].address);
    write_file(base + ".bsy", "4242\n");
    const std::int64_t start = clock_elapsed_ms();
    std::string why;
    // The post succeeds although BETA's packet is not attached yet. The text in why is then a
    // notice naming the member, not the reason for a failure.
    ASSERT_TRUE(post_to_members(alpha, "turn", why));
    const std::int64_t waited = clock_elapsed_ms() - start;
    EXPECT_GE(waited, kBusyWaitMs);
    EXPECT_LT(waited, kBusyWaitMs + 1000);
    EXPECT_NE(why.find("BETA"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(base + ".flo"));
    EXPECT_EQ(read_back(base + ".bsy"), "4242\n");  // the mailer's flag is never taken from it
    EXPECT_TRUE(fs::exists(bso_base(alpha, alpha.members[1].address) + ".flo"));  // GAMMA's was free

    // The flag is still there, so nothing can be attached and the call reports that packets are
    // left waiting.
    EXPECT_FALSE(attach_waiting_packets(alpha, why));
    fs::remove(base + ".bsy");
    ASSERT_TRUE(attach_waiting_packets(alpha, why)) << why;
    ASSERT_TRUE(post_to_members(alpha, "next turn", why)) << why;
    const std::vector<std::string> lines = lines_of(read_back(base + ".flo"));
    ASSERT_EQ(lines.size(), 2u);  // each packet once, the waiting one first
    EXPECT_NE(lines[0], lines[1]);
    // GAMMA's first packet was attached by the first post. Two lines and not three show that
    // attaching the waiting packets did not list it again.
    EXPECT_EQ(lines_of(read_back(bso_base(alpha, alpha.members[1].address) + ".flo")).size(), 2u);
}

// A mailer that ends its session within the wait: the post attaches at once.
// The wall clock is the subject here: the mailer is another thread.
TEST_F(LeagueMail, AFlagReleasedWithinTheWaitIsTaken) {
    const std::string flag = bso_base(alpha, alpha.members[0].address) + ".bsy";
    write_file(flag, "4242\n");
    std::thread mailer([&] {
        // The sleep must stay shorter than the time a post waits for the flag, or the post would
        // give up before the flag goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fs::remove(flag);
    });
    std::string why;
    const bool posted = post_to_members(alpha, "turn", why);
    // The thread is joined before the first assertion that can leave the test, because destroying
    // a std::thread that is still joinable ends the program.
    mailer.join();
    ASSERT_TRUE(posted);
    // An empty text is what tells this post from one that gave up waiting, since both return true.
    EXPECT_EQ(why, "");
    EXPECT_EQ(lines_of(read_back(bso_base(alpha, alpha.members[0].address) + ".flo")).size(), 1u);
    EXPECT_FALSE(fs::exists(flag));
}

// --- Refused packets ---------------------------------------------------------------

struct RefusedCase {
    const char* name;
    // The names rise from case to case because the refused lines are matched to the cases by
    // position, and the toss reports them in order of name.
    std::string file;     // its name in the inbound
    std::string bytes;    // "" for a link
    // Only a part of the line has to match, so the wording around it may change.
    const char* reason;   // in its line
};

TEST_F(LeagueMail, RefusedPacketsLandInBadWithTheirLineAndNothingElseChanges) {
    const std::string key = beta.secret;
    const std::string wrong_key = "another secret";
    const PacketHeader good{"Test League", {1, 1, 200, 0}, "BETA", {1, 1, 100, 0}, 7,
                            packet_name({1, 1, 200, 0}, {1, 1, 100, 0}, 7)};
    const std::string whole = encode_packet(good, "events", key);
    // The headers from here on differ from the good one in a single field and are encoded with the
    // right secret, so a wrong HMAC cannot be what gets them refused.
    PacketHeader stranger = good;
    stranger.from = {1, 1, 999, 0};
    PacketHeader path_name = good;
    path_name.name = "../../x.qlg";
    PacketHeader elsewhere = good;
    elsewhere.to = {1, 1, 300, 0};
    PacketHeader wrong_tag = good;
    wrong_tag.from_tag = "GAMMA";
    PacketHeader other_league = good;
    other_league.league = "Other League";
    std::string oversized = whole;
    oversized.resize(kMostPacketSize + 1, 'x');
    std::string long_payload = encode_packet(good, "events", key);
    // These two bytes belong to the payload length in the header. The file stays small while its
    // header claims far more, and the expected reason shows that the length is judged before the
    // HMAC.
    long_payload[119] = static_cast<char>(0xff);
    long_payload[120] = static_cast<char>(0xff);
    // The link leads to a packet made with the right secret, so the refusal has to rest on its
    // being a link and not on what it points to.
    fs::create_symlink(directory + "/outside.qlg", alpha.inbound + "/0000000a.qlg");
    write_file("outside.qlg", whole);

    // The second name ends in ".QLG", so the extension counts in either case. Taking 10 bytes off
    // the end cuts into the MAC, while 100 bytes do not even reach the payload length.
    const std::vector<RefusedCase> cases = {
        {"wrong HMAC", "00000001.qlg", encode_packet(good, "events", wrong_key), "wrong HMAC"},
        {"tampered payload", "00000002.QLG", whole.substr(0, 130) + "X" + whole.substr(131), "wrong HMAC"},
        {"unknown address", "00000003.qlg", encode_packet(stranger, "events", key), "no member of the league"},
        {"cut short", "00000004.qlg", whole.substr(0, whole.size() - 10), "cut short"},
        {"cut to a header", "00000005.qlg", whole.substr(0, 100), "cut short"},
        {"oversized file", "00000006.qlg", oversized, "oversized"},
        {"oversized payload length", "00000007.qlg", long_payload, "oversized"},
        {"a path in a name", "00000008.qlg", encode_packet(path_name, "events", key), "not a plain packet name"},
        {"addressed elsewhere", "00000009.qlg", encode_packet(elsewhere, "events", key), "addressed to 1:1/300"},
        {"a link", "0000000a.qlg", "", "not a regular file"},
        {"another tag", "0000000b.qlg", encode_packet(wrong_tag, "events", key), "tag"},
        {"another league", "0000000c.qlg", encode_packet(other_league, "events", key), "of another league"},
        {"not a packet", "0000000d.qlg", std::string(200, 'z'), "known format"},
    };
    for (const RefusedCase& c : cases) {
        // The link was made above and has no bytes of its own; writing to its name here would go
        // through to the file outside.
        if (!c.bytes.empty()) write_file(alpha.inbound + "/" + c.file, c.bytes);
    }
    // Mail of the board that is not the league's is left alone.
    write_file(alpha.inbound + "/0badf00d.pkt", "netmail");
    // A game file with known content, read again after the toss to show that refused mail leaves
    // the game alone.
    write_file("GAMEINFO.QRV", std::string(176, 'g'));

    const TossBatch batch = gather_inbound(alpha);
    EXPECT_TRUE(batch.accepted.empty());
    // The loop below indexes the lines by case, so the numbers must agree before it starts.
    ASSERT_EQ(batch.refused_lines.size(), cases.size());
    const std::string bad = directory + "/ALPHA/bad";
    EXPECT_EQ(bad_dir(alpha), bad);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const RefusedCase& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string& line = batch.refused_lines[k];
        EXPECT_EQ(line.rfind("Refused league packet " + c.file + ": ", 0), 0u) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_NE(line.find("moved to " + bad + "/" + c.file + "."), std::string::npos) << line;
        // The line names the file and the reason, but must not give away the league's secret.
        EXPECT_EQ(line.find("the members' secret"), std::string::npos);
        // symlink_status looks at the link itself, where a plain exists would follow it to its
        // target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(alpha.inbound + "/" + c.file)));
        if (!c.bytes.empty()) {
            EXPECT_EQ(read_back(bad + "/" + c.file), c.bytes);
        }
    }
    // The link is moved as a link: its target is neither copied into bad/ nor changed.
    EXPECT_TRUE(fs::is_symlink(bad + "/0000000a.qlg"));
    EXPECT_EQ(read_back("outside.qlg"), whole);
    EXPECT_EQ(mail_names_in(alpha.inbound), std::vector<std::string>{"0badf00d.pkt"});
    EXPECT_EQ(read_back("GAMEINFO.QRV"), std::string(176, 'g'));

    // The same name refused again keeps the first in bad/.
    write_file(alpha.inbound + "/00000004.qlg", "again");
    const TossBatch again = gather_inbound(alpha);
    ASSERT_EQ(again.refused_lines.size(), 1u);
    // The second file gets ".1" added to its name; the last dot in the text only ends the
    // sentence.
    EXPECT_NE(again.refused_lines[0].find("moved to " + bad + "/00000004.qlg.1."), std::string::npos);
    EXPECT_EQ(read_back(bad + "/00000004.qlg"), cases[3].bytes);
}

// check_packet works from the settings alone, so these are filled in without folders or files.
// BETA is a point here, 1:1/200.3, and the headers in the tests below must give the same sender.
LeagueConfig packet_receiver(const std::string& secret) {
    LeagueConfig alpha;
    alpha.name = "Test League";
    alpha.secret = secret;
    alpha.self = {{1, 1, 100, 0}, "ALPHA"};
    alpha.members = {{{1, 1, 200, 3}, "BETA"}};
    return alpha;
}

std::string hex_of(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        constexpr std::string_view digits = "0123456789abcdef";
        // The cast is needed because char may be signed: a byte such as 0xff would be negative,
        // and shifting it would give an index far outside the digits.
        text += digits[static_cast<unsigned char>(c) >> 4];
        text += digits[static_cast<unsigned char>(c) & 0xf];
    }
    return text;
}

TEST(LeaguePacket, EncodedPacketsCheckAndCarryTheirHeader) {
    const LeagueConfig alpha = packet_receiver("s");
    // All eight bytes of the sequence differ, so one that is lost or misplaced on the way changes
    // the number.
    const PacketHeader header{"Test League", {1, 1, 200, 3}, "BETA", {1, 1, 100, 0}, 0x0102030405060708ULL,
                              packet_name({1, 1, 200, 3}, {1, 1, 100, 0}, 0x0102030405060708ULL)};
    // The payloads are the empty one, one with a zero byte and 0xff in it, and the largest
    // allowed. The length 9 is given because a string built from the literal alone would end at
    // its first byte, the zero.
    for (const std::string& payload : {std::string(), std::string("\0\xff events", 9), std::string(kMostPayload, 'p')}) {
        const PacketCheck check = check_packet(encode_packet(header, payload, alpha.secret), alpha);
        ASSERT_EQ(check.why, "");
        EXPECT_EQ(check.payload, payload);
        EXPECT_EQ(check.header.sequence, header.sequence);
        EXPECT_TRUE(check.header.from == header.from);
        EXPECT_EQ(check.header.name, header.name);
    }
    // Sender and sequence are the same in both, so the receiver must have a part in the name.
    EXPECT_NE(packet_name({1, 1, 200, 3}, {1, 1, 100, 0}, 1), packet_name({1, 1, 200, 3}, {1, 1, 300, 0}, 1));
}

// Another program of the league must be able to make and check packets: the
// bytes follow the header's table and the HMAC is plain HMAC-SHA256 keyed
// with the secret (the MAC below was made by another implementation).
TEST(LeaguePacket, TheMacIsPlainHmacSha256KeyedWithTheSecret) {
    ASSERT_TRUE(league_crypto_ready());
    // The packet name is written out instead of made by packet_name, so the expected MAC does not
    // depend on how names are derived.
    const PacketHeader header{"Test League", {1, 1, 200, 3}, "BETA", {1, 1, 100, 0}, 0x0102030405060708ULL,
                              "0a1b2c3d.qlg"};
    const std::string bytes = encode_packet(header, "events", "the members' secret");
    ASSERT_EQ(bytes.size(), kPacketHeaderSize + 6 + kPacketMacSize);
    // The MAC is the end of the packet. The expected digits are fixed, so they hold only as long
    // as the bytes it is made over keep their layout.
    EXPECT_EQ(hex_of(bytes.substr(bytes.size() - kPacketMacSize)),
              "053e80903e3b6fe6eaa080c3f5e9ae17e7328013453a521a0e0951c300a8350e");

    // A secret longer than HMAC's block is hashed whole, never cut short:
    // two that differ only in their last byte do not stand in for each other.
    const std::string long_secret(100, 'k');
    // The two secrets share their first 99 bytes. HMAC-SHA256 works in blocks of 64, so a key cut
    // to that length would make them equal, and the second check would take the packet.
    const std::string other_long_secret = long_secret.substr(0, 99) + "j";
    EXPECT_EQ(check_packet(encode_packet(header, "events", long_secret), packet_receiver(long_secret)).why, "");
    EXPECT_EQ(check_packet(encode_packet(header, "events", long_secret), packet_receiver(other_long_secret)).why,
              "wrong HMAC (not made with this league's secret)");
}

}  // namespace
