#include "platform/watch.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/link.h"
#include "platform/shell.h"

namespace {

constexpr char kWelcome = 'W';
constexpr char kRefused = 'R';
constexpr char kScreen = 'S';
constexpr char kBell = 'B';
constexpr char kShell = 'X';
constexpr char kKeys = 'K';
constexpr char kShellDone = 'D';

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 3;
constexpr std::size_t kScreenPayloadSize = 4 + kScreenRows * kScreenColumns * 2;
constexpr std::int64_t kStallLimitSeconds = 10;
constexpr int kWelcomeWaitMs = 30'000;
constexpr std::uint8_t kLeaveKey = 0x1D;  // Ctrl-]
// While the door is too busy to wait (a caller's stream of input), it still
// looks at its sockets this often.
constexpr auto kBusyLookInterval = std::chrono::milliseconds(10);

// ---- Frames ------------------------------------------------------------------

struct Frame {
    char type = 0;
    std::string payload;
};

std::string make_frame(char type, const std::string& payload = {}) {
    const std::size_t size = payload.size() < 0xFFFF ? payload.size() : 0xFFFF;
    std::string frame;
    frame += type;
    frame += static_cast<char>((size >> 8) & 0xFF);
    frame += static_cast<char>(size & 0xFF);
    frame.append(payload, 0, size);
    return frame;
}

// Takes the first complete frame off the front of the buffer.
bool take_frame(std::string& buffer, Frame& frame) {
    if (buffer.size() < kHeaderSize) return false;
    const std::size_t size = (static_cast<std::size_t>(static_cast<std::uint8_t>(buffer[1])) << 8) |
                             static_cast<std::uint8_t>(buffer[2]);
    if (buffer.size() < kHeaderSize + size) return false;
    frame.type = buffer[0];
    frame.payload = buffer.substr(kHeaderSize, size);
    buffer.erase(0, kHeaderSize + size);
    return true;
}

std::string int_bytes(std::int64_t value, int count) {
    std::string bytes;
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
        bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> shift) & 0xFF);
    }
    return bytes;
}

std::int32_t int32_from(const std::string& bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    }
    return static_cast<std::int32_t>(value);
}

std::string screen_payload(const ScreenModel& model) {
    std::string payload;
    payload.reserve(kScreenPayloadSize);
    payload += static_cast<char>(model.cursor.column - 1);  // counted from 0 on the wire
    payload += static_cast<char>(model.cursor.row - 1);
    payload += static_cast<char>(model.cursor_shape.start);
    payload += static_cast<char>(model.cursor_shape.end);
    for (const auto& row : model.cells) {
        for (const ScreenCell& cell : row) {
            payload += static_cast<char>(cell.ch);
            payload += static_cast<char>(cell.attr);
        }
    }
    return payload;
}

bool read_screen_payload(const std::string& payload, ScreenModel& model) {
    if (payload.size() != kScreenPayloadSize) return false;
    const auto byte = [&payload](std::size_t i) { return static_cast<std::uint8_t>(payload[i]); };
    const int col = byte(0);
    const int row = byte(1);
    model.cursor.column = (col < kScreenColumns ? col : kScreenColumns - 1) + 1;
    model.cursor.row = (row < kScreenRows ? row : kScreenRows - 1) + 1;
    model.cursor_shape.start = byte(2);
    model.cursor_shape.end = byte(3);
    std::size_t at = 4;
    for (auto& cells : model.cells) {
        for (ScreenCell& cell : cells) {
            cell.ch = byte(at++);
            cell.attr = byte(at++);
        }
    }
    return true;
}

bool same_screen(const ScreenModel& a, const ScreenModel& b) {
    return a.cells == b.cells && a.cursor == b.cursor && a.cursor_shape == b.cursor_shape;
}

// A node number as the door takes it from its command line.
bool parse_node(const std::string& text, int& node) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') ++first;
    long value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc{} || ptr != last) return false;
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        return false;
    }
    node = static_cast<int>(value);
    return true;
}

