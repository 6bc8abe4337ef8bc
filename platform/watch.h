// The sysop's watch of a remote call. A door serving a caller offers its
// console on a Unix-domain socket in the game directory, QRVLNODE<node>.SOCK
// (mode 0600); `qrvl /WATCH:<node>` run in the sysop's terminal attaches to it,
// draws the node's screen and sends the sysop's keys, which the door takes as
// its local keyboard. At most one watcher at a time, and only the user the
// door runs as (the socket's mode and the peer's credentials are both checked).
// The door never waits on a watcher: its socket is non-blocking, frames are
// coalesced while the watcher is slow, and a watcher that takes no byte for
// ten seconds is dropped. A watcher that goes away leaves the call as it was.
//
// Protocol: a stream of frames, each a type byte, a payload length (16 bits,
// most significant byte first) and the payload.
//
//   door -> watcher
//     'W' welcome     version (1 byte, 1), node number (16 bits, signed);
//                     the first frame a watcher that is let in receives
//     'R' refused     one line of text saying why; the door then closes
//     'S' screen      cursor column, cursor row (0-based), cursor start and
//                     end scan lines (start and end 255: hidden), then the
//                     25 rows of 80 cells, each a CP437 character and a PC
//                     attribute: 4004 bytes. Always the whole screen.
//     'B' bell        the error tone; no payload
//     'X' shell       run the sysop's shell on the watcher's terminal now;
//                     no payload; answered with 'D'
//   watcher -> door
//     'K' keys        PC key codes: an ASCII byte, or 0 followed by a scan code
//     'D' shell done  the shell's status as shell_run gives it
//                     (platform/shell.h), 32 bits, signed, most significant
//                     byte first
//
// Frames of an unknown type are skipped, so either side can grow.
#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <string>

#include "platform/screen_model.h"

// ---- The door's side -------------------------------------------------------

// Arms the offer for the node given on the command line (empty: node 1). The
// socket is made once a caller's line is open and the console is headless;
// a stale socket of the same name is removed first. Without this call (tests,
// local mode) nothing is offered.
void watch_offer_later(const std::string& node_text);

// Lets a watcher in or refuses it, and appends the keys the watcher sent.
void watch_read_keys(std::deque<std::uint8_t>& keys);

// Sends the screen to the watcher when it differs from the last frame sent.
// Never blocks: while the watcher is still taking an earlier frame, the
// latest screen follows when it has.
void watch_send_screen(const ScreenModel& model);

void watch_bell();

bool watch_attached();

// Up to kWatchWaitFds descriptors for the door's wait: the listening socket
// and the watcher (writable too while a frame is going out). Returns how many.
constexpr int kWatchWaitFds = 2;
nfds_t watch_wait_fds(pollfd* fds);
// What the door's poll found on those descriptors. A watcher is let in, and
// its keys are read, only when a poll has said they are there.
void watch_note_ready(const pollfd* fds, nfds_t count);

// In a remote call the sysop's shell runs on the watcher's terminal: sends
// the latest screen and the shell request, and waits for the shell to end, as
// a shell at the console holds the door. False when no watcher is attached
// (nothing was run); else true with the shell's status as shell_run gives it
// (platform/shell.h), or kShellLost when the watcher went away meanwhile.
// The watcher runs its own $COMSPEC, $SHELL or /bin/sh.
bool watch_run_shell(int& status);

// Closes the watcher and the socket and removes the socket file.
void watch_close();
// From a signal handler: removes the socket file only.
void watch_remove_socket_from_signal();

// ---- The watcher's side ----------------------------------------------------

// `qrvl /WATCH:<node>`: attaches to the node's socket in the current
// directory and shows the node on this terminal, through the console's model
// and display, until the door ends or the sysop presses Ctrl-] (a key the
// door never needs). Returns the exit code: 0, or 1 after a one-line message
// on standard error. Needs console_init first.
int watch_node(const std::string& node_text);
