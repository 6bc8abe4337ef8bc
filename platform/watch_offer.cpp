#include "platform/watch_offer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/link.h"
#include "platform/shell.h"
#include "platform/watch_protocol.h"
#include "platform/watch_socket.h"

namespace {

constexpr std::int64_t kStallLimitSeconds = 10;
// While the door is too busy to wait (a caller's stream of input), it still
// looks at its sockets this often.
constexpr auto kBusyLookInterval = std::chrono::milliseconds(10);

std::int64_t now_seconds() { return clock_seconds(clock_read()); }

struct Watcher {
    int fd = -1;
    std::string in;
    std::string out;
    std::int64_t last_progress = 0;  // when the watcher last took a byte, or had none waiting
    ScreenModel sent;
    bool sent_valid = false;
    bool shell_done = false;
    int shell_status = 0;
};

struct Offer {
    bool decided = false;  // the socket was made, or will not be
    int node = 1;
    int listen_fd = -1;
    std::int64_t accept_failed_at = -1;  // a second in which no watcher could be let in
    // What the last poll said about the sockets, and when it was taken.
    bool listen_ready = false;
    bool watcher_ready = false;
    std::chrono::steady_clock::time_point last_look{};
    std::string name;
    char remove_path[PATH_MAX] = {};  // kept whole for the signal handler
    Watcher watcher;
    std::deque<std::uint8_t> held_keys;  // keys that came while the shell ran
    const ScreenModel* screen = nullptr;  // the model the screen frames come from
};

Offer offer;

void drop_watcher() {
    if (offer.watcher.fd >= 0) watch_release_fd(offer.watcher.fd);
    offer.watcher = Watcher{};
    offer.watcher_ready = false;
}

// Sends what waits for the watcher without blocking; a watcher that has taken
// nothing for too long cannot keep up and is dropped.
void flush_watcher() {
    Watcher& w = offer.watcher;
    if (w.fd < 0) return;
    std::size_t sent = 0;
    while (sent < w.out.size()) {
        const ssize_t n = send(w.fd, w.out.data() + sent, w.out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        drop_watcher();
        return;
    }
    w.out.erase(0, sent);
    const std::int64_t now = now_seconds();
    if (sent > 0 || w.out.empty()) {
        w.last_progress = now;
    } else if (now - w.last_progress > kStallLimitSeconds) {
        drop_watcher();
    }
}

void queue_frame(const std::string& frame) {
    if (offer.watcher.fd < 0) return;
    if (offer.watcher.out.empty()) offer.watcher.last_progress = now_seconds();
    offer.watcher.out += frame;
    flush_watcher();
}

void refuse(int fd, const std::string& reason) {
    const std::string frame = watch_frame(kWatchRefused, reason);
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        // It goes away without the reason; it is refused all the same.
    }
    watch_release_fd(fd);
}

void take_frames() {
    Watcher& w = offer.watcher;
    WatchFrame frame;
    while (w.fd >= 0 && watch_take_frame(w.in, frame)) {
        if (frame.type == kWatchKeys) {
            for (const char key : watch_whole_keys(frame.payload)) {
                offer.held_keys.push_back(static_cast<std::uint8_t>(key));
            }
        } else if (frame.type == kWatchShellDone) {
            w.shell_done = true;
            w.shell_status = watch_status_from(frame.payload);
        }
    }
}

// Reads what the watcher sent; false when it has gone.
bool read_watcher() {
    Watcher& w = offer.watcher;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            w.in.append(buffer, static_cast<std::size_t>(n));
            take_frames();
            if (w.fd < 0) return false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        drop_watcher();  // closed, or broken
        return false;
    }
}

void let_watchers_in() {
    for (;;) {
        const int fd = accept4(offer.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: the caller waiting stays in the
            // queue, and the wait leaves it alone until the next second.
            if (errno != EAGAIN && errno != EWOULDBLOCK) offer.accept_failed_at = now_seconds();
            return;
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        const std::string node = std::to_string(offer.node);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
            refuse(fd, "Only the user that node " + node + " runs as may watch it.");
        } else if (offer.watcher.fd >= 0) {
            refuse(fd, "Node " + node + " is already being watched.");
        } else {
            offer.watcher = Watcher{};
            offer.watcher.fd = fd;
            queue_frame(watch_frame(kWatchWelcome, watch_welcome_payload(offer.node)));
        }
    }
}

