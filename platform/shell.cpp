#include "platform/shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace {

// While the shell runs the terminal is in its normal mode, so stderr is the
// place for a failure the sysop should read.
void report(const char* what, const std::string& detail = "") {
    const int error = errno;
    std::fprintf(stderr, "qrvl: %s%s: %s\n", what, detail.c_str(), std::strerror(error));
}

bool set_handler(int signal_number, void (*handler)(int), struct sigaction* old) {
    struct sigaction action {};
    action.sa_handler = handler;
    if (sigemptyset(&action.sa_mask) != 0 || sigaction(signal_number, &action, old) != 0) {
        report("sigaction");
        return false;
    }
    return true;
}

// The keys that interrupt a program in the shell reach the door too when the
// program shares its process group: the door, waiting, lets them pass.
struct HeldSignals {
    struct sigaction interrupt {};
    struct sigaction quit {};
    bool interrupt_held = false;
    bool quit_held = false;
};

HeldSignals hold_signals() {
    HeldSignals held;
    held.interrupt_held = set_handler(SIGINT, SIG_IGN, &held.interrupt);
    held.quit_held = set_handler(SIGQUIT, SIG_IGN, &held.quit);
    return held;
}

void release_signals(const HeldSignals& held) {
    if (held.interrupt_held && sigaction(SIGINT, &held.interrupt, nullptr) != 0) report("sigaction");
    if (held.quit_held && sigaction(SIGQUIT, &held.quit, nullptr) != 0) report("sigaction");
}

// In the new process: the program starts with the default signal actions (the
// door ignores some, and exec keeps an ignored signal ignored) and without the
// door's descriptors (the caller's line, open files).
[[noreturn]] void run_program(const std::string& program) {
    for (const int s : {SIGINT, SIGQUIT, SIGPIPE}) set_handler(s, SIG_DFL, nullptr);
    if (close_range(3, ~0U, 0) != 0) report("close_range");
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execvp(program.c_str(), argv);
    report("cannot run ", program);
    _exit(kShellCannotStart);
}

int wait_for(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            report("waitpid");
            return kShellLost;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return kShellLost;
}

// What the program may have left behind on the terminal when it did not end
// cleanly (a killed shell): the terminal given to its process group, its own
// modes. Both calls would stop the door with SIGTTOU from the background, so
// the signal is blocked around them.
void take_terminal_back(bool was_foreground, const termios* modes) {
    sigset_t ttou;
    sigset_t old_mask;
    if (sigemptyset(&ttou) != 0 || sigaddset(&ttou, SIGTTOU) != 0 ||
        sigprocmask(SIG_BLOCK, &ttou, &old_mask) != 0) {
        report("sigprocmask");
        return;
    }
    if (was_foreground && tcgetpgrp(STDIN_FILENO) != getpgrp() &&
        tcsetpgrp(STDIN_FILENO, getpgrp()) != 0) {
        report("tcsetpgrp");
    }
    if (modes != nullptr && tcsetattr(STDIN_FILENO, TCSADRAIN, modes) != 0) report("tcsetattr");
    if (sigprocmask(SIG_SETMASK, &old_mask, nullptr) != 0) report("sigprocmask");
}

}  // namespace

std::string shell_program() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/bin/sh";
}

int shell_run(const std::string& program) {
    // In a remote call the sysop's terminal is the watcher's.
    if (int on_watcher = 0; console_remote_shell(on_watcher)) return on_watcher;
    if (!console_suspend_display()) return kShellNoTerminal;

    termios modes{};
    const bool have_modes = tcgetattr(STDIN_FILENO, &modes) == 0;
    if (!have_modes) report("tcgetattr");
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);  // -1: not our controlling terminal
    const bool was_foreground = foreground >= 0 && foreground == getpgrp();

    const HeldSignals held = hold_signals();
    // Whatever is buffered would be written twice, once by each process.
    if (std::fflush(nullptr) != 0) report("fflush");
    int status = kShellCannotStart;
    const pid_t child = fork();
    if (child == 0) run_program(program);
    if (child < 0) {
        report("fork");
    } else {
        status = wait_for(child);
    }
    release_signals(held);

    take_terminal_back(was_foreground, have_modes ? &modes : nullptr);
    console_resume_display();
    return status;
}
