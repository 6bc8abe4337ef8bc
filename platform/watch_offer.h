// The door's end of the sysop's watch of a remote call. A door serving a
// caller offers its console on a Unix-domain socket in the game directory,
// QRVLNODE<node>.SOCK (mode 0600); `qrvl /WATCH:<node>` (platform/watcher.h)
// attaches to it, draws the node's screen and sends the sysop's keys, which
// the door takes as its local keyboard. At most one watcher at a time, and
// only the user the door runs as (the socket's mode and the peer's
// credentials are both checked). The door never waits on a watcher: its
// socket is non-blocking, frames are coalesced while the watcher is slow, and
// a watcher that takes no byte for ten seconds is dropped. A watcher that
// goes away leaves the call as it was. The frames are in
// platform/watch_protocol.h.
#pragma once

#include <string>

// Offers the console for the node given on the command line (empty: node 1;
// a node that is no number offers nothing). Called once by the start-up when
// the caller's line is open; the socket is made only for a real line (not a
// test's) while no display has the door's own terminal. A stale socket of the
// same name is removed first. Once the socket is made the offer attaches to
// the console as its remote (platform/console.h), which from then on sends it
// the screen, takes its keys, and closes it when the terminal is given back.
// Without this call (tests, local mode) nothing is offered.
void watch_offer_open(const std::string& node_text);

bool watch_attached();
