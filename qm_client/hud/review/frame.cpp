/*
 * Builds one complete HUD frame from metrics and a state, with no world behind it. The metrics are
 * measured against the state's texts first, and the safe area and the HUD layout are then both
 * taken from that measured record, so they agree with each other.
 */
#include "qm_client/hud/review/frame.hpp"

#include <vector>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/hud/parts/frame_draw.hpp"
#include "qm_client/hud/parts/model_inputs.hpp"
#include "qm_client/hud/parts/painter.hpp"

namespace qm::review {

hud_layout::HudMetrics measured(const hud_layout::HudMetrics& metrics, const world_hud::WorldHudState& state) {
    // Filled by model_inputs and declared out here so that it is still alive while hud_model reads
    // `in`.
    std::vector<parts::ChatLineView> lines;
    const parts::ModelInputs in = parts::model_inputs(state, lines);
    return parts::hud_model(metrics, in, parts::key_cap_chip_width());
}

front::FrontFrame scene_frame(hud_layout::HudMetrics& metrics, bool day, const world_hud::WorldHudState& state) {
    // Writes the result back through the reference, so a caller that wants to keep its unmeasured
    // metrics has to pass a copy.
    metrics = measured(metrics, state);
    const hud_layout::SafeArea safe = hud_layout::safe_area(metrics);
    const float width = metrics.size[0];
    const float height = metrics.size[1];
    front::FrontFrame out;
    out.viewport = {width, height};
    out.safe_insets = {safe.top, safe.right, safe.bottom, safe.left};
    out.pointer_present = false;
    out.day = day;
    out.world_style = true;
    out.tv = metrics.device_class == hud_layout::kTv;
    out.touch = metrics.input_kind == hud_layout::kTouch;
    out.reduced_motion = true;
    out.still = true;
    out.hold = true;
    out.text_scale = metrics.text_scale;
    // No world under it: the overlay scene over one plain box in the world's place.
    out.scene = 5;
    out.backdrop_alpha = 0.0f;
    out.ornament_alpha = 0.0f;
    // The capture test compares these two fills with fixed bytes, 0.57 being 145, so a new colour
    // here needs new numbers there.
    front::FrontSurface backdrop = parts::rounded({0, 0, width, height}, 0,
                                                  day ? front::Colour{0.57f, 0.68f, 0.74f, 1}
                                                      : front::Colour{0.07f, 0.11f, 0.15f, 1});
    backdrop.border = {0.7216f, 0.5137f, 0.1843f, 1};
    // Goes in before the HUD's own surfaces, so that the HUD is drawn over it.
    out.surfaces.push_back(backdrop);
    const hud_layout::HudFrame hud = hud_layout::hud_frame(metrics);
    parts::draw_hud_frame(out, hud, state);
    return out;
}

}  // namespace qm::review
