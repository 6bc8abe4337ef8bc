#include "platform/link.h"

#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace {

enum class LineKind { none, serial_device, inherited_serial, inherited_telnet, stdio };

// A writer that cannot get a byte out for this long has lost its caller.
constexpr int kWriteStallLimitMs = 60'000;
// Output waits for the door's next wait for input, up to this much: a whole
// screen goes in one write.
constexpr std::size_t kFlushThreshold = 16384;
// A line looked at this recently (a read, or a poll for a hang-up) is taken
// to be still there without asking again: the carrier costs no system call
// per text sent, and a hang-up is still noticed within this time.
constexpr auto kCarrierLookFresh = std::chrono::milliseconds(20);
// A line found drained this recently (a read that found nothing or took less
// than a whole block, or a wait's poll that found nothing) is not read again:
// the next wait's poll tells when bytes come, and a look after this time reads.
constexpr auto kDrainedFresh = std::chrono::milliseconds(5);
// What one read takes off the line; the bytes are then handed out one by one.
constexpr std::size_t kReadBlockSize = 8192;

struct FdLine {
    int in_fd = -1;
    int out_fd = -1;
    bool owns_fd = false;       // a device the door opened itself
    bool modem_status = false;  // carrier detect can be read from the line
    bool serial = false;
    bool hung_up = false;
    bool after_cr = false;      // CR NUL and CR LF are one Enter
    telnet_t* telnet = nullptr;
    Utf8InputState utf8_in;     // a character cut between two reads
    std::string received;       // taken off the line; handed out from next_byte on
    std::size_t next_byte = 0;
    std::string pending_out;
    std::chrono::steady_clock::time_point last_look{};  // when the line last answered
    bool looked = false;
    std::chrono::steady_clock::time_point drained_at{};  // when the line was last found drained
    bool drained = false;      // nothing was left on the line at drained_at
    int in_flags = -1;
    int out_flags = -1;
    termios saved_modes{};
    bool modes_saved = false;
};

struct LinkState {
    MemoryLink* memory = nullptr;
    LineKind kind = LineKind::none;
    std::string device_path;
    int inherited_fd = -1;
    FdLine line;
    bool open = false;
    CallerCodePage code_page = CallerCodePage::cp437;
    WireOutState wire_out;
    Utf8InputState memory_in;
    std::deque<std::uint8_t> memory_keys;  // taken from the memory link, decoded
};

LinkState caller_line;

// Set from signal handlers, so kept apart from the line's state.
volatile std::sig_atomic_t line_is_open = 0;
volatile std::sig_atomic_t hang_up_signalled = 0;

const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// A UTF-8 caller's characters as the CP437 bytes they stand for.
std::string as_keys(Utf8InputState& state, const char* data, std::size_t size) {
    std::string keys;
    keys.reserve(size);
    for (std::size_t i = 0; i < size; ++i) utf8_input_take(state, static_cast<std::uint8_t>(data[i]), keys);
    return keys;
}

void take_received(const char* data, std::size_t size) {
    FdLine& line = caller_line.line;
    std::string decoded;
    if (caller_line.code_page == CallerCodePage::utf8) {
        decoded = as_keys(line.utf8_in, data, size);
        data = decoded.data();
        size = decoded.size();
    }
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = data[i];
        const bool follows_cr = line.after_cr;
        line.after_cr = byte == '\r';
        if (follows_cr && (byte == '\0' || byte == '\n')) continue;
        line.received += byte;
    }
}

bool bytes_buffered(const FdLine& line) { return line.next_byte < line.received.size(); }

void note_look(FdLine& line) {
    line.looked = true;
    line.last_look = std::chrono::steady_clock::now();
}

bool look_fresh(const FdLine& line) {
    return line.looked && std::chrono::steady_clock::now() - line.last_look < kCarrierLookFresh;
}

extern "C" void on_telnet_event(telnet_t*, telnet_event_t* event, void*) {
    switch (event->type) {
        case TELNET_EV_DATA: take_received(event->data.buffer, event->data.size); break;
        case TELNET_EV_SEND: caller_line.line.pending_out.append(event->data.buffer, event->data.size); break;
        case TELNET_EV_ERROR: caller_line.line.hung_up = true; break;
        default: break;  // negotiation is answered by the option table
    }
}

