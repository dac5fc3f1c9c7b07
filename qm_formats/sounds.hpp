#pragma once

// The sound bank "sounds.bin": the game's sounds as 16-bit samples with their mixing settings,
// and the named events that play them.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_formats/pack_reader.hpp"

namespace qm::formats {

inline constexpr std::uint32_t kSoundsMagic = magic_of("QMSN");
inline constexpr std::size_t kMaxSounds = 512;
inline constexpr std::size_t kMaxSoundEvents = 512;
inline constexpr std::size_t kMaxSoundNameBytes = 64;
inline constexpr std::uint32_t kMaxSamples = 480'000;
inline constexpr std::size_t kMaxEventSounds = 8;
// The largest file the reader can accept: the most sounds, each with the longest name and the
// most samples, and the most events, each with the longest name and the most sounds. A bigger
// file need not be read at all.
inline constexpr std::uint64_t kMaxSoundBankBytes =
    8 + 2 + kMaxSounds * (1 + kMaxSoundNameBytes + 17 + 2 * std::uint64_t{kMaxSamples}) + 2 +
    kMaxSoundEvents * (1 + kMaxSoundNameBytes + 1 + 2 * kMaxEventSounds);

inline constexpr std::string_view kTooManySounds = "too many sounds or events";
inline constexpr std::string_view kNameNotText = "a name is not text";
inline constexpr std::string_view kEventNamedTwice = "an event is named twice";
inline constexpr std::string_view kInvalidSoundName = "a sound's name is invalid or used twice";
inline constexpr std::string_view kInvalidSoundSettings =
    "a sound's bus, gain, spread, rate or length is invalid";
inline constexpr std::string_view kInvalidSoundEvent = "an event's name or its sounds are invalid";

struct Sound {
    std::string name;
    std::uint8_t bus = 0;               // 0 to 3
    float gain = 0.0f;                  // 0 to 4
    float spread = 0.0f;                // 0 to 0.5
    std::uint32_t rate = 0;             // samples per second
    std::vector<std::int16_t> samples;  // one channel
    friend bool operator==(const Sound&, const Sound&) = default;
};

struct SoundBank {
    std::vector<Sound> sounds;
    // Event name to the indices of the sounds it plays.
    std::map<std::string, std::vector<std::uint16_t>> events;
    friend bool operator==(const SoundBank&, const SoundBank&) = default;
};

Result<SoundBank> read_sound_bank(std::span<const std::uint8_t> bytes);
Result<void> check_sound_bank(const SoundBank& bank);

}  // namespace qm::formats
