#pragma once

// The interface renderer: the GPU device and the window surface of the interface (or, headless,
// a persistent offscreen target in its place), its resources, the drawing of front frames,
// presentation, capture and GPU timing. Main thread only; the world renderer shares the device
// and queue, and borrows the surface while a world is live.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_render/front/capture.hpp"
#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/front/glyph_atlas.hpp"
#include "qm_render/front/local_tile.hpp"
#include "qm_render/front/timer.hpp"
#include "qm_render/front/universe_globe.hpp"
#include "qm_render/gpu/gpu.hpp"

namespace qm::front {

inline constexpr std::string_view kSizeZero = "front surface size must be nonzero";
inline constexpr std::string_view kCannotPresent = "adapter cannot present to game window";
inline constexpr std::string_view kHeadlessPresent = "headless renderer uses capture_rgba";
inline constexpr std::string_view kSurfaceLost = "front surface was lost";
inline constexpr std::string_view kSurfaceInvalid = "front surface validation failed";
inline constexpr std::string_view kPictureOffSheet = "a picture must lie on the sheet, four bytes to a texel";
inline constexpr std::string_view kMeasureNeedsHeadless = "offscreen measurement requires a headless renderer";
inline constexpr std::string_view kMeasureNeedsTimestamps = "GPU timestamps are unavailable for offscreen measurement";
inline constexpr std::string_view kMeasureNotTimed = "front pass did not produce an offscreen GPU timestamp sample";
inline constexpr std::string_view kMeasureNoSample = "offscreen GPU timestamp readback produced no valid completed sample";
inline constexpr std::string_view kChannelTimedOut = "timed out waiting on channel";
inline constexpr std::string_view kChannelClosed = "channel is empty and sending half is closed";
inline constexpr std::string_view kMapFailed = "Error occurred when trying to async map a buffer";

inline constexpr std::uint32_t kSheetSize = 2048;
inline constexpr std::uint64_t kUniformBytes = sizeof(FrameUniforms);
inline constexpr std::uint64_t kInstanceBytes = kMaxInstances * sizeof(VectorInstance);

// A texture with its default view and what it was made with.
struct TargetTexture {
    gpu::Texture texture;
    gpu::TextureView view;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth_or_layers = 1;
    std::uint32_t mip_count = 1;
    std::uint32_t sample_count = 1;
    gpu::TextureDimension dimension = gpu::TextureDimension::d2;
    gpu::TextureFormat format = gpu::TextureFormat::rgba8unorm;
    gpu::TextureUsage usage = gpu::TextureUsage::none;
};

struct FrontRendererStatus {
    std::optional<double> gpu_ms;           // the last measured front pass
    std::optional<double> backdrop_gpu_ms;  // its backdrop part
    std::string adapter_name;
    std::string_view surface_status = "ready";  // presented, timeout, occluded, outdated, offscreen
    double cpu_ms = 0.0;  // the last presented or measured frame, acquisition to submission
    std::uint64_t gpu_samples = 0;  // valid timestamp read-backs so far
    bool single_pass = false;  // the last drawn frame was single-pass
    // Set for good by the slow-frame rule; reported to the shell as its automatic fallback.
    bool single_pass_latched = false;
};

// The world renderer's hold on the window surface while a world is live.
struct SurfaceSlot {
    std::optional<gpu::Surface> surface;
    std::optional<gpu::SurfaceConfiguration> config;
};

// The first sRGB format of a surface, else its first format.
gpu::TextureFormat preferred_surface_format(std::span<const gpu::TextureFormat> formats);

// What presenting does with one acquisition outcome.
struct AcquireStep {
    bool draw = false;               // success and suboptimal go on
    bool reconfigure_after = false;  // suboptimal: after presenting
    bool reconfigure_now = false;    // outdated
    std::string_view status;         // the status written when the frame is not drawn
    std::string_view error;          // lost and validation error fail
};
AcquireStep acquire_step(gpu::SurfaceStatus outcome);

// Frames presented or measured, and the run of slow ones among them.
struct FramePacing {
    std::uint64_t presented_frames = 0;
    std::uint32_t slow_frame_streak = 0;
};

// After the first 60 frames, a frame over 12 ms on the CPU (or whose collected GPU time is
// over 12 ms) is slow; 120 slow frames in a row latch single-pass drawing, unless the
// automatic fallback is off.
void apply_slow_frame_rule(FramePacing& pacing, bool& latched, bool fallback_allowed, double cpu_ms,
                           std::optional<double> gpu_ms);

// The release settings of the GPU layer, adjusted by its environment switches.
gpu::InstanceDescriptor instance_descriptor();

gpu::DeviceDescriptor front_device_descriptor(const gpu::Adapter& adapter);

// Render targets at the surface size; the device's refusal (memory) is returned as it is.
std::expected<TargetTexture, std::string> create_local_tile_depth(const gpu::Device& device, std::uint32_t width,
                                                                  std::uint32_t height);
std::expected<TargetTexture, std::string> create_offscreen_front_target(const gpu::Device& device,
                                                                        const gpu::SurfaceConfiguration& config);

class FrontRenderer;

// A headless renderer of that size on a new instance.
std::expected<FrontRenderer, std::string> create_front_renderer(std::uint32_t width, std::uint32_t height);

// One layer of a capture: records into the capture target, or fails.
using CaptureLayer = std::function<std::expected<void, std::string>(const gpu::TextureView& target,
                                                                    const gpu::CommandEncoder& encoder)>;

class FrontRenderer {
public:
    // With a window surface, an adapter that can present to it; headless, any adapter and a
    // persistent offscreen target instead of the surface.
    static std::expected<FrontRenderer, std::string> create(const gpu::Instance& instance,
                                                            std::optional<gpu::Surface> surface,
                                                            std::uint32_t width, std::uint32_t height);
    // Every object the interface draws with, on the given device.
    static std::expected<FrontRenderer, std::string> create_resources(std::optional<gpu::Surface> surface,
                                                                      gpu::Device device, gpu::Queue queue,
                                                                      gpu::SurfaceConfiguration config,
                                                                      std::string adapter_text,
                                                                      std::string_view adapter_name);

