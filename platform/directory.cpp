/*
 * Asks the system where the program lies, who a user is, and what a directory holds, and makes new
 * directories. The functions keep no state of their own. The user and group numbers that find_user
 * gives have the form directory_make takes, and they are applied only to a directory it has just
 * created.
 */
#include "platform/directory.h"

#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr mode_t kNewDirectoryMode = 0755;

// A directory just made is given away through a descriptor of its own, so
// that nothing put in its place meanwhile is given instead.
bool give_directory(const std::string& path, const FileOwner& owner) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool given = fchown(fd, owner.uid, owner.gid) == 0;
    // close may overwrite errno, and the caller of directory_make reads the reason from there.
    const int error = errno;
    close(fd);
    errno = error;
    return given;
}

std::optional<FileOwner> owner_of(const passwd* entry) {
    if (entry == nullptr) return std::nullopt;
    return FileOwner{entry->pw_uid, entry->pw_gid};
}

}  // namespace

std::string program_directory() {
    char path[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the count it returns.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string program(path, static_cast<std::size_t>(n));
    // An emulator (qemu-user) may give the path the program was started by,
    // relative to the directory it was started in.
    if (program.front() != '/') {
        // realpath starts from the current directory, so this holds only until the program changes
        // it.
        char* whole = realpath(program.c_str(), nullptr);
        if (whole == nullptr) return {};
        program = whole;
        std::free(whole);
    }
    const std::size_t slash = program.rfind('/');
    // "/bbs/door" gives "/bbs"; for "/door" the slash is at 0 and is itself kept, giving "/".
    return slash == std::string::npos ? std::string() : program.substr(0, slash == 0 ? 1 : slash);
}

std::optional<FileOwner> find_user(const std::string& name) {
    if (name.empty()) return std::nullopt;
    // Names go first: a user named "1000" wins over user number 1000.
    if (const std::optional<FileOwner> named = owner_of(getpwnam(name.c_str()))) return named;
    uid_t uid = 0;
    const char* last = name.data() + name.size();
    const auto [ptr, ec] = std::from_chars(name.data(), last, uid);
    // The whole text must be a number in range: "12x" stops at the x and finds nobody.
    if (ec != std::errc{} || ptr != last) return std::nullopt;
    return owner_of(getpwuid(uid));
}

DirectoryMade directory_make(const std::string& path, const std::optional<FileOwner>& owner) {
    if (mkdir(path.c_str(), kNewDirectoryMode) != 0) {
        if (errno != EEXIST) return DirectoryMade::failed;
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return DirectoryMade::exists;
        // Also replaces the error stat leaves for a dangling link.
        errno = ENOTDIR;
        return DirectoryMade::failed;
    }
    if (owner && !give_directory(path, *owner)) return DirectoryMade::failed;
    return DirectoryMade::created;
}

bool directory_files(const std::string& path, std::vector<std::string>& names) {
    std::vector<std::string> entries;
    const bool listed = directory_list(path, entries);
    names.clear();
    for (const std::string& name : entries) {
        struct stat info {};
        // An entry that vanished since the listing, or a dangling link, fails stat and is left
        // out.
        if (stat((path + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return listed;
}

std::string system_error_text(int error) { return std::strerror(error); }
