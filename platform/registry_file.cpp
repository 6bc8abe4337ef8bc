#include "platform/registry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "platform/files.h"
#include "platform/process.h"

namespace {

// Far more records than a machine has nodes; it bounds the search should
// some process lock the whole file.
constexpr std::int64_t kMaxRecords = 4096;
constexpr std::size_t kMaxHolder = kRegistryRecordSize - kRegistryHolderAt - 1;

using Record = std::array<char, kRegistryRecordSize>;

// Opens the registry file as a regular file: never through a link, never
// waiting on a pipe, never opening a device. Sets the status, and the errno
// of a failure; -1 when the file cannot be used (or, without O_CREAT, does
// not exist: then the status is ok).
int open_registry(const std::string& file, int flags, RegistryStatus& status, int& error_code) {
    struct stat seen {};
    if (lstat(file.c_str(), &seen) != 0) {
        if (errno != ENOENT) {
            error_code = errno;
            status = RegistryStatus::failed;
            return -1;
        }
        if ((flags & O_CREAT) == 0) {
            status = RegistryStatus::ok;
            return -1;
        }
    } else if (!S_ISREG(seen.st_mode)) {
        status = RegistryStatus::not_regular;
        return -1;
    }
    int fd = open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_code = errno;
        const bool replaced = errno == ELOOP || errno == EISDIR || errno == ENXIO;
        status = replaced ? RegistryStatus::not_regular : RegistryStatus::failed;
        if (errno == ENOENT && (flags & O_CREAT) == 0) status = RegistryStatus::ok;
        return -1;
    }
    struct stat opened {};
    const bool looked = fstat(fd, &opened) == 0;
    if (!looked || !S_ISREG(opened.st_mode)) {
        error_code = looked ? 0 : errno;
        status = looked ? RegistryStatus::not_regular : RegistryStatus::failed;
        close_fd(fd);
        return -1;
    }
    status = RegistryStatus::ok;
    return fd;
}

off_t record_offset(std::int64_t record) {
    return static_cast<off_t>(record * static_cast<std::int64_t>(kRegistryRecordSize));
}

// Records from first on, count of them (0: to the end of any file).
struct flock record_range(std::int64_t first, short type, std::int64_t count = 1) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = record_offset(first);
    range.l_len = record_offset(count);
    range.l_pid = 0;  // required of open-file-description locks
    return range;
}

