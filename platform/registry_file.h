// A file of fixed-size records in which each running process keeps one
// record under a kernel byte-range write lock for as long as it is there. The
// lock belongs to the open file (an open-file-description lock), so it dies
// with the process, and a second opening of the file in the same process is
// another holder. Records that are write-locked name who is there now; a
// record whose lock is gone is stale and free for the next comer. Only a
// write lock counts, which needs the right to write the file: a read lock of
// someone who may only read it is no holder. Each record also names the
// machine and process that wrote it, so that a lock kept on the record of a
// process of this machine that has ended counts for nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A record: a length byte and up to kRegistryMaxName characters of a name,
// zeros up to byte kRegistryHolderAt; there a length byte and the holder
// ("<machine> <process number>"), zeros to the end.
constexpr std::size_t kRegistryRecordSize = 256;
constexpr std::size_t kRegistryMaxName = 127;
constexpr std::size_t kRegistryHolderAt = 128;

// One holder's place in a registry file: the file it keeps open and the
// index of the record it keeps locked.
struct RegistryEntry {
    int fd = -1;
    std::int64_t record = -1;
};

enum class RegistryStatus {
    ok,
    not_regular,
    failed,
    replaced,   // the name no longer refers to the file the given entry is in
    cut_short,  // a record is held past the file's end: whose, cannot be read
};

// Opens (making it if need be) the registry file, locks the first record that
// no one holds and writes the name (cut to kRegistryMaxName characters) and
// this process into it. The entry keeps the file open and the record locked
// until registry_leave.
RegistryStatus registry_join(const std::string& file, const std::string& name, RegistryEntry& entry,
                             int& error_code);

// Blanks the entry's record and closes the file, which lets its lock go.
void registry_leave(RegistryEntry& entry);

// The names in the records that are held, other than the own entry's (an
// entry with no file: none). A file that does not exist names no-one, unless
// the own entry is in a file, which must then be the one of the name.
// Anything but ok leaves the names empty: who is there cannot be told.
RegistryStatus registry_names(const std::string& file, const RegistryEntry& own, std::vector<std::string>& names,
                              int& error_code);
