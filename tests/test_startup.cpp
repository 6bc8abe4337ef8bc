// Start-up: the command line, drop files, the configuration file, and every
// way the start-up can fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "door/session.h"
#include "door/startup.h"
#include "game/config.h"
#include "platform/console.h"
#include "tests/scenario.h"

namespace {

using Files = std::map<std::string, std::string>;

// One way to fail: the files put in the directory, the command line, and how the program must end.
struct StartFailure {
    const char* what;
    std::vector<std::string> args;
    Files files;
    // In the cases below, 1 goes with a missing or wrong argument or a drop file that is not
    // found, and 0 with a file whose contents cannot be used or a missing configuration file.
    int exit_code;
    // It may match anywhere in the output, so a case can give just the part that matters. Dots and
    // brackets meant literally need a backslash.
    const char* message;  // a regular expression over standard error
};

// Adds nothing to the base; it gives these tests their suite name.
class StartUp : public GameDirectory {};

TEST_F(StartUp, FailuresGiveTheirMessageAndExitCode) {
    const std::string cfg = config_text();
    const std::string door_sys = door_sys_text("COM1:", "JOHN SMITH", 30, "GR");
    std::string bad_minutes = door_sys;
    // The text replaced is 8 characters long: two line ends, "30" and "GR". Searching with "GR" on
    // the next line finds the minutes line and not some other 30 in the drop file.
    bad_minutes.replace(bad_minutes.find("\r\n30\r\nGR"), 8, "\r\nlots\r\nGR");
    // In the port case a line is put in front of a good DOOR.SYS, so "COMX" becomes the first
    // line, where the port is read.
    const StartFailure cases[] = {
        {"no drop-file path", {}, {{"QRVL.CFG", cfg}}, 1,
         "A path to your door drop file MUST be specified on the command line\\.\n"
         "   This door cannot operate without it!  Halting door operation\\."},
        {"bad node number", {"DOOR.SYS", "two"}, {{"QRVL.CFG", cfg}, {"DOOR.SYS", door_sys}}, 1,
         "The node number passed to this door is invalid\\.  Please\n   correct and retry\\."},
        {"node number with more after it", {"DOOR.SYS", "5 x"}, {{"QRVL.CFG", cfg}, {"DOOR.SYS", door_sys}}, 1,
         "The node number passed to this door is invalid\\.  Please\n   correct and retry\\."},
        {"drop file not found", {"NODE7.SYS"}, {{"QRVL.CFG", cfg}}, 1, "Cannot find NODE7\\.SYS"},
        {"port line not a port", {"DOOR.SYS"}, {{"QRVL.CFG", cfg}, {"DOOR.SYS", "COMX\r\n" + door_sys}}, 0,
         "\nError reading DOOR\\.SYS\\."},
        {"minutes not a number", {"DOOR.SYS"}, {{"QRVL.CFG", cfg}, {"DOOR.SYS", bad_minutes}}, 0,
         "Error reading DOOR\\.SYS\\."},
        {"DORINFO speed not a number", {"DORINFO1.DEF"},
         {{"QRVL.CFG", cfg}, {"DORINFO1.DEF", dorinfo_text("COM1", "FAST BAUD", "A", "B", 1, 30)}}, 0,
         "Error reading DORINFO1\\.DEF\\."},
        {"no configuration file", {"DOOR.SYS"}, {{"DOOR.SYS", door_sys}}, 0,
         "Error reading configuration file QRVL\\.CFG\\.\n"
         "   Check for correct name\\.  Must be in the QRVL directory\\."},
        {"letters for the game limit", {"DOOR.SYS"},
         {{"QRVL.CFG", "BBS\r\nSysop\r\nA\r\nB\r\n30\r\nfive\r\nN\r\n"}, {"DOOR.SYS", door_sys}}, 0,
         "Error reading configuration file!\n   Bad data in QRVL\\.CFG\\."},
        {"bad league settings", {"DOOR.SYS"},
         {{"QRVL.CFG", cfg}, {"DOOR.SYS", door_sys}, {"QRVLNET.CFG", "[league]\nname = L\nsecret = s\n[this]\ntag = A\n"}},
         0, "Error reading league settings!\n   Bad data in QRVLNET\\.CFG: \\[this\\] address\\."},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.what);
        // Written by the parent before the child process starts, so the child finds them in the
        // shared directory.
        for (const auto& [name, contents] : c.files) write_file(name, contents);
        Scenario s;
        s.args = c.args;
        // The start-up ends the process, so EXPECT_EXIT runs it in a child. What the child changes
        // in memory is lost, but its files stay, and so the parent can look for the lock
        // afterwards.
        EXPECT_EXIT(run_scenario(s), ::testing::ExitedWithCode(c.exit_code), c.message);
        EXPECT_FALSE(file_present("LOCK.QRV")) << "the lock is released on every way out";
        // The next case must not find these files: "no configuration file" would start normally
        // with the QRVL.CFG of the case before it.
        for (const auto& [name, contents] : c.files) std::remove(name.c_str());
    }
}