    FrontRenderer(FrontRenderer&&) noexcept = default;
    FrontRenderer& operator=(FrontRenderer&&) noexcept = default;

    // A zero side is ignored, an oversize one scaled down; when the device cannot make the
    // targets of the new size, the renderer keeps its old size.
    void resize(std::uint32_t width, std::uint32_t height);
    FrontRendererStatus status() const { return status_; }

    // Acquires the surface, draws, submits and presents. False when the surface timed out,
    // is occluded or was outdated (and has been reconfigured).
    std::expected<bool, std::string> present_frame(const FrontFrame& frame);

    // Records one frame into `target`; true when GPU timestamps were written, which only a
    // measured frame on an idle timer does.
    std::expected<bool, std::string> draw_frame(const FrontFrame& frame, const gpu::TextureView& target,
                                                const gpu::CommandEncoder& encoder, bool measure);
    // The recording half of draw_frame, for a build made elsewhere.
    std::expected<bool, std::string> record(const FrameBuild& build, const gpu::TextureView& target,
                                            const gpu::CommandEncoder& encoder, bool measure);

    // Where the backdrop's planet lies, for the world's hand-over: x, y in device coordinates
    // and the radius over the surface height, from the last front frame's layout when there is
    // one.
    std::array<float, 3> globe_anchor(const FrontFrame& frame) const;
    // Sun x, y, glow; each moon's x, y, radius; from the same layout as globe_anchor.
    std::array<float, 12> cosmos_uniforms(const FrontFrame& frame) const;

    // Builds the live sky's globe from a planet and the overview of its first continent; a
    // refused build keeps the previous globe.
    std::expected<void, std::string> create_universe_globe(const overview::Planet& planet,
                                                           const overview::ContinentOverview& continent);
    // Writes the five bodies' blocks for a live-sky frame as drawn; nothing without a globe.
    void update_globe_frames(const FrontFrame& frame);
    const std::optional<UniverseGlobe>& universe_globe() const { return globe_; }

