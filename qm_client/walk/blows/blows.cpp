/*
 * Computes the timing behind the combat presentation: delays, the strength of a blow's motion, the
 * health value held back until a blow lands, and the strike time within a clip. Functions that
 * depend on the present take it as `now` and never read the clock. displayed_value keeps its
 * memory in the Blows it is given, while intern_name shares one list across the program under a
 * lock.
 */
#include "qm_client/walk/blows/blows.hpp"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

namespace qm::blows {

namespace {

double elapsed(Instant a, Instant b) {
    return a <= b ? 0.0 : std::chrono::duration<double>(a - b).count();
}

// Eases from 0 to 1 with no slope at either end; 0.25 gives about 0.16 and 0.5 gives 0.5.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

inline constexpr float kLongestDelay = 3600.0f;
inline constexpr std::size_t kMaxInterned = 512;

}  // namespace

void reset(CombatState& state) {
    state.lines.clear();
    state.cues.clear();
    state.blows = Blows{};
    state.impacts = ImpactEffects{};
    state.casting_seen = 0;
    state.guard_seen = 0;
}

Clock::duration seconds_to_delay(float seconds) {
    // std::clamp would let NaN through, and converting it to whole clock ticks is undefined.
    if (std::isnan(seconds)) seconds = 0.0f;
    const double s = std::clamp(static_cast<double>(seconds) - 0.004, 0.0, static_cast<double>(kLongestDelay));
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

double blow_weight(const Blow& blow, Instant now) {
    if (blow.released) {
        // Fades from the weight held at release, so there is no jump; after 0.125 s half of it is
        // left.
        return blow.weight_at_release * (1.0 - smooth(std::min(1.0, 4.0 * elapsed(now, *blow.released))));
    }
    if (now < blow.impact) {
        const double approach = elapsed(blow.impact, blow.start);
        // Also keeps the division below from a zero approach.
        if (approach <= 0.0) return 1.0;
        return smooth(std::min(1.0, elapsed(now, blow.start) / approach));
    }
    return 1.0 - smooth(std::min(1.0, 4.0 * elapsed(now, blow.impact)));
}

std::int64_t displayed_value(Blows& blows, std::uint64_t id, std::int64_t actual, Instant now) {
    const bool hold = std::ranges::any_of(blows.predicted_swings, [&](const PredictedSwing& s) {
        return s.target_id == id && now < s.impact + std::chrono::seconds(1);
    });
    DisplayedValue& shown = blows.displayed[id];
    while (!shown.queue.empty() && shown.queue.front() <= now) {
        shown.queue.pop_front();
        // Each landing clears the held value, so the actual one is taken up afresh even while
        // later blows wait.
        shown.current.reset();
    }
    if ((!shown.queue.empty() || hold) && shown.current) return *shown.current;
    shown.current = actual;
    return actual;
}

std::string_view intern_name(std::string_view text) {
    // Node-based, so that the texts handed out never move.
    static std::mutex mutex;
    static std::list<std::string> kept;
    const std::lock_guard lock(mutex);
    for (const std::string& k : kept) {
        if (k == text) return k;
    }
    // A full list still finds the texts it has; only new ones come back empty.
    if (kept.size() >= kMaxInterned) return {};
    return kept.emplace_back(text);
}

StrikeMark strike_mark_time(const character::Body* body, std::string_view clip) {
    if (body == nullptr) return {};
    const auto it = std::ranges::find(body->clips, clip, &character::Clip::name);
    if (it == body->clips.end()) return {};
    const auto mark = [&](std::string_view name) -> std::optional<std::uint16_t> {
        const auto m = std::ranges::find(it->marks, name, &character::ClipMark::name);
        if (m == it->marks.end()) return std::nullopt;
        return m->frame;
    };
    std::optional<std::uint16_t> frame = mark("land");
    if (!frame) frame = mark("release");
    StrikeMark found{true, std::nullopt};
    if (frame) {
        // Frame 12 at a rate of 30 gives 0.4 s. A rate of 0 counts as 1 to avoid dividing by zero.
        const float rate = it->frame_rate == 0 ? 1.0f : static_cast<float>(it->frame_rate);
        found.seconds = static_cast<float>(*frame) / rate;
    }
    return found;
}

bool is_attack_clip(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kAttackClips{
        "attack", "attack_heavy", "melee_2h_swing", "melee_1h_swing_a", "melee_1h_swing_b", "melee_heavy_finisher"};
    return std::ranges::find(kAttackClips, name) != kAttackClips.end();
}

}  // namespace qm::blows