TEST_F(StartUp, CallerGoneBeforeTheDoorStartsEndsWithoutTouchingFiles) {
    write_file("QRVL.CFG", config_text());
    write_file("DOOR.SYS", door_sys_text("COM2:", "JOHN SMITH", 30, "GR"));
    Scenario s;
    s.args = {"DOOR.SYS"};
    // The line is already dead when the door first looks at it, although both files are good.
    s.link.carrier = false;
    EXPECT_EXIT(run_scenario(s), ::testing::ExitedWithCode(0), "Carrier lost on COM2:");
}

// "Waiting" marks an empty place in a game, so no caller may have it: in any
// case, with blanks around it (a DORINFO caller without a last name gets one
// after it), from any drop file or the local login. The caller and the
// console are told in one line, and the door ends before it opens the game
// file or joins the callers in the door.
const Scenario* refused_call = nullptr;

// Prints what the caller was sent, line ends written out.
void print_what_the_caller_was_sent() {
    // Runs as an exit handler, which takes no arguments, so it finds the scenario through
    // refused_call. It prints to standard error because that is the stream EXPECT_EXIT matches.
    std::string sent;
    // A carriage return becomes a backslash and an r, so "Hi\r\n" is printed on one line and the
    // pattern can tell which line ends were sent.
    for (const char c : refused_call->link.outgoing) sent += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    std::fprintf(stderr, "caller was sent: [%s]\n", sent.c_str());
}

TEST_F(StartUp, CallerNamedAsAnEmptyPlaceIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Null for the local login, which has no drop file; the test also uses this to tell
        // whether a line is open.
        const char* drop_file;
        std::string contents;
        // Typed at the console. The drop-file cases need none, because the name comes from the
        // file.
        const char* keys;
    };
    const Case cases[] = {
        {"DOOR.SYS", {"DOOR.SYS", "2"}, "DOOR.SYS", door_sys_text("COM1:", "WAITING", 30, "GR"), ""},
        {"DORINFO without a last name", {"DORINFO1.DEF"}, "DORINFO1.DEF",
         dorinfo_text("COM1", "2400 BAUD,N,8,1", "waiting", "", 1, 30), ""},
        {"local login", {"/L"}, nullptr, "", " wAITING \rY\r"},
    };
    // Used twice in the pattern: for the line on standard error, and for the bytes sent to the
    // caller, which the exit handler prints between brackets. There the line end is matched as
    // written-out text, which is why its backslashes are doubled twice.
    const std::string refusal = "Sorry, the name \"Waiting\" is reserved by this door\\.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("QRVL.CFG", config_text());
        if (c.drop_file != nullptr) write_file(c.drop_file, c.contents);
        Scenario s;
        s.args = c.args;
        s.initial_keys = c.keys;
        // Set before the child starts, so that its exit handler finds it. The scenario is a local
        // variable, but exit does not unwind the stack, so it still exists when the handler runs.
        refused_call = &s;
        // In local mode the console is the caller's screen, and no line is open.
        const std::string sent = c.drop_file != nullptr ? refusal + "\\\\r\\\\n" : "";
        // What the caller was sent is read as the program ends.
        EXPECT_EXIT(
            {
                std::atexit(print_what_the_caller_was_sent);
                run_scenario(s);
            },
            ::testing::ExitedWithCode(0), " " + refusal + "\n(.|\n)*caller was sent: \\[" + sent + "\\]\n");
        // Checked in the parent once the child has ended. The first case asks for node 2, so this
        // is the name its socket would have.
        EXPECT_FALSE(file_present("QRVLNODE2.SOCK"));
        EXPECT_FALSE(file_present("GAMEINFO.QRV"));
        EXPECT_FALSE(file_present("NODES.QRV"));
        EXPECT_FALSE(file_present("LOCK.QRV"));
    }
    // The last scenario went out of scope with the loop, so the pointer must not outlive it.
    refused_call = nullptr;
}

