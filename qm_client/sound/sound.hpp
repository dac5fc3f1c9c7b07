#pragma once

// qm_client/sound holds the sound library: the pack's sound bank or the built-in cues.
//
// The sound library: the pack's sound bank turned into named cues ready for the mixer, or,
// when the pack has no usable bank, eight cues synthesised here. A request for a dotted name
// the library lacks falls back to its shorter prefixes; a cue with several variants gives them
// in turn.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_audio/mixer.hpp"
#include "qm_formats/sounds.hpp"

namespace qm::sound {

inline constexpr std::string_view kSoundBankFile = "sounds.bin";

struct SoundVariant {
    audio::Samples samples;         // shared by every variant made from one bank sound
    std::uint32_t sample_rate = 1;  // at least 1
    float volume = 0.0f;
    float pitch_variation = 0.0f;
    audio::SoundBus bus = audio::SoundBus::Effects;
};

struct SoundCue {
    std::vector<SoundVariant> variants;  // in the order the bank's event lists them
    std::uint64_t next = 0;              // round-robin counter
};

struct SoundLibrary {
    // Names match byte for byte.
    std::map<std::string, SoundCue, std::less<>> cues;

    // "sounds.bin" of the pack folder when it reads and has events, else the built-in cues.
    // Never fails and prints nothing; a file larger than any bank the reader accepts is not
    // read.
    static SoundLibrary load(const std::filesystem::path& pack_folder);
    // One cue per event; keeps nothing of the bank.
    static SoundLibrary from_bank(const formats::SoundBank& bank);
    // The eight built-in cues, added to an empty library.
    void add_builtin_cues();

    // The next variant of the cue answering `name`, to send as a Play; none when no cue does
    // or the cue has no variants. Allocates nothing and copies no samples.
    std::optional<audio::PlaySound> voice(std::string_view name,
                                          const audio::SoundPlacement& placement);
};

}  // namespace qm::sound
