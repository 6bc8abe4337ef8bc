// Placeholder until the registry lands.
#pragma once
#include <string>
#include <vector>
bool join_node_registry(const std::string& file, const std::string& caller);
void leave_node_registry();
std::vector<std::string> callers_on_other_nodes(const std::string& file);
