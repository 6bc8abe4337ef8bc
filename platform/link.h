// The caller's link: the line that carries the call. One backend is chosen at
// start-up: a serial device, a descriptor inherited from the BBS (a telnet
// socket or a serial line), or standard input and output. Tests put the
// caller in memory.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/wire_text.h"

// A caller held in memory: what the caller types waits in incoming, what the
// door sends collects in outgoing.
struct MemoryLink {
    std::deque<std::uint8_t> incoming;
    std::string outgoing;
    bool carrier = true;
    bool open = false;
    bool paced = false;  // behaves as a serial line, held to its speed
};

// Tests: serve the call through this memory link (nullptr: no test link),
// a PC terminal's until link_set_code_page says otherwise.
void link_use_memory(MemoryLink* link);

// The backend for the next link_open. A serial device path of "" means the
// port's own device, /dev/ttyS<port-1>.
void link_choose_serial_device(const std::string& device_path);
void link_choose_descriptor(int fd, bool telnet);
void link_choose_stdio();

// Whether standard input can carry a call: a terminal, a pipe or a socket
// (not a regular file, /dev/null or a closed descriptor).
bool link_stdin_live();
// Whether a descriptor handed down by the BBS is open.
bool link_descriptor_open(int fd);

// Opens the chosen line for a port (1 = COM1); false when no line answers.
bool link_open(int port);
// Sends what is still buffered and gives the line back as it was found.
void link_close();
// Whether a line is open (from link_open until link_close).
bool link_is_open();

// Whether the caller is still there. Where the line has no carrier detect of
// its own, bytes that came before a hang-up are all handed out first: while
// some wait, the line is not asked again; nor is a line that answered (a read
// or a look for a hang-up) within the last 20 ms.
bool link_carrier();
// True for serial lines, whose output the door holds to the line speed.
bool link_paced();
bool link_byte_waiting();
// Takes one received byte; false when none was waiting. The line is read a
// block at a time; the bytes are handed out from the link's own buffer.
bool link_receive(std::uint8_t& byte);
// Puts bytes back in front of what the caller sent, to be received again
// first and in the same order.
void link_push_back(const std::string& bytes);
// Queues a CP437 byte for the caller in the line's code page; link_flush sends
// the queue in one write (the waits for input call it); a queue of 16 KiB goes
// out at once. Returns how many bytes that puts on the line (a clear screen
// also sends a cursor-home after it), before telnet doubles a 255.
std::size_t link_transmit(std::uint8_t byte);
void link_flush();

// The code page of the caller's terminal; CP437 until set. Inside the door
// every text stays CP437: bytes are translated only as they cross the line.
void link_set_code_page(CallerCodePage page);
CallerCodePage link_code_page();

// From a signal handler: true when a line is open, which a hang-up signal
// then drops (the call ends like any lost carrier).
bool link_hang_up_from_signal();

// Descriptor to wait on for the caller's bytes, or -1.
int link_wait_fd();
// What a wait's poll found on link_wait_fd(): with nothing to read, the looks
// for bytes that follow at once need not read the line; with bytes, the next
// look reads them.
void link_note_polled(bool readable);