TEST(RefusedNames, MatchInAnyCaseWithBlanksAroundThem) {
    struct Case {
        const char* name;
        bool refused;
    };
    // A tab, an escape byte and 0xFF around the name count as blanks. 0x82 is a letter in code
    // page 437 (é), so "Waiting\x82" is a different name and is allowed, and so is a name with a
    // blank inside it.
    const Case cases[] = {
        {"Waiting", true},      {"WAITING", true},         {"wAiTiNg", true},      {"  Waiting", true},
        {"Waiting ", true},     {"\tWaiting\x1b", true},   {"Waiting\xff", true},  {"Waiting Room", false},
        {"Wait ing", false},    {"Waitin", false},         {"", false},            {"   ", false},
        {"Waiting\x82", false},
    };
    for (const Case& c : cases) EXPECT_EQ(name_refused(c.name, "Waiting"), c.refused) << c.name;
}

// The ten lines of the usage screen come first, as they always were; the
// switches of this system follow, each where the sysop looks for it.
TEST_F(StartUp, HelpSwitchPrintsTheUsageWithoutReadingTheConfiguration) {
    // Compared byte for byte against the start of the output, so a change of one blank in these
    // lines fails the test.
    const std::string ten_lines =
        "Quorvale Version 1.10  Copyright (c) Orvane Software\n"
        "\n"
        "USAGE: QRVL [Config_file.ext] [/switches]\n"
        "\n"
        "WHERE: Switches = /L  Force Local Mode\n"
        "                  /F  Force Use of Fossil Routines\n"
        "                  /NS No Snoop (Snoop defualts off)\n"
        "                  /NB No Bar   (Status Bar defualts off\n"
        "                  /H  Help!    (This screen)\n"
        "                  /?  Help!    (This screen)\n";
    const char* later_switches[] = {"/STDIO",     "/DEVICE:<path>", "/UTF8 /CP437",    "/WATCH:<node>",
                                    "--help",     "--version",      "/GAMES",          "/SCORES",
                                    "/FREE:<n>",  "/RENAME:<old>=<new>", "/BULLETINS", "/RESET",
                                    "/RESET:ALL", "/CHECK [/FIX]",  "/TOANSI:<file>",  "/FROMANSI:<file>",
                                    "/TOSS",      "/YES",       "/SETUP:<dir> [/OWNER:<user>]"};
    // Slash, dash and double dash, in either letter case, must lead to the same screen.
    for (const char* help : {"/?", "/H", "-h", "--help", "--HELP"}) {
        SCOPED_TRACE(help);
        Scenario s;
        s.args = {help};
        ::testing::internal::CaptureStdout();
        // The help comes back as a normal return and not as a process exit, so no child process is
        // needed. The test itself writes no QRVL.CFG.
        EXPECT_EQ(run_scenario(s), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(out.starts_with(ten_lines)) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        for (const char* later : later_switches) {
            const std::string name = later;
            // The search starts after the ten fixed lines, so a switch named in those does not
            // count.
            EXPECT_TRUE(std::any_of(lines.begin() + 10, lines.end(), [&](const std::string& line) {
                // Column 19 is index 18. Shorter lines are turned into empty text first, because
                // substr throws when it starts past the end.
                const std::string from_column_19 = line.size() > 18 ? line.substr(18) : "";
                // The name must be followed by a blank or by the end of the line; otherwise the
                // line for /RESET:ALL would also pass for /RESET.
                return from_column_19 == name || from_column_19.starts_with(name + " ");
            })) << later;
        }
        // 79 characters leave the last column of an 80-column screen free, so no line wraps.
        for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
    }
}

TEST_F(StartUp, VersionSwitchPrintsOneLine) {
    Scenario s;
    s.args = {"--version"};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_scenario(s), 0);
    // The whole output is compared, so anything more than this line would fail.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Quorvale Version 1.10\n");
}

