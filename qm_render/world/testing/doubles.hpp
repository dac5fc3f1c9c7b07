#pragma once

// Test doubles of what the world renderer drives: a window surface whose acquisitions follow
// a script, and an interface overlay that records what it is asked to draw. Both write into
// one shared event log, so that tests see the order of acquiring, drawing and presenting.

#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qm_render/gpu/device.hpp"
#include "qm_render/world/overlay.hpp"
#include "qm_render/world/surface_slot.hpp"

namespace qm::world::testing {

using EventLog = std::shared_ptr<std::vector<std::string>>;

// Acquisitions return the scripted outcomes in turn, then success; success and suboptimal
// hand out one offscreen image (render attachment, copy source) that stays the same until it
// is presented, as a swapchain image does.
class ScriptedSurface final : public WindowSurface {
public:
    ScriptedSurface(gpu::Device device, gpu::TextureFormat format, std::uint32_t width, std::uint32_t height,
                    EventLog log);

    std::deque<gpu::SurfaceStatus> script;

    gpu::SurfaceTexture acquire() override;
    void present() override;
    std::expected<void, std::string> configure(const gpu::Device& device,
                                               const gpu::SurfaceConfiguration& config) override;

    // Every image handed out, in order, with whether it was presented.
    const std::vector<std::pair<gpu::Texture, bool>>& images() const { return images_; }
    const std::vector<gpu::SurfaceConfiguration>& configurations() const { return configurations_; }

private:
    gpu::Device device_;
    gpu::TextureFormat format_;
    std::uint32_t width_;
    std::uint32_t height_;
    EventLog log_;
    std::vector<std::pair<gpu::Texture, bool>> images_;
    bool current_ = false;
    std::vector<gpu::SurfaceConfiguration> configurations_;
};

// Frames by index; a frame may carry an item panel, a draw may be set to fail, and a frame
// may clear the target to a colour (to show where in the frame its drawing lands).
class RecordingOverlay final : public Overlay {
public:
    struct Frame {
        bool item_panel = false;
        std::optional<FramePart> fails;  // the part whose draw fails
        std::optional<gpu::Color> clear;
    };

    RecordingOverlay(std::vector<Frame> frames, EventLog log) : frames_(std::move(frames)), log_(std::move(log)) {}

    std::size_t frame_count() const override { return frames_.size(); }
    bool has_item_panel(std::size_t frame) const override { return frames_.at(frame).item_panel; }
    void resize(std::uint32_t width, std::uint32_t height) override;
    std::expected<void, std::string> draw_frame(std::size_t frame, FramePart part, const FrameTarget& target,
                                                const gpu::CommandEncoder& encoder) override;
    void draw_people(WorldRenderer& world, std::size_t frame, const FrameTarget& target) override;

private:
    std::vector<Frame> frames_;
    EventLog log_;
};

}  // namespace qm::world::testing