// Locks the record without waiting; false when another holder has it, or
// on an error (errno then tells, EAGAIN and EACCES meaning held).
bool lock_record(int fd, std::int64_t record) {
    struct flock range = record_range(record, F_WRLCK);
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Whether another open file holds a write lock on the records: asked as a
// read lock would be, which only a write lock stands in the way of.
bool records_held_elsewhere(int fd, std::int64_t first, std::int64_t count, bool& held) {
    struct flock range = record_range(first, F_RDLCK, count);
    if (fcntl(fd, F_OFD_GETLK, &range) != 0) return false;
    held = range.l_type != F_UNLCK;
    return true;
}

bool write_record(int fd, std::int64_t record, const Record& bytes) {
    const off_t at = record_offset(record);
    for (;;) {
        const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
    }
}

bool read_record(int fd, std::int64_t record, Record& bytes) {
    const off_t at = record_offset(record);
    for (;;) {
        const ssize_t n = pread(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
    }
}

// A length byte and the text, cut to fit, at the place.
void put_text(Record& bytes, std::size_t at, const std::string& text, std::size_t most) {
    const std::size_t length = text.size() < most ? text.size() : most;
    bytes[at] = static_cast<char>(static_cast<unsigned char>(length));
    text.copy(bytes.data() + at + 1, length);
}

std::string text_at(const Record& bytes, std::size_t at, std::size_t most) {
    std::size_t length = static_cast<unsigned char>(bytes[at]);
    if (length > most) length = most;
    return std::string(bytes.data() + at + 1, length);
}

Record record_of(const std::string& name) {
    Record bytes{};
    put_text(bytes, 0, name, kRegistryMaxName);
    put_text(bytes, kRegistryHolderAt, this_host_name() + " " + std::to_string(getpid()), kMaxHolder);
    return bytes;
}

std::string name_of(const Record& bytes) { return text_at(bytes, 0, kRegistryMaxName); }

// A record written by a process of this machine that has ended: whatever
// lock is on it, its holder is gone.
bool holder_ended_here(const Record& bytes) {
    const std::string holder = text_at(bytes, kRegistryHolderAt, kMaxHolder);
    const std::size_t space = holder.rfind(' ');
    if (space == std::string::npos || holder.compare(0, space, this_host_name()) != 0) return false;
    long pid = 0;
    const char* last = holder.data() + holder.size();
    const auto [ptr, ec] = std::from_chars(holder.data() + space + 1, last, pid);
    return ec == std::errc{} && ptr == last && !process_alive(pid);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the own entry is in the opened file (true when it is in none).
bool own_entry_in(int fd, const RegistryEntry& own, int& error_code) {
    if (own.fd < 0) return true;
    struct stat ours {};
    struct stat opened {};
    if (fstat(own.fd, &ours) != 0 || fstat(fd, &opened) != 0) {
        error_code = errno;
        return false;
    }
    return same_file(ours, opened) && ours.st_nlink > 0;
}

}  // namespace

RegistryStatus registry_join(const std::string& file, const std::string& name, RegistryEntry& entry,
                             int& error_code) {
    RegistryStatus status = RegistryStatus::failed;
    int fd = open_registry(file, O_RDWR | O_CREAT, status, error_code);
    if (fd < 0) return status;
    // The first record nobody holds: a free place at the end, or a stale
    // one left by a process that died.
    std::int64_t record = 0;
    bool locked = false;
    for (; record < kMaxRecords; ++record) {
        locked = lock_record(fd, record);
        if (locked || (errno != EAGAIN && errno != EACCES)) break;
    }
    if (!locked || !write_record(fd, record, record_of(name))) {
        error_code = errno;
        close_fd(fd);
        return RegistryStatus::failed;
    }
    entry = RegistryEntry{fd, record};
    return RegistryStatus::ok;
}

void registry_leave(RegistryEntry& entry) {
    if (entry.fd < 0) return;
    if (!write_record(entry.fd, entry.record, Record{})) {
        // The record is stale once its lock goes, blank or not.
    }
    close_fd(entry.fd);
    entry = RegistryEntry{};
}

RegistryStatus registry_names(const std::string& file, const RegistryEntry& own, std::vector<std::string>& names,
                              int& error_code) {
    names.clear();
    RegistryStatus status = RegistryStatus::failed;
    int fd = open_registry(file, O_RDONLY, status, error_code);
    if (fd < 0) {
        // Gone from under our own entry: removed or renamed away.
        if (status == RegistryStatus::ok && own.fd >= 0) status = RegistryStatus::replaced;
        return status;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error_code = errno;
        close_fd(fd);
        return RegistryStatus::failed;
    }
    if (!own_entry_in(fd, own, error_code)) status = error_code != 0 ? RegistryStatus::failed : RegistryStatus::replaced;
    const auto record_size = static_cast<std::int64_t>(kRegistryRecordSize);
    std::int64_t records = (static_cast<std::int64_t>(info.st_size) + record_size - 1) / record_size;
    if (records > kMaxRecords) records = kMaxRecords;
    for (std::int64_t record = 0; record < records && status == RegistryStatus::ok; ++record) {
        bool held = false;
        Record bytes{};
        if (record == own.record) continue;
        if (!records_held_elsewhere(fd, record, 1, held)) {
            error_code = errno;
            status = RegistryStatus::failed;
        } else if (held && !read_record(fd, record, bytes)) {
            status = RegistryStatus::cut_short;  // the file ends inside a held record
        } else if (held && bytes[0] != 0 && !holder_ended_here(bytes)) {
            names.push_back(name_of(bytes));
        }
    }
    // A record held past the end: the file was cut while its holder was there.
    bool held_past_end = false;
    if (status == RegistryStatus::ok && !records_held_elsewhere(fd, records, 0, held_past_end)) {
        error_code = errno;
        status = RegistryStatus::failed;
    }
    if (status == RegistryStatus::ok && held_past_end) status = RegistryStatus::cut_short;
    close_fd(fd);
    if (status != RegistryStatus::ok) names.clear();
    return status;
}