TEST_F(StartUp, SwitchesAreCaseBlindAndTakeEffectBeforeTheDropFile) {
    write_file("QRVL.CFG", config_text());
    Scenario s;
    // Switches are not counted as arguments: the path is still the first argument and 3 the
    // second, the node number. The path names no file that exists; with /l given it is not read.
    s.args = {"-ns", "/nb", "/l", "C:\\IGNORED.SYS", "3"};
    // A local login has no drop file to take the name from, so the answers are typed at the
    // console.
    s.initial_keys = "Sam\rn\rY\r \rq\r ";
    EXPECT_EQ(run_scenario(s), 0);
    EXPECT_FALSE(s.call.session.snoop);
    EXPECT_EQ(s.call.session.status_bar_mode, StatusBarMode::none);
    // /nb changes the current mode and leaves the saved one at its two rows.
    EXPECT_EQ(s.call.session.saved_status_bar_mode, StatusBarMode::two_rows);
    // Without the bar the door may use the whole 25-row screen.
    EXPECT_EQ(s.call.session.bottom_row, 25);
    EXPECT_EQ(s.call.session.node_number, 3);
    EXPECT_FALSE(s.call.session.fossil_init) << "a local login never sets up the line";
}

// A drop file, the session as it stands before the file is read, and the session expected
// afterwards.
struct DropCase {
    const char* what;
    const char* file_name;
    std::string contents;
    // The time limit already in the session. In the cases below the smaller of limit and caller's
    // time counts, and 0 means no limit: 45 against 60 gives 45, 45 against 30 gives 30, 0 against
    // 60 gives 60.
    std::int16_t configured_minutes;
    std::int16_t com_port;
    // Goes with port 0 in these cases: COM0 is a local caller, and so is COM10:, which reads as
    // port 0.
    bool local_mode;
    std::int32_t speed;
    std::string user_name;
    std::int16_t minutes_left;
    // Only the capitals "GR" turn it on in DOOR.SYS; "gr" and "NG" leave it off.
    bool ansi;
    std::uint8_t screen_rows;
};

