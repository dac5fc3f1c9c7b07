/*
 * Works out what the world HUD shows for a frame and stores it in play.hud: sky and season, slots,
 * tier, tooltip, target and cast bar, then key hints and timers. refresh runs these steps in a
 * fixed order, because later ones read what earlier ones wrote; the tooltip, for example, needs
 * the slot macros and the focus after any tier change. The public helpers turn sky values,
 * bindings and numbers into text, glyphs and codes, and are shared by the steps.
 */
#include "qm_client/play/world_hud.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "qm_client/calendar/clock.hpp"
#include "qm_client/controls/control_label.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/calendar.hpp"
#include "qm_core/sky.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::world_hud {

namespace {

// A time that was never set gives infinity, so an event that has not happened reads as endlessly
// old rather than as just now.
float seconds_since(std::optional<HudClock::time_point> at, HudClock::time_point now) {
    if (!at) return std::numeric_limits<float>::infinity();
    return std::chrono::duration<float>(now - *at).count();
}

// Kind 0 takes keyboard and mouse controls, and any other value takes gamepad ones; key_glyph
// turns away kinds of 2 and above before it gets here.
bool family_matches(std::uint8_t input_kind, settings::Control control) {
    const std::string_view section = controls::section_of(control);
    return input_kind == 0 ? section == settings::kKeyboardMouseSection : section == settings::kGamepadSection;
}

std::string decimal(std::uint64_t v) { return std::to_string(v); }

// 1. Time of day, moonlight and heading.
void refresh_sky(WorldHudState& hud, double yaw, const SkyState& sky, HudClock::time_point now) {
    const double t = sky_time(sky);
    const SkyObserver observer{sky.latitude, sky.longitude, sky.observer_distance};
    const SkyPositions positions = sky::sun_and_moons(sky.orbits, t, observer);
    bool up = false;
    double brightness = 0.0;
    for (const MoonPosition& moon : positions.moons) {
        // One moon above the horizon is enough for moonlight, but the brightness is summed over
        // all of them, including those that are down.
        up = up || moon.altitude_deg > 0.0;
        brightness += moon.visible;
    }
    std::uint8_t level = 0;
    if (up) {
        // Maps brightness to levels 1 to 4, leaving 0 for no moon up. A sum of 0.00005 gives about
        // 1.54, rounded up to 2; from 0.00013 on it stays at 4. NaN becomes 1, as clamp would let
        // it through to the integer cast.
        const double raw = std::ceil(brightness * 4.0 / 0.00013);
        level = static_cast<std::uint8_t>(std::isnan(raw) ? 1.0 : std::clamp(raw, 1.0, 4.0));
    }
    // Only a change of level moves the old value to moonlight_previous and restarts the time that
    // change_age is measured from.
    if (level != hud.moonlight) {
        hud.moonlight_changed = true;
        hud.moonlight_previous = hud.moonlight;
        hud.moonlight = level;
        hud.changed_at = now;
    }
    hud.heading = heading_degrees(yaw);
    hud.time_line = time_line(sky.hour, hud.settings.clock_12_hour);
}

// 2. Season and weather.
void refresh_season(WorldHudState& hud, const SkyState& sky) {
    static constexpr std::string_view kSeasons[] = {"hud_season_spring", "hud_season_summer", "hud_season_autumn",
                                                    "hud_season_winter"};
    const double t = std::floor(sky_time(sky));
    // Converting a double outside the int64 range is undefined, so the value is bounded first, and
    // an infinite or NaN time falls back to 0.
    const double bounded = std::isfinite(t) ? std::clamp(t, -1e15, 1e15) : 0.0;
    const SeasonQuarter quarter = calendar::season_quarter(static_cast<std::int64_t>(bounded));
    hud.season_day = quarter.half_days;
    hud.season_text = strings::text(kSeasons[quarter.quarter % 4]);
    hud.weather = weather_kind(sky);
}

// 3. Slot bindings and slot records.
void refresh_slots(play::Play& play, bool work, const MacroBook& book, std::span<const settings::BarSlot> bar) {
    WorldHudState& hud = play.hud;
    // Rebuilt from nothing each time, so a binding removed from the bar disappears from its slot.
    hud.slot_macros.fill(std::nullopt);
    for (const settings::BarSlot& s : bar) {
        // Bar slots count from 1 and the array from 0. Macros missing from the book are left out,
        // so the records.at call below finds its record. If two entries name the same slot, the
        // later one wins.
        if (s.slot >= 1 && s.slot <= kSlotCount && book.records.contains(s.macro_id)) {
            hud.slot_macros[s.slot - 1] = s.macro_id;
        }
    }
    const std::uint64_t now_ms = macro_clock_ms();
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        HudSlot& slot = hud.slots[i];
        // The tiers share one set of keys: the position within the tier picks the action, so slot
        // 0 and slot kSlotsPerTier show the same key.
        slot.key = key_glyph(hud.input_kind, kActionHotbar1 + static_cast<std::uint32_t>(i % kSlotsPerTier),
                             play.walk_bindings);
        const std::optional<std::uint32_t> macro = hud.slot_macros[i];
        if (macro) {
            const MacroRecord& record = book.records.at(*macro);
            slot.icon = icons::icon_for_name(record.icon);
            slot.name = record.name;
            slot.label = strings::text_with("hud_macro", {{"name", record.name}});
        } else {
            slot.icon = kNoIcon;
            slot.name.reset();
            slot.label = strings::text_with("hud_empty_slot", {{"number", decimal(i + 1)}});
        }
        slot.active = i == 14 && work;
        slot.cooling = false;
        hud.slot_actions[i].reset();
        slot.bound_to_macro = false;
        if (macro) {
            if (const std::optional<MacroBook::NextStep> next = book.next_step(*macro, now_ms)) {
                // Steps are shown counting from 1 and capped to fit a byte: index 0 shows as 1,
                // and index 300 as 255 instead of wrapping round.
                slot.next_step = static_cast<std::uint8_t>(std::min<std::uint64_t>(next->index + 1, 255));
                slot.step_count = static_cast<std::uint8_t>(std::min<std::uint64_t>(next->count, 255));
                slot.bound_to_macro = true;
                hud.slot_actions[i] = next->action.command;
            }
        }
    }
}

