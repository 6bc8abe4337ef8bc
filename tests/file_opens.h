// Opens of a file, seen through inotify: how a test knows that another
// process has come to look at a lock file.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

// A watch on the current directory for opens of its files; -1 when none.
// Closes are watched too, though not counted: inotify merges an event into
// the last one queued when they are the same, so that without the close
// between them two opens of a file one after the other would count as one.
inline int watch_opens() {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0) return -1;
    if (inotify_add_watch(watch, ".", IN_OPEN | IN_CLOSE) < 0) {
        close(watch);
        return -1;
    }
    return watch;
}

// Counts opens of the named file until there are enough (one read may bring
// more than that); stops early when
// stop_fd has something to read (-1: no such descriptor) or wait_ms have
// passed without an event (-1: no limit). Gives the count.
inline int count_opens(int watch, const std::string& name, int enough, int stop_fd = -1, int wait_ms = -1) {
    int opens = 0;
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    while (opens < enough) {
        std::array<pollfd, 2> fds{{{watch, POLLIN, 0}, {stop_fd, POLLIN, 0}}};
        const int ready = poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || fds[1].revents != 0) return opens;
        const ssize_t n = read(watch, buffer.data(), buffer.size());
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            if ((event->mask & IN_OPEN) != 0 && event->len > 0 && name == event->name) ++opens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}
