// Who is in the door right now, on every node: a registry file shared by the
// nodes, in which each node keeps its caller's name for as long as it runs.
// An entry is kept by a kernel lock, so it goes with its node however that
// node ends; a node that cannot use the file is simply not seen, and one
// that cannot read it sees no-one.
#pragma once

#include <string>
#include <vector>

// Puts this node's caller into the registry file (cut to 255 characters).
// Joining again first leaves the earlier entry. False, with one line on the
// local console, when the file cannot be used.
bool join_node_registry(const std::string& file, const std::string& caller);

// Takes this node's entry out, if it has one.
void leave_node_registry();

// The callers in the door on the other nodes now (this node's own entry left
// out). Empty, with one line on the local console, when the file cannot be
// read; empty without a word when no node has made it yet.
std::vector<std::string> callers_on_other_nodes(const std::string& file);
