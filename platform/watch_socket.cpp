/*
 * Builds the socket address, releases descriptors and passes on log lines for both ends of the
 * watch, keeping nothing between calls.
 */
#include "platform/watch_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"

bool watch_socket_address(const std::string& name, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // A name as long as sun_path is refused too, since the closing NUL is copied with it.
    if (name.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    return true;
}

void watch_release_fd(int fd) {
    if (close(fd) != 0) return;
}

void watch_report(const std::string& line) { console_log_line(line); }
