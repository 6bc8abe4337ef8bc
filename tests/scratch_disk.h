// A small disk of its own for one test: a tmpfs mounted on a fresh directory,
// so that a full or read-only disk can be shown. Mounting needs root; when it
// is refused, reason says why and the test skips.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

class ScratchDisk {
public:
    ScratchDisk(const std::string& path, const std::string& size) : path_(path) {
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            reason_ = "cannot make " + path + ": " + std::strerror(errno);
        } else if (mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            reason_ = "mounting a tmpfs was refused: " + std::string(std::strerror(errno));
        } else {
            mounted_ = true;
        }
    }
    ~ScratchDisk() {
        // Detached, so that a test that left its working directory inside still gets rid of it.
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::string& path() const { return path_; }

    // Writes a file of filler until the disk takes no more; false when it never filled.
    bool fill() const {
        const int fd = open((path_ + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::string block(4096, 'f');
        int error = 0;
        for (int i = 0; i < 4096 && error == 0; ++i) {
            if (write(fd, block.data(), block.size()) < 0) error = errno;
        }
        return close(fd) == 0 && error == ENOSPC;
    }

    bool make_read_only() {
        if (mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) return true;
        reason_ = "remounting read-only was refused: " + std::string(std::strerror(errno));
        return false;
    }

private:
    std::string path_;
    std::string reason_;
    bool mounted_ = false;
};