std::string socket_name(int node) { return "QRVLNODE" + std::to_string(node) + ".SOCK"; }

bool socket_address(const std::string& name, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    return true;
}

// The descriptor is released whatever close reports: nothing is left to do.
void release_fd(int fd) {
    if (close(fd) != 0) return;
}

void report(const std::string& line) {
    const std::string text = line + "\n";
    if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size()) return;  // no log left
    std::fflush(stderr);
}

std::int64_t now_seconds() { return clock_seconds(clock_read()); }

// ---- The door's side -----------------------------------------------------------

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
    bool armed = false;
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
    if (offer.watcher.fd >= 0) release_fd(offer.watcher.fd);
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
    const std::string frame = make_frame(kRefused, reason);
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        // It goes away without the reason; it is refused all the same.
    }
    release_fd(fd);
}

void take_frames() {
    Watcher& w = offer.watcher;
    Frame frame;
    while (w.fd >= 0 && take_frame(w.in, frame)) {
        if (frame.type == kKeys) {
            std::string& keys = frame.payload;
            // An extended key is never split: a lone 0 at the end is dropped.
            std::size_t count = 0;
            while (count < keys.size()) count += keys[count] == 0 ? 2 : 1;
            if (count > keys.size()) keys.pop_back();
            for (const char key : keys) offer.held_keys.push_back(static_cast<std::uint8_t>(key));
        } else if (frame.type == kShellDone) {
            w.shell_done = true;
            w.shell_status = int32_from(frame.payload);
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
            queue_frame(make_frame(kWelcome, int_bytes(kVersion, 1) + int_bytes(offer.node, 2)));
        }
    }
}

// True when a live door answers on the socket file.
bool socket_answers(const sockaddr_un& address) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    release_fd(fd);
    return answers;
}

