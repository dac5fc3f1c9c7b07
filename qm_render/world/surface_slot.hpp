#pragma once

// The window surface while the interface renderer lends it to the world. The world drives it
// through a small interface, so that tests can script every acquisition outcome.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/surface.hpp"

namespace qm::world {

class WindowSurface {
public:
    virtual ~WindowSurface() = default;
    // The current image, or why there is none this time.
    virtual gpu::SurfaceTexture acquire() = 0;
    virtual void present() = 0;
    virtual std::expected<void, std::string> configure(const gpu::Device& device,
                                                       const gpu::SurfaceConfiguration& config) = 0;
    // The GPU layer's surface behind it, for handing it back to the interface renderer.
    virtual std::optional<gpu::Surface> layer_surface() const { return std::nullopt; }
};

// The GPU layer's window surface.
std::unique_ptr<WindowSurface> layer_window_surface(gpu::Surface surface);

struct Window {
    std::unique_ptr<WindowSurface> surface;
    gpu::SurfaceConfiguration config;
};

struct Empty {};

using SurfaceSlot = std::variant<Empty, Window>;

}  // namespace qm::world
