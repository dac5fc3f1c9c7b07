/*
 * Carries out one parsed review command and reports how it ended. The batch commands pass their
 * folder or flag and the output stream to a review function and return when it does. The
 * interactive command starts SDL, hands the review app two factories, one for its window and one
 * for the renderer on that window, and feeds it events until the loop ends. Failure texts from
 * either path are wrapped in an Error here.
 */
#include "qm_client/desktop/review_run.hpp"

#include <SDL2/SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qm_client/desktop/sdl_events.hpp"
#include "qm_client/desktop/sdl_window.hpp"
#include "qm_client/hud/review/app.hpp"
#include "qm_client/hud/review/batch.hpp"
#include "qm_client/play/townsfolk/review_scene.hpp"
#include "qm_render/front/front_renderer.hpp"
#include "qm_render/gpu/surface.hpp"

namespace qm::desktop {

namespace {

// Fits an SdlWindow to the interface the review app works with. handle() is not part of that
// interface; create_window_renderer needs it to make a surface on the raw SDL window.
class ReviewSdlWindow final : public review::ReviewWindow {
public:
    explicit ReviewSdlWindow(SDL_Window* window) : window_(window) {}
    SDL_Window* handle() const { return window_.handle(); }
    void set_title(const std::string& title) override { window_.set_title(title); }
    void request_inner_size(std::uint32_t width, std::uint32_t height) override {
        window_.request_inner_size(width, height);
    }
    std::array<std::uint32_t, 2> inner_size() const override { return window_.inner_size(); }

private:
    SdlWindow window_;
};

// Holds the instance together with the renderer made on it, so that whoever owns this one object
// keeps both alive.
class ReviewWindowRenderer final : public review::ReviewRenderer {
public:
    ReviewWindowRenderer(gpu::Instance instance, front::FrontRenderer renderer)
        : instance_(std::move(instance)), renderer_(std::move(renderer)) {}
    void resize(std::uint32_t width, std::uint32_t height) override { renderer_.resize(width, height); }
    std::expected<bool, std::string> present(const front::FrontFrame& frame) override {
        return renderer_.present_frame(frame);
    }

private:
    // The renderer goes before the instance it was made on.
    gpu::Instance instance_;
    // Members are destroyed in reverse order of declaration, so this one has to stay below
    // instance_.
    front::FrontRenderer renderer_;
};

std::expected<std::shared_ptr<review::ReviewWindow>, std::string> make_review_window(const std::string& title,
                                                                                     std::uint32_t width,
                                                                                     std::uint32_t height) {
    // SDL needs the Vulkan flag at creation for a Vulkan surface to be made on the window later.
    // With the high-DPI flag the drawable may have more pixels than the window size asked for.
    const Uint32 flags = SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          static_cast<int>(width), static_cast<int>(height), flags);
    // The text is copied at once, because SDL keeps it in a buffer of its own that a later error
    // overwrites.
    if (window == nullptr) return std::unexpected(std::string(SDL_GetError()));
    return std::make_shared<ReviewSdlWindow>(window);
}

// The interface renderer drawing into the review's window.
std::expected<std::unique_ptr<review::ReviewRenderer>, std::string> create_window_renderer(
    review::ReviewWindow& window, std::uint32_t width, std::uint32_t height) {
    // The order is fixed: the surface needs the instance, and the renderer needs both. A failure
    // at any step returns its text, and the locals made so far are released on the way out.
    auto instance = gpu::Instance::create(front::instance_descriptor());
    if (!instance) return std::unexpected(instance.error());
    // The downcast holds because run_interactive passes this function together with
    // make_review_window, which makes only ReviewSdlWindow objects. Another window factory would
    // need a matching renderer factory.
    auto surface = gpu::Surface::create(*instance, static_cast<ReviewSdlWindow&>(window).handle());
    if (!surface) return std::unexpected("game window surface: " + surface.error());
    auto renderer = front::FrontRenderer::create(*instance, std::move(*surface), width, height);
    if (!renderer) return std::unexpected(renderer.error());
    return std::make_unique<ReviewWindowRenderer>(std::move(*instance), std::move(*renderer));
}

std::expected<void, Error> run_interactive() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::unexpected(Error{SDL_GetError(), {}});
    // Declared outside the block so that it outlives the app. The block's end destroys the app and
    // then the event source, and only after that does SDL_Quit shut down the library they use.
    std::optional<std::string> failure;
    {
        const Clock clock = [] { return std::chrono::steady_clock::now(); };
        SdlEventSource source;
        review::ReviewApp app = review::start_app(make_review_window, create_window_renderer);
        run_loop(source, [&app](ActiveLoop& loop, const LoopEvent& event) { review::run_app_event(app, loop, event); },
                 clock);
        review::loop_exiting(app);
        // Taken while the app still exists; if no error was set, the run counts as a success.
        failure = std::move(app.error);
    }
    SDL_Quit();
    if (failure) return std::unexpected(Error{std::move(*failure), {}});
    return {};
}

// Keeps only whether a batch run succeeded, turning its error text into an Error and dropping any
// other result.
std::expected<void, Error> ended(review::Outcome outcome) {
    if (!outcome) return std::unexpected(Error{std::move(outcome.error()), {}});
    return {};
}

}  // namespace

std::expected<void, Error> run_review_command(const review_args::ReviewCommand& command, std::FILE* out) {
    using review_args::Pictures;
    if (const auto* pictures = std::get_if<review_args::PictureCommand>(&command)) {
        // All five Pictures values return from here, so a picture command does not reach the
        // checks below. The npc and shrine tables also take a scene argument, which the other
        // three do without.
        switch (pictures->pictures) {
            case Pictures::npc: return ended(review::npc_pictures(pictures->folder, review::townsfolk_scene, out));
            case Pictures::shrine: return ended(review::shrine_pictures(pictures->folder, review::shrine_scene, out));
            case Pictures::alert: return ended(review::alert_pictures(pictures->folder, out));
            case Pictures::level: return ended(review::level_pictures(pictures->folder, out));
            case Pictures::pose: return ended(review::pose_pictures(pictures->folder, out));
        }
    }
    if (const auto* sweep = std::get_if<review_args::Sweep>(&command)) {
        // The counts are the report's own; the sweep always ends well.
        (void)review::sweep(sweep->faults, out);
        return {};
    }
    if (std::holds_alternative<review_args::ListPoses>(command)) {
        review::list_poses(out);
        return {};
    }
    if (const auto* capture = std::get_if<review_args::CaptureDir>(&command)) {
        return ended(review::capture_dir(capture->path, out));
    }
    // Interactive is the one alternative left, so it is not tested for. An alternative added to
    // ReviewCommand would also end up here unless it is handled above.
    return run_interactive();
}

}  // namespace qm::desktop
