#pragma once

#include <array>
#include <cstdint>

namespace plaits
{
// Lookup tables shared by every engine. They are filled once during static initialisation,
// so no audio thread ever computes them.
extern const std::array<float, 1281> sineTable;
extern const std::array<float, 256> pitchRatioHighTable;
extern const std::array<float, 256> pitchRatioLowTable;
extern const std::array<float, 129> fmRatioTable;
extern const std::array<float, 516> foldTable;
extern const std::array<float, 516> foldTable2;
extern const std::array<std::array<std::int16_t, 257>, 5> shaperTables;
extern const std::array<float, 65> stiffnessTable;

inline constexpr std::array<float, 4> decimatorFir{0.024424151f, 0.09297315f, 0.16712938f, 0.21547332f};
inline constexpr std::array<float, 5> detuneIntervals{0.0f, 7.01f, 12.01f, 19.01f, 24.01f};

// s in semitones, meant for -128 to 127.99; anything outside is held at those limits.
float semitonesToRatio (float semitones) noexcept;

// Normalised frequency (cycles per sample) of a MIDI note; note 69 is 440 Hz.
float noteToFrequency (float note, float sampleRate) noexcept;
} // namespace plaits
