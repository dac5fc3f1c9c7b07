/*
 * Turns a figure kind into its list of line segments and keeps the result for the life of the
 * process. A raw byte goes through figure_kind first; figure_segments then fills that kind's slot
 * once, from the interface figures below 48 or by ability name from 48 on, and hands out a
 * reference to it. Ability names are tied to kinds by their place in one table, while
 * icon_for_name has a separate table of interface names.
 */
#include "qm_render/front/icons.hpp"

#include <array>
#include <mutex>
#include <utility>

#include "qm_core/result.hpp"

namespace qm::icons {

namespace {

// The order is part of the contract: index + 48 is the kind, so "smite" at 25 is kind 73.
// kAbilityFigures must list its functions in the same order.
constexpr std::array<std::string_view, kAbilityCount> kAbilityNames = {
    "attack",         "strike",           "shield_slam",   "challenge",      "brace",
    "shockwave",      "ironbark_shell",   "tidal_aegis",   "basalt_lock",    "quick_cut",
    "eviscerate",     "stalk",            "sever",         "disrupt",        "spore_rend",
    "eclipse_step",   "static_shear",     "steady_shot",   "piercing_arrow", "snare_shot",
    "volley",         "vault_back",       "briar_pin",     "starfall_mark",  "beacon_bolt",
    "smite",          "mend",             "renew",         "searing_verse",  "revive",
    "hearth_bloom",   "silver_veil",      "resonance_bell", "raise_servitor", "decay_bolt",
    "wither",         "soul_siphon",      "dread_command", "spore_detonation", "choir_of_bones",
    "conduit_overcharge", "spark",        "flare",         "brand",          "snare_pulse",
    "counterspell",   "sapfire_bloom",    "lunar_lance",   "arc_prism",
};

constexpr std::uint8_t kFirstAbility = static_cast<std::uint8_t>(FigureKind::first_ability);
constexpr std::uint8_t kFirstTriangle = static_cast<std::uint8_t>(FigureKind::triangle_up);

struct Slot {
    std::once_flag once;
    front::SegmentList segments;
};

// One slot a kind with segments; filled once, never changed or freed.
std::array<Slot, kFirstTriangle>& cache() {
    static std::array<Slot, kFirstTriangle> slots;
    return slots;
}

}  // namespace

std::optional<FigureKind> figure_kind(std::uint8_t value) {
    if (value > kLastFigureKind) return std::nullopt;
    // Kinds 49 to 95 have no enumerator of their own; the cast is still defined because the enum
    // has a fixed underlying type.
    return static_cast<FigureKind>(value);
}

bool is_filled_triangle(FigureKind kind) { return static_cast<std::uint8_t>(kind) >= kFirstTriangle; }

const front::SegmentList& figure_segments(FigureKind kind) {
    const auto k = static_cast<std::uint8_t>(kind);
    check(k < kFirstTriangle, "filled triangles are rendered directly");
    Slot& slot = cache()[k];
    // Concurrent first callers wait here until the list is complete, so none sees it half built.
    std::call_once(slot.once, [&] {
        if (k < kFirstAbility) internal::interface_figure(k, slot.segments);
        else ability_icon(kAbilityNames[k - kFirstAbility], slot.segments);
        // Trimming happens inside the once block, before a reference is given out that a
        // reallocation could break.
        slot.segments.shrink_to_fit();
    });
    return slot.segments;
}

void ability_icon(std::string_view name, front::SegmentList& out) {
    for (std::size_t i = 0; i < kAbilityNames.size(); ++i) {
        if (kAbilityNames[i] == name) {
            internal::ability_figure(static_cast<std::uint8_t>(i), out);
            return;
        }
    }
}

std::string_view ability_name(std::uint8_t index) {
    check(index < kAbilityCount, "49 ability icons");
    return kAbilityNames[index];
}

std::uint8_t icon_for_name(std::string_view name) {
    // The numbers repeat FigureKind values by hand and must change with that enum. Ability names
    // are not listed, so they give 255.
    static constexpr std::pair<std::string_view, std::uint8_t> kNames[] = {
        {"mount", 0},    {"harvest", 1}, {"use", 2},   {"leaf", 3},     {"moon", 4},
        {"clear", 5},    {"cloudy", 6},  {"rain", 7},  {"snow", 8},     {"wind", 9},
        {"compass", 10}, {"map", 15},    {"bank", 17}, {"mailbox", 18}, {"auctioneer", 19},
        {"flight", 20},  {"roll", 27},   {"jump", 28}, {"bag", 29},
    };
    for (const auto& [known, icon] : kNames) {
        if (name == known) return icon;
    }
    return kNoIcon;
}

}  // namespace qm::icons
