#include "door/startup.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "door/call.h"
#include "door/caller_terminal.h"
#include "door/output.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/link.h"
#include "platform/watch_offer.h"
#include "support/error_beep.h"
#include "support/text_helpers.h"

namespace {

constexpr std::size_t kNameLimit = 34;
constexpr std::size_t kNameCut = 33;

// A drop file's lines, read from the first on; past the end a text reads
// empty and a number 0.
struct DropFileReader {
    std::vector<std::string> lines;
    std::size_t next = 0;
    bool failed = false;
};

std::string read_text(DropFileReader& reader) {
    if (reader.next >= reader.lines.size()) return {};
    return reader.lines[reader.next++];
}

void skip_lines(DropFileReader& reader, int count) {
    for (int i = 0; i < count; ++i) read_text(reader);
}

// A whole number from the front of a text, leading blanks skipped; the number
// ends at the next blank or control character.
bool parse_leading_number(const std::string& text, std::int64_t& value) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    std::size_t stop = start;
    while (stop < text.size() && static_cast<unsigned char>(text[stop]) > ' ') ++stop;
    const char* first = text.data() + start;
    // from_chars takes no plus sign; one is allowed only before a digit
    if (stop - start > 1 && first[0] == '+' && first[1] >= '0' && first[1] <= '9') ++first;
    const char* last = text.data() + stop;
    if (first == last) return false;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc{} && ptr == last;
}

std::int64_t read_number(DropFileReader& reader) {
    if (reader.next >= reader.lines.size()) return 0;
    std::int64_t value = 0;
    if (!parse_leading_number(read_text(reader), value)) reader.failed = true;
    return value;
}

