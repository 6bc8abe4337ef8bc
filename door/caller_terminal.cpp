#include "door/caller_terminal.h"

#include <charconv>
#include <cstdint>

#include "door/call.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "platform/clock.h"
#include "platform/wait.h"

namespace {

// The probe's character took one column. A CP437 terminal reports column 3
// (its two bytes drew two characters); a terminal that reports anything else
// is safest with single bytes too.
constexpr int kUtf8Column = 2;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end of a run of digits from start (start itself when there is none).
std::size_t digits_end(const std::string& bytes, std::size_t start) {
    while (start < bytes.size() && is_digit(bytes[start])) ++start;
    return start;
}

// The column of a whole report that begins at start, or 0; end is set past it.
int report_at(const std::string& bytes, std::size_t start, std::size_t& end) {
    if (bytes.compare(start, 2, "\x1b[") != 0) return 0;
    const std::size_t row_end = digits_end(bytes, start + 2);
    if (row_end == start + 2 || row_end >= bytes.size() || bytes[row_end] != ';') return 0;
    const std::size_t column_end = digits_end(bytes, row_end + 1);
    if (column_end == row_end + 1 || column_end >= bytes.size() || bytes[column_end] != 'R') return 0;
    int column = 0;
    const auto [ptr, ec] = std::from_chars(bytes.data() + row_end + 1, bytes.data() + column_end, column);
    if (ec != std::errc{} || ptr != bytes.data() + column_end || column <= 0) return 0;
    end = column_end + 1;
    return column;
}

void send_to_caller(const char* bytes) {
    for (const char* c = bytes; *c != '\0'; ++c) transmit_byte(static_cast<std::uint8_t>(*c));
    link_flush();
}

// Everything the caller has sent so far, added to received.
void take_waiting_bytes(std::string& received) {
    std::uint8_t byte = 0;
    while (link_receive(byte)) received += static_cast<char>(byte);
}

const char* code_page_name(CallerCodePage page) { return page == CallerCodePage::utf8 ? "UTF-8" : "CP437"; }

}  // namespace

int take_position_report(std::string& bytes) {
    for (std::size_t start = bytes.find('\x1b'); start != std::string::npos; start = bytes.find('\x1b', start + 1)) {
        std::size_t end = 0;
        const int column = report_at(bytes, start, end);
        if (column != 0) {
            bytes.erase(start, end - start);
            return column;
        }
    }
    return 0;
}

CallerCodePage code_page_from_column(int column) {
    return column == kUtf8Column ? CallerCodePage::utf8 : CallerCodePage::cp437;
}

CallerCodePage probe_caller_terminal(Call& call) {
    link_set_code_page(CallerCodePage::cp437);  // the probe's bytes must reach the terminal as they are
    send_to_caller(kTerminalProbe);
    const std::int64_t deadline = clock_elapsed_ms() + kProbeWaitMs;
    std::string received;
    int column = 0;
    while (carrier_present(call)) {
        take_waiting_bytes(received);
        column = take_position_report(received);
        const std::int64_t left = deadline - clock_elapsed_ms();
        if (column != 0 || left <= 0) break;
        wait_for_caller_byte(static_cast<int>(left));
    }
    link_push_back(received);  // keys typed meanwhile, in the order they came
    send_to_caller(kProbeWipe);
    return code_page_from_column(column);
}

void choose_caller_code_page(Call& call, bool serial_line) {
    CallerCodePage page = CallerCodePage::cp437;
    if (switch_given(call, "UTF8")) {
        page = CallerCodePage::utf8;
    } else if (switch_given(call, "CP437")) {
        page = CallerCodePage::cp437;
    } else if (!serial_line && call.session.ansi) {
        page = probe_caller_terminal(call);
    }
    link_set_code_page(page);
    startup_line(std::string(" Caller's terminal: ") + code_page_name(page));
}
