// The door's whole contact with the caller's line.
#pragma once

#include <cstddef>
#include <cstdint>

struct Call;

// Line parameter byte for a speed: 8 data bits, no parity, one stop bit.
std::uint8_t line_parameter_byte(std::int32_t speed);

void fossil_open(Call& call, int port);
void fossil_set_speed(int port, std::int32_t speed);
void fossil_close(Call& call, int port);

bool carrier_present(const Call& call);
// Stores a waiting byte in byte (left alone when none waits); returns the carrier state.
bool receive_byte(Call& call, std::uint8_t& byte);
// Sends a byte; returns how many bytes that put on the line, which the code
// page of the caller's terminal and a clear screen's cursor-home can make more than one.
std::size_t transmit_byte(std::uint8_t byte);