// Removes a socket file that no door answers on; false when the name is
// taken by something else or by a live door.
bool clear_stale_socket(const sockaddr_un& address) {
    struct stat status {};
    if (lstat(offer.name.c_str(), &status) != 0) {
        if (errno == ENOENT) return true;
        report("Cannot offer the console on " + offer.name + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISSOCK(status.st_mode)) {
        report("Cannot offer the console: " + offer.name + " exists and is not a socket.");
        return false;
    }
    if (socket_answers(address)) {
        report("Cannot offer the console: another door answers on " + offer.name + ".");
        return false;
    }
    if (unlink(offer.name.c_str()) != 0) {
        report("Cannot remove the stale " + offer.name + ": " + std::strerror(errno));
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

void open_offer() {
    offer.name = socket_name(offer.node);
    sockaddr_un address{};
    if (!socket_address(offer.name, address) || !clear_stale_socket(address)) return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        report("Cannot offer the console: socket: " + std::string(std::strerror(errno)));
        return;
    }
    // Made unreadable to others from the start, then checked.
    const mode_t old_mask = umask(0177);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int bind_error = errno;
    umask(old_mask);
    if (!bound) {
        report("Cannot offer the console on " + offer.name + ": " + std::strerror(bind_error));
        release_fd(fd);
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
        report("Cannot offer the console on " + offer.name + ": " + std::strerror(errno));
        release_fd(fd);
        if (unlink(offer.name.c_str()) != 0) report("Cannot remove " + offer.name + ": " + std::strerror(errno));
        offer.remove_path[0] = '\0';
        return;
    }
    offer.listen_fd = fd;
}

// The console is offered in a remote call only: once a caller's line is
// open and no display has the door's own terminal.
void offer_when_due() {
    if (!offer.armed || offer.decided) return;
    if (link_wait_fd() < 0 || display_active()) return;
    offer.decided = true;
    open_offer();
}

void note_ready(const pollfd* fds, nfds_t count) {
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
    pollfd fds[kWatchWaitFds];
    const nfds_t count = watch_wait_fds(fds);
    if (poll(fds, count, 0) >= 0) note_ready(fds, count);
}

// ---- The watcher's side ----------------------------------------------------------

// The watcher shows the door's screen as its own console's: the frames go
// into the console's model, and the console's display draws them.
struct Client {
    int fd = -1;
    int node = 1;
    std::string in;
};

bool send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads what the door has sent; false when it has closed.
bool receive(Client& client) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            client.in.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

int fail(const std::string& line) {
    report("qrvl /WATCH: " + line);
    return 1;
}

// Connects to the node's socket and checks that it is the sysop's own door.
int connect_to_node(Client& client) {
    const std::string name = socket_name(client.node);
    const std::string node = "node " + std::to_string(client.node);
    sockaddr_un address{};
    if (!socket_address(name, address)) return fail("bad node number");
    struct stat status {};
    if (lstat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) return fail("no " + node + " is running in this directory (no " + name + ").");
        return fail(name + ": " + std::strerror(errno));
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 0077) != 0) {
        return fail(name + " is not a door's socket of this user; not attaching.");
    }
    client.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client.fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (connect(client.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == ECONNREFUSED) return fail(node + " is not running (" + name + " is left over).");
        return fail("cannot attach to " + node + ": " + std::strerror(errno));
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(client.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        return fail(name + " is served by another user; not attaching.");
    }
    return 0;
}

// Waits for the door to let the watcher in.
int await_welcome(Client& client) {
    const std::string node = "node " + std::to_string(client.node);
    Frame frame;
    int waited_ms = 0;
    bool open = true;
    while (!take_frame(client.in, frame)) {
        if (!open) return fail(node + " closed the connection.");
        pollfd p{client.fd, POLLIN, 0};
        const int ready = poll(&p, 1, 1000);
        if (ready < 0 && errno != EINTR) return fail(std::string("poll: ") + std::strerror(errno));
        if (ready == 0 && (waited_ms += 1000) >= kWelcomeWaitMs) return fail(node + " does not answer.");
        if (ready > 0) open = receive(client);
    }
    if (frame.type == kRefused) return fail(frame.payload);
    if (frame.type != kWelcome || frame.payload.empty() || static_cast<std::uint8_t>(frame.payload[0]) != kVersion) {
        return fail(node + " speaks another version of the watch.");
    }
    return 0;
}

// The door's shell request: the sysop's shell on this terminal, with the
// display lent out and taken back as at a console of its own.
bool shell_for_door(const Client& client) {
    const int status = shell_run(shell_program());
    return send_all(client.fd, make_frame(kShellDone, int_bytes(status, 4)));
}

enum class Ending { door_ended, sysop_left, terminal_gone, broken };

// Draws and answers what the door sent; false when the watch cannot go on.
bool handle_frames(Client& client) {
    Frame frame;
    while (take_frame(client.in, frame)) {
        switch (frame.type) {
            case kScreen: {
                ScreenModel sent;
                if (read_screen_payload(frame.payload, sent)) console_show_screen(sent);
                break;
            }
            case kBell: console_bell(); break;
            case kShell:
                if (!shell_for_door(client)) return false;
                break;
            default: break;  // a frame of a later version
        }
    }
    console_refresh();
    return true;
}

// Sends the sysop's keys; false with the reason when the watch ends here.
bool pass_keys(const Client& client, Ending& ending) {
    std::string payload;
    bool leave = false;
    while (!leave && console_key_waiting()) {
        const std::uint8_t key = console_read_key();
        if (key == 0) {
            payload += '\0';
            payload += static_cast<char>(console_read_key());
        } else if (key == kLeaveKey) {
            leave = true;
        } else {
            payload += static_cast<char>(key);
        }
    }
    if (!payload.empty() && !send_all(client.fd, make_frame(kKeys, payload))) {
        ending = Ending::door_ended;
        return false;
    }
    if (leave) {
        ending = Ending::sysop_left;
        return false;
    }
    if (console_key_fd() < 0) {  // the terminal hung up
        ending = Ending::terminal_gone;
        return false;
    }
    return true;
}

Ending watch_until_the_end(Client& client) {
    Ending ending = Ending::door_ended;
    if (!handle_frames(client)) return Ending::broken;  // what came with the welcome
    for (;;) {
        pollfd fds[2] = {{console_key_fd(), POLLIN, 0}, {client.fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return Ending::broken;
        const bool open = receive(client);
        if (!handle_frames(client)) return Ending::broken;
        if (!open) return Ending::door_ended;
        if (!pass_keys(client, ending)) return ending;
    }
}

}  // namespace

// ---- The door's side -----------------------------------------------------------

void watch_offer_later(const std::string& node_text) {
    offer = Offer{};
    offer.armed = node_text.empty() || parse_node(node_text, offer.node);
}

void watch_read_keys(std::deque<std::uint8_t>& keys) {
    offer_when_due();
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

void watch_send_screen(const ScreenModel& model) {
    offer_when_due();
    offer.screen = &model;
    Watcher& w = offer.watcher;
    if (w.fd < 0) return;
    flush_watcher();
    if (w.fd < 0 || !w.out.empty()) return;  // the latest screen goes when this has
    if (w.sent_valid && same_screen(w.sent, model)) return;
    w.sent = model;
    w.sent_valid = true;
    queue_frame(make_frame(kScreen, screen_payload(model)));
}

void watch_bell() { queue_frame(make_frame(kBell)); }

bool watch_attached() { return offer.watcher.fd >= 0; }

nfds_t watch_wait_fds(pollfd* fds) {
    offer_when_due();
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

void watch_note_ready(const pollfd* fds, nfds_t count) { note_ready(fds, count); }

bool watch_run_shell(int& status) {
    Watcher& w = offer.watcher;
    if (w.fd < 0) return false;
    // Whatever is still going out goes first, then the latest screen.
    while (w.fd >= 0 && !w.out.empty()) {
        pollfd p{w.fd, POLLOUT, 0};
        if (poll(&p, 1, 1000) < 0 && errno != EINTR) drop_watcher();
        flush_watcher();
    }
    if (offer.screen != nullptr) watch_send_screen(*offer.screen);
    w.shell_done = false;
    queue_frame(make_frame(kShell));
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

void watch_close() {
    if (offer.watcher.fd >= 0 && offer.screen != nullptr) watch_send_screen(*offer.screen);
    drop_watcher();
    if (offer.listen_fd >= 0) release_fd(offer.listen_fd);
    offer.listen_fd = -1;
    if (offer.remove_path[0] != '\0' && unlink(offer.remove_path) != 0 && errno != ENOENT) {
        report(std::string("Cannot remove ") + offer.remove_path + ": " + std::strerror(errno));
    }
    offer.remove_path[0] = '\0';
}

void watch_remove_socket_from_signal() {
    if (offer.remove_path[0] != '\0') unlink(offer.remove_path);  // nothing to do if it fails
}

// ---- The watcher's side ----------------------------------------------------------

int watch_node(const std::string& node_text) {
    Client client;
    if (!parse_node(node_text, client.node)) return fail("give the node to watch, as in /WATCH:1.");
    int code = connect_to_node(client);
    if (code == 0) code = await_welcome(client);
    if (code == 0 && !console_has_terminal()) code = fail("needs a terminal.");
    if (code == 0 && !console_attach_display()) code = fail("cannot take this terminal.");
    if (code != 0) {
        if (client.fd >= 0) release_fd(client.fd);
        return code;
    }
    const Ending ending = watch_until_the_end(client);
    console_restore();
    if (close(client.fd) != 0) report(std::string("close: ") + std::strerror(errno));
    const std::string node = "Node " + std::to_string(client.node);
    switch (ending) {
        case Ending::door_ended: report(node + " has ended."); return 0;
        case Ending::sysop_left: report("Stopped watching " + node + "."); return 0;
        case Ending::terminal_gone: return 0;
        case Ending::broken: return fail("lost the connection to " + node + ".");
    }
    return 0;
}
