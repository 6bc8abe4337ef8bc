/*
 * Builds a game directory by copying the installed sample files into it, one by one, without
 * replacing what is there. The owner, the samples' directory and its list of names are all settled
 * before the directory is made, so a refusal up to that point leaves the disk as it was. After
 * that a file that cannot be copied is reported and the rest are still tried, and the exit code
 * tells whether any failed.
 */
#include "tools/game_setup.h"

#include <filesystem>
#include <optional>

#include "platform/console.h"
#include "platform/directory.h"
#include "platform/files.h"

#ifndef QRVL_SAMPLES_FROM_PROGRAM
#define QRVL_SAMPLES_FROM_PROGRAM "../share/quorvale/data"
#endif

namespace {

// Its presence marks a directory as holding the samples, so a directory without it is passed over.
constexpr const char* kConfigName = "QRVL.CFG";

// The first directory of samples that holds the configuration, or empty.
std::string find_samples() {
    const std::string program_dir = program_directory();
    // With an empty directory the candidates would become relative paths, looked up from wherever
    // the command was started.
    if (program_dir.empty()) return {};
    for (const std::string& dir : sample_directories(program_dir)) {
        if (file_exists(dir + "/" + kConfigName)) return dir;
    }
    return {};
}

enum class Copied { copied, kept, failed };

// Fills in the reason only when the result is failed; the caller prints it after the sample's
// name.
Copied copy_sample(const std::string& from, const std::string& to, const std::optional<FileOwner>& owner,
                   std::string& why) {
    // A name the door would take for this one, in another letter case, is kept too.
    if (file_find(to) != to || file_kind(to) != FileKind::missing) return Copied::kept;
    std::string contents;
    // The sample is read whole before the target is created, so an unreadable sample leaves no
    // empty file behind that a later run would keep.
    if (!file_read_all(from, contents)) {
        why = "cannot read " + from + ": " + system_error_text(errno);
        return Copied::failed;
    }
    switch (file_create_new(to, contents, owner)) {
    case CreateResult::created:
        return Copied::copied;
    // A file that appeared since the check above is kept as well, not counted as a failure.
    case CreateResult::exists:
        return Copied::kept;
    case CreateResult::failed:
        break;
    }
    why = "cannot write " + to + ": " + system_error_text(errno);
    return Copied::failed;
}

// "games//" becomes "games", while "/" stays as it is, since the last character is never removed.
std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::vector<std::string> sample_directories(const std::string& program_dir) {
    const std::filesystem::path program(program_dir);
    // The ".." is resolved in the text alone, without looking at the disk: with the default path,
    // /opt/bin gives /opt/share/quorvale/data first, then /opt/bin/data.
    return {(program / QRVL_SAMPLES_FROM_PROGRAM).lexically_normal().string(),
            (program / "data").lexically_normal().string()};
}

int set_up_game_directory(const std::string& dir_given, const std::string& owner_name) {
    const std::string dir = without_trailing_slashes(dir_given);
    if (dir.empty()) return console_command_failed("Name the game directory: /SETUP:<directory> [/OWNER:<user>].");
    std::optional<FileOwner> owner;
    if (!owner_name.empty()) {
        owner = find_user(owner_name);
        if (!owner) {
            return console_command_failed("There is no user " + owner_name + " on this system; nothing was made.");
        }
    }
    const std::string samples = find_samples();
    if (samples.empty()) {
        return console_command_failed("The sample game files are not installed beside this program (" +
                                      program_directory() + "/" + QRVL_SAMPLES_FROM_PROGRAM + "); nothing was made.");
    }
    std::vector<std::string> names;
    if (!directory_files(samples, names)) {
        return console_command_failed("Cannot read " + samples + ": " + system_error_text(errno) +
                                      "; nothing was made.");
    }

    const std::string whose = owner ? ", owned by " + owner_name : "";
    const DirectoryMade made = directory_make(dir, owner);
    switch (made) {
    case DirectoryMade::created:
        console_stdout_line("Made the game directory " + dir + whose + ".");
        break;
    // Not an error: a second run can add the files that an earlier one failed to copy.
    case DirectoryMade::exists:
        console_stdout_line("The game directory " + dir + " is there already: only missing files are added.");
        break;
    case DirectoryMade::failed:
        return console_command_failed("Cannot make the game directory " + dir + ": " + system_error_text(errno) + ".");
    }

    int copied = 0;
    bool all_copied = true;
    for (const std::string& name : names) {
        std::string why;
        switch (copy_sample(samples + "/" + name, dir + "/" + name, owner, why)) {
        case Copied::copied:
            ++copied;
            break;
        case Copied::kept:
            console_stdout_line("Kept " + name + ": the directory has a file of that name.");
            break;
        case Copied::failed:
            console_stderr_line("Not copied " + name + ": " + why + ".");
            all_copied = false;
            break;
        }
    }
    // Kept files are not counted as copied: with 5 samples and 2 of them kept, this says 3 of the
    // 5.
    console_stdout_line("Copied " + std::to_string(copied) + " of the " + std::to_string(names.size()) +
                        " sample files from " + samples + whose + ".");
    // The next steps are left out when a file is missing, as the directory is not ready for them.
    if (!all_copied) return 1;

    console_stdout_line("Next: put your BBS's name, your name and the bulletins' files in " + dir + "/" + kConfigName +
                        ",");
    console_stdout_line("and have the BBS run " + program_directory() + "/qrvl-door <drop file> <node> with QRVL_GAME_DIR=" +
                        dir + ".");
    if (!owner && made == DirectoryMade::created) {
        console_stdout_line("The BBS's user must be able to write in " + dir + " and its files: give it to that user "
                            "(/OWNER:<user>).");
    }
    return 0;
}
