// The caller's terminal: the code page forced by a switch or found by the
// cursor-position probe at the start of a call.
#include <gtest/gtest.h>

#include "door/caller_terminal.h"
#include "door/session.h"
#include "platform/link.h"
#include "tests/scenario.h"

namespace {

// Used both as the text a scripted step waits for and as the text searched for in the output to
// show the question came only once.
const std::string kColourQuestion = "Do you wish ANSI color? (Y/n): ";
// The standard ANSI request for the cursor position. A terminal answers with ESC [ row ; column R,
// and the scripted answers below take that form.
const std::string kProbeRequest = "\x1b[6n";

// One start-up: what the caller's side offers, then what the door must make of it. An empty answer
// adds no step for the probe, so that terminal stays silent.
struct TerminalCase {
    const char* what;
    std::vector<std::string> args;
    std::string graphics;        // the drop file's graphics line: GR is ANSI
    std::string answer;          // what the terminal sends back to the probe
    bool paced;                  // the test line behaves as a serial one
    // Whether the request must appear in the bytes sent. Cases with false still script an answer,
    // and for /utf8 it is one that would pick the other page, so a probe made by mistake shows up.
    bool probed;
    CallerCodePage page;
    std::string console_line;    // the start-up line naming the choice
};

class CallerTerminal : public GameDirectory {};

// The column in the report decides the page: ESC [7;2R means the cursor moved one column from
// column 1, hence UTF-8, while column 3 means two columns, hence CP437. Column 9 or no report at
// all also ends in CP437.
TEST_F(CallerTerminal, SwitchesForceTheChoiceAndTheProbeFindsTheRest) {
    const TerminalCase cases[] = {
        {"UTF-8 terminal: one column moved", {"DOOR.SYS", "/STDIO"}, "GR", "\x1b[7;2R", false, true,
         CallerCodePage::utf8, "Caller's terminal: UTF-8"},
        {"CP437 terminal: two columns moved", {"DOOR.SYS", "/STDIO"}, "GR", "\x1b[7;3R", false, true,
         CallerCodePage::cp437, "Caller's terminal: CP437"},
        {"terminal that never answers", {"DOOR.SYS", "/STDIO"}, "GR", "", false, true, CallerCodePage::cp437,
         "Caller's terminal: CP437"},
        {"report of an unexpected column", {"DOOR.SYS", "/STDIO"}, "GR", "\x1b[1;9R", false, true,
         CallerCodePage::cp437, "Caller's terminal: CP437"},
        {"/UTF8 forces UTF-8", {"DOOR.SYS", "/STDIO", "/utf8"}, "GR", "\x1b[7;3R", false, false,
         CallerCodePage::utf8, "Caller's terminal: UTF-8"},
        {"/CP437 forces CP437", {"DOOR.SYS", "-cp437", "/STDIO"}, "GR", "\x1b[7;2R", false, false,
         CallerCodePage::cp437, "Caller's terminal: CP437"},
        {"serial port named in DOOR.SYS", {"DOOR.SYS"}, "GR", "\x1b[7;2R", false, false, CallerCodePage::cp437,
         "Caller's terminal: CP437"},
        {"line held to a serial speed", {"DOOR.SYS", "/STDIO"}, "GR", "\x1b[7;2R", true, false,
         CallerCodePage::cp437, "Caller's terminal: CP437"},
        {"caller without ANSI", {"DOOR.SYS", "/STDIO"}, "NG", "\x1b[7;2R", false, false, CallerCodePage::cp437,
         "Caller's terminal: CP437"},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("QRVL.CFG", config_text());
        write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 30, c.graphics));
        // The code page outlives a run, so each case starts from CP437. Without this the UTF-8
        // left by the first case could be mistaken for the result of a later one.
        link_set_code_page(CallerCodePage::cp437);
        Scenario s;
        s.args = c.args;
        s.paced = c.paced;
        if (!c.answer.empty()) s.steps.push_back({kProbeRequest, c.answer});
        s.steps.push_back({"(Y/n): ", "", "", 0, true});
        ::testing::internal::CaptureStderr();
        run_scenario(s);
        const std::string console = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.link.outgoing.find(kProbeRequest) != std::string::npos, c.probed);
        EXPECT_EQ(link_code_page(), c.page);
        // The newline is part of the match, so nothing may follow the name of the page on its
        // line.
        EXPECT_NE(console.find("\xe2\x96\xac " + c.console_line + "\n"), std::string::npos) << console;
        if (c.probed) {
            // The probe and its wipe come before anything else the door sends.
            EXPECT_EQ(s.link.outgoing.find(std::string(kTerminalProbe) + kProbeWipe), 0U);
        }
    }
}

