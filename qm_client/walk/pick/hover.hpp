#pragma once

// The pointer over the world, once a walk frame: whether the system cursor is held for a camera
// drag (and where it goes back when the drag ends), which cursor the pointer shows and at what
// size, and what in the world lies under it. A pointer that stands still is picked at most once
// per 100 ms.

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "qm_client/ui/rect.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::pick {

// The cursor for a picked target: shape 1 within reach, 0 beyond, with the target's badge.
std::pair<std::uint8_t, std::uint8_t> cursor_for_target(const walk::Walk& walk, const PickTarget& target);

}  // namespace qm::pick

namespace qm::walk {

inline constexpr std::chrono::milliseconds kPickCacheAge{100};
inline constexpr std::uint8_t kGlyphPointer = 2;
inline constexpr std::uint8_t kGlyphPress = 3;
inline constexpr std::uint8_t kGlyphDrag = 5;
inline constexpr std::uint8_t kGlyphText = 6;

// Whether the cache was taken at exactly this pointer less than 100 ms ago (a cache from the
// future counts as fresh).
bool pick_cache_fresh(std::array<double, 2> pointer, const PickCache& cache, WalkClock::time_point now);

// The cursor over an interface frame's hit regions, the last region drawn deciding (edges
// inside): a text field shows the text cursor (2 when its flag byte is 1); another region
// shows its flag byte xor 3 while the primary button is held, else 2. No region: 2.
std::uint8_t cursor_in_regions(std::span<const front::HitRegion> regions, bool held, std::array<float, 2> pointer);

// Whether the controller notice holds the cursor: it shows, or it went down less than 80 ms
// ago and is still fading out (it does not fade with reduced motion).
bool notice_holds_cursor(const play::Play& play, WalkClock::time_point now);

// The cursor over the interface: while the notice holds it, the scan of `regions` (the
// notice's); otherwise 3 while the primary button is held over one of `buttons`, else 2.
std::uint8_t cursor_over_regions(const Walk& walk, std::span<const front::HitRegion> regions,
                                 std::span<const ui::Rect> buttons, std::array<float, 2> pointer,
                                 WalkClock::time_point now);

// Whether the world takes the pointer this frame.
bool world_hoverable(const Walk& walk, WalkClock::time_point now);

// A window point rounded and clamped to the i32 range, NaN 0.
std::array<std::int32_t, 2> warp_point(std::array<double, 2> at);

// The grab and return of the system cursor, the cursor glyph handed to the walk's cursor and
// the hover pick; also eases a camera turn toward an engaged creature, which a drag drops.
void point_at_world(Walk& walk, WalkClock::time_point now, double dt);

}  // namespace qm::walk