TEST_F(StartUp, DropFilesAsBbsSoftwareWritesThem) {
    // Names come out with a capital at the start of each word and small letters after it, so the
    // expected long names begin with one "X".
    const std::string name35(35, 'x');
    const std::string name34(34, 'x');
    const DropCase cases[] = {
        {"DOOR.SYS", "DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR", 25), 0, 1, false, 38400,
         "John Smith", 45, true, 25},
        {"DOOR.SYS COM0:", "DOOR.SYS", door_sys_text("COM0:", "ann lee", 45, "NG"), 0, 0, true, 38400, "Ann Lee",
         45, false, 24},
        {"DOOR.SYS COM10: reads port 0", "DOOR.SYS", door_sys_text("COM10:", "A B", 45, "gr"), 0, 0, true, 38400,
         "A B", 45, false, 24},
        {"limit below the caller's time", "DOOR.SYS", door_sys_text("COM2:", "A B", 60, "GR"), 45, 2, false, 38400,
         "A B", 45, true, 24},
        {"caller's time below the limit", "DOOR.SYS", door_sys_text("COM2:", "A B", 30, "GR"), 45, 2, false, 38400,
         "A B", 30, true, 24},
        {"35-letter name cut to 33", "DOOR.SYS", door_sys_text("COM2:", name35, 30, "GR"), 0, 2, false, 38400,
         "X" + std::string(32, 'x'), 30, true, 24},
        {"34-letter name kept", "DOOR.SYS", door_sys_text("COM2:", name34, 30, "GR"), 0, 2, false, 38400,
         "X" + std::string(33, 'x'), 30, true, 24},
        {"DORINFO1.DEF", "DORINFO1.DEF", dorinfo_text("COM2", "19200 BAUD,N,8,1", "JOHN", "SMITH", 2, 60), 0, 2,
         false, 19200, "John Smith", 60, true, 24},
        {"DORINFO speed without a blank", "DORINFO1.DEF", dorinfo_text("COM1", "19200", "ann", "lee", 0, 20), 0,
         1, false, 19200, "Ann Lee", 20, false, 24},
        {"DORINFO local port", "DORINFO1.DEF", dorinfo_text("COM0", "2400 BAUD", "ann", "lee", 1, 20), 0, 0, true,
         2400, "Ann Lee", 20, true, 24},
        {"LF line ends", "DOOR.SYS", "COM3:\n2400\n8\n1\n2400\nY\nY\nY\nY\nBOB\n"
                                     "a\nb\nc\nd\ne\nf\ng\nh\n15\nGR\n24\n",
         0, 3, false, 2400, "Bob", 15, true, 24},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, so that a value the reader fails to set shows up as a
        // difference.
        reset_door_for_test(call, nullptr, false);
        // Must come before the drop file is read, because the reader compares the caller's time
        // with it.
        call.session.minutes_left = c.configured_minutes;
        write_file(c.file_name, c.contents);
        read_drop_file(call, choose_drop_file_kind(c.file_name), c.file_name);
        EXPECT_EQ(call.session.com_port, c.com_port);
        EXPECT_EQ(call.session.local_mode, c.local_mode);
        EXPECT_EQ(call.session.speed, c.speed);
        EXPECT_EQ(call.session.user_name, c.user_name);
        EXPECT_EQ(call.session.minutes_left, c.minutes_left);
        EXPECT_EQ(call.session.ansi, c.ansi);
        EXPECT_EQ(call.session.screen_rows, c.screen_rows);
    }
}

TEST_F(StartUp, DropFileKindFollowsTheFileName) {
    const std::pair<const char*, DropFileKind> cases[] = {
        {"DORINFO1.DEF", DropFileKind::dorinfo}, {"DORINFO3.DEF", DropFileKind::dorinfo},
        {"doorinfo.def", DropFileKind::door_sys}, {"DOOR.SYS", DropFileKind::door_sys},
        {"/bbs/node2/door.sys", DropFileKind::door_sys}, {"EXITINFO.BBS", DropFileKind::dorinfo},
        {"CALLINFO.BBS", DropFileKind::dorinfo},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(choose_drop_file_kind(path), kind) << path;
}

// Checks the helper, not the door: other tests build their drop files with it, and a lost line
// would shift every value after it.
TEST_F(StartUp, TestDropFileHasFiftyTwoLines) {
    const std::string text = door_sys_text("COM1:", "A", 1, "GR");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 52);
}

