// The watcher's end of the sysop's watch of a remote call (the door's end is
// platform/watch_offer.h).
#pragma once

#include <string>

// `qrvl /WATCH:<node>`: attaches to the node's socket in the current
// directory and shows the node on this terminal, through the console's model
// and display, until the door ends or the sysop presses Ctrl-] (a key the
// door never needs). The sysop's keys go to the door, and a shell the door
// asks for runs here. Returns the exit code: 0, or 1 after a one-line message
// on standard error. Needs console_init first.
int watch_node(const std::string& node_text);
