#pragma once

// The interactive review window: one device case at a time, stepped by the keys that its
// title lists, redrawn on every key press. The shell runs it on its window event loop and
// supplies the window and the renderer through two makers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/window/event_loop.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::review {

// The window operations the review uses.
class ReviewWindow {
public:
    virtual ~ReviewWindow() = default;
    virtual void set_title(const std::string& title) = 0;
    // Physical pixels.
    virtual void request_inner_size(std::uint32_t width, std::uint32_t height) = 0;
    virtual std::array<std::uint32_t, 2> inner_size() const = 0;
};

// What draws into the window.
class ReviewRenderer {
public:
    virtual ~ReviewRenderer() = default;
    virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
    // False when the surface gave no image to draw this time.
    virtual std::expected<bool, std::string> present(const front::FrontFrame& frame) = 0;
};

using MakeWindow = std::function<std::expected<std::shared_ptr<ReviewWindow>, std::string>(
    const std::string& title, std::uint32_t width, std::uint32_t height)>;
using MakeRenderer = std::function<std::expected<std::unique_ptr<ReviewRenderer>, std::string>(
    ReviewWindow& window, std::uint32_t width, std::uint32_t height)>;

struct ReviewApp {
    std::unique_ptr<ReviewRenderer> renderer;
    std::shared_ptr<ReviewWindow> window;
    // Set: the loop is asked to exit and the text becomes the mode's failure.
    std::optional<std::string> error;
    hud_layout::HudMetrics metrics;
    std::size_t case_index = 0;
    std::size_t weather = 0;
    bool day = true;
    // A redraw asked for by the last handler, handed to the loop after it.
    bool redraw = false;
    MakeWindow make_window;
    MakeRenderer make_renderer;
};

// At interactive case 0, clear weather, its day theme, no window yet.
ReviewApp start_app(MakeWindow make_window, MakeRenderer make_renderer);

// The title of the options shown.
std::string review_title(const ReviewApp& app);

// Writes the title, asks for the case's size and a redraw; nothing without a window.
void refresh_title(ReviewApp& app);

// A pixel count from a metrics length: the fraction dropped, negatives 0, beyond u32 its top.
std::uint32_t whole_pixels(float length);

void window_event(ReviewApp& app, desktop::ActiveLoop& loop, const desktop::WindowEvent& event);
void resumed(ReviewApp& app, desktop::ActiveLoop& loop);

// The review's per-event routine: window events and the resume go to the handlers above,
// every other kind is ignored; a redraw a handler asked for goes to the loop.
void run_app_event(ReviewApp& app, desktop::ActiveLoop& loop, const desktop::LoopEvent& event);

// The loop has ended: the renderer goes before its window.
void loop_exiting(ReviewApp& app);

}  // namespace qm::review
