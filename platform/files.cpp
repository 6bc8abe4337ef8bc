#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/clock.h"

namespace {

constexpr mode_t kNewFileMode = 0644;
// A temporary file's name: the target's, six letters mkostemps makes unique, ".new".
constexpr const char* kTemporaryPattern = ".XXXXXX.new";
constexpr int kTemporarySuffixLength = 4;

void split_path(const std::string& path, std::string& dir, std::string& base) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        base = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

// Whatever stands at a name, the name itself and not what a link leads to.
bool name_taken(const std::string& name) {
    struct stat info {};
    return lstat(name.c_str(), &info) == 0;
}

// The error for a file that is not a regular one.
int refusal_error(mode_t mode) {
    if (S_ISLNK(mode)) return ELOOP;
    if (S_ISDIR(mode)) return EISDIR;
    return EINVAL;
}

// A descriptor opened without waiting (O_NONBLOCK) is kept when it is a
// regular file, and made to wait as usual from then on; anything else is
// closed and -1 returned with errno set, as for an open that failed (whose
// -1 passes through).
int keep_if_regular(int fd) {
    if (fd < 0) return -1;
    struct stat opened {};
    int error = 0;
    if (fstat(fd, &opened) != 0) {
        error = errno;
    } else if (!S_ISREG(opened.st_mode)) {
        error = refusal_error(opened.st_mode);
    } else {
        const int status = fcntl(fd, F_GETFL);
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error == 0) return fd;
    close(fd);
    errno = error;
    return -1;
}

// Opens a regular file, or fails at once with errno set: a FIFO or device is
// refused before it is opened, and opened without waiting should it take the
// name's place meanwhile. A shared file's name is never followed as a link.
int open_regular(const std::string& path, int flags, FileRole role) {
    const bool shared = role == FileRole::shared;
    struct stat seen {};
    if ((shared ? lstat(path.c_str(), &seen) : stat(path.c_str(), &seen)) != 0) return -1;
    if (!S_ISREG(seen.st_mode)) {
        errno = refusal_error(seen.st_mode);
        return -1;
    }
    return keep_if_regular(open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | (shared ? O_NOFOLLOW : 0)));
}

// Closes a file after its work; false when the work failed (errno as the
// work left it) or the close did.
bool close_after(int fd, bool ok) {
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!ok) errno = error;
    return ok && closed;
}

