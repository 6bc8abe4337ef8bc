/*
 * Keeps this node's place in the registry as a pair in call.membership, the file name and the
 * entry. Joining fills the pair, leaving resets it, and the query for other callers checks its
 * file name before passing the entry on as this node's own. A status other than ok becomes one
 * console line and a false result.
 */
#include "door/node_registry.h"

#include "door/call.h"
#include "door/session.h"
#include "platform/registry_file.h"

namespace {

void report_unusable(const std::string& file, RegistryStatus status, int error_code) {
    switch (status) {
    case RegistryStatus::not_regular:
        startup_line(" Node registry " + file + " is not a regular file.");
        return;
    case RegistryStatus::replaced:
        startup_line(" Node registry " + file + " is not the file this node joined.");
        return;
    case RegistryStatus::cut_short:
        startup_line(" Node registry " + file + " has been cut short.");
        return;
    case RegistryStatus::ok:
    case RegistryStatus::failed:
        break;
    }
    startup_line(" Unable to use node registry " + file + " (error #" + std::to_string(error_code) + ").");
}

}  // namespace

bool join_node_registry(Call& call, const std::string& file, const std::string& caller) {
    leave_node_registry(call);
    int error_code = 0;
    RegistryEntry entry;
    const RegistryStatus status = registry_join(file, caller, entry, error_code);
    if (status != RegistryStatus::ok) {
        report_unusable(file, status, error_code);
        return false;
    }
    // Stored only after a successful join; after a failed one the membership stays empty, as the
    // leave above reset it.
    call.membership = NodeMembership{file, entry};
    return true;
}

void leave_node_registry(Call& call) {
    registry_leave(call.membership.entry);
    call.membership = NodeMembership{};
}

bool callers_on_other_nodes(const Call& call, const std::string& file, std::vector<std::string>& names) {
    // An entry joined in another file says nothing about this one, so a default entry stands in
    // when the names differ.
    const RegistryEntry own = call.membership.file == file ? call.membership.entry : RegistryEntry{};
    int error_code = 0;
    const RegistryStatus status = registry_names(file, own, names, error_code);
    if (status != RegistryStatus::ok) {
        report_unusable(file, status, error_code);
        return false;
    }
    // Tested after the status, so an unusable file is reported as that and only one line appears.
    if (own.fd < 0) {
        // Whoever could not join as this node did is not in it either.
        names.clear();
        startup_line(" This node is not in node registry " + file + ".");
        return false;
    }
    return true;
}
