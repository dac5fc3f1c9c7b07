#pragma once

// Drawing the listed characters: each entry's buffer set (its cached build at its level, else
// its default body's), lit and then outlined in the main pass, and into each shadow cascade
// whose band holds its distance.

#include <span>
#include <vector>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/world/cascades.hpp"
#include "qm_render/world/character_pipelines.hpp"
#include "qm_render/world/character_poses.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::world {

// The cached set at the entry's level when there is one, else the default body's set at it.
const gear::CharacterGpu& character_set(const CharacterGpuCache& cache, const gpu::CharacterTextures& defaults,
                                        const CharacterEntry& entry);

// One draw of the set with the entry's bone slot as its first instance; the pipeline and the
// "character bones" group are already set. Gives the triangles drawn.
std::uint64_t draw_character(gpu::RenderPassEncoder& pass, const gear::CharacterGpu& set, std::uint32_t first_slot);

struct CharacterDrawInputs {
    const CharacterPipelines* pipelines = nullptr;
    const gpu::BindGroup* bones = nullptr;  // "character bones"
    const CharacterGpuCache* cache = nullptr;
    const gpu::CharacterTextures* defaults = nullptr;
    std::span<const CharacterEntry> entries;
};

// Every entry lit, then every entry again as its outline; nothing without entries.
void record_character_main(gpu::RenderPassEncoder& pass, const CharacterDrawInputs& in, FrameCounters& counters);


}  // namespace qm::world
