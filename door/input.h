// Keys from the caller and the sysop, the line editor, and the watchdog that
// counts the caller's minutes and idle time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "door/keys.h"
#include "platform/file_watch.h"

struct Call;

// Scan codes that a reader takes back as keys instead of having them acted
// on as hot keys (the field editor's arrows).
using ScanFilter = bool (*)(std::uint8_t scan);

// One pass of the watchdog (minutes, idle time, a lost carrier) and of the
// sysop's keyboard: the key read, if any, with a hot key already acted on
// unless the filter keeps its scan code.
Key door_poll(Call& call, ScanFilter keep = nullptr);

// How each pass of next_key reads the two sides. The poll is door_poll.
enum class KeyOrder : std::uint8_t {
    keyboard_then_caller,  // the poll, then the caller, whose byte replaces the sysop's key
    caller_then_keyboard,  // the caller; the poll only when the caller sent no key
    keyboard_else_caller,  // the poll only when a key waits at the keyboard, else the
                           // caller: a look that never waits and costs no minute
    keyboard_only,         // the poll; the caller's bytes stay in the line's buffer
};

struct KeyRead {
    KeyOrder order = KeyOrder::keyboard_then_caller;
    bool wait = true;           // false: one pass, whatever it brings
    ScanFilter keep = nullptr;  // see door_poll
    FileWatch* watch = nullptr;  // also end the wait when this file changes
};

// The next key from the caller or the sysop. Each pass polls and reads in the
// order asked; while passes bring no key, it waits for either side or the
// clock's next second. Returns the key, or what the last pass brought once
// exit_requested is set (a lost carrier, the time used up, ALT-T). With a
// watch, a change of the watched file that comes while no key does ends it
// too, as a key of source watched_file.
Key next_key(Call& call, const KeyRead& how = {});

// Whether a key came from either side (and was consumed); never waits.
bool key_waiting(Call& call);

// What a prompt follows while its line is empty: when the watched file
// changes, refresh brings what the prompt belongs to up to date; when it had
// to draw something it leaves the cursor where the field starts and says so,
// and the field is drawn again there. With text in the line the change waits
// until the line is empty again; an answer given meanwhile leaves it noticed
// for the next prompt that follows the file.
struct PromptFollow {
    FileWatch* watch = nullptr;
    std::function<bool()> refresh;
};

// Reads an answer of at most max_length characters, starting from line.
void CONTROL_INPUT(Call& call, std::string& line, int max_length, const PromptFollow& follow = {});

// Marks the current minute as seen, so a boundary passed while waiting at a
// prompt is not charged twice.
void watchdog_mark_minute(Call& call);
