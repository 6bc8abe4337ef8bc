// A file of fixed-size records in which each running process keeps one
// record under a kernel byte-range lock for as long as it is there. The lock
// belongs to the open file (an open-file-description lock), so it dies with
// the process, and a second opening of the file in the same process is
// another holder. Records that are locked name who is there now; a record
// whose lock is gone is stale and free for the next comer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A record: a length byte, up to 255 characters of a name, zeros to the end.
constexpr std::size_t kRegistryRecordSize = 256;

// One holder's place in a registry file: the file it keeps open and the
// index of the record it keeps locked.
struct RegistryEntry {
    int fd = -1;
    std::int64_t record = -1;
};

enum class RegistryStatus { ok, not_regular, failed };

// Opens (making it if need be) the registry file, locks the first record that
// no one holds and writes the name into it (cut to 255 characters). The entry
// keeps the file open and the record locked until registry_leave.
RegistryStatus registry_join(const std::string& file, const std::string& name, RegistryEntry& entry,
                             int& error_code);

// Blanks the entry's record and closes the file, which lets its lock go.
void registry_leave(RegistryEntry& entry);

// The names in the records that are locked, other than record skip (-1 for
// none). A file that does not exist names no-one.
RegistryStatus registry_names(const std::string& file, std::int64_t skip, std::vector<std::string>& names,
                              int& error_code);
