/*
 * Draws the listed characters in the main pass. For each entry `record_character_main` has
 * `character_set` pick the buffers and hands them to `draw_character`, whose triangle count goes
 * into the frame's counters. The bones group and the pipeline have to be set before, since
 * `draw_character` binds only the set's own texture and buffers.
 */
#include "qm_render/world/character_draws.hpp"

#include "qm_core/result.hpp"

namespace qm::world {

const gear::CharacterGpu& character_set(const CharacterGpuCache& cache, const gpu::CharacterTextures& defaults,
                                        const CharacterEntry& entry) {
    check(entry.level < kCharacterLevels, "a listed character's level is 0 to 2");
    const gear::CharacterGpu* candidate = entry.cached ? cache.find(*entry.cached, entry.level) : nullptr;
    // Checked even when the cached build will be drawn, so a bad index shows up at once and not on
    // the frame where the build is missing.
    check(entry.build < defaults.slots.size(), "a listed character's default body exists");
    const auto& sets = defaults.slots[entry.build];
    check(entry.level < sets.size(), "a default body has a set at every level of its body");
    return candidate != nullptr ? *candidate : sets[entry.level];
}

std::uint64_t draw_character(gpu::RenderPassEncoder& pass, const gear::CharacterGpu& set, std::uint32_t first_slot) {
    check(set.vertices.size() > 0 && set.indices.size() > 0, "a character set has vertices and indices");
    pass.set_bind_group(3, set.texture);
    pass.set_vertex_buffer(0, set.vertices);
    pass.set_index_buffer(set.indices, gpu::IndexFormat::uint16);
    pass.draw_indexed(set.index_count, 1, 0, 0, first_slot);
    return set.index_count / 3;
}

void record_character_main(gpu::RenderPassEncoder& pass, const CharacterDrawInputs& in, FrameCounters& counters) {
    if (in.entries.empty()) return;
    check(in.pipelines && in.bones && in.cache && in.defaults, "the character draws have their inputs");
    pass.set_bind_group(2, *in.bones);
    // The pipelines form the outer loop, so each is set once per call. An entry counts twice: 36
    // indices give 12 triangles lit and 12 outlined, 24 in all.
    for (const gpu::RenderPipeline* pipeline : {&in.pipelines->lit, &in.pipelines->outline}) {
        pass.set_pipeline(*pipeline);
        for (const CharacterEntry& entry : in.entries) {
            const std::uint64_t triangles =
                draw_character(pass, character_set(*in.cache, *in.defaults, entry), entry.first_slot);
            ++counters.main_draws;
            counters.main_triangles += triangles;
            counters.character_triangles += triangles;
        }
    }
}

}  // namespace qm::world
