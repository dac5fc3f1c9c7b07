#pragma once

// A window surface through SDL2, with WebGPU's configure / get_current_texture / present.
// Every acquisition outcome is a value; none of them throws or stops the program.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/texture.hpp"
#include "qm_render/gpu/types.hpp"

struct SDL_Window;

namespace qm::gpu {

namespace internal {
struct SurfaceState;
}

enum class PresentMode : std::uint8_t { fifo, fifo_relaxed, immediate, mailbox };
enum class CompositeAlphaMode : std::uint8_t { automatic, opaque, pre_multiplied, post_multiplied, inherit };

struct SurfaceConfiguration {
    TextureUsage usage = TextureUsage::render_attachment;
    TextureFormat format = TextureFormat::bgra8unorm_srgb;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PresentMode present_mode = PresentMode::fifo;
    std::uint32_t desired_maximum_frame_latency = 2;
    CompositeAlphaMode alpha_mode = CompositeAlphaMode::automatic;
    std::vector<TextureFormat> view_formats;
};

struct SurfaceCapabilities {
    std::vector<TextureFormat> formats;  // in the driver's order of preference
    std::vector<PresentMode> present_modes;
    std::vector<CompositeAlphaMode> alpha_modes;
    TextureUsage usages = TextureUsage::none;
};

enum class SurfaceStatus : std::uint8_t { success, suboptimal, timeout, occluded, outdated, lost, validation_error };
std::string_view surface_status_name(SurfaceStatus status);

struct SurfaceTexture {
    SurfaceStatus status = SurfaceStatus::validation_error;
    // Set for success and suboptimal: the image to draw into, presented by Surface::present.
    std::optional<Texture> texture;
};

class Surface {
public:
    // The window must have been made with SDL_WINDOW_VULKAN.
    static std::expected<Surface, std::string> create(const Instance& instance, SDL_Window* window);

    SurfaceCapabilities capabilities(const Adapter& adapter) const;
    // The first supported format, FIFO, automatic alpha, latency 2; nothing when the adapter
    // cannot present to this surface.
    std::optional<SurfaceConfiguration> default_configuration(const Adapter& adapter, std::uint32_t width,
                                                             std::uint32_t height) const;
    std::expected<void, std::string> configure(const Device& device, const SurfaceConfiguration& config) const;
    std::optional<SurfaceConfiguration> configuration() const;

    // Waits at most `timeout` for an image. Asking again before present returns the same
    // image; its earlier contents are kept.
    SurfaceTexture get_current_texture(std::chrono::nanoseconds timeout = std::chrono::seconds(1)) const;
    // Presents the current image after all work submitted so far.
    void present() const;

    const std::shared_ptr<internal::SurfaceState>& state() const { return state_; }
    explicit Surface(std::shared_ptr<internal::SurfaceState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::SurfaceState> state_;
};

}  // namespace qm::gpu