// With /L there is no drop file and no remote terminal to ask: the code page stays as set here,
// and the link must carry no bytes, the probe included.
TEST_F(CallerTerminal, LocalModeHasNoCallersTerminal) {
    write_file("QRVL.CFG", config_text());
    link_set_code_page(CallerCodePage::cp437);
    Scenario s;
    s.args = {"/L"};
    // All the keys for the visit are queued up front, since no scripted steps supply them; they
    // have to carry it to a normal exit for the run to return 0.
    s.initial_keys = "Sam Local\rY\r\r \rq\r ";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_scenario(s), 0);
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(console.find("Caller's terminal"), std::string::npos) << console;
    EXPECT_TRUE(s.link.outgoing.empty());
    EXPECT_EQ(link_code_page(), CallerCodePage::cp437);
}

// No step answers the probe, so the time noted for the single step is how long the door waited
// before it went on to the colour question.
TEST_F(CallerTerminal, TerminalThatNeverAnswersIsWaitedForAboutASecondAndAHalf) {
    write_file("QRVL.CFG", config_text());
    write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 30, "GR"));
    Scenario s;
    s.args = {"DOOR.SYS", "/STDIO"};
    s.steps.push_back({kColourQuestion, "", "", 0, true});
    run_scenario(s);
    ASSERT_EQ(s.step_times.size(), 1U);
    // One and a half seconds count as 1 here because only the whole second shows.
    EXPECT_EQ(s.step_times[0], 1) << "1.5 s of test time have passed when the first question is asked";
}

// The two pieces join to "n", ESC [12;2R and a return. Taking the report out gives column 2, hence
// UTF-8, and leaves "n" and the return to answer the question.
TEST_F(CallerTerminal, AnswerMixedWithTypedKeysKeepsTheKeysInOrder) {
    write_file("QRVL.CFG", config_text());
    write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 30, "GR"));
    Scenario s;
    s.args = {"DOOR.SYS", "/STDIO"};
    // The caller answers the colour question before it is asked; the
    // terminal's report arrives in two pieces around the keys.
    s.steps.push_back({kProbeRequest, "n\x1b[12;"});
    s.steps.push_back({"", "2R\r"});
    // This prompt comes after the colour question, so reaching it shows that the question was
    // answered.
    s.steps.push_back({"Press Any Key to Continue: ", "", "", 0, true});
    run_scenario(s);
    EXPECT_EQ(link_code_page(), CallerCodePage::utf8);
    EXPECT_EQ(s.next_step, s.steps.size()) << "the keys answered the colour question";
    const std::size_t question = s.link.outgoing.find(kColourQuestion);
    ASSERT_NE(question, std::string::npos);
    // The search resumes one character past the first match, so it finds only a repeat.
    EXPECT_EQ(s.link.outgoing.find(kColourQuestion, question + 1), std::string::npos) << "asked once";
    // The drop file says GR, so a false here comes from the typed key.
    EXPECT_FALSE(s.call.session.ansi) << "the typed N was the answer";
}

// A whole report is cut out of the string and its column returned, with the bytes on either side
// joined up: "ab", ESC [1;3R, "cd" gives 3 and leaves "abcd". A partial one stays put, so that
// later bytes can still complete it.
TEST(PositionReport, TakenOutOfWhatTheCallerSent) {
    struct Case {
        std::string sent;
        // 0 stands for no report found; terminal columns count from 1, so it can't be confused
        // with a real one.
        int column;
        std::string left;
    };
    const Case cases[] = {
        {"\x1b[24;2R", 2, ""},
        {"ab\x1b[1;3Rcd", 3, "abcd"},
        {"\x1b\x1b[5;2R", 2, "\x1b"},         // an ESC key just before the report
        {"\x1b[A\x1b[3;80R", 80, "\x1b[A"},   // an arrow key is not a report
        {"\x1b[5;2", 0, "\x1b[5;2"},          // not whole yet
        {"\x1b[;2R", 0, "\x1b[;2R"},
        {"\x1b[5;R", 0, "\x1b[5;R"},
        {"x", 0, "x"},
    };
    for (const Case& c : cases) {
        // The call edits its argument in place, so it works on a copy of the constant case.
        std::string bytes = c.sent;
        EXPECT_EQ(take_position_report(bytes), c.column) << c.sent;
        EXPECT_EQ(bytes, c.left);
    }
}

}  // namespace
