#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <string_view>

#include "platform/files.h"
#include "platform/process.h"

namespace {

// Never follow a link, never wait on a pipe, never take a terminal. Read and
// write, so that network file systems that carry flock as a byte-range lock
// accept it.
constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr std::size_t kMaxContents = 4096;

std::string holder_line() { return this_host_name() + " " + std::to_string(getpid()); }

// The holder line (the second line): a machine's name, a blank, a process number.
LockFileHolder holder_of(const std::string& contents) {
    LockFileHolder holder;
    const std::size_t first_end = contents.find('\n');
    if (first_end == std::string::npos) return holder;
    std::string line = contents.substr(first_end + 1);
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) line.resize(end);
    const std::size_t space = line.rfind(' ');
    if (space == std::string::npos || space == 0) return holder;
    long pid = 0;
    const char* last = line.data() + line.size();
    const auto [ptr, ec] = std::from_chars(line.data() + space + 1, last, pid);
    holder.host = line.substr(0, space);
    if (ec == std::errc{} && ptr == last && pid > 0) holder.pid = pid;
    return holder;
}

// Whether the kernel's table of locks shows an flock of the process on the
// file (by inode: the device numbers there need not match stat's). True
// when the table cannot be read: the process being alive must do then.
bool holds_flock(long pid, std::uint64_t inode) {
    const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    std::string table;
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        table.append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (close(fd) != 0) {
        // Only read from; nothing is lost.
    }
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; "->" marks a waiter.
    const std::string wanted_pid = " " + std::to_string(pid) + " ";
    const std::string wanted_inode = ":" + std::to_string(inode) + " ";
    std::string_view rest = table;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.find("->") != std::string_view::npos || line.find(" FLOCK ") == std::string_view::npos) continue;
        const std::size_t at = line.find(wanted_pid);
        if (at != std::string_view::npos && line.find(wanted_inode, at) != std::string_view::npos) return true;
    }
    return false;
}

// The errors of an open or a lock that mean the file went away meanwhile
// (ESTALE: another machine deleted it under a network file system).
bool gone(int error) { return error == ENOENT || error == ESTALE; }