// 4. The active tier.
void refresh_tier(WorldHudState& hud, HudClock::time_point now) {
    std::uint8_t v = hud.held_tier;
    // A held tier other than 0 wins over the chosen one. Otherwise the choice, moved on by one
    // while tier_advance is set, wraps at 3: choice 2 with the advance gives 0. The min below
    // turns a held tier above 2 into 2.
    if (v == 0) v = static_cast<std::uint8_t>((hud.tier_choice + (hud.tier_advance ? 1 : 0)) % 3);
    const std::uint8_t tier = std::min<std::uint8_t>(v, 2);
    if (tier == hud.tier) return;
    hud.tier = tier;
    hud.tier_changed_at = now;
    if (hud.focus.kind == kSlotItem && hud.focus.index < kSlotCount) {
        // Keeps the position within the tier: the third slot of the old tier becomes the third
        // slot of the new one.
        hud.focus.index = hud.focus.index % kSlotsPerTier + kSlotsPerTier * tier;
    }
}

// The caller must have checked that combat.resource is set, since it is read here without a test.
// Kind 2 looks up the string resource_2.
std::string resource_name(const Combat& combat) {
    return strings::text("resource_" + decimal(combat.resource->kind));
}

// Health arrives signed; a value below zero shows as 0 instead of turning into a huge unsigned
// number.
std::uint32_t positive(std::int32_t v) { return v < 0 ? 0u : static_cast<std::uint32_t>(v); }

std::optional<SlotTooltip> attack_tooltip(const Combat& combat) {
    SlotTooltip tip{strings::text("hud_attack"), strings::text("tip_attack"), {}};
    // The second value is the upper end of the damage range, so a zero there means no damage and
    // the row is left out.
    if (combat.attack[1] != 0) {
        tip.rows.push_back(
            strings::text_with("tip_damage", {{"amount", range_text(combat.attack[0], combat.attack[1])}}));
    }
    if (combat.swing.millis != 0) {
        tip.rows.push_back(strings::text_with("tip_every", {{"seconds", seconds_text(combat.swing.millis)}}));
    }
    tip.rows.push_back(strings::text_with("tip_reach", {{"metres", metres_text(combat.attack_range_m)}}));
    return tip;
}

