/*
 * Turns the pointer's buttons and position into a cursor grab, a world pick and a cursor glyph.
 * point_at_world drives it: it settles the grab, eases the camera, has cursor_glyph choose the
 * look and gives the result to walk.cursor. That order matters, because cursor_glyph reads
 * walk.pointer_captured and the cursor position that the grab step may just have changed. Results
 * meet in walk.acting.pointer, which holds the hover pick, its cache, the glyph and the fallback
 * system cursor. The layers are asked from the top down: notice, townsfolk panel, HUD and panels,
 * then the world.
 */
#include "qm_client/walk/pick/hover.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "qm_client/play/controller_notice.hpp"
#include "qm_client/play/townsfolk/panel/regions.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/ui/hit_regions.hpp"
#include "qm_client/walk/input/targets.hpp"
#include "qm_client/walk/pick/actions.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::pick {

namespace {

// Indexed by a spot's kind, and not in rising order: kind 1 gives badge 9 while kind 2 gives 7.
constexpr std::array<std::uint8_t, 5> kSpotBadge{6, 9, 7, 8, 10};

}  // namespace

std::pair<std::uint8_t, std::uint8_t> cursor_for_target(const walk::Walk& walk, const PickTarget& target) {
    const auto shape = [](bool in_reach) { return static_cast<std::uint8_t>(in_reach ? 1 : 0); };
    return std::visit(
        Overloaded{
            [&](const target::Door& d) { return std::pair{shape(d.door.near != 0), std::uint8_t{5}}; },
            [&](const target::Plant& p) { return std::pair{shape(p.in_reach), std::uint8_t{0}}; },
            [&](const target::Tree& t) {
                return std::pair{shape(t.in_reach), static_cast<std::uint8_t>(t.tree.tag == TreeTag::landmark ? 2 : 1)};
            },
            [&](const target::Resident& r) { return std::pair{shape(r.in_reach), std::uint8_t{3}}; },
            [&](const target::Creature& c) {
                // The other targets bring their reach with them; a creature's is worked out here
                // from the walk and its id. Any result other than in_reach gives shape 0.
                return std::pair{shape(attack_in_reach(walk, c.id) == AttackReach::in_reach), std::uint8_t{2}};
            },
            [&](const target::Spot& s) {
                // A kind of 5 or more takes the first badge, 6, instead of reading past the table.
                return std::pair{shape(s.in_reach), s.kind < kSpotBadge.size() ? kSpotBadge[s.kind] : kSpotBadge[0]};
            },
        },
        target);
}

}  // namespace qm::pick

