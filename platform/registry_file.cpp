#include "platform/registry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

// Far more records than a machine has nodes; it bounds the search should
// some process lock the whole file.
constexpr std::int64_t kMaxRecords = 4096;
constexpr std::size_t kMaxName = kRegistryRecordSize - 1;

using Record = std::array<char, kRegistryRecordSize>;

void close_fd(int& fd) {
    if (fd < 0) return;
    if (close(fd) != 0) {
        // The descriptor and its locks are gone all the same.
    }
    fd = -1;
}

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

struct flock record_range(std::int64_t record, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(record * static_cast<std::int64_t>(kRegistryRecordSize));
    range.l_len = static_cast<off_t>(kRegistryRecordSize);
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

// Whether another open file holds a lock on the record.
bool record_held_elsewhere(int fd, std::int64_t record, bool& held) {
    struct flock range = record_range(record, F_WRLCK);
    if (fcntl(fd, F_OFD_GETLK, &range) != 0) return false;
    held = range.l_type != F_UNLCK;
    return true;
}

bool write_record(int fd, std::int64_t record, const Record& bytes) {
    const auto at = static_cast<off_t>(record * static_cast<std::int64_t>(kRegistryRecordSize));
    for (;;) {
        const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
    }
}

bool read_record(int fd, std::int64_t record, Record& bytes) {
    const auto at = static_cast<off_t>(record * static_cast<std::int64_t>(kRegistryRecordSize));
    for (;;) {
        const ssize_t n = pread(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
    }
}

Record record_of(const std::string& name) {
    Record bytes{};
    const std::size_t length = name.size() < kMaxName ? name.size() : kMaxName;
    bytes[0] = static_cast<char>(static_cast<unsigned char>(length));
    name.copy(bytes.data() + 1, length);
    return bytes;
}

std::string name_of(const Record& bytes) {
    const auto length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[0]));
    return std::string(bytes.data() + 1, length);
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

RegistryStatus registry_names(const std::string& file, std::int64_t skip, std::vector<std::string>& names,
                              int& error_code) {
    names.clear();
    RegistryStatus status = RegistryStatus::failed;
    int fd = open_registry(file, O_RDONLY, status, error_code);
    if (fd < 0) return status;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error_code = errno;
        close_fd(fd);
        return RegistryStatus::failed;
    }
    std::int64_t records = static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(kRegistryRecordSize);
    if (records > kMaxRecords) records = kMaxRecords;
    for (std::int64_t record = 0; record < records && status == RegistryStatus::ok; ++record) {
        bool held = false;
        Record bytes{};
        if (record == skip) continue;
        if (!record_held_elsewhere(fd, record, held) || (held && !read_record(fd, record, bytes))) {
            error_code = errno;
            status = RegistryStatus::failed;
        } else if (held && bytes[0] != 0) {
            names.push_back(name_of(bytes));
        }
    }
    close_fd(fd);
    if (status != RegistryStatus::ok) names.clear();
    return status;
}