// Rows whose value is zero are left out, with two exceptions: a cast time of 0 reads as instant,
// and the last row always says whether the global cooldown string or its opposite applies.
SlotTooltip ability_tooltip(const Combat& combat, const CombatAbility& a) {
    SlotTooltip tip{a.name, a.text, {}};
    auto row = [&](std::string_view key, std::initializer_list<strings::Pair> pairs) {
        tip.rows.push_back(strings::text_with(key, pairs));
    };
    if (a.level != 0) row("tip_level", {{"level", decimal(a.level)}});
    if (a.damage[1] != 0) row("tip_damage", {{"amount", range_text(a.damage[0], a.damage[1])}});
    if (a.heal[1] != 0) row("tip_healing", {{"amount", range_text(a.heal[0], a.heal[1])}});
    if (a.cast_ms != 0) {
        row("tip_cast", {{"seconds", seconds_text(a.cast_ms)}});
    } else {
        tip.rows.push_back(strings::text("tip_instant"));
    }
    if (a.cooldown_ms != 0) row("tip_cooldown", {{"seconds", seconds_text(a.cooldown_ms)}});
    if (a.range_m > 0.0f) row("tip_reach", {{"metres", metres_text(a.range_m)}});
    // Cost and gain need the resource's name, so without a resource neither row is added, whatever
    // the ability's numbers say.
    if (combat.resource) {
        const std::string resource = resource_name(combat);
        if (a.cost != 0) row("tip_cost", {{"amount", decimal(a.cost)}, {"resource", resource}});
        if (a.gain != 0) row("tip_gain", {{"amount", decimal(a.gain)}, {"resource", resource}});
    }
    if (a.momentum) tip.rows.push_back(strings::text("tip_momentum"));
    if (a.out_of_combat) tip.rows.push_back(strings::text("tip_out_of_combat"));
    tip.rows.push_back(strings::text(a.global ? "tip_global" : "tip_no_global"));
    return tip;
}

// 5. The slot tooltip.
void refresh_tooltip(WorldHudState& hud, HudClock::time_point now) {
    const bool hovering = hud.hover.kind == kSlotItem && hud.hover.index < kSlotCount;
    if (!hovering) {
        hud.hovered_slot.reset();
        hud.hover_since.reset();
    } else if (hud.hovered_slot != hud.hover.index || !hud.hover_since) {
        hud.hovered_slot = hud.hover.index;
        hud.hover_since = now;
    }

    // With the mouse, the slot a press is held on shows at once: the pointer chose it.
    const std::optional<HudAction>& pressed = hud.remembered;
    // One slot is chosen by rank: a slot pressed with keyboard or mouse, then the focused slot,
    // then a hovered one once kTooltipDelay has passed.
    std::optional<std::uint64_t> slot;
    if (hud.input_kind == 0 && pressed && pressed->kind == static_cast<std::uint64_t>(kSlotItem)) {
        slot = pressed->argument;
    } else if (hud.focus.kind == kSlotItem) {
        slot = hud.focus.index;
    } else if (hud.hovered_slot && now - *hud.hover_since >= kTooltipDelay) {
        slot = hud.hovered_slot;
    }
    hud.tooltip.reset();
    if (!slot) return;
    hud.tooltip_slot = *slot;
    // The range test has to come before slot_macros is indexed, as a press or focus index has not
    // been checked until here. Slots holding a macro get no combat tooltip.
    if (!hud.combat || *slot >= kSlotCount || hud.slot_macros[*slot]) return;
    const Combat& combat = hud.combat->combat;
    const SlotEntry entry = slot_entry(combat, *slot);
    if (entry.attack) {
        hud.tooltip = attack_tooltip(combat);
    } else if (entry.ability) {
        hud.tooltip = ability_tooltip(combat, combat.abilities[*entry.ability]);
    }
}

