/*
 * Moves drawn characters for melee blows: an attacker slides toward its contact point as the
 * impact nears, falls back after it, and turns and tilts toward its target. Each call first drops
 * what has run out, then alters the draws in place, and only then works out contact offsets, so a
 * new offset shows from the next call on. The draws as they came in are kept in blows.posed; the
 * next call measures speed against them. The order matters: speeds need the previous posed map,
 * while offsets and pending strikes need the new one.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/blows/contact.hpp"

namespace qm::blows {

namespace {

// A blow and a facing turn stay this long after their impact or release.
inline constexpr auto kLinger = std::chrono::milliseconds(250);
// Horizontal units per second. A running blow is released only above this speed, while a pending
// strike needs a speed below it, so exactly 1.0 does neither.
inline constexpr double kReleaseSpeed = 1.0;
// Nearer than this the direction to the target says little, so the heading is left alone.
inline constexpr double kSmallestTurnDistance = 0.05;
// Each call closes half of the remaining gap: from 0 toward 0.2 the offset goes 0.1, 0.15, 0.175,
// which avoids a visible jump.
inline constexpr double kResolveShare = 0.5;

// The weight of the approach and the fall after the impact, as if never released.
double unreleased_weight(Instant start, Instant impact, Instant now) {
    Blow b;
    b.start = start;
    b.impact = impact;
    return blow_weight(b, now);
}

// The target position is copied before any draw is moved, so the turn does not depend on the order
// in which characters are posed.
struct Facing {
    std::uint64_t attacker = 0;
    std::array<double, 3> target{};
    double weight = 0.0;
};

}  // namespace

void update_blow_motion(Blows& blows, std::optional<std::uint64_t> own_id, character::CharacterDraw* own_draw,
                        std::vector<character::CharacterDraw>& others, double dt, Instant now,
                        std::optional<std::span<const character::Body>> bodies) {
    // From here a non-null own_draw implies that own_id holds a value, which the dereferences
    // below rely on.
    if (!own_id) own_draw = nullptr;
    // A released blow counts from its release: impact at 400 ms but released at 200 ms means gone
    // at 450 ms, not 650 ms.
    std::erase_if(blows.blows, [&](const Blow& b) { return now >= b.released.value_or(b.impact) + kLinger; });
    std::erase_if(blows.aim_pitches, [&](const auto& entry) { return entry.second.until <= now; });
    std::erase_if(blows.facing_turns, [&](const FacingTurn& t) { return now >= t.impact + kLinger; });

    const auto draw_of = [&](std::uint64_t id) -> character::CharacterDraw* {
        if (own_draw != nullptr && *own_id == id) return own_draw;
        for (character::CharacterDraw& d : others) {
            if (d.entity_key == id) return &d;
        }
        return nullptr;
    };

    // Attackers other than the own character turn toward their targets.
    std::vector<Facing> facings;
    for (const FacingTurn& t : blows.facing_turns) {
        if (own_id && *own_id == t.attacker) continue;
        const character::CharacterDraw* target = draw_of(t.target);
        if (target == nullptr) continue;
        facings.push_back({t.attacker, target->position, unreleased_weight(t.start, t.impact, now)});
    }

    std::map<std::uint64_t, PosedCharacter> posed;
    std::map<std::uint64_t, std::array<double, 2>> moved;
    const auto pose = [&](std::uint64_t id, character::CharacterDraw& draw) {
        double speed = 0.0;
        // Without a previous draw, or with a dt of zero, the speed stays 0 and the character
        // counts as standing.
        if (const auto last = blows.posed.find(id); dt > 0.0 && last != blows.posed.end()) {
            speed = std::hypot(draw.position[0] - last->second.draw.position[0],
                               draw.position[2] - last->second.draw.position[2]) /
                    dt;
        }
        // Saved before heading, pitch and slide are changed; otherwise the slide itself would
        // count as running in the next call and release the blow.
        posed.insert_or_assign(id, PosedCharacter{draw, speed});
        const auto facing = std::ranges::find(facings, id, &Facing::attacker);
        if (facing != facings.end()) {
            const double dx = facing->target[0] - draw.position[0];
            const double dz = facing->target[2] - draw.position[2];
            if (std::hypot(dx, dz) > kSmallestTurnDistance) {
                // A target straight along +x gives atan2 = 0 and so a heading of pi/2. The sine
                // and cosine below wrap the difference into -pi to pi, so the turn takes the short
                // way.
                const double d = std::atan2(dz, dx) + std::numbers::pi / 2 - static_cast<double>(draw.heading);
                draw.heading += static_cast<float>(std::atan2(std::sin(d), std::cos(d)) * facing->weight);
            }
        }
        if (const auto pitch = blows.aim_pitches.find(id); pitch != blows.aim_pitches.end()) {
            draw.pitch = pitch->second.pitch;
        }
        for (Blow& b : blows.blows) {
            if (b.attacker != id) continue;
            // The first frame of running fixes the release; later frames must not restart the
            // fade.
            if (speed > kReleaseSpeed && !b.released) {
                b.weight_at_release = unreleased_weight(b.start, b.impact, now);
                b.released = now;
            }
            const double w = blow_weight(b, now);
            draw.position[0] += b.contact_offset[0] * w;
            draw.position[2] += b.contact_offset[1] * w;
            // Sums the slide per character, so that whoever attacks this one can be carried along
            // below.
            std::array<double, 2>& total = moved[id];
            total[0] += b.contact_offset[0] * w;
            total[1] += b.contact_offset[1] * w;
        }
    };
    if (own_draw != nullptr) pose(*own_id, *own_draw);
    for (character::CharacterDraw& d : others) pose(d.entity_key, d);

    // An attacker follows a target that lunges itself, one level deep.
    for (const Blow& b : blows.blows) {
        const auto total = moved.find(b.target);
        if (total == moved.end()) continue;
        character::CharacterDraw* attacker = draw_of(b.attacker);
        if (attacker == nullptr) continue;
        // The carried slide is not added back to moved, which keeps a chain of attackers from
        // passing it further.
        const double w = blow_weight(b, now);
        attacker->position[0] += total->second[0] * w;
        attacker->position[2] += total->second[1] * w;
    }
    // Replaced only after the last pose call, since pose reads the previous map. Characters not
    // drawn in this call drop out.
    blows.posed = std::move(posed);

    if (bodies) {
        for (Blow& b : blows.blows) {
            // After release or impact the offset stays fixed, so the way back starts from where
            // the attacker stood.
            if (b.released || b.impact <= now) continue;
            const auto a = blows.posed.find(b.attacker);
            const auto t = blows.posed.find(b.target);
            if (a == blows.posed.end() || t == blows.posed.end()) continue;
            if (const auto o = contact_offset(*bodies, a->second.draw, t->second.draw, b.clip, b.strike_time)) {
                for (std::size_t i = 0; i < 2; ++i) b.contact_offset[i] += ((*o)[i] - b.contact_offset[i]) * kResolveShare;
            }
        }
    }

    // Pending strikes become blows once both characters are drawn and the attacker stands.
    std::erase_if(blows.pending_strikes, [&](const PendingStrike& s) {
        // Returning true removes the strike, whether it became a blow, came too late or found no
        // contact; false keeps it for the next call.
        if (now >= s.impact) return true;
        if (blows.posed.empty()) return false;
        const auto t = blows.posed.find(s.target);
        if (t == blows.posed.end()) return false;
        const auto a = blows.posed.find(s.attacker);
        if (a == blows.posed.end() || a->second.speed >= kReleaseSpeed) return false;
        if (!bodies) return true;
        const auto o = contact_offset(*bodies, a->second.draw, t->second.draw, s.clip, s.strike_time);
        if (!o) return true;
        std::erase_if(blows.blows, [&](const Blow& b) { return b.attacker == s.attacker; });
        // The blow starts now rather than at the swing, so its weight rises from zero over the
        // time left and the attacker does not jump.
        blows.blows.push_back(Blow{now, s.impact, std::nullopt, 0.0, s.clip, s.attacker, s.target, *o, s.strike_time});
        return true;
    });
}

}  // namespace qm::blows
