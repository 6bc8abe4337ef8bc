// One call through the door: everything the door kit keeps while it runs,
// built once at start-up and handed by reference to whatever uses it. The
// door kit's functions that touch the call take it as their first argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/caller_screen.h"
#include "door/lock.h"
#include "door/node_registry.h"
#include "door/session.h"
#include "door/startup.h"
#include "platform/screen_model.h"
#include "support/screen_windows.h"
#include "support/text_helpers.h"

// How many bytes went on a paced line in the clock second being counted.
struct OutputPacing {
    std::uint16_t sent_this_second = 0;
    SecondWatch second;  // the second that sent_this_second counts in
};

struct Call {
    CommandLine command_line;     // as scanned at start-up
    DoorSession session;          // the drop file's facts and the console settings
    DropFileLine drop_file_line;  // how the last drop file said the call arrives
    CallerScreen caller_screen;   // fed by every byte sent to the caller
    OutputPacing pacing;
    std::string last_minute_text;          // the watchdog's last clock minute
    CursorShape shape_before_snoop_off{};  // the sysop's cursor while snoop is off
    std::vector<HeldLock> held_locks;      // the lock files this process holds
    NodeMembership membership;             // this node's entry in the node registry
    RegionStack regions;                   // the local screen's saved rectangles

    Call() = default;
    // One call, never copied by accident: a copy would leave the locks and
    // the registry entry held twice.
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    Call(Call&&) = default;
    Call& operator=(Call&&) = default;
};