// 6. Target frame and cast bar.
void refresh_target(WorldHudState& hud, HudClock::time_point now) {
    hud.target.reset();
    // Only a running cast shows in the panel; work keeps to the prompt's own track.
    hud.progress_panel.reset();
    auto work_bar = [&] {
        if (hud.work) return CastBar{hud.work->label, hud.work->fraction};
        return CastBar{};
    };
    if (!hud.combat) {
        hud.cast_bar = work_bar();
        return;
    }
    const Combat& combat = hud.combat->combat;
    if (combat.target) {
        const CombatTarget& t = *combat.target;
        TargetFrame frame{t.name, std::nullopt, positive(t.hp), positive(t.max_hp), combat.attacking};
        if (t.state == kTargetDead) frame.status = strings::text("hud_target_dead");
        if (t.state == kTargetReturning) frame.status = strings::text("hud_target_returning");
        // The live health replaces the combat record's value only if it belongs to the same
        // entity, so a change of target does not show the previous target's health.
        if (hud.live_target && hud.live_target->first == t.entity) frame.health = hud.live_target->second;
        hud.target = std::move(frame);
    }
    // Work is the fallback: a cast with time left replaces it below, and once that time is used up
    // the work bar shows again.
    hud.cast_bar = work_bar();
    if (combat.cast) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - hud.combat->at).count();
        // left_ms was true when the combat record was taken, so the time since then is subtracted
        // to keep the bar moving between records. With 1500 of 2000 ms left and 500 ms gone, 1000
        // remain and done is 0.5.
        const double remaining = static_cast<double>(combat.cast->second.left_ms) - static_cast<double>(elapsed);
        if (remaining > 0.0) {
            const std::size_t index = combat.cast->first;
            CastBar bar;
            // An ability index beyond the list gives an empty label and still shows the bar.
            bar.label = index < combat.abilities.size() ? combat.abilities[index].name : std::string();
            const double done =
                1.0 - remaining / static_cast<double>(std::max<std::uint32_t>(combat.cast->second.millis, 1));
            bar.progress = static_cast<float>(done);
            hud.progress_panel =
                ProgressPanel{bar.label.value_or(""), static_cast<float>(std::isnan(done) ? 0.0 : std::clamp(done, 0.0, 1.0))};
            hud.cast_bar = std::move(bar);
        }
    }
}

// The first gamepad row bound to the modifier wins. Keyboard rows are passed over whatever device
// is in use, and with no match the hint has no label and glyph 1.
KeyHint modifier_hint(std::span<const settings::Binding> rows, std::uint8_t modifier) {
    for (const settings::Binding& row : rows) {
        const auto* m = std::get_if<settings::target::Modifier>(&row.target);
        if (m && m->modifier == modifier && controls::is_gamepad_control(row.control)) {
            std::string label = controls::control_label(row.control);
            // Read before the label is moved into the hint, which would leave it empty.
            const std::uint8_t glyph = controls::button_glyph(label);
            return KeyHint{std::move(label), glyph};
        }
    }
    return KeyHint{std::nullopt, 1};
}

// 7. Key hints, timers and the notice.
void refresh_hints(play::Play& play, HudClock::time_point now) {
    WorldHudState& hud = play.hud;
    const std::span<const settings::Binding> rows = play.walk_bindings;
    const std::uint8_t kind = hud.input_kind;
    // The key stays while a prompt fades out.
    hud.interact_key = hud.centre_pill || hud.prompt ? key_glyph(kind, kActionInteract, rows) : KeyHint{};
    hud.focus_key = key_glyph(kind, kActionHudFocus, rows);
    hud.map_key = key_glyph(kind, kActionToggleMap, rows);
    hud.bags_key = key_glyph(kind, kActionToggleBags, rows);
    hud.chat_key = key_glyph(kind, kActionToggleChat, rows);
    const bool keyboard = kind == 0;
    // The chat label and the roll and jump hints are for keyboard and mouse only; on other devices
    // they are emptied, so none is left over after a switch.
    hud.chat_key_label = keyboard ? hud.chat_key.label : std::nullopt;
    hud.roll_hint = keyboard ? join_with_dot(key_glyph(kind, kActionRoll, rows).label, "action_roll") : "";
    hud.jump_hint = keyboard ? join_with_dot(key_glyph(kind, kActionJump, rows).label, "jump") : "";
    hud.modifier_1_key = modifier_hint(rows, 1);
    hud.modifier_2_key = modifier_hint(rows, 2);
    hud.tier_age = seconds_since(hud.tier_changed_at, now);
    hud.change_age = seconds_since(hud.changed_at, now);
    // The text and its time are cleared together, which also stops this test from running again
    // until show_notice sets a new time.
    if (hud.notice_at && now - *hud.notice_at >= std::chrono::seconds(kNoticeSeconds)) {
        hud.notice.reset();
        hud.notice_at.reset();
    }
}

}  // namespace