bool set_nonblocking(int fd, int& saved_flags) {
    saved_flags = fcntl(fd, F_GETFL);
    if (saved_flags < 0) return false;
    return fcntl(fd, F_SETFL, saved_flags | O_NONBLOCK) == 0;
}

void restore_flags(int fd, int flags) {
    if (fd >= 0 && flags >= 0 && fcntl(fd, F_SETFL, flags) != 0) {
        // The descriptor is gone already; nothing is left to restore.
    }
}

// A serial line passes bytes unchanged; its speed stays as the BBS set it.
void make_line_raw(FdLine& line) {
    if (tcgetattr(line.in_fd, &line.saved_modes) != 0) return;
    line.modes_saved = true;
    termios raw = line.saved_modes;
    cfmakeraw(&raw);
    raw.c_cflag &= static_cast<tcflag_t>(~CLOCAL);
    raw.c_cc[VMIN] = 1;  // with O_NONBLOCK an empty line reads as EAGAIN, not as end of file
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(line.in_fd, TCSANOW, &raw) != 0) line.modes_saved = false;
    int status = 0;
    line.modem_status = ioctl(line.in_fd, TIOCMGET, &status) == 0;
}

// A peer that vanishes without closing is noticed by keepalive probes and by
// data that stays unacknowledged, both well inside two minutes.
void watch_for_dead_peer(int fd) {
    int on = 1;
    int idle = 30;
    int interval = 10;
    int count = 6;
    unsigned int user_timeout_ms = 90'000;
    if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) return;  // not a socket
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout_ms, sizeof user_timeout_ms) != 0) {
        return;  // a local socket has no TCP options; its peer's end closes with it
    }
}

bool open_fd_line(int in_fd, int out_fd, bool serial, bool telnet) {
    FdLine& line = caller_line.line;
    line = FdLine{};
    line.in_fd = in_fd;
    line.out_fd = out_fd;
    line.serial = serial;
    if (!set_nonblocking(in_fd, line.in_flags)) return false;
    if (out_fd != in_fd && !set_nonblocking(out_fd, line.out_flags)) return false;
    // A terminal carrying the call must hand over every byte as typed.
    if (serial || isatty(in_fd) == 1) make_line_raw(line);
    if (telnet) {
        watch_for_dead_peer(in_fd);
        line.telnet = telnet_init(kTelnetOptions, on_telnet_event, 0, nullptr);
        if (line.telnet == nullptr) return false;
        telnet_negotiate(line.telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
        telnet_negotiate(line.telnet, TELNET_WILL, TELNET_TELOPT_SGA);
        telnet_negotiate(line.telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
        telnet_negotiate(line.telnet, TELNET_DO, TELNET_TELOPT_BINARY);
    }
    return true;
}

bool open_serial_device(int port) {
    const std::string path =
        caller_line.device_path.empty() ? "/dev/ttyS" + std::to_string(port - 1) : caller_line.device_path;
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    if (!open_fd_line(fd, fd, true, false)) {
        close(fd);
        return false;
    }
    caller_line.line.owns_fd = true;
    return true;
}

void hang_up_on_error(int error) {
    if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) caller_line.line.hung_up = true;
}

void read_available() {
    FdLine& line = caller_line.line;
    if (line.hung_up || line.in_fd < 0) return;
    if (!bytes_buffered(line)) {
        line.received.clear();
        line.next_byte = 0;
    }
    char buffer[kReadBlockSize];
    const ssize_t n = read(line.in_fd, buffer, sizeof buffer);
    const int error = errno;
    const bool found_empty = n < 0 && (error == EAGAIN || error == EWOULDBLOCK);
    // A read that took less than it could have took all there was.
    line.drained = found_empty || (n > 0 && static_cast<std::size_t>(n) < sizeof buffer);
    if (n > 0 || found_empty) note_look(line);
    if (line.drained) line.drained_at = line.last_look;
    if (n > 0) {
        if (line.telnet != nullptr) {
            telnet_recv(line.telnet, buffer, static_cast<std::size_t>(n));
        } else {
            take_received(buffer, static_cast<std::size_t>(n));
        }
    } else if (n == 0) {
        line.hung_up = true;
    } else {
        hang_up_on_error(error);
    }
}

bool line_hung_up() {
    FdLine& line = caller_line.line;
    if (hang_up_signalled != 0) line.hung_up = true;
    if (line.hung_up) return true;
    if (line.modem_status) {
        int status = 0;
        if (ioctl(line.in_fd, TIOCMGET, &status) == 0) return (status & TIOCM_CD) == 0;
    }
    // Bytes that arrived before a hang-up are taken first, so the line is
    // asked again only once they have been: a stream of input costs no
    // system call per byte.
    if (bytes_buffered(line) || look_fresh(line)) return false;
    pollfd p{line.in_fd, POLLRDHUP, 0};
    note_look(line);
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0) {
        read_available();
        if ((p.revents & (POLLERR | POLLNVAL)) != 0 || !bytes_buffered(line)) line.hung_up = true;
    }
    return line.hung_up;
}

