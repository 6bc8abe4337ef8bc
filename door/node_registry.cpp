#include "door/node_registry.h"
bool join_node_registry(const std::string&, const std::string&) { return true; }
void leave_node_registry() {}
std::vector<std::string> callers_on_other_nodes(const std::string&) { return {}; }
