/*
 * Turns one frame's counters into a single line of text that ends in a verdict against a tier's
 * limits. budget_report picks the tier from the selector, joins the sections with "; " and takes
 * the GPU time and held-object parts from their own helpers. The verdict is worked out from the
 * raw counters, not from the rounded numbers printed before it, and no state is kept between
 * calls.
 */
#include "qm_render/lib/budget.hpp"

#include <algorithm>
#include <cstdio>

namespace qm::gpu {

namespace {

std::string fixed(double value, int decimals) {
    // Room for every finite double in fixed notation.
    char text[400];
    // snprintf returns the length the full text needs, or a negative value on failure: a failure
    // gives an empty string, and a longer text is cut to the 399 characters that fit before the
    // terminator.
    const int n = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::string(text, n > 0 ? std::min(static_cast<std::size_t>(n), sizeof text - 1) : 0);
}

std::string ms(float value) { return fixed(value, 2); }

// A megabyte here is 1,048,576 bytes, so 1,572,864 bytes read "1.5".
std::string megabytes(std::uint64_t bytes) { return fixed(static_cast<double>(bytes) / 1048576.0, 1); }

}  // namespace

const TierBudget& tier_budget(std::uint8_t selector) { return selector != 0 ? kDesktopBudget : kAppleTvBudget; }

std::string gpu_time_text(const FrameRenderStats& stats) {
    if (!stats.gpu_ms) return "not measured";
    std::string passes;
    for (const float pass : stats.pass_ms) {
        // Written as a negated comparison so that a NaN is skipped along with zero and negative
        // times.
        if (!(pass > 0.0f)) continue;
        if (!passes.empty()) passes += ", ";
        passes += ms(pass);
    }
    return ms(*stats.gpu_ms) + " ms (passes " + passes + ")";
}

// The subtraction is reached only once the main count is known to fit, so it cannot wrap below
// zero. With main 1 and shadow 2^64 - 1, a plain sum would wrap to 0 and pass; here the shadow
// count is compared with the budget less 1 and fails.
bool within_budget(const FrameRenderStats& stats, const TierBudget& tier) {
    // main + shadow <= budget, without the sum overflowing.
    const bool triangles =
        stats.main_triangles <= tier.triangles && stats.shadow_triangles <= tier.triangles - stats.main_triangles;
    return triangles && stats.draws <= tier.draws && stats.shadow_draws <= tier.shadow_draws &&
           stats.texture_bytes <= tier.texture_bytes;
}

std::string held_text(const LiveCounts& held) {
    using std::to_string;
    return "holds buffers " + to_string(held.buffers) + ", images " + to_string(held.images) + ", views " +
           to_string(held.views) + ", samplers " + to_string(held.samplers) + ", descriptor sets " +
           to_string(held.descriptor_sets) + ", pipelines " + to_string(held.pipelines) + ", command buffers " +
           to_string(held.command_buffers) + ", device bytes " + to_string(held.device_bytes);
}

std::string budget_report(const FrameRenderStats& s, std::uint8_t selector) {
    const TierBudget& tier = tier_budget(selector);
    using std::to_string;
    std::string out;
    out += std::string(tier.name) + " tier: triangles " + to_string(s.main_triangles) + " + " +
           to_string(s.shadow_triangles) + " shadow / " + to_string(tier.triangles);
    out += " (main: terrain " + to_string(s.terrain_triangles) + ", far forest " + to_string(s.far_forest_triangles) +
           ", plants " + to_string(s.plant_triangles) + ")";
    out += "; draws " + to_string(s.draws) + " / " + to_string(tier.draws) + " (far forest " +
           to_string(s.far_forest_draws) + "), shadow " + to_string(s.shadow_draws) + " / " +
           to_string(tier.shadow_draws);
    // The budget prints as whole megabytes and the use to one decimal, so a frame one byte over
    // can show equal numbers and still be over budget.
    out += "; textures " + megabytes(s.texture_bytes) + " / " + to_string(tier.texture_bytes >> 20) + " MB";
    out += "; plants " + to_string(s.plants) + ", tufts " + to_string(s.tufts) + ", leaves " +
           to_string(s.litter_resting) + " resting + " + to_string(s.litter_moving) + " moving, far chunks " +
           to_string(s.far_chunks) + " (" + megabytes(s.far_chunk_bytes) + " MB, slowest build " +
           ms(s.slowest_far_chunk_ms) + " ms), forest chunks in view " + to_string(s.forest_chunks_in_view) + " (" +
           to_string(s.bare_forest_chunks) + " bare)";
    out += "; characters " + to_string(s.characters) + " (" + megabytes(s.character_mesh_bytes) + " MB of meshes)";
    out += "; CPU " + ms(s.cpu_ms) + " ms; GPU " + gpu_time_text(s) + "; ";
    if (s.held) out += held_text(*s.held) + "; ";
    out += within_budget(s, tier) ? kWithinBudget : kOverBudget;
    return out;
}

}  // namespace qm::gpu