bool wait_until_writable(int fd, int& stalled_ms) {
    const auto started = std::chrono::steady_clock::now();
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, kWriteStallLimitMs - stalled_ms);
    stalled_ms += static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count());
    if (ready < 0 && errno == EINTR) return stalled_ms < kWriteStallLimitMs;
    return ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 && stalled_ms < kWriteStallLimitMs;
}

// Nothing half-sent or half-read carries over to the next line.
void start_codec() {
    caller_line.wire_out = WireOutState{};
    caller_line.memory_in = Utf8InputState{};
    caller_line.memory_keys.clear();
}

// Decodes the memory caller's bytes until a key comes out or none are left.
bool memory_key_waiting() {
    MemoryLink& memory = *caller_line.memory;
    if (!caller_line.memory_keys.empty()) return true;
    if (caller_line.code_page == CallerCodePage::cp437) return !memory.incoming.empty();
    std::string keys;
    while (caller_line.memory_keys.empty() && !memory.incoming.empty()) {
        utf8_input_take(caller_line.memory_in, memory.incoming.front(), keys);
        memory.incoming.pop_front();
        for (const char key : keys) caller_line.memory_keys.push_back(static_cast<std::uint8_t>(key));
        keys.clear();
    }
    return !caller_line.memory_keys.empty();
}

}  // namespace

// A new test caller starts on a PC terminal.
void link_use_memory(MemoryLink* memory) {
    caller_line.memory = memory;
    caller_line.code_page = CallerCodePage::cp437;
    start_codec();
}

void link_choose_serial_device(const std::string& device_path) {
    caller_line.kind = LineKind::serial_device;
    caller_line.device_path = device_path;
}

void link_choose_descriptor(int fd, bool telnet) {
    caller_line.kind = telnet ? LineKind::inherited_telnet : LineKind::inherited_serial;
    caller_line.inherited_fd = fd;
}

void link_choose_stdio() { caller_line.kind = LineKind::stdio; }

bool link_descriptor_open(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) >= 0; }

bool link_stdin_live() {
    struct stat in {};
    if (fstat(STDIN_FILENO, &in) != 0) return false;
    if (S_ISFIFO(in.st_mode) || S_ISSOCK(in.st_mode)) return true;
    return S_ISCHR(in.st_mode) && isatty(STDIN_FILENO) == 1;  // /dev/null is a device but no terminal
}

bool link_open(int port) {
    start_codec();
    if (caller_line.memory != nullptr) {
        caller_line.memory->open = true;
        return true;
    }
    bool opened = false;
    switch (caller_line.kind) {
        case LineKind::serial_device: opened = open_serial_device(port); break;
        case LineKind::inherited_serial:
            opened = link_descriptor_open(caller_line.inherited_fd) &&
                     open_fd_line(caller_line.inherited_fd, caller_line.inherited_fd, true, false);
            break;
        case LineKind::inherited_telnet:
            opened = link_descriptor_open(caller_line.inherited_fd) &&
                     open_fd_line(caller_line.inherited_fd, caller_line.inherited_fd, false, true);
            break;
        case LineKind::stdio: opened = open_fd_line(STDIN_FILENO, STDOUT_FILENO, false, false); break;
        case LineKind::none: break;
    }
    caller_line.open = opened;
    line_is_open = opened ? 1 : 0;
    return opened;
}

