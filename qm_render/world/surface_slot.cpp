/*
 * Adapts a gpu::Surface to the WindowSurface interface by forwarding each call, and hands it out
 * through a factory so that callers depend on the interface alone.
 */
#include "qm_render/world/surface_slot.hpp"

namespace qm::world {

namespace {

class LayerWindowSurface final : public WindowSurface {
public:
    explicit LayerWindowSurface(gpu::Surface surface) : surface_(std::move(surface)) {}

    gpu::SurfaceTexture acquire() override { return surface_.get_current_texture(); }
    void present() override { surface_.present(); }
    std::expected<void, std::string> configure(const gpu::Device& device,
                                               const gpu::SurfaceConfiguration& config) override {
        return surface_.configure(device, config);
    }
    // Replaces the base's empty answer with a copy of the handle; the adapter keeps its own.
    std::optional<gpu::Surface> layer_surface() const override { return surface_; }

private:
    gpu::Surface surface_;
};

}  // namespace

std::unique_ptr<WindowSurface> layer_window_surface(gpu::Surface surface) {
    return std::make_unique<LayerWindowSurface>(std::move(surface));
}

}  // namespace qm::world