// Moves size bytes between a buffer and an offset of an open file with pread
// or pwrite, taking short transfers and interrupted calls in turn; done is
// what was moved. False with errno set when the transfer stops early.
template <typename Buffer, typename Transfer>
bool transfer_all(int fd, long long offset, Buffer* buffer, std::size_t size, Transfer transfer, std::size_t& done) {
    done = 0;
    while (done < size) {
        const auto at = static_cast<off_t>(offset + static_cast<long long>(done));
        const ssize_t n = transfer(fd, buffer + done, size - done, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;  // no progress: the end of the file, or a disk that takes no more
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Fills the buffer from the file's position, up to size bytes or the end of
// the file; got is what came. False with errno set when a read fails.
bool read_chunk(int fd, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a shared file to read it, in one call where its name is exact: never
// through a link (ELOOP), never waiting and never taking a terminal for the
// process's own, so that whatever else is in its place (a FIFO, a device) is
// opened at once and left to the caller's look at what was opened to refuse.
// Only a name that is not there as written is looked up case-blind. -1 with
// errno set when it cannot be opened. O_NONBLOCK is left on: it changes
// nothing for a regular file's reads.
int open_shared_to_read(const std::string& name) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const int fd = open(name.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    const std::string found = file_find(name);
    if (found == name) {
        errno = ENOENT;
        return -1;
    }
    return open(found.c_str(), kFlags);
}

// Puts a file back as it was before a write that stopped after done bytes:
// what it added past the old end is cut off first (on a full disk that gives
// back room), then the old bytes it covered are written back. True when both
// steps succeeded; each is tried whatever the other gave.
bool undo_write(int fd, long long old_size, long long offset, const std::vector<char>& old_bytes, std::size_t done) {
    const bool grew = offset + static_cast<long long>(done) > old_size;
    const bool cut = !grew || ftruncate(fd, static_cast<off_t>(old_size)) == 0;
    std::size_t put_back = 0;
    const bool mended = transfer_all(fd, offset, old_bytes.data(), std::min(done, old_bytes.size()), pwrite, put_back);
    return cut && mended;
}

}  // namespace

bool write_all(int fd, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void close_fd(int& fd) {
    if (fd < 0) return;
    if (close(fd) != 0) {
        // The descriptor, and any lock it held, are gone all the same: there
        // is nothing to undo.
    }
    fd = -1;
}

bool file_exists(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0;
}

std::string file_find(const std::string& name) {
    if (name.empty() || name_taken(name)) return name;
    std::string dir;
    std::string base;
    split_path(name, dir, base);
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return name;
    std::string found = name;
    while (const dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, base.c_str()) == 0) {
            found = (dir == "." && name.find('/') == std::string::npos) ? entry->d_name
                                                                          : dir + "/" + entry->d_name;
            break;
        }
    }
    if (closedir(listing) != 0) return found;
    return found;
}

FileKind file_kind(const std::string& name) {
    struct stat info {};
    if (lstat(file_find(name).c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileKind::missing : FileKind::other;
    }
    return S_ISREG(info.st_mode) ? FileKind::regular : FileKind::other;
}

bool file_read_all(const std::string& name, std::string& contents, FileRole role, std::size_t max_bytes) {
    contents.clear();
    const int fd = open_regular(file_find(name), O_RDONLY, role);
    if (fd < 0) return false;
    bool ok = true;
    char buffer[8192];
    while (contents.size() < max_bytes) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    if (contents.size() > max_bytes) contents.resize(max_bytes);
    return close_after(fd, ok);
}

bool file_read_shared(const std::string& name, std::string& contents, std::size_t max_bytes) {
    contents.clear();
    const int fd = open_shared_to_read(name);
    if (fd < 0) return false;
    struct stat opened {};
    if (fstat(fd, &opened) != 0) return close_after(fd, false);
    if (!S_ISREG(opened.st_mode)) {
        errno = refusal_error(opened.st_mode);
        return close_after(fd, false);
    }
    // The size it had when opened; a file that grows meanwhile is read as it was.
    contents.resize(std::min(static_cast<std::size_t>(opened.st_size), max_bytes));
    std::size_t got = 0;
    const bool ok = read_chunk(fd, contents.data(), contents.size(), got);
    contents.resize(ok ? got : 0);
    return close_after(fd, ok);
}

CreateResult file_create_new(const std::string& name, const std::string& contents,
                             const std::optional<FileOwner>& owner) {
    // With O_EXCL a link at the name is never followed: it counts as there.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return errno == EEXIST ? CreateResult::exists : CreateResult::failed;
    const bool given = !owner || fchown(fd, owner->uid, owner->gid) == 0;
    const bool written = given && write_all(fd, contents);
    if (close_after(fd, written)) return CreateResult::created;
    const int error = errno;
    unlink(name.c_str());
    errno = error;
    return CreateResult::failed;
}

long long file_size(const std::string& name) {
    struct stat info {};
    if (lstat(file_find(name).c_str(), &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = refusal_error(info.st_mode);
        return -1;
    }
    return static_cast<long long>(info.st_size);
}

bool file_read_at(const std::string& name, long long offset, void* buffer, std::size_t size) {
    const int fd = open_regular(file_find(name), O_RDONLY, FileRole::shared);
    if (fd < 0) return false;
    std::size_t done = 0;
    const bool ok = transfer_all(fd, offset, static_cast<char*>(buffer), size, pread, done);
    return close_after(fd, ok);
}

bool file_write_at(const std::string& name, long long offset, const void* data, std::size_t size) {
    // Read and write: the bytes the write covers are kept to be put back.
    const int fd = open_regular(file_find(name), O_RDWR, FileRole::shared);
    if (fd < 0) return false;
    struct stat before {};
    if (fstat(fd, &before) != 0) return close_after(fd, false);
    const auto old_size = static_cast<long long>(before.st_size);
    const std::size_t covered =
        offset < old_size ? static_cast<std::size_t>(std::min(static_cast<long long>(size), old_size - offset)) : 0;
    std::vector<char> old_bytes(covered);
    std::size_t done = 0;
    if (!transfer_all(fd, offset, old_bytes.data(), covered, pread, done)) return close_after(fd, false);
    if (transfer_all(fd, offset, static_cast<const char*>(data), size, pwrite, done)) return close_after(fd, true);
    const int error = errno;
    undo_write(fd, old_size, offset, old_bytes, done);  // as far as the disk lets; the write's error is the one told
    errno = error;
    return close_after(fd, false);
}

namespace {

// A new temporary file beside the target, to be renamed over it: the
// target's dead writers' leftovers removed first, then a name no other file
// has, made in one step, so that no link or file left at a fixed name can
// take the text. -1 (errno set) when none can be made.
int make_temporary_for(const std::string& target, std::string& temporary) {
    file_remove_leftovers(target);
    temporary = target + kTemporaryPattern;
    const int fd = mkostemps(temporary.data(), kTemporarySuffixLength, O_CLOEXEC);
    // Held under a kernel lock until it has the target's name, so that no
    // writer takes it for a dead writer's leftover.
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // No clean-up takes a file this new (they look only at files a minute
        // old), so the lock is free unless the file system has no kernel
        // locks; then that age alone guards the file.
    }
    return fd;
}

}  // namespace

bool file_replace(const std::string& name, const std::string& contents, int& error_code, FileRole role) {
    if (name.empty()) {
        error_code = ENOENT;
        return false;
    }
    const std::string target = file_find(name);
    mode_t mode = kNewFileMode;
    struct stat existing {};
    if (lstat(target.c_str(), &existing) == 0) {
        if (S_ISREG(existing.st_mode)) {
            mode = existing.st_mode & 07777;
        } else if (role == FileRole::shared) {
            error_code = refusal_error(existing.st_mode);
            return false;
        }
    } else if (errno != ENOENT) {
        error_code = errno;
        return false;
    }
    std::string temporary;
    const int fd = make_temporary_for(target, temporary);
    if (fd < 0) {
        error_code = errno;
        return false;
    }
    const bool ok = fchmod(fd, mode) == 0 && write_all(fd, contents) && fsync(fd) == 0 &&
                    rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        error_code = errno;
        unlink(temporary.c_str());  // the first failure is the one told
    }
    if (close(fd) != 0 && ok) {
        // The text reached the disk with the fsync and has the target's name:
        // a late error of the close changes neither.
    }
    return ok;
}

namespace {

// Older than this, a temporary file no one holds is a dead writer's.
constexpr std::int64_t kLeftoverSeconds = 60;

// True when a name is one the temporary pattern makes for a target's name:
// the target's name, then the pattern with a letter or digit for each X.
bool temporary_name_of(const std::string& name, const std::string& target_base) {
    const std::string pattern = kTemporaryPattern;
    if (name.size() != target_base.size() + pattern.size() || name.compare(0, target_base.size(), target_base) != 0) {
        return false;
    }
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const char c = name[target_base.size() + k];
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (pattern[k] == 'X' ? !alphanumeric : c != pattern[k]) return false;
    }
    return true;
}

// Seconds from a file's last change to now on the program's clock, both
// read as local time; 0 when the change's time cannot be read.
std::int64_t seconds_since(const timespec& changed) {
    std::tm local{};
    const std::time_t when = changed.tv_sec;
    if (localtime_r(&when, &local) == nullptr) return 0;
    return clock_seconds(clock_read()) - static_cast<std::int64_t>(timegm(&local));
}

// Removes one temporary file when it is a regular file (never a link), was
// last written more than a minute ago and no process holds its kernel lock.
void remove_if_left_over(const std::string& path) {
    struct stat seen {};
    if (lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return;
    // Read and write, as network file systems that carry flock as a
    // byte-range lock want; a file not ours to open is left alone.
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened {};
    struct stat named {};
    const bool left_over = fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino &&
                           seconds_since(opened.st_mtim) > kLeftoverSeconds && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                           lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
                           named.st_ino == opened.st_ino;
    if (left_over && unlink(path.c_str()) != 0) {
        // Left for the next writer to try.
    }
    if (close(fd) != 0) {
        // Only a lock of our own goes with it.
    }
}

}  // namespace

void file_remove_leftovers(const std::string& target) {
    std::string dir;
    std::string base;
    split_path(target, dir, base);
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return;  // the write that follows tells what is wrong with the directory
    std::vector<std::string> found;
    while (const dirent* entry = readdir(listing)) {
        if (temporary_name_of(entry->d_name, base)) found.emplace_back(entry->d_name);
    }
    if (closedir(listing) != 0) {
        // The names were read; nothing else depends on the listing.
    }
    const bool bare = target.find('/') == std::string::npos;
    for (const std::string& name : found) remove_if_left_over(bare ? name : dir + "/" + name);
}

int file_open_log(const std::string& name) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Made new when missing (then given 0644 whatever the mask), else the
    // file there opened; a link at the name fails either way.
    bool made = true;
    int fd = open(name.c_str(), kFlags | O_CREAT | O_EXCL, kNewFileMode);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = open(name.c_str(), kFlags);
    }
    // A FIFO nobody reads, or a socket: nothing to append to.
    if (fd < 0 && errno == ENXIO) errno = EINVAL;
    fd = keep_if_regular(fd);
    if (fd < 0) return -1;
    struct stat opened {};
    int error = 0;
    if (fstat(fd, &opened) != 0) {
        error = errno;
    } else if (opened.st_nlink > 1) {
        error = EMLINK;  // a hard link: the same file has another name elsewhere
    } else if (made && fchmod(fd, kNewFileMode) != 0) {
        error = errno;
    }
    if (error == 0) return fd;
    if (close(fd) != 0) {
        // Nothing was written through it; the refusal is the error told.
    }
    errno = error;
    return -1;
}

