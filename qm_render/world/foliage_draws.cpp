/*
 * Turns groups of foliage instances into packed bytes for one shared buffer and a list of draws
 * that point into it. leaf_levels first blends a season phase into a level per species;
 * foliage_instances then uses those levels, through index_count and leaf_cut, to decide how many
 * indices a plant draws. The byte vector is only appended to, so several calls can share it.
 * season_key condenses the levels into one number that can be compared between phases.
 */
#include "qm_render/world/foliage_draws.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "qm_core/result.hpp"
#include "qm_render/scene/species_view.hpp"

namespace qm::world {

namespace {

void append_word(std::vector<std::byte>& bytes, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::byte>((word >> shift) & 0xFF));
}

// The reference points into the map, so it lasts as long as the species' entry does.
const foliage::FoliageSet& species_of(const scene::SpeciesMap& species, std::uint16_t code) {
    const auto found = species.find(code);
    check(found != species.end(), "no entry found for key");
    return found->second;
}

// Only plants need an entry in the levels; grass and litter draw their full count whatever the
// season.
std::uint32_t index_count(const FoliageMeshes& meshes, const LeafLevelMap& levels, const FoliageKey& key) {
    if (const auto* plant = std::get_if<Plant>(&key)) {
        const foliage::FoliageSet& set = species_of(*meshes.species, plant->species);
        const auto level = levels.find(plant->species);
        check(level != levels.end(), "no entry found for key");
        const foliage::FoliageLevel& mesh =
            set.stages.at(plant->stage).value().at(plant->variant).at(plant->lod);
        return leaf_cut(level->second, static_cast<std::uint32_t>(mesh.indices.size()), mesh.clump_ends);
    }
    if (const auto* grass = std::get_if<Grass>(&key)) return meshes.grass_index_counts[grass->mesh];
    const auto& litter = std::get<Litter>(key);
    return static_cast<std::uint32_t>(
        species_of(*meshes.species, litter.species).litter_meshes.at(litter.variant).indices.size());
}

}  // namespace

std::uint8_t key_tag(const FoliageKey& key) {
    if (const auto* plant = std::get_if<Plant>(&key)) return plant->windowed ? 1 : 0;
    return std::holds_alternative<Grass>(key) ? 2 : 3;
}

void pack_instance_words(const Instance& record, std::vector<std::byte>& bytes) {
    for (const float v : record.position) append_word(bytes, std::bit_cast<std::uint32_t>(v));
    append_word(bytes, std::bit_cast<std::uint32_t>(record.yaw));
    append_word(bytes, std::bit_cast<std::uint32_t>(record.scale));
    append_word(bytes, record.tile);
    append_word(bytes, record.texture_base);
    append_word(bytes, std::bit_cast<std::uint32_t>(record.phase));
    append_word(bytes, std::bit_cast<std::uint32_t>(record.tilt));
    append_word(bytes, std::bit_cast<std::uint32_t>(record.growth));
}

// Adding 127 before dividing by 255 rounds level x P / 255 to the nearest step. With four cuts,
// level 31 gives 251 and draws the full mesh, while level 32 gives 255 and picks cuts[0]. Level
// 255 lands on the last cut and not past it. With no cuts q stays 127, so the empty span is never
// read.
std::uint32_t leaf_cut(std::uint8_t level, std::uint32_t full, std::span<const std::uint32_t> cuts) {
    const std::uint32_t q = std::uint32_t{level} * static_cast<std::uint32_t>(cuts.size()) + 127;
    if (q < 255) return full;
    return cuts[q / 255 - 1];
}

LeafLevelMap leaf_levels(const scene::SpeciesMap& species, float season) {
    double p = std::fmod(static_cast<double>(season), 4.0);
    // fmod keeps the sign of its input, so -3 becomes 1 here. A tiny negative phase can round up
    // to exactly 4.0 in this sum, which the next line takes back to 0.
    if (p < 0.0) p += 4.0;
    if (p >= 4.0) p = 0.0;
    const double floor_p = std::floor(p);
    const auto s = static_cast<std::uint64_t>(floor_p) & 3;
    // Season 3 blends into season 0.
    const std::uint64_t next = (s + 1) & 3;
    const double f = p - floor_p;
    LeafLevelMap levels;
    for (const auto& [code, set] : species) {
        const double blend = scene::canopy_shade(set, next) * f + scene::canopy_shade(set, s) * (1.0 - f);
        levels.emplace(code, static_cast<std::uint8_t>(std::clamp(std::round(blend), 0.0, 255.0)));
    }
    return levels;
}

// Unsigned arithmetic wraps on overflow. Equal keys do not prove equal levels: 1 then 0 folds to
// 31, and so does 0 then 31.
std::uint32_t season_key(const LeafLevelMap& levels) {
    std::uint32_t h = 0;
    for (const auto& [code, level] : levels) h = h * 31u + level;
    return h;
}

void foliage_instances(const FoliageMeshes& meshes, const LeafLevelMap& levels, std::vector<std::byte>& bytes,
                       InstanceGroups& groups, std::vector<FoliageDraw>& draws) {
    for (auto& [key, records] : groups) {
        // Skipped before the lookup, so the key of an empty group is never resolved.
        if (records.empty()) continue;
        const std::uint32_t n = index_count(meshes, levels, key);
        if (n == 0) continue;
        // Taken before packing: the byte where this group's first record will start, counting what
        // earlier calls appended.
        const std::uint64_t offset = bytes.size();
        bytes.reserve(bytes.size() + records.size() * kInstanceBytes);
        for (const Instance& record : records) pack_instance_words(record, bytes);
        draws.push_back({offset, n, static_cast<std::uint32_t>(records.size()), key});
    }
    groups.clear();
}

}  // namespace qm::world
