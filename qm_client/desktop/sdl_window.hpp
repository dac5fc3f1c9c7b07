#pragma once

// The game window over SDL2: its size, modes and focus for the handlers, and the pointer's
// drawn pictures as system colour cursors.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/system_theme.hpp"

struct SDL_Window;

namespace qm::desktop {

class SdlWindow final : public DesktopWindow {
public:
    explicit SdlWindow(SDL_Window* window) : window_(window) {}
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Window* handle() const { return window_; }

    bool has_focus() const override;
    // The look drawn by the interface's cursor set; none when SDL refuses the picture.
    HardwareCursor make_cursor(const CursorLook& look) override;
    void show_arrow() override;
    void show_cursor(const HardwareCursor& cursor) override;
    void set_visible(bool visible) override;
    bool set_grab(CursorGrab grab) override;
    void warp(std::int32_t x, std::int32_t y) override;

    std::array<std::uint32_t, 2> inner_size() const override;
    double scale_factor() const override;
    bool visible() const override;
    bool minimized() const override;
    bool fullscreen() const override;
    void set_fullscreen(bool fullscreen) override;
    std::optional<std::array<std::uint32_t, 2>> request_inner_size(std::uint32_t w, std::uint32_t h) override;
    std::string id_text() const override;
    std::string position_text() const override;
    void set_title(const std::string& title) override;
    std::optional<bool> dark_theme() const override;
    // Follows the desktop's theme from now on.
    void watch_theme(std::shared_ptr<SystemTheme> theme) { theme_ = std::move(theme); }
    const SystemTheme* system_theme() const override { return theme_.get(); }

private:
    SDL_Window* window_;
    std::shared_ptr<SystemTheme> theme_;
};

// The game's window titled from the strings table, borderless full screen unless windowed.
std::expected<std::shared_ptr<DesktopWindow>, std::string> make_sdl_window(std::uint32_t width, std::uint32_t height,
                                                                           bool windowed);

}  // namespace qm::desktop
