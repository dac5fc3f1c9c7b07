/*
 * Draws interface frames over a world picture in two phases: the frame itself through the caller's
 * encoder, then its people figures. A software cursor that shares a frame with figures is left out
 * of the first phase and drawn in the second, with an encoder made and submitted here. Both phases
 * put the same question to cursor_after_figures, so the cursor belongs to exactly one of them.
 */
#include "qm_render/front/world_overlay.hpp"

#include <utility>

#include "qm_render/front/figures.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::front {

bool cursor_after_figures(const FrontFrame& frame) {
    return !frame.figures.empty() && frame.cursor && frame.cursor->kind != kNoCursor;
}

FrontFrame without_cursor(const FrontFrame& frame) {
    FrontFrame copy = frame.clone();
    copy.cursor.reset();
    return copy;
}

FrontFrame cursor_alone(const FrontFrame& frame) {
    // Starting from a fresh frame keeps out whatever is not copied below, the figures among it.
    FrontFrame only;
    only.time = frame.time;
    only.clock = frame.clock;
    only.viewport = frame.viewport;
    only.safe_insets = frame.safe_insets;
    only.pointer = frame.pointer;
    only.pointer_present = frame.pointer_present;
    only.text_scale = frame.text_scale;
    only.cursor = frame.cursor;
    only.day = frame.day;
    only.still = frame.still;
    only.hold = frame.hold;
    only.reduced_motion = frame.reduced_motion;
    only.single_pass = frame.single_pass;
    // The overlay scene keeps the picture and draws no captions or live sky.
    only.scene = 5;
    only.backdrop_alpha = 0.0f;
    only.ornament_alpha = 0.0f;
    only.keep_picture = true;
    return only;
}

// The frames are held by reference, so they and the renderer must outlive the overlay.
WorldOverlay::WorldOverlay(FrontRenderer& renderer, std::vector<std::reference_wrapper<const FrontFrame>> frames)
    : renderer_(renderer), frames_(std::move(frames)) {}

std::expected<void, std::string> WorldOverlay::draw_frame(std::size_t frame, world::FramePart part,
                                                          const world::FrameTarget& target,
                                                          const gpu::CommandEncoder& encoder) {
    if (part != world::FramePart::whole) return std::unexpected(std::string(kNoItemPanel));
    const FrontFrame& f = frames_.at(frame);
    auto drawn = cursor_after_figures(f) ? renderer_.draw_frame(without_cursor(f), target.view, encoder, false)
                                         : renderer_.draw_frame(f, target.view, encoder, false);
    if (!drawn) return std::unexpected(drawn.error());
    return {};
}

void WorldOverlay::draw_people(world::WorldRenderer& world, std::size_t frame, const world::FrameTarget& target) {
    const FrontFrame& f = frames_.at(frame);
    // Cleared first, so a failed draw reports zero figures instead of the previous call's count.
    figures_drawn_ = 0;
    auto drawn = figures::draw_people(world, f, target);
    if (drawn) figures_drawn_ = *drawn;
    else people_failure_ = drawn.error();
    // In this case draw_frame was given the frame with its cursor, and a second pass would draw it
    // twice.
    if (!cursor_after_figures(f)) return;
    gpu::CommandEncoder encoder = renderer_.device().create_command_encoder({"Front cursor"});
    auto cursor = renderer_.draw_frame(cursor_alone(f), target.view, encoder, false);
    if (!cursor) {
        cursor_failure_ = cursor.error();
        return;
    }
    // Submitted only once recording has succeeded; the failure path above returns before this.
    renderer_.queue().submit(encoder.finish());
}

}  // namespace qm::front