std::int16_t as_minutes(std::int64_t minutes) {
    if (minutes > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    if (minutes < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(minutes);
}

std::int32_t as_speed(std::int64_t speed) {
    if (speed > std::numeric_limits<std::int32_t>::max() || speed < 0) return 0;
    return static_cast<std::int32_t>(speed);
}

void apply_name(Call& call, const std::string& name) {
    call.session.user_name = name_case(name);
    if (call.session.user_name.size() > kNameLimit) call.session.user_name.resize(kNameCut);
}

// The smaller of the configured limit and the caller's own time; a limit of
// 0 means the caller's time counts alone.
void apply_minutes(Call& call, std::int16_t minutes) {
    if (minutes < call.session.minutes_left) call.session.minutes_left = minutes;
    if (call.session.minutes_left == 0) call.session.minutes_left = minutes;
}

bool read_door_sys(Call& call, DropFileReader& reader) {
    const std::string port_line = read_text(reader);
    bool converted = false;
    if (port_line.size() >= 2) {
        const char digit = port_line[port_line.size() - 2];
        if (digit >= '0' && digit <= '9') {
            call.session.com_port = static_cast<std::int16_t>(digit - '0');
            call.session.local_mode = call.session.com_port == 0;
            converted = true;
        }
    }
    call.session.speed = as_speed(read_number(reader));
    skip_lines(reader, 2);
    call.session.speed = as_speed(read_number(reader));
    skip_lines(reader, 4);
    apply_name(call, read_text(reader));
    skip_lines(reader, 8);
    apply_minutes(call, as_minutes(read_number(reader)));
    call.session.ansi = read_text(reader) == "GR";
    call.session.screen_rows = static_cast<std::uint8_t>(read_number(reader) & 0xFF);
    return converted;
}

bool read_dorinfo(Call& call, DropFileReader& reader) {
    skip_lines(reader, 3);
    std::int64_t port = 0;
    const std::string port_line = read_text(reader);
    // A port number too big for the port field is no port number either, not
    // one wrapped round to another port.
    if (!parse_leading_number(port_line.size() > 3 ? port_line.substr(3) : std::string(), port) ||
        port < std::numeric_limits<std::int16_t>::min() || port > std::numeric_limits<std::int16_t>::max()) {
        port = 0;
    }
    call.session.com_port = static_cast<std::int16_t>(port);
    call.session.local_mode = call.session.com_port == 0;

    const std::string speed_line = read_text(reader);
    const std::size_t blank = speed_line.find(' ', 1);
    std::int64_t speed = 0;
    const bool converted = parse_leading_number(speed_line.substr(0, blank), speed);
    call.session.speed = as_speed(speed);

    skip_lines(reader, 1);
    const std::string first_name = read_text(reader);
    const std::string last_name = read_text(reader);
    apply_name(call, first_name + " " + last_name);
    skip_lines(reader, 1);
    call.session.ansi = (read_number(reader) & 0xFF) != 0;
    skip_lines(reader, 1);
    apply_minutes(call, as_minutes(read_number(reader)));
    call.session.screen_rows = 24;
    return converted;
}

// DOOR32.SYS: comm type, handle, speed, BBS, record, real name, alias,
// security, minutes, emulation, node.
bool read_door32(Call& call, DropFileReader& reader) {
    std::int64_t comm_type = 0;
    const bool converted = parse_leading_number(read_text(reader), comm_type) && comm_type >= 0 && comm_type <= 2;
    call.drop_file_line.from_door32 = true;
    call.drop_file_line.comm_type = static_cast<Door32CommType>(converted ? comm_type : 0);
    const std::int64_t handle = read_number(reader);
    call.drop_file_line.handle = handle < 0 || handle > 65535 ? -1 : static_cast<int>(handle);
    call.session.speed = as_speed(read_number(reader));
    skip_lines(reader, 2);
    const std::string real_name = read_text(reader);
    const std::string alias = read_text(reader);
    apply_name(call, alias.empty() ? real_name : alias);
    skip_lines(reader, 1);
    apply_minutes(call, as_minutes(read_number(reader)));
    call.session.ansi = read_number(reader) != 0;
    call.session.local_mode = call.drop_file_line.comm_type == Door32CommType::local;
    call.session.com_port = call.session.local_mode ? 0 : 1;
    return converted;
}

// Picks the backend that carries a remote call: a /STDIO switch first, then
// what a DOOR32.SYS hands down, else the serial device of the port. True
// when the line chosen is a serial one.
bool choose_caller_line(Call& call) {
    const DropFileLine& line = call.drop_file_line;
    if (switch_given(call, "STDIO")) {
        link_choose_stdio();
        return false;
    }
    if (line.from_door32 && line.comm_type == Door32CommType::telnet) {
        // Some BBSes name a socket but hand the call over on a terminal.
        if (link_stdin_live()) {
            link_choose_stdio();
        } else {
            link_choose_descriptor(line.handle, true);  // fails to open when it is not open
        }
        return false;
    }
    if (line.from_door32) {
        if (!link_descriptor_open(line.handle) && link_stdin_live()) {
            link_choose_stdio();
            return false;
        }
        link_choose_descriptor(line.handle, false);
        return true;
    }
    link_choose_serial_device(switch_text(call, "DEVICE:"));
    return true;
}

void apply_switches(Call& call) {
    if (switch_given(call, "NS")) {
        startup_line(" SYSOP snoop toggled off from command line.");
        call.session.snoop = false;
    }
    if (switch_given(call, "NB")) {
        startup_line(" Status bar toggled off from command line.");
        call.session.saved_status_bar_mode = call.session.status_bar_mode;
        call.session.status_bar_mode = StatusBarMode::none;
        draw_status_bar(call, StatusBarMode::none);
    }
    if (switch_given(call, "F")) {
        startup_line(" Fossil will be initialized.");
        call.session.fossil_init = true;
    }
}

// A byte that shows as a blank: a blank, a control byte (names are shown
// with control bytes blanked) or the code page's second blank, 255.
bool shows_as_blank(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 127 || byte == 255;
}

// A caller named as one of the refused names is told so, on the line and on
// the console, and the call ends before the door begins.
void refuse_caller_name(Call& call, std::initializer_list<std::string_view> refused_names) {
    for (const std::string_view refused : refused_names) {
        if (!name_refused(call.session.user_name, refused)) continue;
        const std::string line = "Sorry, the name \"" + std::string(refused) + "\" is reserved by this door.";
        if (!call.session.local_mode) send_line(call, line);  // in local mode the console is the caller's screen
        startup_line(" " + line);
        fossil_close(call, call.session.com_port);
        door_stop(0);
    }
}

// A drop file that is not there ends the start-up.
void require_drop_file(const std::string& path) {
    if (file_exists(file_find(path))) return;
    console_line(" \x16 Cannot find " + path);
    error_beep();
    wait_second_changes(3);
    door_stop(1);
}

}  // namespace

bool parse_node_number(const std::string& text, std::int16_t& node) {
    // The number must be the whole text: nothing before it, and no blank or
    // control byte that would end it early ("5 x" is no node 5).
    const bool one_word =
        std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    std::int64_t value = 0;
    if (!one_word || !parse_leading_number(text, value)) return false;
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        return false;
    }
    node = static_cast<std::int16_t>(value);
    return true;
}