TEST_F(StartUp, ConfigurationFillsTheGameAndTheSession) {
    // The empty line is skipped, so "4" is still the sixth value, the game limit, and "y" the
    // seventh, the fossil setting. "45 minutes" counts as 45, and what follows the seventh value
    // is ignored.
    write_file("QRVL.CFG", "My BBS\r\nsam THE sysop\r\nTOP.TXT\r\nTOP.ANS\r\n45 minutes\r\n\r\n4\r\ny\r\nnot read\r\n");
    reset_door_for_test(call, nullptr, false);
    // Starts at false, so the true expected below can come only from the "y" in the file.
    call.session.fossil_init = false;
    const GameConfig config = read_config(call);
    EXPECT_EQ(config.bbs_name, "My BBS");
    EXPECT_EQ(config.sysop_name, "Sam The Sysop");
    EXPECT_EQ(config.bulletin_plain, "TOP.TXT");
    EXPECT_EQ(config.bulletin_ansi, "TOP.ANS");
    EXPECT_EQ(config.max_games, 4);
    EXPECT_EQ(call.session.minutes_left, 45);
    EXPECT_TRUE(call.session.fossil_init);
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

TEST_F(StartUp, ConfigurationFoundUnderAnotherLetterCase) {
    // The name on disk is in small letters while the door asks for QRVL.CFG. On a file system that
    // tells the cases apart, the reader has to search for it. The 20 minutes show that this file
    // was the one read.
    write_file("qrvl.cfg", config_text(20));
    reset_door_for_test(call, nullptr, false);
    const GameConfig config = read_config(call);
    EXPECT_EQ(config.bbs_name, "Test BBS");
    EXPECT_EQ(call.session.minutes_left, 20);
}

}  // namespace

namespace {

// The node number is the whole argument or none: a number with anything
// around it is refused like any other text.
TEST(CommandLine, NodeNumberIsAWholeNumberAndNothingElse) {
    struct Case {
        const char* text;
        bool valid;
        std::int16_t node;
    };
    // A sign is allowed. 32767 is the largest 16-bit value, so 32768 is refused and not wrapped to
    // a negative number. A blank, tab or carriage return on either side is enough to refuse the
    // text.
    const Case cases[] = {
        {"5", true, 5},          {"+5", true, 5},        {"-3", true, -3},      {"32767", true, 32767},
        {"5 x", false, 0},       {"5 ", false, 0},       {" 5", false, 0},      {"5\t", false, 0},
        {"5x", false, 0},        {"x", false, 0},        {"", false, 0},        {"32768", false, 0},
        {"0x5", false, 0},       {"+", false, 0},        {"5\r", false, 0},
    };
    for (const Case& c : cases) {
        // The quotes make a blank or tab at either end visible in a failure message.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // No case gives 99, so finding it afterwards shows that nothing was stored.
        std::int16_t node = 99;
        EXPECT_EQ(parse_node_number(c.text, node), c.valid);
        EXPECT_EQ(node, c.valid ? c.node : 99) << "a refused text leaves the node as it was";
    }
}

TEST(CommandLine, AbsolutePathsAreArgumentsAndSwitchesKeepTheirValues) {
    // Slashes begin both paths and switches here. The count passed on is 6: the program name and
    // five words, without the closing null.
    const char* argv[] = {"qrvl", "/bbs/node1/DOOR32.SYS", "2", "/device:/dev/ttyUSB0", "-ns", "/?", nullptr};
    Call call;
    call.command_line = scan_command_line(6, argv);
    // Arguments are numbered from 1 with the program name and the switches left out.
    EXPECT_EQ(command_argument(call, 1), "/bbs/node1/DOOR32.SYS");
    EXPECT_EQ(command_argument(call, 2), "2");
    // The name is given with its colon, and what follows comes back as typed, slashes and capitals
    // included, although the switch itself matches in any letter case.
    EXPECT_EQ(switch_text(call, "DEVICE:"), "/dev/ttyUSB0");
    EXPECT_TRUE(switch_given(call, "ns"));
    EXPECT_TRUE(switch_given(call, "?"));
    EXPECT_FALSE(switch_given(call, "L"));
}

}  // namespace
