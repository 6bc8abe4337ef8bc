/*
 * Runs the watch as one blocking call: check the node's socket file, connect, wait for the
 * welcome, take the terminal, then loop until something ends the watch. Received bytes gather in
 * the Client's buffer and whole frames are taken from its front, so what arrives along with the
 * welcome is still there when the loop starts. The display is attached only after the door has let
 * the watcher in, so an earlier failure is a plain message and an exit code of 1.
 */
#include "platform/watcher.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/console.h"
#include "platform/shell.h"
#include "platform/watch_protocol.h"
#include "platform/watch_socket.h"

namespace {

constexpr int kWelcomeWaitMs = 30'000;
constexpr std::uint8_t kLeaveKey = 0x1D;  // Ctrl-]

// The watcher shows the door's screen as its own console's: the frames go
// into the console's model, and the console's display draws them.
struct Client {
    // Stays -1 until socket succeeds; watch_node uses that to tell whether there is a descriptor
    // to release.
    int fd = -1;
    int node = 1;
    // Bytes received but not yet taken as frames; it may end in the middle of one.
    std::string in;
};

bool send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, so each round goes on from the first unsent one.
        // MSG_NOSIGNAL makes a closed peer an error return here instead of a SIGPIPE that would
        // end the watcher.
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
        // MSG_DONTWAIT drains what is there and then stops, so this may be called even when poll
        // reported nothing on the socket.
        const ssize_t n = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            client.in.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Only an empty queue counts as still open; 0 (the door closed) and other errors give
        // false. Bytes read before that stay in client.in and can still be handled.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

int fail(const std::string& line) {
    watch_report("qrvl /WATCH: " + line);
    return 1;
}

// Connects to the node's socket and checks that it is the sysop's own door.
int connect_to_node(Client& client) {
    const std::string name = watch_socket_name(client.node);
    const std::string node = "node " + std::to_string(client.node);
    sockaddr_un address{};
    if (!watch_socket_address(name, address)) return fail("bad node number");
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link fails the S_ISSOCK test below even when
    // it leads to a socket.
    if (lstat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) return fail("no " + node + " is running in this directory (no " + name + ").");
        return fail(name + ": " + std::strerror(errno));
    }
    // The mask 0077 covers the group's and others' permission bits: mode 0600 passes, 0660 does
    // not.
    if (!S_ISSOCK(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 0077) != 0) {
        return fail(name + " is not a door's socket of this user; not attaching.");
    }
    client.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client.fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    // On a failure from here on client.fd stays open; watch_node releases it.
    if (connect(client.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == ECONNREFUSED) return fail(node + " is not running (" + name + " is left over).");
        return fail("cannot attach to " + node + ": " + std::strerror(errno));
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    // The checks above concern the file's name; this asks the kernel which user is at the other
    // end of the connection actually made.
    if (getsockopt(client.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        return fail(name + " is served by another user; not attaching.");
    }
    return 0;
}

// Waits for the door to let the watcher in.
int await_welcome(Client& client) {
    const std::string node = "node " + std::to_string(client.node);
    WatchFrame frame;
    int waited_ms = 0;
    bool open = true;
    while (!watch_take_frame(client.in, frame)) {
        // Looked at only when the buffer holds no whole frame, so a refusal sent just before the
        // door closed is still read and shown.
        if (!open) return fail(node + " closed the connection.");
        pollfd p{client.fd, POLLIN, 0};
        const int ready = poll(&p, 1, 1000);
        if (ready < 0 && errno != EINTR) return fail(std::string("poll: ") + std::strerror(errno));
        // Only full seconds of silence count: 30 timeouts of 1000 ms reach the limit, while a
        // signal or arriving bytes add nothing.
        if (ready == 0 && (waited_ms += 1000) >= kWelcomeWaitMs) return fail(node + " does not answer.");
        if (ready > 0) open = receive(client);
    }
    if (frame.type == kWatchRefused) return fail(frame.payload);
    if (frame.type != kWatchWelcome || !watch_welcome_matches(frame.payload)) {
        return fail(node + " speaks another version of the watch.");
    }
    return 0;
}

// The door's shell request: the sysop's shell on this terminal, with the
// display lent out and taken back as at a console of its own.
bool shell_for_door(const Client& client) {
    const int status = shell_run(shell_program());
    // Sent whatever the status is, because the protocol answers a shell request with 'D'.
    return send_all(client.fd, watch_frame(kWatchShellDone, watch_status_payload(status)));
}

// All but broken end the program with exit code 0.
enum class Ending { door_ended, sysop_left, terminal_gone, broken };

// Draws and answers what the door sent; false when the watch cannot go on.
bool handle_frames(Client& client) {
    WatchFrame frame;
    while (watch_take_frame(client.in, frame)) {
        switch (frame.type) {
            case kWatchScreen: {
                ScreenModel sent;
                // A payload that is not a whole screen is passed over, and the watch goes on.
                if (watch_read_screen_payload(frame.payload, sent)) console_show_screen(sent);
                break;
            }
            case kWatchBell: console_bell(); break;
            case kWatchShell:
                if (!shell_for_door(client)) return false;
                break;
            default: break;  // a frame of a later version
        }
    }
    // Comes once after all whole frames are taken, and also when there were none.
    console_refresh();
    return true;
}

// Sends the sysop's keys; false with the reason when the watch ends here.
bool pass_keys(const Client& client, Ending& ending) {
    std::string payload;
    bool leave = false;
    while (!leave && console_key_waiting()) {
        const std::uint8_t key = console_read_key();
        // A 0 announces an extended key, so its scan code is read at once: both bytes travel in
        // the same frame, and a scan code equal to 1Dh is not taken for Ctrl-].
        if (key == 0) {
            payload += '\0';
            payload += static_cast<char>(console_read_key());
        } else if (key == kLeaveKey) {
            leave = true;
        } else {
            payload += static_cast<char>(key);
        }
    }
    // Keys typed before Ctrl-] still go out; Ctrl-] itself is not sent. A failed send is taken to
    // mean that the door has ended.
    if (!payload.empty() && !send_all(client.fd, watch_frame(kWatchKeys, payload))) {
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
        // Waits without limit for a key or a frame. A signal's EINTR falls through to the steps
        // below, which do no harm when nothing has arrived.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return Ending::broken;
        const bool open = receive(client);
        // Comes before the test of open, so that frames sent just before the door closed, such as
        // its last screen, are still handled.
        if (!handle_frames(client)) return Ending::broken;
        if (!open) return Ending::door_ended;
        if (!pass_keys(client, ending)) return ending;
    }
}

}  // namespace

int watch_node(const std::string& node_text) {
    Client client;
    if (!watch_parse_node(node_text, client.node)) return fail("give the node to watch, as in /WATCH:1.");
    int code = connect_to_node(client);
    if (code == 0) code = await_welcome(client);
    if (code == 0 && !console_has_terminal()) code = fail("needs a terminal.");
    if (code == 0 && !console_attach_display()) code = fail("cannot take this terminal.");
    if (code != 0) {
        if (client.fd >= 0) watch_release_fd(client.fd);
        return code;
    }
    const Ending ending = watch_until_the_end(client);
    // The terminal is given back before the reports below, which may go to standard error on that
    // same terminal.
    console_restore();
    if (close(client.fd) != 0) watch_report(std::string("close: ") + std::strerror(errno));
    const std::string node = "Node " + std::to_string(client.node);
    switch (ending) {
        case Ending::door_ended: watch_report(node + " has ended."); return 0;
        case Ending::sysop_left: watch_report("Stopped watching " + node + "."); return 0;
        // Nothing is reported, as the terminal that would show it has hung up.
        case Ending::terminal_gone: return 0;
        case Ending::broken: return fail("lost the connection to " + node + ".");
    }
    return 0;
}
