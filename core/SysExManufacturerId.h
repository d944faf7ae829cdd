#pragma once

#include <array>
#include <cstdint>

namespace Yuvo
{
// The SysEx manufacturer id that frames every controller packet, in its three-byte form
// (0x00, high byte, low byte). This value is our own choice: the framing and the simulated
// controller both take it from here.
constexpr std::array<std::uint8_t, 3> sysExManufacturerId{0x00, 0x2F, 0x7E};
} // namespace Yuvo
