// What both ends of the watch need of the node's socket file: its address,
// letting a descriptor go, and a failure told on standard error.
#pragma once

#include <sys/un.h>

#include <string>

// False when the name does not fit a socket address.
bool watch_socket_address(const std::string& name, sockaddr_un& address);

// The descriptor is released whatever close reports: nothing is left to do.
void watch_release_fd(int fd);

// One line on the console's log: standard error (the log the BBS keeps of a
// door, or the sysop's terminal for the watcher) or the node's log file.
void watch_report(const std::string& line);