    // Uploads the tile for the loading screen's preview and waits, at most 10 s, until the GPU
    // has it. A refused tile leaves the previous one; a failed wait keeps the new tile and
    // returns the GPU layer's text.
    std::expected<void, std::string> install_local_tile(const gpu::LocalMesh& tile);
    std::expected<void, std::string> capture_local_tile(const gpu::LocalMesh& tile) { return install_local_tile(tile); }
    const std::optional<LocalTileGpu>& local_tile() const { return local_tile_; }

    // Puts an RGBA picture on the 2048 x 2048 sheet at (x, y).
    std::expected<void, std::string> upload_picture(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                                    std::uint32_t height, std::span<const std::uint8_t> bytes);

    void arm_gpu_time(bool wrote_timestamps, bool backdrop_only);
    // One step of the timer; never waits.
    void collect_gpu_time();
    // Draws one frame into the offscreen target and waits, at most 10 s a wait, for its timing.
    std::expected<void, std::string> measure_offscreen(const FrontFrame& frame);

    // Draws the frames one over the other into a texture of the current size and format and
    // reads it back as RGBA.
    std::expected<FrontCapture, std::string> capture_rgba(
        const std::vector<std::reference_wrapper<const FrontFrame>>& frames);
    std::expected<FrontCapture, std::string> capture_layers(std::span<const CaptureLayer> layers);

    // Moves the window surface and a copy of the configuration into the world's slot; when
    // the world's scene targets are of another size, `rebuild_scene_targets` records the new
    // size and rebuilds them.
    bool lend_surface_to_world(SurfaceSlot& world, std::array<std::uint32_t, 2> scene_target_size,
                               const std::function<void(std::uint32_t, std::uint32_t)>& rebuild_scene_targets);
    // Takes the surface and the world's configuration back; the surface size, or nothing when
    // the world held no configuration.
    std::optional<std::array<std::uint32_t, 2>> take_back_surface(SurfaceSlot& world);

    // Off, slow frames never switch to single-pass drawing, and the latch is cleared for good.
    void set_auto_fallback(bool allowed);

    const gpu::Device& device() const { return device_; }
    const gpu::Queue& queue() const { return queue_; }
    const std::string& adapter_text() const { return adapter_text_; }
    const gpu::SurfaceConfiguration& config() const { return config_; }
    bool has_surface() const { return surface_.has_value(); }
    const std::optional<FrontGpuTimer>& gpu_timer() const { return timer_; }
    const std::optional<TargetTexture>& offscreen_target() const { return offscreen_; }
    const TargetTexture& local_tile_depth() const { return local_tile_depth_; }
    const gpu::Texture& glyph_atlas_texture() const { return glyph_atlas_; }
    GlyphAtlas& glyph_atlas() { return *atlas_; }
    const gpu::Texture& picture_sheet_texture() const { return picture_sheet_; }
    const DrawState& draw_state() const { return draw_; }
    const FramePacing& pacing() const { return pacing_; }

private:
    FrontRenderer() = default;
    BuildContext build_context();
    void reconfigure_surface();
    void finish_frame_timing(double cpu_ms);
    void record_local_tile(const FrontFrame& frame, const gpu::TextureView& target,
                           const gpu::CommandEncoder& encoder);

    DrawState draw_;
    std::optional<GlyphAtlas> atlas_;
    FrontRendererStatus status_;
    std::optional<FrontGpuTimer> timer_;
    std::string adapter_text_;
    gpu::SurfaceConfiguration config_;
    gpu::Texture glyph_atlas_{nullptr};
    gpu::TextureView glyph_atlas_view_{nullptr};
    gpu::Texture picture_sheet_{nullptr};
    gpu::TextureView picture_sheet_view_{nullptr};
    TargetTexture local_tile_depth_{gpu::Texture(nullptr), gpu::TextureView(nullptr)};
    std::optional<TargetTexture> offscreen_;
    gpu::Device device_{nullptr};
    gpu::Queue queue_{nullptr};
    gpu::RenderPipeline pipeline_{nullptr};
    gpu::BindGroup bind_group_{nullptr};
    gpu::Buffer uniforms_{nullptr};
    gpu::Buffer instances_{nullptr};
    std::optional<gpu::Surface> surface_;
    std::optional<UniverseGlobe> globe_;
    std::optional<LocalTileGpu> local_tile_;
    FramePacing pacing_;
    bool auto_fallback_ = true;
};

}  // namespace qm::front
