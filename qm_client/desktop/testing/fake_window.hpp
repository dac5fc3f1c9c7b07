#pragma once

// A window for the desktop's tests: its size, focus and visibility are fields the test sets,
// and it notes the cursors made, the titles set and each change of visibility; and a presenter
// that shows nothing.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/desktop/app.hpp"
#include "qm_client/front/testing/harness.hpp"

namespace qm::desktop::testing {

struct FakeWindow final : DesktopWindow {
    std::array<std::uint32_t, 2> size{1280, 720};
    bool focus = true, shown = true, minimised = false;
    int made = 0;  // cursors made
    std::vector<std::string> titles;
    std::vector<bool> visibility;

    bool has_focus() const override { return focus; }
    HardwareCursor make_cursor(const CursorLook&) override {
        ++made;
        return std::make_shared<int>(made);
    }
    void show_arrow() override {}
    void show_cursor(const HardwareCursor&) override {}
    void set_visible(bool visible) override { visibility.push_back(visible); }
    std::array<std::uint32_t, 2> inner_size() const override { return size; }
    double scale_factor() const override { return 1.0; }
    bool visible() const override { return shown; }
    bool minimized() const override { return minimised; }
    bool fullscreen() const override { return false; }
    void set_fullscreen(bool on) override { fullscreen_requests.push_back(on); }
    std::vector<bool> fullscreen_requests;
    std::optional<std::array<std::uint32_t, 2>> request_inner_size(std::uint32_t, std::uint32_t) override {
        return std::nullopt;
    }
    std::string id_text() const override { return "WindowId(1)"; }
    std::string position_text() const override { return "(0, 0)"; }
    void set_title(const std::string& title) override { titles.push_back(title); }
    std::optional<bool> dark_theme() const override { return dark; }
    std::optional<bool> dark;  // the desktop's theme, when the test gives one
    const SystemTheme* system_theme() const override { return theme; }
    const SystemTheme* theme = nullptr;  // the desktop's settings, when the test watches some
};

// A presenter that takes every frame and shows nothing.
struct QuietPresenter : FramePresenter {
    std::expected<bool, std::string> present(const front::FrontFrame&) override { return true; }
    std::expected<front::FrontCapture, std::string> capture(const front::FrontFrame&) override {
        return std::unexpected(std::string("none"));
    }
    void resize(std::uint32_t, std::uint32_t) override {}
    front::FrontRendererStatus status() const override { return {}; }
    void set_auto_fallback(bool) override {}
    std::expected<void, std::string> install_local_tile(const gpu::LocalMesh&) override { return {}; }
    void load_planet(const std::optional<std::filesystem::path>&) override {}
};

// One that keeps the last frame it was given.
struct KeepingPresenter final : QuietPresenter {
    std::optional<front::FrontFrame> last;
    std::expected<bool, std::string> present(const front::FrontFrame& frame) override {
        last = frame.clone();
        return true;
    }
};

// Makes `app` a desktop over the test front on the harness's clock, its text going to `quiet`,
// with the given window and a presenter that shows nothing; the caller gives it the world
// steps. False when the front cannot be made.
inline bool quiet_app(std::optional<DesktopApp>& app, front::testing::Harness& harness, std::FILE* quiet,
                      std::shared_ptr<DesktopWindow> window) {
    auto made = front::Front::create({}, harness.hooks());
    if (!made) return false;
    app.emplace(DesktopApp{.front = std::move(*made), .clock = [&harness] { return harness.now; }});
    app->out = quiet;
    app->err = quiet;
    app->window = std::move(window);
    app->renderer = std::make_unique<QuietPresenter>();
    app->last_front_frame = app->next_frame_due = harness.now;
    return true;
}

}  // namespace qm::desktop::testing
