#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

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

bool write_all(int fd, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool file_exists(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0;
}

std::string file_find(const std::string& name) {
    if (name.empty() || file_exists(name)) return name;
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

bool file_read_all(const std::string& name, std::string& contents, std::size_t max_bytes) {
    contents.clear();
    const int fd = open(file_find(name).c_str(), O_RDONLY | O_CLOEXEC);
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
    if (close(fd) != 0) ok = false;
    return ok;
}

CreateResult file_create_new(const std::string& name, const std::string& contents) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? CreateResult::exists : CreateResult::failed;
    const bool written = write_all(fd, contents);
    const bool closed = close(fd) == 0;
    return written && closed ? CreateResult::created : CreateResult::failed;
}

long long file_size(const std::string& name) {
    struct stat info {};
    if (stat(file_find(name).c_str(), &info) != 0) return -1;
    return static_cast<long long>(info.st_size);
}

namespace {

// Moves size bytes between a buffer and an offset of a file with pread or
// pwrite, taking the file's short transfers and interrupted calls in turn.
template <typename Buffer, typename Transfer>
bool transfer_at(const std::string& name, int flags, long long offset, Buffer* buffer, std::size_t size,
                 Transfer transfer) {
    const int fd = open(file_find(name).c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < size) {
        const auto at = static_cast<off_t>(offset + static_cast<long long>(done));
        const ssize_t n = transfer(fd, buffer + done, size - done, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

bool file_read_at(const std::string& name, long long offset, void* buffer, std::size_t size) {
    return transfer_at(name, O_RDONLY, offset, static_cast<char*>(buffer), size, pread);
}

bool file_write_at(const std::string& name, long long offset, const void* data, std::size_t size) {
    return transfer_at(name, O_WRONLY, offset, static_cast<const char*>(data), size, pwrite);
}

bool file_replace(const std::string& name, const std::string& contents, int& error_code) {
    if (name.empty()) {
        error_code = ENOENT;
        return false;
    }
    const std::string target = file_find(name);
    const std::string temporary = target + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_code = errno;
        return false;
    }
    struct stat existing {};
    bool ok = true;
    if (stat(target.c_str(), &existing) == 0 && fchmod(fd, existing.st_mode & 07777) != 0) ok = false;
    if (ok && (!write_all(fd, contents) || fsync(fd) != 0)) ok = false;
    if (!ok) error_code = errno;
    if (close(fd) != 0 && ok) {
        error_code = errno;
        ok = false;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        error_code = errno;
        ok = false;
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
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
