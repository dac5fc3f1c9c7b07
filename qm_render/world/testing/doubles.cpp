/*
 * Stands in for the window surface and the interface overlay, and writes each call as a line of
 * text into the shared event log. The surface takes its acquisition results from a script and
 * backs the successful ones with offscreen textures that a test can inspect later. The overlay
 * draws nothing but an optional clear. Tests compare the log's lines, so their wording and the
 * point at which they are added are part of the behaviour.
 */
#include "qm_render/world/testing/doubles.hpp"

#include "qm_core/result.hpp"
#include "qm_render/gpu/encoder.hpp"

namespace qm::world::testing {

namespace {

std::string part_name(FramePart part) {
    switch (part) {
        case FramePart::whole: return "whole";
        case FramePart::without_item_panel: return "without item panel";
        case FramePart::item_panel: return "item panel";
    }
    // Reached just by a value outside the enumerators.
    return "?";
}

}  // namespace

ScriptedSurface::ScriptedSurface(gpu::Device device, gpu::TextureFormat format, std::uint32_t width,
                                 std::uint32_t height, EventLog log)
    : device_(std::move(device)), format_(format), width_(width), height_(height), log_(std::move(log)) {}

// Each call uses up one script entry, and a failed one is logged but hands out no image and leaves
// a held image as it was.
gpu::SurfaceTexture ScriptedSurface::acquire() {
    gpu::SurfaceStatus status = gpu::SurfaceStatus::success;
    if (!script.empty()) {
        status = script.front();
        script.pop_front();
    }
    log_->push_back("acquire " + std::string(gpu::surface_status_name(status)));
    if (status != gpu::SurfaceStatus::success && status != gpu::SurfaceStatus::suboptimal) return {status, std::nullopt};
    // Acquiring twice without presenting gives the same image and one entry in images_. A new
    // image takes the size of the latest configuration.
    if (!current_) {
        auto texture = device_.create_texture({.label = "scripted surface image",
                                               .size = {width_, height_, 1},
                                               .format = format_,
                                               .usage = gpu::TextureUsage::render_attachment |
                                                        gpu::TextureUsage::copy_src});
        check(texture.has_value(), "a scripted surface image can be made");
        images_.emplace_back(*texture, false);
        current_ = true;
    }
    return {status, images_.back().first};
}

void ScriptedSurface::present() {
    check(current_, "present follows an acquisition");
    log_->push_back("present");
    // The held image is always the last entry, as a new one is made only when none is held.
    images_.back().second = true;
    current_ = false;
}

// An image held at this point stays in images_ marked as not presented, and the next acquisition
// makes another at the new size.
std::expected<void, std::string> ScriptedSurface::configure(const gpu::Device&, const gpu::SurfaceConfiguration& config) {
    log_->push_back("configure " + std::to_string(config.width) + "x" + std::to_string(config.height));
    configurations_.push_back(config);
    width_ = config.width;
    height_ = config.height;
    current_ = false;  // a new configuration has new images
    return {};
}

void RecordingOverlay::resize(std::uint32_t width, std::uint32_t height) {
    log_->push_back("overlay resize " + std::to_string(width) + "x" + std::to_string(height));
}

std::expected<void, std::string> RecordingOverlay::draw_frame(std::size_t frame, FramePart part,
                                                              const FrameTarget& target,
                                                              const gpu::CommandEncoder& encoder) {
    // Logged before the failure check, so a failed draw shows in the log too; it returns before
    // the clear and leaves the target untouched.
    log_->push_back("draw " + std::to_string(frame) + " " + part_name(part));
    const Frame& f = frames_.at(frame);
    // An empty `fails` equals no part, so such a frame never fails.
    if (f.fails == part) return std::unexpected("frame " + std::to_string(frame) + " failed");
    if (f.clear) {
        // The pass has no draws; beginning and ending it is what clears the target.
        auto pass = encoder.begin_render_pass(
            {.label = "overlay clear", .color_attachments = {{.view = target.view, .clear_value = *f.clear}}});
        pass.end();
    }
    return {};
}

void RecordingOverlay::draw_people(WorldRenderer&, std::size_t frame, const FrameTarget&) {
    log_->push_back("people " + std::to_string(frame));
}

}  // namespace qm::world::testing
