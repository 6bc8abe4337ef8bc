// Which code page the caller's terminal draws: forced by a switch, or asked
// of the terminal itself by where a probe leaves its cursor.
#pragma once

#include <string>

#include "platform/link.h"

struct Call;

// Milliseconds the door waits for the terminal's cursor-position report.
inline constexpr int kProbeWaitMs = 1500;

// What the probe sends: back to the line's start, one character whose UTF-8
// form is two bytes (one column on a UTF-8 terminal, two on a CP437 one),
// then a request for the cursor position.
inline constexpr char kTerminalProbe[] = "\r\xc3\xa9\x1b[6n";
// Wipes what the probe drew and leaves the cursor where it began.
inline constexpr char kProbeWipe[] = "\r  \r";

// Takes the first cursor-position report (ESC [ row ; column R) out of
// bytes; gives its column, or 0 when bytes hold no whole report.
int take_position_report(std::string& bytes);

// The code page a report's column shows; no report (0) means CP437.
CallerCodePage code_page_from_column(int column);

// Sends the probe and waits up to kProbeWaitMs for the report; whatever
// else the caller sent meanwhile is put back in front of the line's input.
CallerCodePage probe_caller_terminal(Call& call);

// Sets the caller line's code page: /UTF8 or /CP437 when given; otherwise
// the probe's answer when the line may carry a modern terminal (a socket
// or standard I/O, not a serial line) and the caller has ANSI; else CP437.
// Writes the choice on the console.
void choose_caller_code_page(Call& call, bool serial_line);