bool file_remove(const std::string& name) {
    return unlink(name.c_str()) == 0 || errno == ENOENT;
}

std::string file_full_path(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

bool file_in_current_directory(const std::string& path) {
    std::string dir;
    std::string base;
    split_path(path, dir, base);
    struct stat here {};
    struct stat there {};
    return stat(".", &here) == 0 && stat(dir.c_str(), &there) == 0 && here.st_dev == there.st_dev &&
           here.st_ino == there.st_ino;
}

// --- Large shared files in bounded memory ------------------------------------

namespace {

// Every byte equal to the first, and the first a zero.
bool all_zero(const char* bytes, std::size_t size) {
    return size == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

}  // namespace

bool file_read_chunks(const std::string& name, std::size_t chunk_size,
                      const std::function<bool(const char* bytes, std::size_t size)>& take) {
    const int fd = open_regular(file_find(name), O_RDONLY, FileRole::shared);
    if (fd < 0) return false;
    std::vector<char> buffer(std::max<std::size_t>(chunk_size, 1));
    bool ok = true;
    for (;;) {
        std::size_t got = 0;
        ok = read_chunk(fd, buffer.data(), buffer.size(), got);
        if (!ok || got == 0 || !take(buffer.data(), got) || got < buffer.size()) break;
    }
    return close_after(fd, ok);
}

FileCopy file_copy(const std::string& from, const std::string& to, std::size_t chunk_size, int& error_code) {
    FileCopy result = FileCopy::copied;
    const auto failed = [&](FileCopy what) {
        if (result != FileCopy::copied) return;  // the first failure is the one told
        result = what;
        error_code = errno;
    };
    const int source = open_regular(file_find(from), O_RDONLY, FileRole::shared);
    struct stat info {};
    if (source < 0 || fstat(source, &info) != 0) {
        failed(FileCopy::source_failed);
        if (source >= 0) close(source);
        return result;
    }
    const std::string target = file_find(to);
    struct stat existing {};
    if (lstat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            errno = refusal_error(existing.st_mode);
            failed(FileCopy::target_failed);
        }
    } else if (errno != ENOENT) {
        failed(FileCopy::target_failed);
    }
    std::string temporary;
    const int copy = result == FileCopy::copied ? make_temporary_for(target, temporary) : -1;
    if (copy < 0) {
        failed(FileCopy::target_failed);
        if (close(source) != 0) failed(FileCopy::source_failed);
        return result;
    }
    if (fchmod(copy, info.st_mode & 07777) != 0) failed(FileCopy::target_failed);
    std::vector<char> buffer(std::max<std::size_t>(chunk_size, 1));
    long long offset = 0;
    while (result == FileCopy::copied) {
        std::size_t got = 0;
        if (!read_chunk(source, buffer.data(), buffer.size(), got)) failed(FileCopy::source_failed);
        if (result != FileCopy::copied || got == 0) break;
        std::size_t done = 0;
        if (!all_zero(buffer.data(), got) && !transfer_all(copy, offset, buffer.data(), got, pwrite, done)) {
            failed(FileCopy::target_failed);
        }
        offset += static_cast<long long>(got);
    }
    // The size is set last, so that zeros at the end are a hole as well.
    if (ftruncate(copy, static_cast<off_t>(offset)) != 0 || fsync(copy) != 0) failed(FileCopy::target_failed);
    if (close(copy) != 0) failed(FileCopy::target_failed);
    if (close(source) != 0) failed(FileCopy::source_failed);
    if (result == FileCopy::copied && rename(temporary.c_str(), target.c_str()) != 0) failed(FileCopy::target_failed);
    if (result != FileCopy::copied) unlink(temporary.c_str());
    return result;
}

bool directory_list(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return false;
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    const bool closed = closedir(listing) == 0;
    errno = error;
    return error == 0 && closed;
}

bool directory_make(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

bool file_append_synced(const std::string& path, const std::string& text) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = keep_if_regular(open(path.c_str(), kFlags, kNewFileMode));
    if (fd < 0) return false;
    return close_after(fd, write_all(fd, text) && fsync(fd) == 0);
}

bool file_move_new(const std::string& from, const std::string& to) {
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}
