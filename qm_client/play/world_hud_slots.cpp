// The HUD parts that follow the combat state from moment to moment: abilities on the slots,
// the timed banner lines and the health gauge's memory and view.
#include <algorithm>
#include <cmath>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::world_hud {

namespace {

inline constexpr std::uint8_t kAttackIcon = 48;
inline constexpr std::uint8_t kAbilityIcons = 49;

float seconds_since(HudClock::time_point at, HudClock::time_point now) {
    return std::chrono::duration<float>(now - at).count();
}

// Milliseconds since the combat snapshot arrived, held between 0 and 4294967295. A `now` earlier
// than the snapshot counts as 0, so the unsigned result cannot wrap to a huge age and end all
// cooldowns at once.
std::uint64_t elapsed_ms(const TimedCombat& timed, HudClock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - timed.at).count();
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(ms, 0, 4294967295));
}

// Values shared by all slots in one refresh. The snapshot itself is never counted down; what is
// left of a timer is its `left_ms` minus `ms`.
struct Moment {
    std::uint64_t ms = 0;
    std::uint64_t global_left = 0;
    bool casting = false;
    std::optional<std::uint32_t> resource;  // none: unlimited
};

void show_attack(HudSlot& slot, const Combat& combat) {
    slot.icon = kAttackIcon;
    slot.label = strings::text("hud_attack");
    slot.name = slot.label;
    slot.active = combat.attacking;
}

// Puts ability `index` on the slot; gives whether it is unavailable.
bool show_ability(HudSlot& slot, std::optional<GaugeSlot>& gauge, const Combat& combat, std::size_t index,
                  const Moment& m) {
    const CombatAbility& a = combat.abilities[index];
    slot.icon = ability_icon(a.icon);
    slot.label = a.name;
    slot.name = a.name;
    const bool cast_one = combat.cast && combat.cast->first == index;
    // A running cooldown is decided first and returns early, so it outranks the cast, global
    // cooldown and cost checks below.
    if (m.ms < a.cooldown.left_ms) {
        const std::uint64_t left = a.cooldown.left_ms - m.ms;
        slot.cooling = true;
        // Rounds up so the number never reads 0 while time remains: 1 ms left shows 1, 2001 ms
        // shows 3.
        slot.cooldown_seconds = static_cast<std::uint32_t>((left + 999) / 1000);
        slot.active = m.casting && cast_one;
        if (gauge) {
            // With 3000 ms left of 12000 the gauge is 0.75 full. The 0.99 cap matters because
            // `gauge_state` takes 1.0 as ready, so the last moments must stay below it. A zero
            // length would divide by zero and is given a full gauge instead.
            gauge->fraction = a.cooldown.millis == 0
                                  ? 1.0f
                                  : std::clamp(1.0f - static_cast<float>(left) / static_cast<float>(a.cooldown.millis),
                                               0.0f, 0.99f);
        }
        return true;
    }
    slot.cooling = false;
    bool unavailable = false;
    // During a cast every ability is unavailable, the one being cast included; that one is only
    // marked active.
    if (m.casting) {
        slot.active = cast_one;
        unavailable = true;
    } else {
        slot.active = false;
        const bool momentum = combat.momentum.first != 0;
        // A cost equal to the resource is still affordable, and an empty `m.resource` skips the
        // cost test.
        unavailable = (m.global_left > 0 && a.global) || a.level != 0 || (m.resource && a.cost > *m.resource) ||
                      (a.momentum && !momentum) || (a.out_of_combat && combat.in_combat);
    }
    if (gauge) {
        // Only abilities bound to the global cooldown show it on the gauge, with the same 0.99
        // cap. Being unaffordable or otherwise unavailable leaves the gauge full.
        gauge->fraction = a.global && m.global_left > 0 && combat.global.millis != 0
                              ? std::clamp(1.0f - static_cast<float>(m.global_left) /
                                                      static_cast<float>(combat.global.millis),
                                           0.0f, 0.99f)
                              : 1.0f;
    }
    return unavailable;
}

// The banner refresh of one line: none once past its time.
BannerLine timed_line(TimedLine& line, std::optional<std::string> text, float seconds, bool steady,
                      float opacity_at_t(float), HudClock::time_point now) {
    if (!line.text || !line.since) return {};
    const float t = seconds_since(*line.since, now);
    if (!(t < seconds)) {
        line = {};
        return {};
    }
    return BannerLine{std::move(text), steady ? 1.0f : std::min(1.0f, opacity_at_t(t))};
}

