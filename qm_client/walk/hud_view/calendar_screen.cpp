/*
 * Gathers what the calendar card needs from the walk and the play state, and draws the card into
 * the caller's frame. calendar_screen does nothing while the calendar is closed; otherwise it has
 * calendar_view build the card's input, adds the moon sampler and draws. The world's present is
 * settled first, because the offset from UTC is looked up for that moment. The layout from drawing
 * goes back into walk.calendar, the one piece of state written here.
 */
#include "qm_client/walk/hud_view/calendar_screen.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/calendar/draw.hpp"
#include "qm_client/calendar/sky_sampler.hpp"
#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/hud_input/calendar.hpp"
#include "qm_client/walk/hud_view/build_view.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/zoom/place.hpp"

namespace qm::walk_hud {

// The offset holds for the given moment, daylight saving included, so the same zone can give
// different values in summer and winter.
std::optional<std::int32_t> utc_offset(std::time_t now) {
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return std::nullopt;
    // No zone is a day or more off UTC.
    if (local.tm_gmtoff <= -86400 || local.tm_gmtoff >= 86400) return std::nullopt;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

calendar::CalendarView calendar_view(const walk::Walk& walk, const play::Play& play, const hud_layout::HudFrame* kept,
                                     walk::FrameClock::time_point now) {
    const hud_layout::HudMetrics& metrics = play.hud_metrics;
    const bool tv = metrics.device_class == hud_layout::kTv;
    // NaN is tested apart because std::max would return it: a comparison with NaN is false, which
    // keeps the first argument. Zero and negative scales become 0.01.
    const float scale = std::isnan(metrics.ui_scale) ? 0.01f : std::max(metrics.ui_scale, 0.01f);
    const float text = walk.interface.text_scale;

    calendar::CalendarView view;
    const std::optional<std::int64_t> world = hud_input::calendar_world_seconds(walk, now);
    // Without a world time the card is marked as reading and `now` is 0, so the offset below is
    // then that of the epoch.
    view.reading = !world;
    view.now = world.value_or(0);
    if (const std::optional<std::int32_t> offset = utc_offset(static_cast<std::time_t>(view.now))) {
        view.utc_offset_known = true;
        view.utc_offset = *offset;
    }
    if (const world::WorldRenderer* renderer = walk.world_renderer.get(); renderer && renderer->continent()) {
        view.festivals = renderer->continent()->scene.festivals;
    }
    view.events.reserve(walk.received.special_events.size());
    for (const wire::SpecialEvent& e : walk.received.special_events) {
        view.events.push_back({e.name, e.text, e.place, e.start, e.end});
    }

    // The safe area, ending above the chat box while it shows at the bottom.
    const hud_layout::SafeArea safe = hud_layout::safe_area(metrics);
    view.surface = metrics.size;
    view.left = safe.left;
    view.top = safe.top;
    view.content_width = std::max(metrics.size[0] - safe.left - safe.right, 0.0f);
    view.content_height = std::max(metrics.size[1] - safe.top - safe.bottom, 0.0f);
    const bool chat_shown = play.hud.chat.open || play.hud.chat.shown;
    // Only a chat box starting in the lower half cuts the height. With top 0, height 720, box at
    // 500 and gap 10, the card gets 490. The clamp keeps the result from growing or going
    // negative.
    if (kept && chat_shown && kept->chat_box.height > 0 &&
        kept->chat_box.y > view.top + view.content_height * 0.5f) {
        view.content_height = std::clamp(kept->chat_box.y - safe.gap - view.top, 0.0f, view.content_height);
    }

    if (walk.pointer.cursor && walk.pointer_inside) {
        view.pointer_present = true;
        view.pointer = {static_cast<float>((*walk.pointer.cursor)[0]), static_cast<float>((*walk.pointer.cursor)[1])};
    }
    view.pressed = walk.left_button_down;
    view.unit = tv ? 1.75f * scale : scale;
    // The text scale leaves out the interface scale: 1.2 on a TV gives 2.1, and an unusable value
    // counts as 1.
    view.text_scale = (std::isfinite(text) && text > 0 ? text : 1.0f) * (tv ? 1.75f : 1.0f);
    view.touch_min = metrics.input_kind == hud_layout::kTouch ? 44.0f * scale : 0.0f;
    view.day = play.hud.day;
    view.clock_12_hour = walk.interface.clock_12_hour;
    view.device_class = metrics.device_class;
    view.input_kind = metrics.input_kind;
    return view;
}

void calendar_screen(walk::Walk& walk, const play::Play& play, front::FrontFrame& frame,
                     const hud_layout::HudFrame* kept, walk::FrameClock::time_point now) {
    if (!walk.calendar.open) return;
    calendar::CalendarView view = calendar_view(walk, play, kept, now);

    // The moons as seen from where the player stands on the planet.
    const SkyState sky = sky_of(walk);
    const SkyObserver observer = calendar::SkySampler::observer_of(sky);
    view.moon_phases = calendar::SkySampler{sky, observer};
    walk.calendar.layout = calendar::draw_screen(frame, walk.calendar, view);
}

}  // namespace qm::walk_hud