// True when a live door answers on the socket file.
bool socket_answers(const sockaddr_un& address) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    watch_release_fd(fd);
    return answers;
}

// Removes a socket file that no door answers on; false when the name is
// taken by something else or by a live door.
bool clear_stale_socket(const sockaddr_un& address) {
    struct stat status {};
    if (lstat(offer.name.c_str(), &status) != 0) {
        if (errno == ENOENT) return true;
        watch_report("Cannot offer the console on " + offer.name + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISSOCK(status.st_mode)) {
        watch_report("Cannot offer the console: " + offer.name + " exists and is not a socket.");
        return false;
    }
    if (socket_answers(address)) {
        watch_report("Cannot offer the console: another door answers on " + offer.name + ".");
        return false;
    }
    if (unlink(offer.name.c_str()) != 0) {
        watch_report("Cannot remove the stale " + offer.name + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

void remember_remove_path() {
    char directory[PATH_MAX];
    std::string path = offer.name;
    if (getcwd(directory, sizeof directory) != nullptr) path = std::string(directory) + "/" + offer.name;
    if (path.size() >= sizeof offer.remove_path) path = offer.name;
    std::memcpy(offer.remove_path, path.c_str(), path.size() + 1);
}

void open_listening_socket() {
    offer.name = watch_socket_name(offer.node);
    sockaddr_un address{};
    if (!watch_socket_address(offer.name, address) || !clear_stale_socket(address)) return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        watch_report("Cannot offer the console: socket: " + std::string(std::strerror(errno)));
        return;
    }
    // Made unreadable to others from the start, then checked.
    const mode_t old_mask = umask(0177);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int bind_error = errno;
    umask(old_mask);
    if (!bound) {
        watch_report("Cannot offer the console on " + offer.name + ": " + std::strerror(bind_error));
        watch_release_fd(fd);
        return;
    }
    remember_remove_path();
    struct stat status {};
    bool ready = chmod(offer.name.c_str(), 0600) == 0 && lstat(offer.name.c_str(), &status) == 0;
    if (ready && (status.st_mode & 0077) != 0) {
        ready = false;
        errno = EPERM;  // the file system keeps it open to others
    }
    if (!ready || listen(fd, 4) != 0) {
        watch_report("Cannot offer the console on " + offer.name + ": " + std::strerror(errno));
        watch_release_fd(fd);
        if (unlink(offer.name.c_str()) != 0) {
            watch_report("Cannot remove " + offer.name + ": " + std::strerror(errno));
        }
        offer.remove_path[0] = '\0';
        return;
    }
    offer.listen_fd = fd;
}

// Up to kConsoleRemoteWaitFds descriptors for the door's wait: the listening
// socket and the watcher (writable too while a frame is going out).
nfds_t offer_wait_fds(pollfd* fds) {
    nfds_t count = 0;
    if (offer.listen_fd >= 0 && offer.accept_failed_at != now_seconds()) {
        fds[count++] = pollfd{offer.listen_fd, POLLIN, 0};
    }
    if (offer.watcher.fd >= 0) {
        const short events = static_cast<short>(POLLIN | (offer.watcher.out.empty() ? 0 : POLLOUT));
        fds[count++] = pollfd{offer.watcher.fd, events, 0};
    }
    return count;
}

// What the door's poll found on those descriptors. A watcher is let in, and
// its keys are read, only when a poll has said they are there.
void note_sockets_ready(const pollfd* fds, nfds_t count) {
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == offer.listen_fd) offer.listen_ready = true;
        if (fds[i].fd == offer.watcher.fd && (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
            offer.watcher_ready = true;
        }
    }
    offer.last_look = std::chrono::steady_clock::now();
}

// The sockets are read when a poll says so. A door kept busy by a stream of
// the caller's input does not reach its wait, so it looks now and then itself.
void look_when_busy() {
    if (offer.listen_fd < 0 && offer.watcher.fd < 0) return;
    if (offer.listen_ready || offer.watcher_ready) return;
    if (std::chrono::steady_clock::now() - offer.last_look < kBusyLookInterval) return;
    pollfd fds[kConsoleRemoteWaitFds];
    const nfds_t count = offer_wait_fds(fds);
    if (poll(fds, count, 0) >= 0) note_sockets_ready(fds, count);
}

// Lets a watcher in or refuses it, and appends the keys the watcher sent.
void keys_from_watcher(std::deque<std::uint8_t>& keys) {
    look_when_busy();
    if (offer.listen_ready) {
        offer.listen_ready = false;
        let_watchers_in();
    }
    if (offer.watcher_ready) {
        offer.watcher_ready = false;
        read_watcher();
    }
    while (!offer.held_keys.empty()) {
        keys.push_back(offer.held_keys.front());
        offer.held_keys.pop_front();
    }
}

// Sends the screen to the watcher when it differs from the last frame sent.
// Never blocks: while the watcher is still taking an earlier frame, the
// latest screen follows when it has.
void send_screen(const ScreenModel& model) {
    offer.screen = &model;
    Watcher& w = offer.watcher;
    if (w.fd < 0) return;
    flush_watcher();
    if (w.fd < 0 || !w.out.empty()) return;  // the latest screen goes when this has
    if (w.sent_valid && watch_same_screen(w.sent, model)) return;
    w.sent = model;
    w.sent_valid = true;
    queue_frame(watch_frame(kWatchScreen, watch_screen_payload(model)));
}

void send_bell() { queue_frame(watch_frame(kWatchBell)); }

// In a remote call the sysop's shell runs on the watcher's terminal: sends
// the latest screen and the shell request, and waits for the shell to end, as
// a shell at the console holds the door. False when no watcher is attached
// (nothing was run); else true with the shell's status as shell_run gives it
// (platform/shell.h), or kShellLost when the watcher went away meanwhile.
// The watcher runs its own $COMSPEC, $SHELL or /bin/sh.
bool shell_on_watcher(int& status) {
    Watcher& w = offer.watcher;
    if (w.fd < 0) return false;
    // Whatever is still going out goes first, then the latest screen.
    while (w.fd >= 0 && !w.out.empty()) {
        pollfd p{w.fd, POLLOUT, 0};
        if (poll(&p, 1, 1000) < 0 && errno != EINTR) drop_watcher();
        flush_watcher();
    }
    if (offer.screen != nullptr) send_screen(*offer.screen);
    w.shell_done = false;
    queue_frame(watch_frame(kWatchShell));
    // The door waits for the shell, as it would at its own console.
    while (w.fd >= 0 && !w.shell_done) {
        pollfd p{w.fd, static_cast<short>(POLLIN | (w.out.empty() ? 0 : POLLOUT)), 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) {
            drop_watcher();
            break;
        }
        flush_watcher();
        if (w.fd >= 0) read_watcher();
    }
    status = w.fd >= 0 ? w.shell_status : kShellLost;
    w.shell_done = false;
    return true;
}

// Closes the watcher and the socket and removes the socket file.
void close_offer() {
    if (offer.watcher.fd >= 0 && offer.screen != nullptr) send_screen(*offer.screen);
    drop_watcher();
    if (offer.listen_fd >= 0) watch_release_fd(offer.listen_fd);
    offer.listen_fd = -1;
    if (offer.remove_path[0] != '\0' && unlink(offer.remove_path) != 0 && errno != ENOENT) {
        watch_report(std::string("Cannot remove ") + offer.remove_path + ": " + std::strerror(errno));
    }
    offer.remove_path[0] = '\0';
}

// From a signal handler: removes the socket file only.
void remove_socket_from_signal() {
    if (offer.remove_path[0] != '\0') unlink(offer.remove_path);  // nothing to do if it fails
}

static_assert(kConsoleRemoteWaitFds >= 2, "the listening socket and the watcher");

// What the console calls; the watch is known to it by this record alone.
constexpr ConsoleRemote kOfferRemote{
    .read_keys = keys_from_watcher,
    .show = send_screen,
    .bell = send_bell,
    .wait_fds = offer_wait_fds,
    .note_ready = note_sockets_ready,
    .run_shell = shell_on_watcher,
    .close = close_offer,
    .remove_from_signal = remove_socket_from_signal,
};

}  // namespace

// The console is offered in a remote call only: once a caller's line is
// open and no display has the door's own terminal.
void watch_offer_open(const std::string& node_text) {
    if (offer.decided) return;
    offer.decided = true;
    if (!node_text.empty() && !watch_parse_node(node_text, offer.node)) return;
    if (link_wait_fd() < 0 || display_active()) return;
    open_listening_socket();
    if (offer.listen_fd >= 0) console_set_remote(&kOfferRemote);
}

bool watch_attached() { return offer.watcher.fd >= 0; }
