// Files of the game directory. Names are looked up case-blind, as the sysop
// may have copied a file under another letter case.
//
// Nothing here ever reads from or waits on anything but a regular file: a
// directory in a file's place is refused with EISDIR, a FIFO, device or
// socket with EINVAL, at once. The game's shared files (the game file, the
// score file, the lock file) are moreover used only when their own name is a
// regular file: a link in their place is refused with ELOOP and never
// followed. The sysop's files (configuration, drop files, texts shown,
// bulletins) may be links the sysop made, and are followed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Whose file a name is: the sysop's, links followed, or one the nodes share.
enum class FileRole { sysop, shared };

// The name to open for a file: the name itself when it exists (as any kind
// of file, a link too), else a file of its directory whose name differs only
// in letter case, else the name itself.
std::string file_find(const std::string& name);

// True when the name leads to a file of any kind, links followed.
bool file_exists(const std::string& name);

// What the case-blind name is, looked at without following a link: missing,
// a regular file, or anything else (a link, a directory, a FIFO...), which no
// shared-file operation will use.
enum class FileKind { missing, regular, other };
FileKind file_kind(const std::string& name);

// The most of a file that file_read_all reads unless told otherwise: 4 MiB.
constexpr std::size_t kFileReadLimit = std::size_t{1} << 22;

// Reads a whole regular file (at most max_bytes of it); false with errno set
// when it cannot be opened or read, or is not a regular file.
bool file_read_all(const std::string& name, std::string& contents, FileRole role = FileRole::sysop,
                   std::size_t max_bytes = kFileReadLimit);

// Reads a whole shared file as it stands, in one read: the name opened afresh
// (never through a link), what was opened checked to be a regular file (which
// gives its size), that many bytes read at once (at most max_bytes), the file
// closed; four system calls for a file other nodes write in place and this
// node reads often, and a look at the directory only for a name that is there
// in another letter case. False with errno set, and the contents empty, when
// it cannot be opened or read or is not a regular file.
bool file_read_shared(const std::string& name, std::string& contents, std::size_t max_bytes = kFileReadLimit);

enum class CreateResult { created, exists, failed };

// A user and group to give a new file.
struct FileOwner {
    unsigned uid = 0;
    unsigned gid = 0;
};

// Creates a file that must not exist yet, in one step, and writes it, given
// to the owner when there is one (mode 0644). Any name already there, a link
// included, is "exists"; nothing is followed. A file that cannot be written
// whole is removed again.
CreateResult file_create_new(const std::string& name, const std::string& contents,
                             const std::optional<FileOwner>& owner = std::nullopt);

// The file of fixed-size records the nodes share. These three never follow
// a link and refuse anything but a regular file.

// Size of the file in bytes, or -1 with errno set when it is missing or not
// a regular file.
long long file_size(const std::string& name);

// Reads size bytes at an offset (opening and closing the file for this one
// read); false when the file cannot be opened or holds fewer bytes there.
bool file_read_at(const std::string& name, long long offset, void* buffer, std::size_t size);

// Writes size bytes at an offset of an existing file (opened and closed for
// this one write). A write that cannot be completed (a full disk) leaves the
// file as it was, as far as the disk lets: what it added past the old end is
// cut off and the old bytes it covered are put back; false with the write's
// errno.
bool file_write_at(const std::string& name, long long offset, const void* data, std::size_t size);

// Replaces a whole file so that readers and a crash see the old contents or
// the new, never part of them: the text goes to a new temporary file of a
// name of its own beside it ("<name>.XXXXXX.new", created exclusive), is
// flushed to disk and renamed over the file. An existing file of the name in
// another letter case is the one replaced; a regular file keeps its
// permissions, a new file gets 0644. For a shared file whatever is at the
// name but a regular file is refused; a sysop's name that is a link or a
// FIFO becomes a regular file, the link itself replaced and not its target.
// False with the errno in error_code when any step fails; the file is then
// unchanged and no temporary file is left. The temporary file is under a
// kernel lock (flock) until it has the file's name, and the temporary files
// of the name that writers killed part-way left are removed first
// (file_remove_leftovers).
bool file_replace(const std::string& name, const std::string& contents, int& error_code,
                  FileRole role = FileRole::sysop);

// Removes the temporary files that writers of a file killed part-way left
// beside it: names of the file's own temporary pattern ("<name>.XXXXXX.new",
// six letters or digits) that are regular files (a link is never followed
// nor removed), last written over a minute ago by the clock, and whose
// kernel lock no process holds. Anything else is left as it is; nothing is
// reported (a file it cannot remove waits for the next writer).
void file_remove_leftovers(const std::string& name);

// Opens a log file of the game directory to append to, or -1 with errno set:
// never through a link (ELOOP), never a directory (EISDIR), FIFO, device or
// socket (EINVAL, and never waited on), never a file with another name
// (EMLINK: a hard link). A missing file is made with mode 0644; an existing
// one keeps its mode.
int file_open_log(const std::string& name);

// Writes the whole text to a descriptor, a write at a time, going on after a
// signal; false when a write fails (errno set) or writes nothing.
bool write_all(int fd, const std::string& contents);

// Closes a descriptor unless it is -1, and sets it to -1. A failed close
// leaves nothing to undo (the descriptor and its locks are gone all the
// same), so it is not reported.
void close_fd(int& fd);

// Deletes a file (a link itself, never its target); a missing file is no error.
bool file_remove(const std::string& name);

// The path with its directory made explicit.
std::string file_full_path(const std::string& path);

// True when the directory of a path (the current one for a bare name) is the
// current directory, however the path reaches it (a "./", "..", a link or the
// absolute path).
bool file_in_current_directory(const std::string& path);

// --- Large shared files in bounded memory ------------------------------------

// Reads a shared file from its start through one buffer of chunk_size bytes
// (at least 1), handing each chunk to take in turn: every chunk is chunk_size
// bytes but the last, which holds what is left. Stops early, and is true,
// when take returns false. False with errno set when the file cannot be
// opened or read; take has then seen the chunks before the failure.
bool file_read_chunks(const std::string& name, std::size_t chunk_size,
                      const std::function<bool(const char* bytes, std::size_t size)>& take);

enum class FileCopy { copied, source_failed, target_failed };

// Copies a shared file byte for byte to another name through one buffer of
// chunk_size bytes (at least 1), however large the file. The copy takes the
// target's place as file_replace puts a text there (a temporary file beside
// it, flushed and renamed; whatever but a regular file at the target is
// refused), with the source's permissions. A chunk that is all zero bytes is
// left as a hole, so a sparse file stays sparse. Every write is checked; on
// a failure the target is as it was, no temporary file is left, error_code
// holds the errno and the result says whether reading the source or making
// the copy failed.
FileCopy file_copy(const std::string& from, const std::string& to, std::size_t chunk_size, int& error_code);

// --- Directories a mailer shares with the door -------------------------------

// The names in a directory (not "." nor ".."), in no particular order; false
// with errno set when it cannot be read.
bool directory_list(const std::string& dir, std::vector<std::string>& names);

// Makes a directory (mode 0755) unless one is there; a link or any other kind
// of file at the name is refused (ENOTDIR). False with errno set.
bool directory_make(const std::string& path);

// Appends text to a regular file, made with mode 0644 when missing, and
// flushes it to disk; never through a link. False with errno set when any
// step fails.
bool file_append_synced(const std::string& path, const std::string& text);

// Moves a file (a link itself, never its target) to a new name on the same
// file system, never over a file that is there (EEXIST). False with errno set.
bool file_move_new(const std::string& from, const std::string& to);