// Returns the fixed time if there is one. Otherwise it finds when the sun reaches the season's
// longitude, 90 degrees to a season, and puts the hour into the 43200 second block holding that
// moment.
double sky_time(const SkyState& sky) {
    if (sky.fixed_time) return *sky.fixed_time;
    double s = std::fmod(static_cast<double>(sky.season), 4.0);
    // Wraps the season into 0 up to but not including 4, so -0.5 becomes 3.5. The negated test
    // also catches NaN, and the next line catches a tiny negative that rounds to exactly 4 when 4
    // is added.
    if (!(s >= 0.0)) s = std::isnan(s) ? 0.0 : s + 4.0;
    if (s >= 4.0) s = 0.0;
    // Only a starting estimate for the solver: a season counts as a quarter of a year, added to
    // the years since 2026.
    const double approximate = (0.25 * s + (sky.year - 2026.0)) * 365.2422 * 86400.0 + 1774017960.0;
    const double t = calendar::time_of_solar_longitude(approximate, s * 90.0);
    float hour = sky.hour;
    if (std::isnan(hour)) hour = 0.0f;
    const double clamped = std::clamp(static_cast<double>(hour), 0.0, 24.0);
    // The 24 hours are spread over 43200 seconds, so hour 12 lands 21600 seconds into the block
    // and hour 24 at the start of the next.
    return clamped / 24.0 * 43200.0 + std::floor(t / 43200.0) * 43200.0;
}

// Turns yaw in radians into degrees from 0 up to but not including 360, running the opposite way
// and offset by 90: yaw 0 gives 90, and yaw pi gives -90, which wraps to 270.
float heading_degrees(double yaw) {
    float h = std::fmod(static_cast<float>(yaw * -57.29577951308232) + 90.0f, 360.0f);
    if (h < 0.0f) h += 360.0f;
    // Adding 360 to a tiny negative can round to exactly 360, which is brought back to 0 here; NaN
    // fails the comparison too and becomes 0.
    if (!(h < 360.0f)) h = std::isnan(h) ? 0.0f : h - 360.0f;
    return h < 0.0f ? 0.0f : h;
}

std::string time_line(float hour, bool clock_12_hour) {
    // fmod keeps the sign, so hour -1 stays -1 and needs the 24 added to become 23.
    float wrapped = std::fmod(hour, 24.0f);
    if (wrapped < 0.0f) wrapped += 24.0f;
    const float minutes = std::floor(wrapped * 60.0f);
    const std::uint32_t m =
        std::isnan(minutes) ? 0u : static_cast<std::uint32_t>(std::clamp(minutes, 0.0f, 65535.0f));
    // Night is what remains outside minutes 300 to 1259. Hour 6.5 is minute 390 and so dawn; each
    // range includes its start and leaves its end to the next.
    std::string_view period = "hud_time_night";
    if (m >= 300 && m < 420) period = "hud_time_dawn";
    else if (m >= 420 && m < 660) period = "hud_time_morning";
    else if (m >= 660 && m < 840) period = "hud_time_midday";
    else if (m >= 840 && m < 1020) period = "hud_time_afternoon";
    else if (m >= 1020 && m < 1140) period = "hud_time_dusk";
    else if (m >= 1140 && m < 1260) period = "hud_time_evening";
    const std::string clock = calendar::format_clock(std::int64_t{m} * 60, clock_12_hour);
    const std::string period_text = strings::text(period);
    return strings::text_with("hud_time_clock", {{"period", period_text}, {"clock", clock}});
}

std::uint8_t weather_kind(const SkyState& sky) {
    // The order decides when several apply: snow beats rain, rain beats wind and wind beats cloud.
    // Snow 0.02 with rain 0.5 gives 3.
    if (sky.snow >= 0.01f) return 3;
    if (sky.rain >= 0.01f) return 2;
    if (sky.wind_strength >= 0.45f) return 4;
    if (sky.cloud_cover >= 0.35f) return 1;
    return 0;
}

// Finds what a slot holds: the attack, an index into combat.abilities, or nothing. A returned
// index is always within the list, which refresh_tooltip relies on when it uses it directly.
SlotEntry slot_entry(const Combat& combat, std::uint64_t slot) {
    const std::size_t count = combat.abilities.size();
    auto ability = [&](std::size_t index) {
        return index < count ? SlotEntry{false, index} : SlotEntry{};
    };
    if (combat.resource) {
        if (slot >= 6) return {};
        // A single keyed ability switches the whole list to matching by key; abilities without a
        // key then have no slot. With no keys at all, the list order fills the six slots.
        const bool keyed = std::any_of(combat.abilities.begin(), combat.abilities.end(),
                                       [](const CombatAbility& a) { return a.key.has_value(); });
        if (!keyed) return ability(slot);
        for (std::size_t i = 0; i < count; ++i) {
            if (combat.abilities[i].key == slot) return SlotEntry{false, i};
        }
        return {};
    }
    if (slot == 0) return SlotEntry{true, std::nullopt};
    // The position in this table is the ability's index: slot 8 is the fourth entry and shows
    // ability 3. Slots that are not listed, such as 4, stay empty.
    static constexpr std::uint64_t kLayout[] = {1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19};
    for (std::size_t i = 0; i < std::size(kLayout); ++i) {
        if (kLayout[i] == slot) return ability(i);
    }
    return {};
}

