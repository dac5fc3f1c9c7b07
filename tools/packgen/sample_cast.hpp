#pragma once

// The people and beasts of the sample continent: the base build, the named builds, the twelve
// people packs with their faces, the mount and creature bodies, and the named content beside
// them (creature names, place labels).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "qm_formats/creature_names.hpp"
#include "qm_formats/places.hpp"

namespace qm::packgen {

struct SampleBuild {
    std::string_view stem;  // "characters-{stem}.bin" and "gear-{stem}.bin"
    std::size_t bodies;
};

// "characters.bin" and "gear.bin".
inline constexpr std::size_t kSampleBaseBodies = 2;
inline constexpr std::array<SampleBuild, 3> kSampleNamedBuilds{{{"medium", 1}, {"reed", 2}, {"eros", 1}}};
// Bodies of each of the twelve people packs.
inline constexpr std::size_t kSamplePeopleBodies = 2;
// The mounts of the sample mount table, and the creatures.
inline constexpr std::array<std::uint16_t, 2> kSampleMountCodes{3, 9};
inline constexpr std::array<std::uint16_t, 2> kSampleCreatureCodes{40, 41};

// A standing figure of the sample skeleton, `height` tall, in its own colours: a thin card,
// solid from both sides, its painted side facing -z and centred on the vertical axis.
character::Body sample_figure(std::uint32_t code, float height, std::array<std::uint8_t, 4> coat,
                              std::array<std::uint8_t, 4> skin);

formats::CreatureNames sample_creature_names();
std::vector<formats::PlaceLabel> sample_places();

// Writes every character, gear and face file of the cast, "creature-names.json" and
// "places.json".
std::expected<void, std::string> write_sample_cast(const std::filesystem::path& folder);

}  // namespace qm::packgen
