#pragma once

// The interface drawn over a world frame: the interface renderer together with the one to
// three interface frames the walk chose. The world renderer sees the frames only through this
// interface; the interface renderer provides it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/world/frame_target.hpp"

namespace qm::world {

class WorldRenderer;

// Which part of an interface frame to draw.
enum class FramePart : std::uint8_t {
    whole,
    without_item_panel,  // a copy of the frame with its item-panel block marked absent
    item_panel,          // a frame built from the item-panel block alone
};

class Overlay {
public:
    virtual ~Overlay() = default;

    // One to three.
    virtual std::size_t frame_count() const = 0;
    // Whether frame `frame` carries an item-panel block.
    virtual bool has_item_panel(std::size_t frame) const = 0;
    // Resizes the interface renderer to the world's output size.
    virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
    // Records that part of frame `frame` into the encoder over the target, without the
    // interface renderer's own multisampled target; fails with the interface's text.
    virtual std::expected<void, std::string> draw_frame(std::size_t frame, FramePart part, const FrameTarget& target,
                                                        const gpu::CommandEncoder& encoder) = 0;
    // The people figures of frame `frame`, drawn over the target with the world renderer's
    // device and pipelines and submitted on their own.
    virtual void draw_people(WorldRenderer& world, std::size_t frame, const FrameTarget& target) = 0;
};

}  // namespace qm::world
