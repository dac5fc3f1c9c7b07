/*
 * Turns a front frame into vector instances, a quiet list, clip runs and a uniform block, all on
 * the CPU. build_frame drives it: it validates the frame, settles the clock and live-sky choice on
 * a copy, steps the DrawState, then takes the backdrop's instances and appends the interface
 * layers behind them. The order matters, because the state must be advanced before the layout and
 * uniforms read it, and the index where the backdrop ends later decides which opacity an instance
 * takes. Layers share one instance vector and one quiet list, so clip runs are index ranges into
 * that vector.
 */
#include "qm_render/front/draw.hpp"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "qm_core/result.hpp"
#include "qm_render/front/controls.hpp"
#include "qm_render/front/cosmos.hpp"
#include "qm_render/front/cursor_layer.hpp"
#include "qm_render/front/emblem.hpp"
#include "qm_render/front/glyph_atlas.hpp"
#include "qm_render/front/marks.hpp"
#include "qm_render/front/pedestal.hpp"
#include "qm_render/front/surfaces.hpp"
#include "qm_render/front/text_layer.hpp"

namespace qm::front {

namespace {

// Longest animation step in seconds, so a frame that arrives half a second late moves the clock by
// 0.05 and the picture does not jump.
constexpr float kStepLimit = 0.05f;

// Edges count as inside, so a rectangle contains itself and a duplicate is treated as contained.
bool contains(const Rect& outer, const Rect& inner) {
    return outer[0] <= inner[0] && outer[1] <= inner[1] && inner[0] + inner[2] <= outer[0] + outer[2] &&
           inner[1] + inner[3] <= outer[1] + outer[3];
}

float area(const Rect& r) { return r[2] * r[3]; }

Rect joint_box(const Rect& a, const Rect& b) {
    const float x = std::min(a[0], b[0]);
    const float y = std::min(a[1], b[1]);
    const float right = std::max(a[0] + a[2], b[0] + b[2]);
    const float bottom = std::max(a[1] + a[3], b[1] + b[3]);
    return {x, y, right - x, bottom - y};
}

// A rectangle already covered, duplicates included, leaves the list untouched. This may take the
// list one past kMaxQuietRects; add_quiet_rect brings it back.
void insert_quiet(std::vector<Rect>& quiet, const Rect& rect) {
    for (const Rect& existing : quiet)
        if (contains(existing, rect)) return;
    std::erase_if(quiet, [&](const Rect& existing) { return contains(rect, existing); });
    quiet.push_back(rect);
}

// Constant time, but the last element takes the freed place, so list order is not kept and an
// index to the last element goes stale. The list must not be empty.
void swap_remove(std::vector<Rect>& list, std::size_t index) {
    list[index] = list.back();
    list.pop_back();
}

// NaN counts as 0.
float clamp01(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

void scale_alpha(VectorInstance& instance, float factor) {
    instance.color[3] *= factor;
    instance.secondary[3] *= factor;
}

// Has three outcomes. A snapped frame (still or hold) zeroes the drift and returns before the
// clock moves; a first frame that is not snapped jumps to its anchor and then runs the easing with
// dt 0, which changes nothing; any other frame eases focus and drift by dt.
void advance_camera(DrawState& state, const FrontFrame& frame, bool first, float dt) {
    const std::array<float, 2> target = backdrop_anchor(frame);
    const bool snap = frame.still || frame.hold;
    if (first) {
        state.focus[2] = target[0];
        state.focus[3] = target[1];
        state.last_scene = frame.scene;
        if (snap) {
            state.drift = {0.0f, 0.0f};
            return;
        }
    } else if (snap) {
        // Within one scene a held frame keeps the anchor wherever easing had brought it; only a
        // new scene or a pedestal, which fixes the anchor's place, moves it at once.
        if (frame.scene != state.last_scene || frame.pedestal) {
            state.focus[2] = target[0];
            state.focus[3] = target[1];
        }
        state.last_scene = frame.scene;
        state.drift = {0.0f, 0.0f};
        return;
    }
    state.last_scene = frame.scene;
    state.clock += dt;
    std::array<float, 2> pointer = frame.pointer;
    // Without a pointer the focus wanders around the resting point. The vertical sine runs at
    // twice the horizontal rate, which traces a flat figure of eight about every 39 seconds of
    // clock.
    if (!frame.pointer_present) {
        const Point base = frame.still_pointer.value_or(Point{0.5f, 0.5f});
        pointer = {base[0] + 0.055f * std::sin(0.16f * state.clock), base[1] + 0.04f * std::sin(0.32f * state.clock)};
    }
    // focus carries over from frame to frame, so a NaN pointer let through here would stay in it;
    // clamp01 turns it into 0.
    pointer = {clamp01(pointer[0]), clamp01(pointer[1])};
    // Exponential easing depends on elapsed time and not on frame count: two steps of 0.01 s cover
    // the same share of the way as one of 0.02 s, about 11% here. The factor stays below 1, so a
    // step does not overshoot.
    const float ease_pointer = 1.0f - std::exp(-5.8f * dt);
    const float ease_anchor = 1.0f - std::exp(-4.2f * dt);
    const float ease_drift = 1.0f - std::exp(-4.6f * dt);
    state.focus[0] += (pointer[0] - state.focus[0]) * ease_pointer;
    state.focus[1] += (pointer[1] - state.focus[1]) * ease_pointer;
    state.focus[2] += (target[0] - state.focus[2]) * ease_anchor;
    state.focus[3] += (target[1] - state.focus[3]) * ease_anchor;
    // Reads the focus just eased above, so the drift trails the pointer twice smoothed. The
    // negative factors push it the opposite way: a focus of 0.9 across aims for 0.4 * -24 = -9.6.
    state.drift[0] += ((state.focus[0] - 0.5f) * -24.0f - state.drift[0]) * ease_drift;
    state.drift[1] += ((state.focus[1] - 0.5f) * -18.0f - state.drift[1]) * ease_drift;
}

}  // namespace

namespace {

// Rectangles that only touch give nothing. The negated test also turns a NaN edge into no overlap.
std::optional<Rect> clip_overlap(const Rect& a, const Rect& b) {
    const float x = std::max(a[0], b[0]);
    const float y = std::max(a[1], b[1]);
    const float right = std::min(a[0] + a[2], b[0] + b[2]);
    const float bottom = std::min(a[1] + a[3], b[1] + b[3]);
    if (!(right > x && bottom > y)) return std::nullopt;
    return Rect{x, y, right - x, bottom - y};
}

// Pushes one element through `push`; a clipped element's instances become a clip run and
// it quiets the chart only inside its clip; a clip that shows nothing drops the element.
template <typename Push>
std::expected<void, std::string> push_clipped_element(std::vector<VectorInstance>& out, std::vector<Rect>& quiet,
                                                      std::vector<ClipRun>& clips, const std::optional<Rect>& clip,
                                                      Push&& push) {
    if (!clip) return push(quiet);
    // An element that cannot be seen counts as success, and push is not run for it, so it costs no
    // instances.
    if (!clip_shows(*clip)) return {};
    const std::size_t first = out.size();
    // The element's rectangles are gathered apart from the shared list because each must be cut to
    // the clip before it can merge with, or swallow, those already there.
    std::vector<Rect> own;
    QM_TRY_VOID(push(own));
    for (const Rect& r : own)
        if (const auto inside = clip_overlap(r, *clip)) add_quiet_rect(quiet, *inside);
    // Keeps empty runs out of the list; the quiet rectangles gathered above still count.
    if (out.size() == first) return {};
    // Extends the previous run only when it ends exactly where this element starts and has the
    // same clip. An unclipped element in between moves `first` on, so the runs stay apart and in
    // order.
    if (!clips.empty() && clips.back().end == first && clips.back().clip == *clip) clips.back().end = out.size();
    else clips.push_back({first, out.size(), *clip});
    return {};
}

// The frame's layers over the backdrop, in drawing order.
std::expected<void, std::string> push_layers(std::vector<VectorInstance>& out, std::vector<Rect>& quiet,
                                             std::vector<ClipRun>& clips, const FrontFrame& frame,
                                             const std::vector<FrontText>& captions, GlyphAtlas* atlas,
                                             float scale) {
    // Captions, controls and texts dereference the atlas below, so its presence is settled before
    // anything is pushed. The cursor is not part of this condition: without an atlas it is simply
    // left out.
    const bool needs_atlas = !captions.empty() || !frame.controls.empty() || !frame.texts.empty();
    check(atlas != nullptr || !needs_atlas, "texts are drawn with a glyph atlas");
    if (!captions.empty()) QM_TRY_VOID(push_captions(out, quiet, captions, frame.surfaces, *atlas, scale));
    for (const FrontLine& line : frame.under_lines) out.push_back(line_instance(line));
    if (frame.pedestal && frame.scene != 5) push_pedestal(out, *frame.pedestal, frame.day);
    for (const FrontSurface& surface : frame.surfaces) {
        // `q` is the shared quiet list for an unclipped surface and a private one for a clipped
        // surface, so the lambda must use it and not `quiet`.
        const auto push = [&](std::vector<Rect>& q) -> std::expected<void, std::string> {
            push_surface(out, q, surface, frame.day);
            return {};
        };
        QM_TRY_VOID(push_clipped_element(out, quiet, clips, surface.clip, push));
    }
    for (const FrontControl& control : frame.controls) {
        const auto push = [&](std::vector<Rect>& q) { return push_control(out, q, frame, control, *atlas, scale); };
        QM_TRY_VOID(push_clipped_element(out, quiet, clips, control.clip, push));
    }
    push_marks(out, frame);
    for (const FrontLine& line : frame.over_lines) out.push_back(line_instance(line));
    push_emblems(out, frame);
    if (!frame.texts.empty()) QM_TRY_VOID(push_texts(out, quiet, frame, *atlas, scale));
    if (frame.cursor && atlas) QM_TRY_VOID(push_cursor(out, frame, *atlas, scale));
    return {};
}

}  // namespace

bool clip_shows(const Rect& clip) {
    return std::isfinite(clip[0]) && std::isfinite(clip[1]) && std::isfinite(clip[2]) && std::isfinite(clip[3]) &&
           clip[2] > 0.0f && clip[3] > 0.0f;
}

std::optional<PixelBox> clip_scissor(const Rect& clip, Point viewport, std::uint32_t target_width,
                                     std::uint32_t target_height) {
    // Written as a negation so that a NaN viewport size is refused along with zero and negative
    // ones.
    if (!clip_shows(clip) || !(viewport[0] > 0.0f) || !(viewport[1] > 0.0f)) return std::nullopt;
    // Works in double because the sum of a clip's origin and size can overflow a float.
    const double sx = target_width / double{viewport[0]};
    const double sy = target_height / double{viewport[1]};
    const auto edge = [](double v, std::uint32_t most) { return std::clamp(std::round(v), 0.0, double(most)); };
    // Each edge is rounded on its own and the size is taken from the results. With one pixel to a
    // unit, x 10.4 and width 100.2 give edges 10 and 111, so 101 pixels. Clips that share an edge
    // therefore meet without a gap or an overlap.
    const double left = edge(clip[0] * sx, target_width);
    const double right = edge((double{clip[0]} + clip[2]) * sx, target_width);
    const double top = edge(clip[1] * sy, target_height);
    const double bottom = edge((double{clip[1]} + clip[3]) * sy, target_height);
    // Catches clips beside the target, whose edges clamp to the same value, and those too thin to
    // hold a pixel centre.
    if (!(right > left && bottom > top)) return std::nullopt;
    return PixelBox{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                    static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

void add_quiet_rect(std::vector<Rect>& quiet, const Rect& rect) {
    insert_quiet(quiet, rect);
    // Each pass takes two rectangles out and puts at most one back, so the loop ends. The joined
    // box may also swallow others and leave fewer than the limit.
    while (quiet.size() > kMaxQuietRects) {
        std::size_t best_i = 0, best_j = 1;
        float best_waste = 0.0f;
        bool found = false;
        for (std::size_t i = 0; i < quiet.size(); ++i) {
            for (std::size_t j = i + 1; j < quiet.size(); ++j) {
                // The area the joint box covers beyond the two. Boxes {0,0,10,10} and {30,0,10,10}
                // waste 400 - 200 = 200; overlapping ones can come out negative and so go first.
                const float waste = area(joint_box(quiet[i], quiet[j])) - area(quiet[i]) - area(quiet[j]);
                // The strict comparison leaves ties with the earliest pair, which keeps the result
                // repeatable.
                if (!found || waste < best_waste) {
                    best_waste = waste;
                    best_i = i;
                    best_j = j;
                    found = true;
                }
            }
        }
        const Rect joined = joint_box(quiet[best_i], quiet[best_j]);
        // The higher index goes first. Removing best_i first could move the last element, possibly
        // best_j itself, into its place and leave best_j pointing at the wrong one.
        swap_remove(quiet, best_j);
        swap_remove(quiet, best_i);
        insert_quiet(quiet, joined);
    }
}

double system_wall_clock() {
    timespec now{};
    // A failed read also gives 0, so a caller cannot tell it from the epoch.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0.0;
    if (now.tv_sec < 0 || (now.tv_sec == 0 && now.tv_nsec == 0)) return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::array<float, 2> backdrop_anchor(const FrontFrame& frame) {
    const float width = frame.viewport[0];
    const float height = frame.viewport[1];
    const bool tall_touch_sky = frame.sky_screen && frame.touch && height > width;
    const auto hud_backed = [&]() -> std::array<float, 2> {
        if (!frame.pedestal) return {0.5f, 0.37f};
        const Rect& p = *frame.pedestal;
        const float vw = std::max(width, 1.0f);
        const float vh = std::max(height, 1.0f);
        // Aims above the pedestal's top edge by 0.55 of its width, not its height. For {400, 600,
        // 200, 100} in a 1000 x 1000 viewport that is (500, 490), or (0.5, 0.49). Only the
        // vertical part is clamped.
        return {(p[0] + p[2] * 0.5f) / vw, std::clamp((p[1] - p[2] * 0.55f) / vh, 0.2f, 0.8f)};
    };
    switch (frame.scene) {
        case 0:
            if (tall_touch_sky) return {0.5f, 0.26f};
            if (!frame.sky_screen) return hud_backed();
            return {0.335f, 0.5f};
        case 1:
            if (tall_touch_sky) return {0.5f, 0.74f};
            // Anything narrower than 1.35 to 1 centres the anchor: at a height of 800 the limit is
            // a width of 1080.
            if (width < 1.35f * height) return {0.5f, 0.26f};
            return {0.335f, 0.5f};
        case 2:
            return {0.5f, frame.sky_screen && frame.touch && width > height ? 0.36f : 0.44f};
        default:
            return hud_backed();
    }
}

Rect live_sky_field(const FrontFrame& frame) {
    const float open = clamp01(frame.field_open);
    std::array<float, 2> margin{14.0f, 14.0f};
    // The television margins win when both tv and touch are set.
    if (frame.tv) margin = {40.0f, 30.0f};
    else if (frame.touch) margin = {8.0f, 8.0f};
    // Opening shrinks the margins to nothing: at 0.5 a margin of 14 becomes 7, and a 1000 wide
    // viewport leaves a field 986 wide.
    const float mx = margin[0] * (1.0f - open);
    const float my = margin[1] * (1.0f - open);
    return {mx, my, frame.viewport[0] - 2.0f * mx, frame.viewport[1] - 2.0f * my};
}

VectorInstance line_instance(const FrontLine& line) {
    VectorInstance instance;
    // Holds the two end points, not an origin and size; the kind in style[0] tells the shader how
    // to read it.
    instance.rect = {line.from[0], line.from[1], line.to[0], line.to[1]};
    instance.color = line.colour;
    instance.secondary = line.colour;
    instance.style = {4.0f, 0.0f, line.width, 0.0f};
    return instance;
}

std::expected<FrameBuild, std::string> build_frame(DrawState& state, const FrontFrame& frame,
                                                   const BuildContext& context) {
    // Must stay ahead of every write to `state`, since a refused frame promises to leave it alone.
    if (!frame_is_valid(frame)) return std::unexpected(std::string(kFrameNotFinite));

    FrontFrame copy = frame.clone();
    copy.live_sky = false;
    if (context.globe_location) {
        // The caller's own live_sky flag is overwritten. Scenes 4 and 5 stay without a live sky
        // even when sky_screen is set.
        copy.live_sky = (copy.scene == 3 || copy.sky_screen) && copy.scene != 4 && copy.scene != 5;
        copy.location = *context.globe_location;
    }

    // A frozen frame reuses the last wall-clock reading so its sky does not move, but the very
    // first frame takes one even when frozen. The frame's own clock comes before the context's,
    // and that before the system's.
    if (!(state.cached_clock && (copy.still || copy.hold))) {
        state.cached_clock = copy.clock ? *copy.clock : (context.wall_clock ? context.wall_clock() : system_wall_clock());
    }
    copy.clock = state.cached_clock;

    const bool first = !state.last_time;
    float dt = 0.0f;
    // A time that runs backwards gives a step of 0. last_time still follows it, so the next step
    // is measured from the new time.
    if (!first) dt = static_cast<float>(std::clamp(copy.time - *state.last_time, 0.0, double{kStepLimit}));
    state.last_time = copy.time;
    advance_camera(state, copy, first, dt);
    // What the world reads back for its entry: the bodies where this frame draws them.
    if (copy.scene != 4 && copy.scene != 5 && !copy.keep_picture && !copy.planet_view)
        state.layout_cache = CachedLayout{cosmos::layout(copy, state), copy.viewport};

    FrameBuild build;
    build.single_pass = copy.reduced_motion || copy.single_pass || context.single_pass_latched;
    build.live_sky = copy.live_sky;
    build.live_backdrop = copy.live_backdrop;
    build.backdrop_only = copy.backdrop_only;
    build.load_target = copy.scene == 5 || copy.keep_picture;

    if (context.atlas) context.atlas->begin_frame();
    Backdrop backdrop;
    if (context.backdrop) backdrop = context.backdrop(copy, build.single_pass);
    build.instances = std::move(backdrop.instances);
    // Marks the border between backdrop and interface, which the retry, the ornament fade and the
    // final opacities all depend on.
    build.backdrop_count = build.instances.size();
    if (copy.scene == 5) backdrop.captions.clear();
    if (build.live_sky) {
        // The first two backdrop instances are left out of the ornament fade. Those after it take
        // ornament_alpha here and backdrop_alpha at the end, so 0.5 and 0.5 leave a quarter.
        for (std::size_t i = 2; i < build.backdrop_count; ++i) scale_alpha(build.instances[i], copy.ornament_alpha);
        for (FrontText& caption : backdrop.captions) caption.colour[3] *= copy.ornament_alpha;
    }

    const float pixels = context.pixel_width != 0 ? static_cast<float>(context.pixel_width) : copy.viewport[0];
    // Device pixels per viewport unit: a 2560 pixel target for a 1280 wide viewport gives 2.
    // Validation has already ruled out a width of zero.
    const float scale = pixels / copy.viewport[0];
    std::vector<Rect> quiet;
    auto layers = push_layers(build.instances, quiet, build.clips, copy, backdrop.captions, context.atlas, scale);
    if (!layers && context.atlas) {
        // The frame did not fit into the rows left: it gets the whole atlas once.
        context.atlas->reset();
        // Drops whatever the failed attempt pushed but keeps the backdrop. The quiet list and clip
        // runs must go too, since the runs index instances that no longer exist.
        build.instances.resize(build.backdrop_count);
        quiet.clear();
        build.clips.clear();
        layers = push_layers(build.instances, quiet, build.clips, copy, backdrop.captions, context.atlas, scale);
    }
    if (!layers) return std::unexpected(layers.error());

    FrameUniforms& u = build.uniforms;
    u.viewport = {copy.viewport[0], copy.viewport[1], 1.0f, static_cast<float>(quiet.size())};
    // The uniform array holds kMaxQuietRects entries, so layers have to add through
    // add_quiet_rect, which keeps the list within that.
    std::copy(quiet.begin(), quiet.end(), u.quiet.begin());
    u.motion = {state.clock, backdrop.hue_phase, build.single_pass ? 1.0f : 0.0f, copy.day ? 1.0f : 0.0f};
    u.field = live_sky_field(copy);
    u.universe = {build.live_sky ? 1.0f : 0.0f, copy.interface_alpha, 0.0f, 0.0f};

    // Runs once everything is pushed. Captions come from the backdrop but sit past backdrop_count,
    // so they fade with the interface.
    for (std::size_t i = 0; i < build.instances.size(); ++i)
        scale_alpha(build.instances[i], i < build.backdrop_count ? copy.backdrop_alpha : copy.interface_alpha);
    // Moves the copy away, so every read of it has to come before this line.
    build.frame = std::move(copy);
    return build;
}

}  // namespace qm::front