void refresh(play::Play& play, double yaw, const SkyState& sky, bool work, const MacroBook& book,
             std::span<const settings::BarSlot> bar, HudClock::time_point now) {
    WorldHudState& hud = play.hud;
    // The painter outlines the controller's focus and fills the piece a press is on.
    const auto drawn = [](const HudAction& a) {
        return a.kind == kNoHudKind ? HudTarget{} : HudTarget{static_cast<std::int64_t>(a.kind), a.argument};
    };
    // Copied in before the steps run, because refresh_tier may move the focus to the new tier and
    // refresh_tooltip then reads it.
    hud.focus = drawn(play.hud_focus);
    hud.press = drawn(play.hud_pressed);
    refresh_sky(hud, yaw, sky, now);
    refresh_season(hud, sky);
    refresh_slots(play, work, book, bar);
    refresh_ability_slots(play, now);
    refresh_tier(hud, now);
    refresh_tooltip(hud, now);
    refresh_target(hud, now);
    refresh_hints(play, now);
}

std::uint64_t macro_clock_ms() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // A system clock set before its epoch gives a negative count, which would become a huge number
    // when unsigned; it is returned as 0.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void show_notice(play::Play& play, std::string text, HudClock::time_point now) {
    // A new notice replaces the one showing and starts its time afresh.
    play.hud.notice = std::move(text);
    play.hud.notice_at = now;
}

KeyHint key_glyph(std::uint8_t input_kind, std::uint32_t action, std::span<const settings::Binding> rows) {
    if (input_kind >= 2) return {};
    const settings::Binding* found = nullptr;
    // Two passes over the rows: a plain press binding is preferred, and one marked held is used
    // only if no plain one matches, even if it comes first. Within a pass the first matching row
    // wins.
    for (const bool held : {false, true}) {
        for (const settings::Binding& row : rows) {
            const auto* a = std::get_if<settings::target::Action>(&row.target);
            if (a == nullptr || a->action != action || row.context != settings::BindingContext::any) continue;
            if ((row.held != 0) != held || !family_matches(input_kind, row.control)) continue;
            found = &row;
            break;
        }
        if (found) break;
    }
    if (found == nullptr) return {};
    std::string label = controls::control_label(found->control);
    std::uint8_t glyph = 0;
    if (label == "Mouse 1") glyph = 12;
    else if (label == "Mouse 2") glyph = 13;
    else if (input_kind == 1) glyph = controls::button_glyph(label);
    return KeyHint{std::move(label), glyph};
}

std::string join_with_dot(const std::optional<std::string>& label, std::string_view key) {
    // An unbound action gives an empty hint instead of a dot with no key before it.
    if (!label) return {};
    return *label + " \u00b7 " + strings::text(key);
}

std::string range_text(std::uint32_t low, std::uint32_t high) {
    // Equal ends show as one number instead of a range from a value to itself.
    if (low == high) return decimal(low);
    return strings::text_with("tip_between", {{"low", decimal(low)}, {"high", decimal(high)}});
}

std::string seconds_text(std::uint64_t ms) {
    // Rounds up to a tenth of a second, so a short time above zero does not read as 0: 1510 ms
    // gives 1.6, 1 ms gives 0.1 and 2000 ms gives 2.
    const std::uint64_t tenths = ms / 100 + (ms % 100 != 0 ? 1 : 0);
    if (tenths % 10 != 0) return decimal(tenths / 10) + "." + decimal(tenths % 10);
    return decimal(tenths / 10);
}

std::string metres_text(float metres) {
    const float rounded = std::round(metres);
    char buffer[48];
    // Within 0.05 of a whole number the decimal is dropped: 4.97 shows as 5, while 4.9 keeps its
    // tenth.
    if (std::fabs(metres - rounded) < 0.05f) {
        std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(rounded));
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(metres));
    }
    return buffer;
}

}  // namespace qm::world_hud