// 0 is hidden, 1 is full and 2 is still filling. `vitals_view` compares these between calls to
// notice changes.
std::uint8_t gauge_state(const GaugeSlot& g) {
    if (!g.shown) return 0;
    return g.fraction >= 1.0f ? 1 : 2;
}

}  // namespace

// The id is 48 plus the position in the icon table, so matches run from 48 to 96. An unmatched
// name gives `kNoIcon`.
std::uint8_t ability_icon(std::string_view name) {
    for (std::uint8_t i = 0; i < kAbilityIcons; ++i) {
        if (icons::ability_name(i) == name) return static_cast<std::uint8_t>(kAttackIcon + i);
    }
    return kNoIcon;
}

// Without combat data this returns at once and leaves slots and gauges as they were. Run it before
// `vitals_view`, which reads both.
void refresh_ability_slots(play::Play& play, HudClock::time_point now) {
    WorldHudState& hud = play.hud;
    if (!hud.combat) return;
    const Combat& combat = hud.combat->combat;
    Moment m;
    m.ms = elapsed_ms(*hud.combat, now);
    // Compared before subtracting because the values are unsigned: 500 ms left after 800 ms must
    // give 0, not wrap.
    m.global_left = combat.global.left_ms > m.ms ? combat.global.left_ms - m.ms : 0;
    m.casting = combat.cast && m.ms < combat.cast->second.left_ms;
    if (combat.resource) m.resource = resource_amount(*combat.resource, m.ms);
    const bool keyed = std::any_of(combat.abilities.begin(), combat.abilities.end(),
                                   [](const CombatAbility& a) { return a.key.has_value(); });

    for (std::size_t i = 0; i < kSlotCount; ++i) {
        HudSlot& slot = hud.slots[i];
        std::optional<GaugeSlot> gauge;
        if (i < kGaugeSlots) gauge = GaugeSlot{};
        SlotEntry entry;
        // A macro slot takes its look from its current action unless the fixed icon setting is on.
        // If no entry results, the slot's icon and label are left untouched.
        if (hud.slot_macros[i]) {
            if (!hud.settings.sequence_fixed_icon && hud.slot_actions[i]) {
                if (std::holds_alternative<MacroAction::Attack>(*hud.slot_actions[i])) {
                    entry.attack = true;
                } else if (const auto* a = std::get_if<MacroAction::Ability>(&*hud.slot_actions[i])) {
                    // `show_ability` indexes without a check, so an index beyond the current
                    // abilities is dropped here.
                    if (a->index < combat.abilities.size()) entry.ability = a->index;
                }
            }
        } else {
            entry = slot_entry(combat, i);
            // Empty gauge places are hidden only when there is a resource and at least one ability
            // has a key.
            if (gauge && entry.empty() && combat.resource && keyed) gauge->shown = false;
        }
        bool unavailable = false;
        if (entry.attack) {
            show_attack(slot, combat);
        } else if (entry.ability) {
            unavailable = show_ability(slot, gauge, combat, *entry.ability, m);
        }
        // Only a normal state is replaced, so other states survive. Nothing here sets it back to
        // normal.
        if (unavailable && slot.state == kSlotNormal) slot.state = kSlotUnavailable;
        if (gauge) hud.gauge[i] = *gauge;
    }
}

void level_banner(play::Play& play, HudClock::time_point now) {
    WorldHudState& hud = play.hud;
    const bool r = hud.settings.reduce_flashing;
    // Opacity above 1 is capped, which gives a hold and then a fade: this line is full until 1.5 s
    // and gone at 2 s. The next two fade over their last half second, from 3.5 s and 2.5 s.
    hud.banners[0] = timed_line(hud.banner_in, hud.banner_in.text, 2.0f, r,
                                [](float t) { return 4.0f * (1.0f - 0.5f * t); }, now);
    hud.banners[1] = timed_line(hud.follow_up_in, hud.follow_up_in.text, 4.0f, r,
                                [](float t) { return 2.0f * (4.0f - t); }, now);
    hud.banners[2] = timed_line(hud.level_in, strings::text_with("level_banner", {{"level", std::to_string(hud.level)}}),
                                3.0f, r, [](float t) { return 2.0f * (3.0f - t); }, now);
    if (hud.stats_max_health) hud.stats_max = hud.stats_max_health;
}

