#pragma once

// The interface renderer's side of a world frame: one to three front frames drawn over the
// world's target, each followed by its people figures. A frame with figures and a software
// cursor is drawn without the cursor first and the cursor alone after the figures, so the
// cursor stays on top.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_render/front/frame.hpp"
#include "qm_render/front/front_renderer.hpp"
#include "qm_render/world/overlay.hpp"

namespace qm::front {

inline constexpr std::string_view kNoItemPanel = "front frames carry no item-panel block";

// The frame as drawn before its figures: without its cursor when it has figures too.
FrontFrame without_cursor(const FrontFrame& frame);
// Only the frame's cursor, drawn over the target's picture: no backdrop, layers or figures.
FrontFrame cursor_alone(const FrontFrame& frame);
// Whether the cursor has to wait for the figures.
bool cursor_after_figures(const FrontFrame& frame);

class WorldOverlay final : public world::Overlay {
public:
    WorldOverlay(FrontRenderer& renderer, std::vector<std::reference_wrapper<const FrontFrame>> frames);

    std::size_t frame_count() const override { return frames_.size(); }
    bool has_item_panel(std::size_t) const override { return false; }
    void resize(std::uint32_t width, std::uint32_t height) override { renderer_.resize(width, height); }
    std::expected<void, std::string> draw_frame(std::size_t frame, world::FramePart part,
                                                const world::FrameTarget& target,
                                                const gpu::CommandEncoder& encoder) override;
    // The figures, then the held-back cursor in a submission of its own. A failure does not
    // stop the world frame; the last one of each is kept for the caller to show.
    void draw_people(world::WorldRenderer& world, std::size_t frame, const world::FrameTarget& target) override;

    const std::optional<std::string>& people_failure() const { return people_failure_; }
    // Why the held-back cursor could not be drawn: the cursor's own failure, not the figures'.
    const std::optional<std::string>& cursor_failure() const { return cursor_failure_; }
    // The figures drawn by the last draw_people.
    std::size_t figures_drawn() const { return figures_drawn_; }

private:
    FrontRenderer& renderer_;
    std::vector<std::reference_wrapper<const FrontFrame>> frames_;
    std::optional<std::string> people_failure_;
    std::optional<std::string> cursor_failure_;
    std::size_t figures_drawn_ = 0;
};

}  // namespace qm::front
