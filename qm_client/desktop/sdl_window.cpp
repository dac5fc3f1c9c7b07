/*
 * Carries out the app's window requests through SDL2: cursors, pointer grab and warp, sizes, full
 * screen and theme. make_sdl_window creates the SDL window and hands it to an SdlWindow, which
 * owns it from then on and destroys it in its destructor. State such as focus, visibility and size
 * is asked of SDL at each call and not stored, so it cannot go stale. Sizes exist in window points
 * and in drawable pixels, and warp and scale_factor convert between them by the ratio of the two.
 */
#include "qm_client/desktop/sdl_window.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "qm_client/desktop/line_format.hpp"
#include "qm_client/desktop/window_icon.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::desktop {

SdlWindow::~SdlWindow() {
    // Puts the default arrow back first, so that no picture cursor stays in use once the window is
    // gone.
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_DestroyWindow(window_);
}

bool SdlWindow::has_focus() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

// Wraps the drawn pixels in a surface, has SDL make a colour cursor from it and returns that with
// its own deleter. Every failure on the way gives an empty cursor.
HardwareCursor SdlWindow::make_cursor(const CursorLook& look) {
    auto picture = cursor_picture(look);
    // The limit keeps side * 4, the bytes in a row, within int: the largest side let through is
    // 536870911, which gives 2147483644.
    if (!picture || picture->side == 0 || picture->side > 0x7fffffff / 4) return nullptr;
    const int side = static_cast<int>(picture->side);
    // The surface borrows the pixels without copying them, so picture has to outlive it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(picture->pixels.data(), side, side, 32, side * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return nullptr;
    // SDL copies the pixels into the system cursor.
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, picture->hot_spot[0], picture->hot_spot[1]);
    SDL_FreeSurface(surface);
    if (cursor == nullptr) return nullptr;
    return HardwareCursor(cursor, [](void* c) {
        // A cursor in use is swapped for the arrow before it goes.
        if (SDL_GetCursor() == static_cast<SDL_Cursor*>(c)) SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(static_cast<SDL_Cursor*>(c));
    });
}

void SdlWindow::show_arrow() { SDL_SetCursor(SDL_GetDefaultCursor()); }
// For an empty cursor SDL gets null, which redraws the current cursor and does not change it.
void SdlWindow::show_cursor(const HardwareCursor& cursor) { SDL_SetCursor(static_cast<SDL_Cursor*>(cursor.get())); }
void SdlWindow::set_visible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

bool SdlWindow::set_grab(CursorGrab grab) {
    switch (grab) {
        case CursorGrab::none:
            // Undoes both modes, since either may be in force.
            SDL_SetRelativeMouseMode(SDL_FALSE);
            SDL_SetWindowGrab(window_, SDL_FALSE);
            return true;
        // SDL returns 0 on success and a negative value where relative mode is not supported.
        case CursorGrab::locked: return SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
        case CursorGrab::confined:
            SDL_SetWindowGrab(window_, SDL_TRUE);
            // Setting the grab returns nothing, so it is read back to learn whether it took hold.
            return SDL_GetWindowGrab(window_) == SDL_TRUE;
    }
    return false;
}

void SdlWindow::warp(std::int32_t x, std::int32_t y) {
    // The walk speaks in drawable pixels; the windowing layer in window points.
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    // Points per pixel: a window 800 points wide with 1600 pixels gives 0.5, so x = 300 goes to
    // point 150. A size of 0 counts as a ratio of 1, which avoids dividing by zero.
    const double sx = pw > 0 ? static_cast<double>(w) / pw : 1.0;
    const double sy = ph > 0 ? static_cast<double>(h) / ph : 1.0;
    const auto point = [](double v) {
        // Clamped before the cast, because converting a double outside int's range is undefined.
        return static_cast<int>(std::clamp(std::round(v), double{std::numeric_limits<int>::min()},
                                           double{std::numeric_limits<int>::max()}));
    };
    SDL_WarpMouseInWindow(window_, point(x * sx), point(y * sy));
}

std::array<std::uint32_t, 2> SdlWindow::inner_size() const {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    // Kept from going below 0, as a negative value would turn into a huge unsigned size.
    return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
}

double SdlWindow::scale_factor() const {
    int w = 0, pixels = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowSizeInPixels(window_, &pixels, &h);
    // Pixels per point, taken from the width alone: 1600 pixels over 800 points give 2.0. A width
    // of 0 gives 1.0.
    return w > 0 ? static_cast<double>(pixels) / w : 1.0;
}

bool SdlWindow::visible() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
bool SdlWindow::minimized() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }
bool SdlWindow::fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void SdlWindow::set_fullscreen(bool fullscreen) {
    // The desktop variant keeps the screen's video mode and stretches the window over it; 0 goes
    // back to a window.
    SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

std::optional<std::array<std::uint32_t, 2>> SdlWindow::request_inner_size(std::uint32_t w, std::uint32_t h) {
    SDL_SetWindowSize(window_, static_cast<int>(w), static_cast<int>(h));
    // No size is given back. A change arrives later as SDL's size event, which the event source
    // turns into Resized.
    return std::nullopt;
}

std::string SdlWindow::id_text() const { return line_format("WindowId({})", SDL_GetWindowID(window_)); }

std::string SdlWindow::position_text() const {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    return line_format("PhysicalPosition {{ x: {}, y: {} }}", x, y);
}

void SdlWindow::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

std::optional<bool> SdlWindow::dark_theme() const {
    // Without a theme from watch_theme there is no answer, which is different from a light one.
    if (!theme_) return std::nullopt;
    return theme_->dark(std::time(nullptr));
}

// Gives SDL's error text when the window cannot be created. With the Vulkan flag that includes a
// system where SDL cannot load Vulkan.
std::expected<std::shared_ptr<DesktopWindow>, std::string> make_sdl_window(std::uint32_t width, std::uint32_t height,
                                                                           bool windowed) {
    const std::string title = strings::text("title");
    Uint32 flags = SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    // In full screen the window takes the desktop's size; width and height then count for the time
    // after leaving it.
    if (!windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          static_cast<int>(width), static_cast<int>(height), flags);
    // The error text is copied at once, before another SDL call can replace it.
    if (window == nullptr) return std::unexpected(std::string(SDL_GetError()));
    SDL_SetWindowMinimumSize(window, 640, 480);
    // An icon that cannot be read is left out.
    if (auto icon = window_icon()) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            icon->pixels.data(), static_cast<int>(icon->width), static_cast<int>(icon->height), 32,
            static_cast<int>(icon->width * 4), SDL_PIXELFORMAT_RGBA32);
        if (surface != nullptr) {
            // SDL keeps its own copy of the icon, so the surface is freed right after; the pixels
            // it borrows live until the end of this block.
            SDL_SetWindowIcon(window, surface);
            SDL_FreeSurface(surface);
        }
    }
    auto made = std::make_shared<SdlWindow>(window);
    // Set before the window is handed out, so the first question about the theme can already be
    // answered.
    made->watch_theme(SystemTheme::watch());
    return made;
}

}  // namespace qm::desktop
