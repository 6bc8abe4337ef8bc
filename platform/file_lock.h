// Lock files between processes, here and on other machines that share the
// directory. A lock file is a regular file whose existence means "locked"; it
// appears in one step, already written and already carrying a kernel lock
// (flock) that its holder keeps for as long as it holds the lock, and that
// dies with the holder. Its text is a title line then a holder line naming
// the machine and process that wrote it (CR LF ends).
//
// The kernel lock tells a live holder on this machine (or on another one
// whose network file system carries it) from a dead one. A file without a
// kernel lock whose holder line names another machine, or that has no holder
// line at all, cannot be judged from here: its holder may be alive.
#pragma once

#include <cstdint>
#include <string>

// A lock file this process has open, with the kernel lock on it taken.
struct LockFileHandle {
    int fd = -1;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

enum class LockFileState {
    absent,       // no file of the name (or it went while being looked at)
    held,         // its kernel lock is taken: its holder is alive
    orphaned,     // written on this machine, no kernel lock: its holder is gone
    uncheckable,  // no kernel lock, written elsewhere or by a program without kernel locks
    not_regular,  // a symbolic link, pipe, directory or device is in its place
    failed,       // cannot be opened, locked or read: error_code says why
};

struct LockFileProbe {
    LockFileState state = LockFileState::failed;
    LockFileHandle handle;  // open, with our kernel lock, when orphaned or uncheckable
    std::string contents;   // the file's text then
    int error_code = 0;
};

// Looks at the lock file of the name. An orphaned or uncheckable file is left
// open with its kernel lock taken by us, so that the other processes of this
// machine see it held while we decide about it; let go of it with
// lock_file_close or lock_file_replace.
LockFileProbe lock_file_probe(const std::string& name);

enum class LockFileCreate { created, exists, failed };

// Makes the lock file of the name, with the title line and our holder line,
// in one step that fails when a file of the name exists. The file is made
// beside it first (as "<name>.<host>.<pid>.new") and linked in.
LockFileCreate lock_file_create(const std::string& name, const std::string& title, LockFileHandle& handle,
                                int& error_code);

// True while the name still refers to the probed file, with the same text.
bool lock_file_unchanged(const LockFileProbe& probe, const std::string& name);

enum class LockFileReplace { replaced, changed, failed };

// Puts a new lock file of ours in place of the probed one, but only if the
// name still refers to that very file with the same text (changed: it went or
// was replaced meanwhile, and nothing was done). Lets go of the probed file
// in every case.
LockFileReplace lock_file_replace(LockFileProbe& stale, const std::string& name, const std::string& title,
                                  LockFileHandle& handle, int& error_code);

// Deletes the lock file of the name if it is still the one of the handle,
// then lets go of the kernel lock. False when the file could not be deleted.
bool lock_file_release(LockFileHandle& handle, const std::string& name);

// Lets go of a file without touching it.
void lock_file_close(LockFileHandle& handle);
