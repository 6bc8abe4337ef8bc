// The caller's link: the line that carries the call. One backend is chosen at
// start-up; tests put the caller in memory.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

// A caller held in memory: what the caller types waits in incoming, what the
// door sends collects in outgoing.
struct MemoryLink {
    std::deque<std::uint8_t> incoming;
    std::string outgoing;
    bool carrier = true;
    bool open = false;
    bool paced = false;  // behaves as a serial line, held to its speed
};

// Tests: serve the call through this memory link (nullptr: no test link).
void link_use_memory(MemoryLink* link);

// Opens the line for a port (1 = COM1); false when no line answers.
bool link_open(int port);
void link_close();

bool link_carrier();
// True for serial lines, whose output the door holds to the line speed.
bool link_paced();
bool link_byte_waiting();
// Takes one received byte; false when none was waiting.
bool link_receive(std::uint8_t& byte);
void link_transmit(std::uint8_t byte);

// Descriptor to wait on for the caller's bytes, or -1.
int link_wait_fd();