bool take_kernel_lock(int fd) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool same_file(const LockFileHandle& handle, const std::string& name) {
    struct stat info {};
    return lstat(name.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == handle.device &&
           static_cast<std::uint64_t>(info.st_ino) == handle.inode;
}

bool note_identity(LockFileHandle& handle) {
    struct stat info {};
    if (fstat(handle.fd, &info) != 0) return false;
    handle.device = static_cast<std::uint64_t>(info.st_dev);
    handle.inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

bool read_contents(int fd, std::string& contents) {
    contents.clear();
    std::array<char, 1024> buffer{};
    while (contents.size() < kMaxContents) {
        const ssize_t n = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(contents.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        contents.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
}

long age_of(const struct stat& info) {
    const std::time_t now = std::time(nullptr);
    return now > info.st_mtime ? static_cast<long>(now - info.st_mtime) : 0;
}

LockFileProbe probe_result(LockFileProbe& probe, LockFileState state, int error_code = 0) {
    if (state != LockFileState::orphaned && state != LockFileState::uncheckable) close_fd(probe.handle.fd);
    probe.state = state;
    probe.error_code = error_code;
    return probe;
}

// A new lock file of ours under a name of its own beside the lock file:
// written whole and with our kernel lock on it before it takes the lock
// file's name, so that no other process ever sees a lock file without both.
struct Draft {
    std::string path;
    LockFileHandle handle;
};

std::string draft_path(const std::string& name) {
    std::string host = this_host_name();
    for (char& c : host) {
        if (c == '/') c = '_';
    }
    return name + "." + host + "." + std::to_string(getpid()) + ".new";
}

void discard_draft(Draft& draft) {
    if (unlink(draft.path.c_str()) != 0) {
        // Only this process makes files of the draft's name, so one left
        // behind is harmless: its next draft removes it.
    }
    close_fd(draft.handle.fd);
}

bool make_draft(const std::string& name, const std::string& title, Draft& draft, int& error_code) {
    draft.path = draft_path(name);
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    draft.handle.fd = open(draft.path.c_str(), flags, 0644);
    // A draft of this name was left by an earlier process of this machine
    // that had our number and is gone: remove it and make ours.
    if (draft.handle.fd < 0 && errno == EEXIST && unlink(draft.path.c_str()) == 0) {
        draft.handle.fd = open(draft.path.c_str(), flags, 0644);
    }
    if (draft.handle.fd < 0) {
        error_code = errno;
        return false;
    }
    const bool ok = take_kernel_lock(draft.handle.fd) &&
                    write_all(draft.handle.fd, title + "\r\n" + holder_line() + "\r\n") &&
                    note_identity(draft.handle);
    if (!ok) {
        error_code = errno;
        discard_draft(draft);
    }
    return ok;
}

// A claim to the takeover: our draft under the claim's name too, which only
// one process at a time can make. A claim left by a process that died (no
// kernel lock on it) is removed for the next attempt; one a live process
// holds means a takeover is under way. False with error_code 0 when another
// takeover goes on, with the errno when the claim cannot be made at all.
bool claim_takeover(const Draft& draft, const std::string& claim, int& error_code) {
    error_code = 0;
    if (link(draft.path.c_str(), claim.c_str()) == 0) return true;
    if (errno != EEXIST) {
        error_code = errno;
        return false;
    }
    const int fd = open(claim.c_str(), kOpenFlags);
    if (fd < 0) return false;  // gone meanwhile, or in no shape to use: look again
    LockFileHandle left;
    left.fd = fd;
    // Only a process with the claim's kernel lock removes it, so two never
    // remove each other's.
    if (take_kernel_lock(left.fd) && note_identity(left) && same_file(left, claim) && unlink(claim.c_str()) != 0) {
        // Removed by nobody else; the next attempt finds it again.
    }
    close_fd(left.fd);
    return false;
}

void drop_claim(const LockFileHandle& ours, const std::string& claim) {
    if (same_file(ours, claim) && unlink(claim.c_str()) != 0) {
        // A claim that stays carries our kernel lock until we let go of the
        // lock; after that the next takeover removes it.
    }
}

// Opens the lock file for a look: read and write where we may, else read
// only (a file another user made), which is enough to judge and replace it.
int open_for_probe(const std::string& name) {
    const int fd = open(name.c_str(), kOpenFlags);
    if (fd >= 0 || errno != EACCES) return fd;
    return open(name.c_str(), (kOpenFlags & ~O_RDWR) | O_RDONLY);
}

}  // namespace

LockFileProbe lock_file_probe(const std::string& name) {
    LockFileProbe probe;
    struct stat seen {};
    if (lstat(name.c_str(), &seen) != 0) {
        return probe_result(probe, gone(errno) ? LockFileState::absent : LockFileState::failed, errno);
    }
    if (!S_ISREG(seen.st_mode)) return probe_result(probe, LockFileState::not_regular);
    probe.handle.fd = open_for_probe(name);
    if (probe.handle.fd < 0) {
        // Something else came in its place since the look above.
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) {
            return probe_result(probe, LockFileState::not_regular);
        }
        return probe_result(probe, gone(errno) ? LockFileState::absent : LockFileState::failed, errno);
    }
    struct stat opened {};
    if (fstat(probe.handle.fd, &opened) != 0) {
        return probe_result(probe, gone(errno) ? LockFileState::absent : LockFileState::failed, errno);
    }
    if (!S_ISREG(opened.st_mode)) return probe_result(probe, LockFileState::not_regular);
    probe.handle.device = static_cast<std::uint64_t>(opened.st_dev);
    probe.handle.inode = static_cast<std::uint64_t>(opened.st_ino);
    probe.age_seconds = age_of(opened);
    const bool kernel_lock_free = take_kernel_lock(probe.handle.fd);
    if (!kernel_lock_free && errno != EWOULDBLOCK) {
        return probe_result(probe, gone(errno) ? LockFileState::absent : LockFileState::failed, errno);
    }
    // The holder may have let go between our open and our look: then the
    // name no longer refers to this file, and what we saw means nothing.
    if (!same_file(probe.handle, name)) return probe_result(probe, LockFileState::absent);
    if (!read_contents(probe.handle.fd, probe.contents)) {
        return probe_result(probe, gone(errno) ? LockFileState::absent : LockFileState::failed, errno);
    }
    probe.holder = holder_of(probe.contents);
    probe.this_machine = !probe.holder.host.empty() && probe.holder.host == this_host_name();
    if (!kernel_lock_free) {
        const bool vouched = probe.this_machine && process_alive(probe.holder.pid) &&
                             holds_flock(probe.holder.pid, probe.handle.inode);
        return probe_result(probe, vouched ? LockFileState::held : LockFileState::uncheckable);
    }
    return probe_result(probe, probe.this_machine ? LockFileState::orphaned : LockFileState::uncheckable);
}

LockFileCreate lock_file_create(const std::string& name, const std::string& title, LockFileHandle& handle,
                                int& error_code) {
    Draft draft;
    if (!make_draft(name, title, draft, error_code)) return LockFileCreate::failed;
    bool ours = link(draft.path.c_str(), name.c_str()) == 0;
    const int link_error = errno;
    if (!ours && link_error == EEXIST) {
        // Over a network file system a link that was made can still answer
        // EEXIST when its first reply was lost; the link count tells.
        struct stat info {};
        ours = fstat(draft.handle.fd, &info) == 0 && info.st_nlink == 2;
    }
    if (!ours) {
        discard_draft(draft);
        if (link_error == EEXIST) return LockFileCreate::exists;
        error_code = link_error;
        return LockFileCreate::failed;
    }
    if (unlink(draft.path.c_str()) != 0) {
        // The lock stands under its own name all the same; the draft's name
        // left behind is removed by this process's next draft.
    }
    handle = draft.handle;
    return LockFileCreate::created;
}

bool lock_file_unchanged(const LockFileProbe& probe, const std::string& name) {
    std::string now;
    return same_file(probe.handle, name) && read_contents(probe.handle.fd, now) && now == probe.contents;
}

LockFileReplace lock_file_replace(LockFileProbe& stale, const std::string& name, const std::string& title,
                                  LockFileHandle& handle, int& error_code) {
    Draft draft;
    LockFileReplace result = LockFileReplace::failed;
    const std::string claim = name + ".takeover";
    if (!make_draft(name, title, draft, error_code)) {
        // Nothing to put in its place.
    } else if (!claim_takeover(draft, claim, error_code)) {
        discard_draft(draft);
        if (error_code == 0) result = LockFileReplace::changed;
    } else {
        // While we hold the claim no other process that keeps to these rules
        // replaces the name, so the check stands until the rename.
        if (!lock_file_unchanged(stale, name)) {
            result = LockFileReplace::changed;
        } else if (rename(draft.path.c_str(), name.c_str()) != 0) {
            error_code = errno;
        } else {
            handle = draft.handle;
            result = LockFileReplace::replaced;
        }
        drop_claim(draft.handle, claim);
        if (result != LockFileReplace::replaced) discard_draft(draft);
    }
    lock_file_close(stale.handle);
    return result;
}

bool lock_file_release(LockFileHandle& handle, const std::string& name) {
    // Deleted before the kernel lock goes: a process that gets the kernel
    // lock after us then finds the name gone or naming another file.
    bool deleted = true;
    if (same_file(handle, name) && unlink(name.c_str()) != 0 && !gone(errno)) deleted = false;
    lock_file_close(handle);
    return deleted;
}

void lock_file_close(LockFileHandle& handle) {
    close_fd(handle.fd);
    handle = LockFileHandle{};
}
