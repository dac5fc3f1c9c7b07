#pragma once

// The pointer's look over the window: what a frame asks for becomes a desired look; applying
// it shows a cached hardware cursor, the system arrow or no cursor, and does nothing while
// the look is unchanged.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qm::desktop {

inline constexpr std::uint8_t kCursorNoRequest = 255;
inline constexpr std::uint8_t kCursorSoftware = 5;
inline constexpr std::uint8_t kLookArrow = 7;
inline constexpr std::uint8_t kLookHidden = 8;
inline constexpr std::uint8_t kLookNothingApplied = 255;

struct CursorRequest {
    std::array<float, 2> point{};
    float size = 32.0f;
    std::array<float, 4> fill{};
    std::array<float, 4> outline{};
    std::uint8_t shape = kCursorNoRequest;
    std::uint8_t variant = 0;
};

struct CursorLook {
    std::uint8_t shape = kLookNothingApplied;
    std::uint8_t variant = 0;
    std::uint16_t size = 0;
    std::array<std::uint8_t, 3> fill{};
    std::array<std::uint8_t, 3> outline{};

    bool operator==(const CursorLook& other) const;
};

struct CursorLookHash {
    std::size_t operator()(const CursorLook& look) const;
};

// A hardware cursor the window can show; the last handle frees it.
using HardwareCursor = std::shared_ptr<void>;

// How the window holds the system cursor: not at all, locked in place (relative motion only) or
// confined to the window.
enum class CursorGrab : std::uint8_t { none, locked, confined };

// What applying a look needs of the window.
class CursorWindow {
public:
    virtual ~CursorWindow() = default;
    virtual bool has_focus() const = 0;
    // None when the windowing layer refuses the image.
    virtual HardwareCursor make_cursor(const CursorLook& look) = 0;
    virtual void show_arrow() = 0;
    virtual void show_cursor(const HardwareCursor& cursor) = 0;
    virtual void set_visible(bool visible) = 0;
    // Whether the windowing layer took the grab; a window that cannot grab refuses it.
    virtual bool set_grab(CursorGrab grab) {
        (void)grab;
        return false;
    }
    // Moves the system cursor to a point of the window; failures are dropped.
    virtual void warp(std::int32_t x, std::int32_t y) {
        (void)x;
        (void)y;
    }
};

// The picture of a drawn look for a system cursor: straight-alpha RGBA rows, side x side, and
// the hot spot in whole pixels inside it. None when the side is too large for a cursor.
struct CursorPicture {
    std::vector<std::uint8_t> pixels;
    std::uint32_t side = 0;
    std::array<std::uint16_t, 2> hot_spot{};
};
std::optional<CursorPicture> cursor_picture(const CursorLook& look);

struct CursorState {
    std::unordered_map<CursorLook, HardwareCursor, CursorLookHash> cache;
    CursorLook applied;
    CursorLook desired{kLookArrow};

    // The desired look for the request; gives the request for the software drawer (shape
    // 255 when nothing is drawn in software).
    CursorRequest set_request(const CursorRequest& request, float scale);
    void apply(CursorWindow& window, bool inside);
};

}  // namespace qm::desktop