namespace qm::walk {

namespace {

// A held button is not yet a drag, and a started flag left set after the release does not count
// either: one button must have both.
bool drag_under_way(const hud_input::PointerState& p) {
    return (p.right_held && p.right_drag_started) || (p.left_held && p.left_drag_started);
}

// The cursor goes back where the drag began.
void carry_out_return(Walk& walk) {
    if (!walk.pointer_captured) return;
    // The capture is emptied as it is read, so a second call returns at the check above and the
    // cursor is put back once per grab.
    const std::array<double, 2> at = *std::exchange(walk.pointer_captured, std::nullopt);
    if (walk.window) {
        walk.window->set_grab(desktop::CursorGrab::none);
        const auto [x, y] = warp_point(at);
        walk.window->warp(x, y);
    }
    // The walk's own position is set as well, with or without a window, so the rest of this frame
    // works from the restored point and not from where the mouse strayed during the drag.
    walk.pointer.cursor = at;
    if (walk.play) walk.play->panel_pointer_move({static_cast<float>(at[0]), static_cast<float>(at[1])});
}

void start_grab(Walk& walk) {
    // The press point is preferred, since the cursor may have moved on by the time the press
    // counts as a drag. With neither point known nothing is captured, and the next frame of the
    // drag tries again.
    const std::optional<std::array<double, 2>> at = walk.pointer.origin ? walk.pointer.origin : walk.pointer.cursor;
    if (!at) return;
    walk.pointer_captured = *at;
    // A window that refuses the lock is asked to confine the cursor instead. The capture is
    // already recorded, so the return works the same way after either grab.
    if (walk.window && !walk.window->set_grab(desktop::CursorGrab::locked)) {
        walk.window->set_grab(desktop::CursorGrab::confined);
    }
}

void ease_camera(Walk& walk, double dt, bool drag) {
    std::optional<CameraTurn>& turn = walk.acting.camera_turn;
    if (!turn) return;
    if (drag) {
        // The turn is dropped for good, not paused: the yaw stays where the easing left it and the
        // drag steers from there.
        turn.reset();
        return;
    }
    turn->elapsed += dt;
    // The yaw is computed from the stored start and end, not from the current yaw, so a yaw
    // written elsewhere during the turn is replaced on the next step.
    const double gap = wrap_angle(turn->to - turn->from);
    // The floor keeps a zero length from dividing by zero; such a turn ends on its first step of
    // ordinary size.
    const double t = std::clamp(turn->elapsed / std::max(turn->length, 1e-6), 0.0, 1.0);
    // Smoothstep, slow at both ends: a quarter of the way through, t = 0.25 gives 0.0625 * 2.5 =
    // 0.15625 of the gap.
    const double eased = t * t * (3.0 - 2.0 * t);
    walk.input.camera_yaw = normalize_angle(turn->from + gap * eased);
    if (t >= 1.0) turn.reset();
}

// Whether the pointer at `at` is over the world rather than the HUD or a panel.
bool over_world(const Walk& walk, std::array<double, 2> at) {
    // Needs walk.play to be set; point_at_world checks that before it asks for a glyph.
    const play::Play& p = *walk.play;
    if (p.townsfolk_requests.sheet_open() || !p.snapshot.character) return false;
    const auto x = static_cast<float>(at[0]);
    const auto y = static_cast<float>(at[1]);
    if (world_hud::hit_at(p, x, y)) return false;
    if (p.panel_open == 0) return true;
    if (!std::holds_alternative<play::panel_kind::Chat>(p.panel) || p.row_at({x, y})) return false;
    // The chat area holds the pointer between its pieces too, as it does a press.
    const auto& kept = p.hud.kept_frame;
    // Without a kept frame there is no chat box to test, so the point counts as world.
    return !kept || !ui::contains(kept->chat_box, ui::Point{x, y});
}

void hover_pick(Walk& walk, std::array<double, 2> at, WalkClock::time_point now, CursorGlyph& glyph) {
    PointerPick& pp = walk.acting.pointer;
    if (pp.cache && pick_cache_fresh(at, *pp.cache, now)) {
        glyph.shape = static_cast<std::int8_t>(pp.cache->shape);
        glyph.detail = pp.cache->detail;
        return;
    }
    // Counts real picks only; a cache hit returns before this.
    ++pp.picks;
    pp.hover = pick::pick_at(walk, at[0], at[1], now);
    std::uint8_t shape = kGlyphPointer;
    std::uint8_t detail = 0;
    if (pp.hover && pp.hover->target) std::tie(shape, detail) = pick::cursor_for_target(walk, *pp.hover->target);
    // A pick that found nothing is cached too, so a still pointer over empty ground is not picked
    // every frame. The detail comes before the shape here, the reverse of the pair above, and both
    // are bytes, so a swap would still compile.
    pp.cache = PickCache{at, now, detail, shape};
    glyph.shape = static_cast<std::int8_t>(shape);
    glyph.detail = detail;
}

std::optional<CursorGlyph> cursor_glyph(Walk& walk, bool hoverable, WalkClock::time_point now) {
    PointerPick& pp = walk.acting.pointer;
    // An empty result means no glyph of our own; this field then tells hand_to_cursor whether the
    // system arrow shows or nothing does.
    pp.system_cursor = kSystemArrow;
    const play::Play& p = *walk.play;
    if (!p.snapshot.character && !p.townsfolk_requests.sheet_open() && p.panel_open == 0) return std::nullopt;
    if (p.hud.input_kind != 0) {
        pp.system_cursor = kSystemHidden;
        return std::nullopt;
    }
    CursorGlyph glyph;
    // The HUD scale counts only between 0.75 and 1.5: with a UI scale of 2, a HUD scale of 2 gives
    // 2 * 32 * 1.5 = 96.
    glyph.size = std::max(walk.frame.ui_scale, 0.01f) * 32.0f * std::clamp(walk.interface.hud_scale, 0.75f, 1.5f);
    if (walk.pointer_captured) {
        // During a drag the glyph stays at the point the cursor will return to, and no pick is
        // made.
        glyph.at = {static_cast<float>((*walk.pointer_captured)[0]), static_cast<float>((*walk.pointer_captured)[1])};
        glyph.shape = kGlyphDrag;
        return glyph;
    }
    if (!walk.pointer.cursor || !walk.pointer_inside) return std::nullopt;
    const std::array<double, 2> at = *walk.pointer.cursor;
    glyph.at = {static_cast<float>(at[0]), static_cast<float>(at[1])};
    glyph.shape = kGlyphPointer;
    // The notice goes over everything while it shows or fades out: its regions decide.
    if (notice_holds_cursor(p, now)) {
        const std::optional<front::FrontFrame> notice =
            controller_notice::draw(p, p.hud_metrics.size, walk.interface.text_scale, now);
        const std::span<const front::HitRegion> regions =
            notice ? std::span<const front::HitRegion>(notice->hit_regions) : std::span<const front::HitRegion>{};
        // No buttons are passed because the notice holds the cursor here, and in that case only
        // the regions are scanned.
        glyph.shape = static_cast<std::int8_t>(cursor_over_regions(walk, regions, {}, glyph.at, now));
        return glyph;
    }
    // The townsfolk panel lies over the HUD and the world: over one of its regions, they decide.
    if (p.townsfolk.panel_open) {
        const std::vector<front::HitRegion> regions = townsfolk::frame_regions(p.townsfolk.layout);
        // Asked separately because cursor_in_regions gives the plain pointer both over an
        // unpressed region and over none, so its answer cannot show whether the panel was hit.
        if (std::ranges::any_of(regions, [&](const front::HitRegion& r) { return ui::in_region(r.rect, glyph.at); })) {
            glyph.shape = static_cast<std::int8_t>(cursor_in_regions(regions, walk.left_button_down, glyph.at));
            return glyph;
        }
    }
    if (!hoverable) return glyph;
    if (over_world(walk, at)) {
        hover_pick(walk, at, now, glyph);
        return glyph;
    }
    // Over the HUD or a panel nothing in the world may stay hovered from an earlier pick.
    pp.hover.reset();
    if (const auto on_hud = world_hud::hit_at(p, glyph.at[0], glyph.at[1])) {
        // A held button wins over the text cursor of kind 16.
        glyph.shape = walk.left_button_down ? kGlyphPress : on_hud->kind == 16 ? kGlyphText : kGlyphPointer;
    }
    return glyph;
}

void hand_to_cursor(Walk& walk) {
    const PointerPick& pp = walk.acting.pointer;
    // The glyph's shape is signed, so kNoGlyph is ruled out here before the cast to an unsigned
    // byte below.
    if (!pp.glyph || pp.glyph->shape == kNoGlyph) {
        walk.cursor.set_request(desktop::CursorRequest{}, 1.0f);
        if (pp.system_cursor == kSystemHidden) walk.cursor.desired = desktop::CursorLook{desktop::kLookHidden};
        return;
    }
    const CursorGlyph& g = *pp.glyph;
    walk.cursor.set_request(
        desktop::CursorRequest{g.at, g.size, g.dark, g.light, static_cast<std::uint8_t>(g.shape), g.detail}, 1.0f);
}

}  // namespace

std::uint8_t cursor_in_regions(std::span<const front::HitRegion> regions, bool held, std::array<float, 2> pointer) {
    // Later regions are drawn over earlier ones, so the scan runs backwards and stops at the first
    // hit.
    for (auto r = regions.rbegin(); r != regions.rend(); ++r) {
        if (!ui::in_region(r->rect, pointer)) continue;
        if (r->kind == 3) return r->flags == 0 ? kGlyphText : kGlyphPointer;
        // Flags 0 give 3, the press shape; flags 2 give 1.
        return held ? static_cast<std::uint8_t>(r->flags ^ 3) : kGlyphPointer;
    }
    return kGlyphPointer;
}

bool notice_holds_cursor(const play::Play& play, WalkClock::time_point now) {
    if (play.notice_shown != 0) return true;
    if (!play.notice_changed_at) return false;
    // An instant before the notice went down counts as no time since.
    const WalkClock::time_point went = *play.notice_changed_at;
    const auto since = now > went ? now - went : WalkClock::duration::zero();
    return !play.hud.reduced_motion && since < std::chrono::milliseconds(80);
}

std::uint8_t cursor_over_regions(const Walk& walk, std::span<const front::HitRegion> regions,
                                 std::span<const ui::Rect> buttons, std::array<float, 2> pointer,
                                 WalkClock::time_point now) {
    // Unlike the glyph code, this accepts a walk without a play and then goes by the buttons
    // alone.
    if (walk.play && notice_holds_cursor(*walk.play, now)) {
        return cursor_in_regions(regions, walk.left_button_down, pointer);
    }
    const ui::Point at{pointer[0], pointer[1]};
    const bool on_button = std::ranges::any_of(buttons, [&](const ui::Rect& r) { return ui::contains(r, at); });
    return walk.left_button_down && on_button ? kGlyphPress : kGlyphPointer;
}

bool pick_cache_fresh(std::array<double, 2> pointer, const PickCache& cache, WalkClock::time_point now) {
    return cache.at == pointer && (now < cache.when || now - cache.when < kPickCacheAge);
}

bool world_hoverable(const Walk& walk, WalkClock::time_point now) { return pick::pick_gate_open(walk, now); }

std::array<std::int32_t, 2> warp_point(std::array<double, 2> at) {
    const auto one = [](double v) -> std::int32_t {
        if (std::isnan(v)) return 0;
        // The clamp is done in double because casting an out-of-range value to an integer is
        // undefined. NaN has to be gone by now, as it would pass through the clamp.
        const double r = std::round(v);
        return static_cast<std::int32_t>(std::clamp(r, double{std::numeric_limits<std::int32_t>::min()},
                                                    double{std::numeric_limits<std::int32_t>::max()}));
    };
    return {one(at[0]), one(at[1])};
}

void point_at_world(Walk& walk, WalkClock::time_point now, double dt) {
    const bool drag = drag_under_way(walk.pointer);
    const bool hoverable = world_hoverable(walk, now);
    PointerPick& pp = walk.acting.pointer;
    if (!hoverable) {
        pp.hover.reset();
        pp.cache.reset();
        if (walk.pointer_captured) {
            // The button may still be down when the world closes. Forgetting the press keeps it
            // from grabbing the cursor again once the world reopens.
            hud_input::reset_press_tracking(walk.pointer);
            carry_out_return(walk);
        }
    } else if (walk.pointer_captured && !drag) {
        carry_out_return(walk);
    }
    // The drag flag was read before any reset above, so the hoverable test is what stops a new
    // grab in the frame that has just given one back.
    if (drag && hoverable && !walk.pointer_captured) start_grab(walk);
    ease_camera(walk, dt, drag);

    pp.glyph.reset();
    if (!walk.play) {
        pp.system_cursor = kSystemArrow;
    } else {
        pp.glyph = cursor_glyph(walk, hoverable, now);
    }
    hand_to_cursor(walk);
}

}  // namespace qm::walk
