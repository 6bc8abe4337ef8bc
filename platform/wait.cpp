#include "platform/wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_watch.h"
#include "platform/link.h"

namespace {

std::function<void()> test_hook;

bool input_ready() { return console_key_waiting() || link_byte_waiting(); }

bool watched_file_changed(FileWatch* watch) { return watch != nullptr && file_watch_changed(*watch); }

// The poll's time limit: the clock's next second, or sooner the watch's next
// look at the file (a comparison, or a held change falling due).
int activity_timeout_ms(const FileWatch* watch) {
    const int to_second = clock_ms_to_next_second();
    const int to_look = watch != nullptr ? file_watch_ms_to_look(*watch) : -1;
    return to_look >= 0 ? std::min(to_second, to_look) : to_second;
}

// What the poll found nothing on need not be read right after it; what it
// found bytes on is read.
void note_polled_descriptors(const pollfd* fds, nfds_t count, int line_fd, int notice_fd, FileWatch* watch) {
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].fd == line_fd) link_note_polled(fds[i].revents != 0);
        if (fds[i].fd == notice_fd && watch != nullptr && fds[i].revents == 0) file_watch_note_quiet(*watch);
    }
}

}  // namespace

Woken wait_for_activity(FileWatch* watch) {
    console_refresh();
    link_flush();
    if (clock_is_test()) {
        if (test_hook) test_hook();
        if (input_ready()) return Woken::activity;
        if (watched_file_changed(watch)) return Woken::watched_file;
        const int limit = activity_timeout_ms(watch);
        if (limit < clock_ms_to_next_second()) {
            clock_pause_ms(limit);  // the watch's look comes before the second
        } else {
            clock_sleep_to_next_second();
        }
        return Woken::activity;
    }
    if (input_ready()) return Woken::activity;
    if (watched_file_changed(watch)) return Woken::watched_file;
    pollfd fds[3 + kConsoleRemoteWaitFds];
    nfds_t count = 0;
    const int line_fd = link_wait_fd();
    const int notice_fd = watch != nullptr ? file_watch_fd(*watch) : -1;
    for (const int fd : {console_key_fd(), line_fd, notice_fd}) {
        if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    }
    const nfds_t remote_first = count;
    count += console_remote_wait_fds(fds + count);  // a sysop attaching, and the watcher's keys
    const int ready = poll(fds, count, activity_timeout_ms(watch));
    if (ready >= 0) {
        note_polled_descriptors(fds, remote_first, line_fd, notice_fd, watch);
        console_remote_note_ready(fds + remote_first, count - remote_first);
    } else if (errno != EINTR) {
        clock_sleep_to_next_second();  // never spin when poll itself fails
    }
    // A key that came goes first; the change waits for the next wait.
    if (!input_ready() && watched_file_changed(watch)) return Woken::watched_file;
    return Woken::activity;
}

void wait_for_caller_byte(int limit_ms) {
    console_refresh();
    link_flush();
    if (clock_is_test()) {
        if (test_hook) test_hook();
        if (!link_byte_waiting()) clock_pause_ms(limit_ms);
        return;
    }
    if (link_byte_waiting()) return;
    const int fd = link_wait_fd();
    if (fd < 0) {
        clock_pause_ms(limit_ms);  // no line to wait on: the time still passes
        return;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, limit_ms) >= 0) {
        link_note_polled(p.revents != 0);
    } else if (errno != EINTR) {
        clock_pause_ms(limit_ms);
    }
}

void wait_for_next_second() {
    console_refresh();
    link_flush();
    if (clock_is_test() && test_hook) test_hook();
    clock_sleep_to_next_second();
}

void wait_set_test_hook(std::function<void()> hook) { test_hook = std::move(hook); }
