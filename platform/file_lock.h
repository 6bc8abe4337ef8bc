// Lock files between processes, here and on other machines that share the
// directory. A lock file is a regular file whose existence means "locked"; it
// appears in one step, already written and already carrying a kernel lock
// (flock) that its holder keeps for as long as it holds the lock, and that
// dies with the holder. Its text is a title line then a holder line naming
// the machine and process that wrote it (CR LF ends).
//
// A lock file counts as a live holder's only when its holder line names a
// live process of this machine that holds its kernel lock: a kernel lock
// taken by anything else (another user's program, a process on another
// machine) vouches for nothing. A file without a kernel lock written on this
// machine was left by a holder that died; any other file cannot be judged
// from here, and is waited out before it is taken over.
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
    held,         // the live process of this machine that it names holds its kernel lock
    orphaned,     // written on this machine, no kernel lock: its holder is gone
    uncheckable,  // no live process here vouches for it: written elsewhere, by a program
                  // without kernel locks, or its kernel lock taken by another process
    not_regular,  // a symbolic link, pipe, directory or device is in its place
    failed,       // cannot be opened or read: error_code says why
};

// The holder line of a lock file: the machine and the process that wrote it.
struct LockFileHolder {
    std::string host;  // "" when the file has no holder line
    long pid = 0;
};

struct LockFileProbe {
    LockFileState state = LockFileState::failed;
    LockFileHandle handle;  // open when orphaned or uncheckable
    std::string contents;   // the file's text then
    LockFileHolder holder;  // what its holder line says
    bool this_machine = false;  // the holder line names this machine
    long age_seconds = 0;   // since the file was last written
    int error_code = 0;
};

// Looks at the lock file of the name. An orphaned or uncheckable file is left
// open (an orphaned one with its kernel lock taken by us); let go of it with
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
// was replaced meanwhile, or another process is taking it over, and nothing
// was done). Takeovers exclude one another through a second name of the new
// lock file, "<name>.takeover", made only where none is: the kernel lock of
// the stale file cannot serve, since a process that is no node may hold it.
// Lets go of the probed file in every case.
LockFileReplace lock_file_replace(LockFileProbe& stale, const std::string& name, const std::string& title,
                                  LockFileHandle& handle, int& error_code);

// Deletes the lock file of the name if it is still the one of the handle,
// then lets go of the kernel lock. False when the file could not be deleted.
bool lock_file_release(LockFileHandle& handle, const std::string& name);

// Lets go of a file without touching it.
void lock_file_close(LockFileHandle& handle);
