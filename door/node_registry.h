// Who is in the door right now, on every node: a registry file shared by the
// nodes, in which each node keeps its caller's name for as long as it runs.
// An entry is kept by a kernel lock, so it goes with its node however that
// node ends. A node that cannot use the file is not seen, so a node that
// cannot tell for certain who is there (it could not join, or the file is
// not the one it joined, or it cannot be read) says so instead of naming
// no-one.
#pragma once

#include <string>
#include <vector>

#include "platform/registry_file.h"

struct Call;

// This node's entry, and the file it is in.
struct NodeMembership {
    std::string file;
    RegistryEntry entry;
};

// Puts this node's caller into the registry file (cut to 127 characters).
// Joining again first leaves the earlier entry. False, with one line on the
// local console, when the file cannot be used.
bool join_node_registry(Call& call, const std::string& file, const std::string& caller);

// Takes this node's entry out, if it has one.
void leave_node_registry(Call& call);

// The callers in the door on the other nodes now (this node's own entry left
// out), into names. False, with one line on the local console, when that
// cannot be told for certain: the file cannot be read, this node is not in
// it (it could not join, or the file was replaced since), or an entry is
// held past the file's end (it was cut short).
bool callers_on_other_nodes(const Call& call, const std::string& file, std::vector<std::string>& names);
