#pragma once

#include <cstdint>

// Message ids of the controller packet protocol. Several ids travel both ways: a request and the
// controller's answer share the id.
namespace Yuvo::MessageId
{
constexpr std::uint8_t battery = 2;                 // request; answer: battery record
constexpr std::uint8_t deviceInfo = 3;              // request; answer: device-information record
constexpr std::uint8_t command5 = 5;                // one byte: 101 greeting, 100 closing
constexpr std::uint8_t identify = 6;                // request
constexpr std::uint8_t presetSlots = 101;           // preset-slots record; any answer acknowledges
constexpr std::uint8_t gyroBias = 106;              // request; answer: gyro-bias record
constexpr std::uint8_t recenter = 112;              // request
constexpr std::uint8_t writeSettings = 113;         // settings record
constexpr std::uint8_t settings = 114;              // request; answer: settings record
constexpr std::uint8_t writeYuvofront = 117;        // Yuvofront record
constexpr std::uint8_t yuvofront = 118;             // request; answer: Yuvofront record
constexpr std::uint8_t gesture = 120;               // from the controller: gesture payload
constexpr std::uint8_t toggleActive = 121;          // from the controller
constexpr std::uint8_t nextPreset = 122;            // from the controller
constexpr std::uint8_t previousPreset = 123;        // from the controller
constexpr std::uint8_t standalonePresetCount = 124; // request; answer: byte 0 the count
constexpr std::uint8_t standaloneBank = 126;        // bank request, then a packed standalone preset

constexpr std::uint8_t greeting = 101;
constexpr std::uint8_t closing = 100;
} // namespace Yuvo::MessageId
