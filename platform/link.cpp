#include "platform/link.h"

namespace {

MemoryLink* memory = nullptr;

}  // namespace

void link_use_memory(MemoryLink* link) { memory = link; }

bool link_open(int /*port*/) {
    if (memory == nullptr) return false;
    memory->open = true;
    return true;
}

void link_close() {
    if (memory != nullptr) memory->open = false;
}

bool link_carrier() { return memory != nullptr && memory->carrier; }

bool link_paced() { return memory != nullptr && memory->paced; }

bool link_byte_waiting() { return memory != nullptr && !memory->incoming.empty(); }

bool link_receive(std::uint8_t& byte) {
    if (!link_byte_waiting()) return false;
    byte = memory->incoming.front();
    memory->incoming.pop_front();
    return true;
}

void link_transmit(std::uint8_t byte) {
    if (memory != nullptr && memory->carrier) memory->outgoing += static_cast<char>(byte);
}

int link_wait_fd() { return -1; }