// Records the health shown and returns the maximum to measure it against, at least 1. The override
// counts only while `health_changing` is nonzero.
std::uint32_t note_health(play::Play& play, std::string_view name, std::uint32_t health, HudClock::time_point now) {
    WorldHudState& hud = play.hud;
    HealthMemory& memory = hud.health;
    const std::uint32_t h = hud.health_changing != 0 ? hud.health_override.value_or(health) : health;
    // A change counts only under the same name; another name's health is a new starting point, not
    // a loss or gain.
    if (name == memory.name) {
        if (h != memory.health) {
            memory.draining = true;
            memory.previous = memory.health;
            hud.changed_at = now;
        }
    } else {
        memory.draining = false;
    }
    memory.name = std::string(name);
    memory.health = h;
    if (hud.combat) {
        // A negative `max_hp` is turned into 0 before the cast, then raised to 1.
        memory.maximum = std::max<std::uint32_t>(1, hud.combat->combat.max_hp < 0
                                                        ? 0u
                                                        : static_cast<std::uint32_t>(hud.combat->combat.max_hp));
    } else if (hud.stats_max) {
        memory.maximum = std::max<std::uint32_t>(1, *hud.stats_max);
    } else {
        memory.maximum = 100;
    }
    return memory.maximum;
}

// Builds the view from what `note_health` and `refresh_ability_slots` stored. It also updates
// `cue_states` and `cue_at`, so it is not a pure read.
VitalsView vitals_view(play::Play& play, HudClock::time_point now) {
    WorldHudState& hud = play.hud;
    const HealthMemory& memory = hud.health;
    const float m = static_cast<float>(std::max<std::uint32_t>(1, memory.maximum));
    VitalsView view;
    view.health_fraction = static_cast<float>(memory.health) / m;
    if (memory.draining && hud.changed_at) {
        view.draining = true;
        view.previous_fraction = static_cast<float>(memory.previous) / m;
        const float t = seconds_since(*hud.changed_at, now);
        // The previous health stays at full weight for 0.4 s, then fades over 0.8 s: at 0.8 s the
        // weight is 0.5, from 1.2 s it is 0.
        view.drain_weight = 1.0f - std::clamp((t - 0.4f) / 0.8f, 0.0f, 1.0f);
    }
    const Combat* combat = hud.combat ? &hud.combat->combat : nullptr;
    if (combat && combat->resource) {
        const std::uint32_t amount = resource_amount(*combat->resource, elapsed_ms(*hud.combat, now));
        view.resource = true;
        view.resource_fraction = resource_share(amount, combat->resource->max);
        view.resource_kind = combat->resource->kind;
    }

    bool changed = false;
    bool cooling = false;
    for (std::size_t i = 0; i < kGaugeSlots; ++i) {
        const std::uint8_t state = gauge_state(hud.gauge[i]);
        changed = changed || state != hud.cue_states[i];
        cooling = cooling || state == 2;
        // Stored whichever cue setting is on, so switching to cues on change compares against
        // recent states.
        hud.cue_states[i] = state;
        const HudSlot& slot = hud.slots[i];
        view.gauge[i] = hud.gauge[i];
        view.cooling[i] = slot.cooling;
        view.cooldown_seconds[i] = slot.cooldown_seconds;
        view.macro[i] = slot.bound_to_macro;
        view.states[i] = slot.state;
        view.icons[i] = slot.icon;
    }
    const bool in_combat = combat && combat->in_combat;
    // With cues on change, only a differing gauge state restarts the timer. Otherwise it restarts
    // on every call during combat or while a gauge fills, so the fade begins once both end.
    if (hud.settings.cues_on_change ? changed : (in_combat || cooling)) hud.cue_at = now;
    if (hud.cue_at) {
        const float t = seconds_since(*hud.cue_at, now);
        // Full for 1 s after the last restart, then down to 0 at 1.6 s.
        view.cue_weight = 1.0f - std::clamp((t - 1.0f) / 0.6f, 0.0f, 1.0f);
    }
    if (combat) {
        view.momentum = combat->momentum.first != 0;
        view.momentum_after = combat->momentum.second != 0;
        view.pips_lit = combat->momentum.first;
        view.pips_total = combat->momentum.second;
    }
    return view;
}

}  // namespace qm::world_hud
