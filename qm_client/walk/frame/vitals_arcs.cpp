/*
 * Turns the HUD's vitals into coloured arcs on the ground around the character. The view is first
 * reduced to fractions, optionals and counts, which are then laid out by angle from the direction
 * of the camera. Negative sweeps carry the health to one side, positive ones the resource and the
 * pips to the other. Arcs are appended in drawing order, so moving a step changes what covers
 * what.
 */
#include "qm_client/walk/frame/vitals_arcs.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/play/world_hud.hpp"

namespace qm::walk {

namespace {

using Colour = std::array<float, 4>;

constexpr Colour kTrack{0.00913f, 0.01764f, 0.01444f, 0.8f};
constexpr Colour kHealth{0.2384f, 0.7529f, 0.4969f, 1.0f};
constexpr Colour kLitPip{1.0f, 0.6939f, 0.2542f, 1.0f};

float linear(int c) {
    const float v = static_cast<float>(c) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

Colour resource_colour(std::uint8_t kind) {
    int r = 165, g = 187, b = 255;
    switch (kind) {
        case 1: r = 229, g = 138, b = 92; break;
        case 2: r = 241, g = 211, b = 107; break;
        case 3: r = 155, g = 214, b = 122; break;
        default: break;
    }
    return {linear(r), linear(g), linear(b), 1.0f};
}

}  // namespace

VitalsArcs vitals_arcs_of(const world_hud::VitalsView& v) {
    VitalsArcs a;
    a.health = v.health_fraction;
    if (v.draining) a.drain = std::array<float, 2>{v.previous_fraction, v.drain_weight};
    if (v.resource) {
        a.resource = v.resource_fraction;
        a.resource_kind = v.resource_kind.value_or(4);
    }
    a.pips_lit = v.pips_lit;
    a.pips_total = v.pips_total;
    return a;
}

std::vector<world::GroundArc> vitals_ground_arcs(const std::array<double, 3>& centre, const std::array<float, 16>& lay,
                                                 const std::array<double, 3>& camera, const VitalsArcs& v) {
    std::vector<world::GroundArc> out;
    const auto arc = [&](Colour colour, float radius, float width, double start, double sweep) {
        out.push_back({lay, colour, centre, radius, width, static_cast<float>(start), static_cast<float>(sweep)});
    };
    const double a = std::atan2(camera[2] - centre[2], camera[0] - centre[0]);
    // NaN is caught first because clamp would pass it through.
    const double c = std::isnan(v.health) ? 0.0 : std::clamp(static_cast<double>(v.health), 0.0, 1.0);
    // A full bar sweeps 2 radians from 0.11; the track runs from 0.08 to 2.14 and so shows 0.03
    // beyond each end.
    arc(kTrack, 0.8f, 0.16f, a - 0.08, -2.06);
    if (v.drain) {
        const double previous = (*v.drain)[0];
        const float alpha = (*v.drain)[1];
        if (previous > c && alpha > 0.0f) {
            // Starts where the health arc ends: falling from 0.5 to 0.25 gives a start of a - 0.61
            // and a sweep of -0.5.
            arc({0.9047f, 0.6172f, 0.3050f, std::min(alpha, 1.0f)}, 0.8f, 0.09f, a - (2 * c + 0.11),
                (std::min(previous, 1.0) - c) * -2.0);
        }
    }
    if (c > 0.0) arc(kHealth, 0.8f, 0.09f, a - 0.11, c * -2.0);
    // Each tick covers 0.012 of the bar, centred on its fraction, hence the 0.006 step back and
    // the sweep of 2 * 0.012.
    for (const double f : {0.25, 0.5, 0.75}) arc(kTrack, 0.8f, 0.09f, a - (2 * (f - 0.006) + 0.11), -0.024);
    if (v.resource) {
        arc(kTrack, 0.8f, 0.16f, a + 0.08, 2.06);
        const double r = std::isnan(*v.resource) ? 0.0 : std::clamp(static_cast<double>(*v.resource), 0.0, 1.0);
        if (r > 0.0) arc(resource_colour(v.resource_kind), 0.8f, 0.09f, a + 0.11, 2 * r);
    }
    const std::uint32_t pips = std::min<std::uint32_t>(v.pips_total, 8);
    for (std::uint32_t j = 0; j < pips; ++j) {
        // Steps of 0.22 leave gaps of 0.06. The eighth pip ends at a + 1.81, still inside the
        // resource bar's end at a + 2.11.
        arc(j < v.pips_lit ? kLitPip : kTrack, 0.96f, 0.09f, a + 0.11 + 0.22 * j, 0.16);
    }
    return out;
}

}  // namespace qm::walk