void link_close() {
    if (caller_line.memory != nullptr) {
        caller_line.memory->open = false;
        return;
    }
    if (!caller_line.open) return;
    link_flush();
    FdLine& line = caller_line.line;
    if (line.telnet != nullptr) telnet_free(line.telnet);
    line.telnet = nullptr;
    if (line.modes_saved) tcsetattr(line.in_fd, TCSANOW, &line.saved_modes);
    restore_flags(line.in_fd, line.in_flags);
    if (line.out_fd != line.in_fd) restore_flags(line.out_fd, line.out_flags);
    if (line.owns_fd) close(line.in_fd);
    caller_line.open = false;
    line_is_open = 0;
}

bool link_is_open() {
    if (caller_line.memory != nullptr) return caller_line.memory->open;
    return caller_line.open;
}

bool link_carrier() {
    if (caller_line.memory != nullptr) return caller_line.memory->carrier;
    return caller_line.open && !line_hung_up();
}

bool link_paced() {
    if (caller_line.memory != nullptr) return caller_line.memory->paced;
    return caller_line.open && caller_line.line.serial;
}

bool link_byte_waiting() {
    if (caller_line.memory != nullptr) return memory_key_waiting();
    if (!caller_line.open) return false;
    FdLine& line = caller_line.line;
    if (!bytes_buffered(line)) {
        if (line.drained && std::chrono::steady_clock::now() - line.drained_at < kDrainedFresh) return false;
        read_available();
    }
    return bytes_buffered(line);
}

bool link_receive(std::uint8_t& byte) {
    if (!link_byte_waiting()) return false;
    if (caller_line.memory != nullptr) {
        std::deque<std::uint8_t>& from =
            caller_line.memory_keys.empty() ? caller_line.memory->incoming : caller_line.memory_keys;
        byte = from.front();
        from.pop_front();
        return true;
    }
    FdLine& line = caller_line.line;
    byte = static_cast<std::uint8_t>(line.received[line.next_byte++]);
    return true;
}

void link_push_back(const std::string& bytes) {
    if (caller_line.memory != nullptr) {
        caller_line.memory->incoming.insert(caller_line.memory->incoming.begin(), bytes.begin(), bytes.end());
        return;
    }
    FdLine& line = caller_line.line;
    line.received = bytes + line.received.substr(line.next_byte);
    line.next_byte = 0;
}

std::size_t link_transmit(std::uint8_t byte) {
    if (caller_line.memory != nullptr) {
        if (!caller_line.memory->carrier) return 0;
        return wire_encode(caller_line.wire_out, caller_line.code_page, byte, caller_line.memory->outgoing);
    }
    if (!caller_line.open || caller_line.line.hung_up) return 0;
    FdLine& line = caller_line.line;
    std::size_t sent = 0;
    if (line.telnet != nullptr) {
        std::string wire;
        sent = wire_encode(caller_line.wire_out, caller_line.code_page, byte, wire);
        telnet_send(line.telnet, wire.data(), wire.size());  // doubles a 255, which UTF-8 never has
    } else {
        sent = wire_encode(caller_line.wire_out, caller_line.code_page, byte, line.pending_out);
    }
    if (line.pending_out.size() >= kFlushThreshold) link_flush();
    return sent;
}

void link_flush() {
    if (caller_line.memory != nullptr || !caller_line.open) return;
    FdLine& line = caller_line.line;
    std::size_t done = 0;
    int stalled_ms = 0;
    while (done < line.pending_out.size() && !line.hung_up) {
        const ssize_t n = write(line.out_fd, line.pending_out.data() + done, line.pending_out.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!wait_until_writable(line.out_fd, stalled_ms)) line.hung_up = true;
        } else {
            line.hung_up = true;
        }
    }
    line.pending_out.clear();
}

void link_set_code_page(CallerCodePage page) { caller_line.code_page = page; }

CallerCodePage link_code_page() { return caller_line.code_page; }

bool link_hang_up_from_signal() {
    if (line_is_open == 0) return false;
    hang_up_signalled = 1;
    return true;
}

void link_note_polled(bool readable) {
    if (caller_line.memory != nullptr || !caller_line.open) return;
    FdLine& line = caller_line.line;
    if (readable) {
        line.drained = false;  // bytes came since the line was drained
        return;
    }
    if (bytes_buffered(line)) return;
    note_look(line);
    line.drained = true;
    line.drained_at = line.last_look;
}

int link_wait_fd() {
    if (caller_line.memory != nullptr || !caller_line.open || caller_line.line.hung_up) return -1;
    return caller_line.line.in_fd;
}


