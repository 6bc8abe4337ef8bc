#include "platform/file_watch.h"

#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/clock.h"
#include "platform/files.h"

namespace {

// What a writer of the file does to it: writes it in place and closes it,
// renames a new one over it, creates or deletes it.
constexpr std::uint32_t kNoticeMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ONLYDIR;

// File systems shared between machines (statfs f_type): a client's notices
// see only the writes made on that client. FUSE is among them, as sshfs and
// other network file systems run on it.
constexpr std::array<unsigned long, 15> kNetworkFileSystems = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x73757245,  // Coda
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x01021997,  // 9P
    0x65735546,  // FUSE
    0x00C36400,  // Ceph
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
    0x564C,      // NCP
};

void start_comparing(FileWatch& watch) {
    watch.comparing = true;
    watch.seen = file_stamp(watch.name);
    watch.next_compare_ms = clock_elapsed_ms() + kCompareIntervalMs;
}

bool start_notices(FileWatch& watch) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    if (inotify_add_watch(fd, ".", kNoticeMask) < 0) {
        close(fd);
        return false;
    }
    watch.notice_fd = fd;
    return true;
}

void stop_notices(FileWatch& watch) {
    if (watch.notice_fd >= 0) close(watch.notice_fd);
    watch.notice_fd = -1;
}

// Reads every notice that came; true when one was about the file (in any
// letter case, as the file is looked up) or some were lost.
bool read_notices(FileWatch& watch) {
    bool about_file = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(watch.notice_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EAGAIN: all read
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_Q_OVERFLOW) != 0) about_file = true;
            if (event->len > 0 && strcasecmp(event->name, watch.name.c_str()) == 0) about_file = true;
            if ((event->mask & IN_IGNORED) != 0) {
                // The directory itself went away or was unmounted: no more
                // notices will come, so compare from now on.
                stop_notices(watch);
                start_comparing(watch);
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return about_file;
}

// A change has come, and the gap since the changes were last taken has not
// passed yet.
bool change_held(const FileWatch& watch) {
    return watch.changed && clock_elapsed_ms() < watch.report_from_ms;
}

}  // namespace

FileStamp file_stamp(const std::string& name) {
    struct stat info {};
    if (lstat(file_find(name).c_str(), &info) != 0) return {};
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = static_cast<long long>(info.st_size);
    stamp.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    return stamp;
}

bool directory_on_network_file_system(const std::string& directory) {
    struct statfs info {};
    if (statfs(directory.c_str(), &info) != 0) return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return std::find(kNetworkFileSystems.begin(), kNetworkFileSystems.end(), type) != kNetworkFileSystems.end();
}

bool file_watch_open(FileWatch& watch, const std::string& name, WatchMethod how, int gap_ms) {
    file_watch_close(watch);
    watch.name = name;
    watch.gap_ms = std::max(gap_ms, 0);
    watch.report_from_ms = clock_elapsed_ms() + watch.gap_ms;
    const bool notices_usable = how == WatchMethod::notices ||
                                (how == WatchMethod::best && !directory_on_network_file_system("."));
    if (notices_usable && start_notices(watch)) return true;
    if (how == WatchMethod::notices) return false;
    start_comparing(watch);
    return true;
}

void file_watch_close(FileWatch& watch) {
    stop_notices(watch);
    watch = FileWatch{};
}

bool file_watch_active(const FileWatch& watch) { return watch.notice_fd >= 0 || watch.comparing; }

void file_watch_take_changes(FileWatch& watch) {
    if (watch.notice_fd >= 0) read_notices(watch);
    if (watch.comparing) {
        watch.seen = file_stamp(watch.name);
        watch.next_compare_ms = clock_elapsed_ms() + kCompareIntervalMs;
    }
    watch.changed = false;
    watch.report_from_ms = clock_elapsed_ms() + watch.gap_ms;
}

bool file_watch_changed(FileWatch& watch) {
    const bool quiet = watch.notices_quiet;
    watch.notices_quiet = false;
    if (watch.notice_fd >= 0 && !quiet && read_notices(watch)) watch.changed = true;
    if (watch.comparing && clock_elapsed_ms() >= watch.next_compare_ms) {
        watch.next_compare_ms = clock_elapsed_ms() + kCompareIntervalMs;
        if (file_stamp(watch.name) != watch.seen) watch.changed = true;
    }
    return watch.changed && !change_held(watch);
}

void file_watch_note_quiet(FileWatch& watch) { watch.notices_quiet = true; }

int file_watch_fd(const FileWatch& watch) { return change_held(watch) ? -1 : watch.notice_fd; }

int file_watch_ms_to_look(const FileWatch& watch) {
    const std::int64_t now = clock_elapsed_ms();
    if (change_held(watch)) {
        return static_cast<int>(std::clamp<std::int64_t>(watch.report_from_ms - now, 0, watch.gap_ms));
    }
    if (!watch.comparing) return -1;
    return static_cast<int>(std::clamp<std::int64_t>(watch.next_compare_ms - now, 0, kCompareIntervalMs));
}
