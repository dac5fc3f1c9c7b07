#include "qm_render/front/figures.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>


namespace qm::front::figures {

std::optional<PeopleBodyPack> next_people_body(PeopleBodyIter& iter) {
    if (iter.done || iter.body > iter.last_body) return std::nullopt;
    const auto names = character::people_pack_names(iter.people, iter.body);
    const auto slot = pair_slot(iter.people, iter.body);
    if (!names || !slot) {
        iter.done = true;
        return std::nullopt;
    }
    PeopleBodyPack pack{names->first, *slot};
    if (++iter.people > 6) {
        iter.people = 1;
        // Bodies beyond 2 have no packs, so the walk ends before the counter could wrap.
        if (iter.body == iter.last_body) iter.done = true;
        else ++iter.body;
    }
    return pack;
}

std::optional<std::uint64_t> pair_slot(std::uint8_t people, std::uint8_t body) {
    if (people < 1 || people > 6 || body < 1 || body > 2) return std::nullopt;
    return static_cast<std::uint64_t>(body - 1) * 6 + (people - 1);
}

bool count_build(SlotCounts& counts, std::uint64_t slot, std::uint64_t index) {
    if (slot >= kSlots || index >= kBuildsPerSlot) return false;
    counts[slot] = std::max(counts[slot], index + 1);
    return true;
}

std::optional<BuildKey> resolve_build(const PeopleFigure& request, const SlotCounts& counts) {
    auto slot = pair_slot(request.people, request.body);
    if (!slot) return std::nullopt;
    if (counts[*slot] == 0) {
        *slot = *slot < 6 ? *slot % 3 : *slot % 3 + 6;
        if (counts[*slot] == 0) return std::nullopt;
    }
    const std::uint64_t wanted = request.variant == 0 ? 0 : std::uint64_t{request.variant} - 1;
    return BuildKey{*slot, wanted % counts[*slot]};
}

std::optional<std::size_t> choose_upload(std::span<const BuildKey> pending, std::span<const PeopleFigure> requests,
                                         const SlotCounts& counts) {
    for (std::size_t i = 0; i < pending.size(); ++i) {
        for (const auto& request : requests) {
            if (resolve_build(request, counts) == pending[i]) return i;
        }
    }
    return std::nullopt;
}

float figure_time(const FrontFrame& frame) { return frame.still ? 0.0f : static_cast<float>(frame.time); }

std::optional<std::size_t> idle_clip(const character::Body& body) {
    for (std::size_t i = 0; i < body.clips.size(); ++i) {
        if (body.clips[i].name == "idle") return i;
    }
    return std::nullopt;
}

float floor_lift(float lowest) { return std::max(0.00005f - lowest, 0.0f); }

Mat4 model_matrix(float lift, float t) {
    constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
    const float a = kTau * t / 12.0f + std::numbers::pi_v<float> / 4.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const Mat4 translate{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, lift, 0, 1};
    const Mat4 turn{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    return mat4::mul(translate, turn);
}

BlinkWindow blink_window(std::uint8_t people) {
    const std::uint64_t h = std::uint64_t{people} * 0x9E3779B97F4A7C15ull;
    const float p = static_cast<float>((h >> 50) % 1000) / 1000.0f;
    const float q = static_cast<float>((h >> 40) % 1000) / 400.0f;
    return {p, q + 3.0f};
}

bool eyes_shut(std::uint8_t people, float t) {
    const auto window = blink_window(people);
    return std::fmod(window.phase * window.period + std::max(t, 0.0f), window.period) < kBlinkSeconds;
}

std::optional<Rect> visible_part(const Rect& rect, float surface_width, float surface_height) {
    const auto [x, y, w, h] = rect;
    if (!(w >= 1.0f) || !(h >= 1.0f)) return std::nullopt;
    const float vx = std::max(x, 0.0f);
    const float vy = std::max(y, 0.0f);
    const float vw = std::min(x + w, surface_width) - vx;
    const float vh = std::min(y + h, surface_height) - vy;
    if (!(vw >= 1.0f) || !(vh >= 1.0f)) return std::nullopt;
    return Rect{vx, vy, vw, vh};
}

std::optional<Mat4> figure_view_proj(const Rect& rect, const Rect& visible, float build_height) {
    if (!(build_height > 0.0f) || !std::isfinite(build_height)) return std::nullopt;
    const auto [x, y, w, h] = rect;
    const auto [vx, vy, vw, vh] = visible;
    const float k = 0.5f * build_height / kHeightShare;
    return Mat4{h / (k * vw), 0, 0, 0,  //
                0, h / (k * vh), 0, 0,  //
                0, 0, 0.125f, 0,        //
                (2 * (x - vx) + w) / vw - 1, 1 - (2 * (y - vy) + 2 * h) / vh, 0.5f, 1};
}

std::optional<Scissor> figure_scissor(const Rect& clip, const std::array<float, 4>& safe_insets, Point viewport,
                                      std::uint32_t surface_width, std::uint32_t surface_height) {
    const auto [top_inset, right_inset, bottom_inset, left_inset] = safe_insets;
    const float left = std::ceil(std::max({clip[0], left_inset, 0.0f}));
    const float top = std::ceil(std::max({clip[1], top_inset, 0.0f}));
    const float right = std::floor(std::min(
        {clip[0] + clip[2], viewport[0] - right_inset, static_cast<float>(surface_width)}));
    const float bottom = std::floor(std::min(
        {clip[1] + clip[3], viewport[1] - bottom_inset, static_cast<float>(surface_height)}));
    // A non-finite edge compares false both ways; it must not reach the integer casts.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
        return std::nullopt;
    }
    if (right <= left || bottom <= top) return std::nullopt;
    return Scissor{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                   static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

}  // namespace qm::front::figures
