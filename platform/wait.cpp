#include "platform/wait.h"

#include <poll.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"

namespace {

std::function<void()> test_hook;

bool input_ready() { return console_key_waiting() || link_byte_waiting(); }

}  // namespace

void wait_for_activity() {
    console_refresh();
    link_flush();
    if (clock_is_test()) {
        if (test_hook) test_hook();
        if (!input_ready()) clock_sleep_to_next_second();
        return;
    }
    if (input_ready()) return;
    pollfd fds[2 + kConsoleRemoteWaitFds];
    nfds_t count = 0;
    for (const int fd : {console_key_fd(), link_wait_fd()}) {
        if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    }
    const nfds_t remote_first = count;
    count += console_remote_wait_fds(fds + count);  // a sysop attaching, and the watcher's keys
    const int ready = poll(fds, count, clock_ms_to_next_second());
    if (ready >= 0) {
        console_remote_note_ready(fds + remote_first, count - remote_first);
    } else if (errno != EINTR) {
        clock_sleep_to_next_second();  // never spin when poll itself fails
    }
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
    if (poll(&p, 1, limit_ms) < 0 && errno != EINTR) clock_pause_ms(limit_ms);
}

void wait_for_next_second() {
    console_refresh();
    link_flush();
    if (clock_is_test() && test_hook) test_hook();
    clock_sleep_to_next_second();
}

void wait_set_test_hook(std::function<void()> hook) { test_hook = std::move(hook); }
