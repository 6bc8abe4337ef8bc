#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/link.h"

namespace {

// A hang-up of the terminal that carries a call is a lost carrier: the door
// winds the call up as usual. Without a call it ends the program.
extern "C" void on_hang_up(int signal_number) {
    if (link_hang_up_from_signal()) return;
    console_emergency_restore();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

extern "C" void on_fatal_signal(int signal_number) {
    console_emergency_restore();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void platform_exit(int code) {
    link_close();
    console_restore();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

void platform_install_signal_handlers() {
    // A caller who hangs up shows as a failed write, not as a signal.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) std::perror("signal");
    if (std::signal(SIGHUP, on_hang_up) == SIG_ERR) std::perror("signal");
    for (const int s : {SIGINT, SIGTERM, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) {
        if (std::signal(s, on_fatal_signal) == SIG_ERR) std::perror("signal");
    }
}

std::string this_host_name() {
    std::array<char, 256> buffer{};
    if (gethostname(buffer.data(), buffer.size() - 1) != 0) return "";
    return buffer.data();
}

bool process_alive(long pid) {
    if (pid <= 0) return false;
    // EPERM: it is there, another user's.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
