#include "door/node_registry.h"

#include "door/session.h"
#include "door/session_state.h"
#include "platform/registry_file.h"

namespace {

// This node's entry, and the file it is in.
struct Membership {
    std::string file;
    RegistryEntry entry;
};

Membership membership;

void report_unusable(const std::string& file, RegistryStatus status, int error_code) {
    if (status == RegistryStatus::not_regular) {
        startup_line(" Node registry " + file + " is not a regular file.");
    } else {
        startup_line(" Unable to use node registry " + file + " (error #" + std::to_string(error_code) + ").");
    }
}

}  // namespace

bool join_node_registry(const std::string& file, const std::string& caller) {
    leave_node_registry();
    int error_code = 0;
    RegistryEntry entry;
    const RegistryStatus status = registry_join(file, caller, entry, error_code);
    if (status != RegistryStatus::ok) {
        report_unusable(file, status, error_code);
        return false;
    }
    membership = Membership{file, entry};
    return true;
}

void leave_node_registry() {
    registry_leave(membership.entry);
    membership = Membership{};
}

std::vector<std::string> callers_on_other_nodes(const std::string& file) {
    const std::int64_t own = membership.file == file ? membership.entry.record : -1;
    std::vector<std::string> names;
    int error_code = 0;
    const RegistryStatus status = registry_names(file, own, names, error_code);
    if (status != RegistryStatus::ok) report_unusable(file, status, error_code);
    return names;
}