void door_startup(Call& call, std::initializer_list<std::string_view> refused_names) {
    if (command_argument(call, 1).empty() && !switch_given(call, "L")) {
        startup_line(" A path to your door drop file MUST be specified on the command line.");
        console_line("   This door cannot operate without it!  Halting door operation.");
        error_beep();
        door_stop(1);
    }
    const std::string path = command_argument(call, 1);
    if (!command_argument(call, 2).empty()) {
        if (!parse_node_number(command_argument(call, 2), call.session.node_number)) {
            startup_line(" The node number passed to this door is invalid.  Please");
            console_line("   correct and retry.");
            error_beep();
            door_stop(1);
        }
        startup_line(" Operating as node #" + command_argument(call, 2) + ".");
    } else {
        call.session.node_number = 1;
    }
    apply_switches(call);

    if (switch_given(call, "L")) {
        local_login(call);
    } else {
        const DropFileKind kind = choose_drop_file_kind(path);
        require_drop_file(path);
        read_drop_file(call, kind, path);
    }
    if (switch_given(call, "STDIO") && call.session.local_mode) {
        call.session.local_mode = false;  // the caller is on standard input whatever the port
        call.session.com_port = 1;
    }
    if (!call.session.local_mode) {
        const bool serial_line = choose_caller_line(call);
        startup_line(" Initializing fossil routines for COM" + std::to_string(call.session.com_port) + ":");
        fossil_open(call, call.session.com_port);
        fossil_set_speed(call.session.com_port, call.session.speed);
        if (!carrier_present(call)) {
            startup_line(" Carrier lost on COM" + std::to_string(call.session.com_port) + ":");
            fossil_close(call, call.session.com_port);
            door_stop(0);
        }
        refuse_caller_name(call, refused_names);
        watch_offer_open(command_argument(call, 2));  // the sysop may watch the call from a terminal
        choose_caller_code_page(call, serial_line || link_paced());
    } else {
        refuse_caller_name(call, refused_names);
        console_attach_display();  // the door's own terminal is the sysop's and the caller's
    }
}

bool name_refused(const std::string& name, std::string_view refused) {
    const auto first = std::find_if_not(name.begin(), name.end(), shows_as_blank);
    const auto last = std::find_if_not(name.rbegin(), name.rend(), shows_as_blank).base();
    if (first >= last) return refused.empty();
    return upper_case(std::string(first, last)) == upper_case(std::string(refused));
}

DropFileKind choose_drop_file_kind(const std::string& path) {
    std::string name = file_full_path(path);
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    if (name.size() > 8) name.resize(8);
    name = upper_case(name);
    if (name.rfind("DOOR32", 0) == 0) return DropFileKind::door32;
    if (name.rfind("DOR", 0) == 0) return DropFileKind::dorinfo;
    if (name.rfind("DOOR", 0) == 0) return DropFileKind::door_sys;
    return DropFileKind::dorinfo;
}

void read_drop_file(Call& call, DropFileKind kind, const std::string& path) {
    std::string contents;
    call.session.local_mode = false;
    if (!file_read_all(path, contents)) {
        console_clear(0x07);
        console_move_cursor({1, 1});
        startup_line(" Error opening " + path);
        door_stop(0);
    }
    startup_line(" Reading door drop file " + path + ".");
    if (!parse_drop_file(call, kind, contents)) {
        console_line("Error reading " + path + ".");
        door_stop(0);
    }
}

bool parse_drop_file(Call& call, DropFileKind kind, const std::string& contents) {
    DropFileReader reader{text_lines(contents)};
    call.drop_file_line = DropFileLine{};
    bool converted = false;
    switch (kind) {
        case DropFileKind::door_sys: converted = read_door_sys(call, reader); break;
        case DropFileKind::door32: converted = read_door32(call, reader); break;
        case DropFileKind::dorinfo: converted = read_dorinfo(call, reader); break;
    }
    return converted && !reader.failed;
}

const DropFileLine& drop_file_line(const Call& call) { return call.drop_file_line; }

void local_login(Call& call) {
    startup_line(" Operating in local mode.");
    call.session.local_mode = true;
    console_text("What is your name: ");
    call.session.user_name = short_string(console_read_line());
    call.session.minutes_left = 60;
    call.session.speed = 38400;
    call.session.com_port = 0;
    console_text("Do you wish ANSI graphics? (Y/n) ");
    const std::string answer = console_read_line();
    call.session.ansi = answer.empty() || answer[0] == 'Y' || answer[0] == 'y';
    call.session.fossil_init = false;
}

void keep_console_lines_off_the_caller(const Call& call) {
    if (!switch_given(call, "STDIO") || !console_stderr_on_standard_io()) return;
    std::int16_t node = 1;  // a bad node number is reported in the log of node 1
    if (!command_argument(call, 2).empty() && !parse_node_number(command_argument(call, 2), node)) node = 1;
    console_log_to_file(file_find("QRVLNODE" + std::to_string(node) + ".LOG"));
}
