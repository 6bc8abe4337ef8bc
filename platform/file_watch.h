// Notices that a file of the current directory changed, so that a screen
// built from it can follow what other processes write. The kernel's
// file-change notices on the directory (inotify) are used where they work;
// on a network file system, where they miss other machines' writes, or when
// they cannot be had, the file's size, modification time and inode are
// compared every few seconds instead. Changes that come faster than the
// screen should follow them can be gathered: the watch then reports at most
// one change a gap, and the last change always comes to be reported.
#pragma once

#include <cstdint>
#include <string>

// What a file looks like from outside: enough to tell that it was written
// or replaced.
struct FileStamp {
    bool exists = false;
    long long size = 0;
    std::int64_t mtime_ns = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file (its name looked up case-blind, a link not followed);
// exists is false when nothing is there.
FileStamp file_stamp(const std::string& name);

enum class WatchMethod {
    best,      // notices unless the directory is on a network file system
    notices,   // the kernel's notices only; the watch is off when they fail
    compare,   // the stamp compared every kCompareIntervalMs
};

// How often the stamp is compared when notices cannot be used.
constexpr int kCompareIntervalMs = 3000;

struct FileWatch {
    std::string name;          // the file, in the current directory
    int notice_fd = -1;        // inotify on the directory, or -1
    bool comparing = false;    // no notices: the stamp is compared
    FileStamp seen;            // comparing: the stamp when the changes were last taken
    std::int64_t next_compare_ms = 0;  // comparing: when, on clock_elapsed_ms
    bool changed = false;      // a change came since the changes were last taken
    int gap_ms = 0;            // the least time from taking changes to the next report
    std::int64_t report_from_ms = 0;  // no change reported before this, on clock_elapsed_ms
    bool notices_quiet = false;  // a poll just found no notice: the next look need not read
};

// Starts watching the file (which need not exist yet). False when neither
// way can be used (the watch is then off and never reports a change). With a
// gap, a change is reported no sooner than gap_ms after the changes were last
// taken: the changes that come meanwhile are held and reported together when
// the gap has passed.
bool file_watch_open(FileWatch& watch, const std::string& name, WatchMethod how = WatchMethod::best,
                     int gap_ms = 0);
void file_watch_close(FileWatch& watch);

bool file_watch_active(const FileWatch& watch);

// Takes every change up to now as seen: the notices that came are read and
// dropped, a new stamp is kept. Called right before the file is read for a
// screen, so that only later writes count as changes.
void file_watch_take_changes(FileWatch& watch);

// Whether the file changed since the changes were last taken (and the gap
// has passed). Never waits: reads the notices that came, or compares the
// stamp when its time has come.
bool file_watch_changed(FileWatch& watch);

// For a wait: the descriptor that becomes readable when notices come (-1
// when there is none, or while a change is held: more notices would tell
// nothing new), and the milliseconds until the watch is to be asked again:
// the stamp is due to be compared or a held change to be reported (-1 when
// neither will be).
int file_watch_fd(const FileWatch& watch);
// A wait's poll found no notice on file_watch_fd(): the next look for a
// change does not read the notices (the one after it does).
void file_watch_note_quiet(FileWatch& watch);
int file_watch_ms_to_look(const FileWatch& watch);

// Whether the directory of the current process is on a file system whose
// other clients' writes the kernel's notices do not see.
bool directory_on_network_file_system(const std::string& directory);
