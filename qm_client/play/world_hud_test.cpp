// test-labels: hud world_hud verification
#include "qm_client/play/world_hud.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qm_client/controls/control_label.hpp"
#include "qm_core/sky.hpp"

namespace qm::world_hud {
namespace {

using namespace std::chrono_literals;
using settings::BindingContext;
using settings::Control;

// Passes an empty item table and no item names, and copies in the rows of walk_bindings(). The key
// labels and hints checked below are looked up in those rows, so without them there would be
// nothing to find.
play::Play make_play() {
    play::Play play = play::Play::create(formats::ItemTable{}, formats::ItemNames{});
    play.walk_bindings = walk_bindings().bindings;
    return play;
}

// The parameter order differs from the binding's own: held comes before context here, because more
// of the tests set it. With held at 0 the row needs no modifier.
settings::Binding action_row(Control control, std::uint32_t action, std::uint8_t held = 0,
                             BindingContext context = BindingContext::any) {
    return settings::Binding{control, context, held, settings::target::Action{action}};
}

// Leaves the other fields at their defaults, so each test sets just the ones it is about. The
// default icon name resolves to icon 49 in the slot checks below.
CombatAbility ability(std::string name, std::string icon = "strike") {
    CombatAbility a;
    a.name = std::move(name);
    a.icon = std::move(icon);
    a.text = "Does a thing.";
    return a;
}

TEST(WorldHudTexts, TimeLinePeriodsAndClocks) {
    struct Case {
        float hour;
        bool twelve;
        const char* line;
    };
    // The rows sit on both sides of a period's start: 4.99 is still Night and 5.0 is Dawn. An hour
    // outside the day wraps, so -1 reads as 23:00 and 24.5 as half past midnight. The .99 of an
    // hour is 59.4 minutes and shows 59.
    const Case cases[] = {
        {4.99f, false, "Night · 04:59"},   {5.0f, false, "Dawn · 05:00"},       {6.99f, false, "Dawn · 06:59"},
        {7.0f, false, "Morning · 07:00"},  {11.0f, false, "Midday · 11:00"},    {14.0f, false, "Afternoon · 14:00"},
        {17.0f, false, "Dusk · 17:00"},    {20.99f, false, "Evening · 20:59"},  {21.0f, false, "Night · 21:00"},
        {-1.0f, false, "Night · 23:00"},   {12.5f, true, "Midday · 12:30 PM"},  {24.5f, true, "Night · 12:30 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour);
        EXPECT_EQ(time_line(c.hour, c.twelve), c.line);
    }
    // NaN has no place in the day to wrap to, and is expected to read as hour 0.
    EXPECT_EQ(time_line(NAN, false), "Night · 00:00");
}

TEST(WorldHudTexts, WeatherTakesTheFirstMatch) {
    struct Case {
        float snow, rain, wind, cloud;
        std::uint8_t kind;
    };
    // Each row leaves the later conditions met, so a wrong order of tests would show: the first is
    // rainy, windy and cloudy too, yet snow gives 3. The limits count as reached at 0.01 for snow
    // and rain, 0.45 for wind and 0.35 for cloud; the last row stays just under all four.
    const Case cases[] = {
        {0.01f, 0.5f, 0.9f, 0.9f, 3}, {0.0f, 0.01f, 0.9f, 0.9f, 2}, {0.0f, 0.0f, 0.45f, 0.9f, 4},
        {0.0f, 0.0f, 0.44f, 0.35f, 1}, {0.009f, 0.009f, 0.44f, 0.34f, 0},
    };
    for (const Case& c : cases) {
        SkyState sky;
        sky.snow = c.snow;
        sky.rain = c.rain;
        sky.wind_strength = c.wind;
        sky.cloud_cover = c.cloud;
        EXPECT_EQ(weather_kind(sky), c.kind) << c.snow << " " << c.rain << " " << c.wind << " " << c.cloud;
    }
}

TEST(WorldHudTexts, HeadingSecondsMetresAndRanges) {
    // The heading is 90 minus the yaw in degrees, wrapped into 0 up to but not including 360. Yaw
    // pi gives 90 - 180 = -90, which wraps to 270; two full turns come back to 90.
    const std::pair<double, float> headings[] = {
        {0.0, 90.0f}, {std::numbers::pi / 2, 0.0f}, {-std::numbers::pi / 2, 180.0f}, {std::numbers::pi, 270.0f},
        {4 * std::numbers::pi, 90.0f}};
    for (const auto& [yaw, degrees] : headings) {
        const float h = heading_degrees(yaw);
        EXPECT_NEAR(h, degrees, 1e-3) << yaw;
        EXPECT_TRUE(h >= 0.0f && h < 360.0f);
    }
    // Tenths are rounded up, so a wait never reads shorter than it is: 1001 ms shows 1.1 and 99 ms
    // shows 0.1. A whole number drops its decimal.
    const std::pair<std::uint64_t, const char*> seconds[] = {
        {1000, "1"}, {1050, "1.1"}, {1250, "1.3"}, {2000, "2"}, {1001, "1.1"}, {0, "0"}, {99, "0.1"}};
    for (const auto& [ms, text] : seconds) EXPECT_EQ(seconds_text(ms), text) << ms;
    // Metres go to the nearest tenth instead: 2.04 becomes 2.0 and 2.96 becomes 3.0, and both lose
    // the zero.
    const std::pair<float, const char*> metres[] = {{2.04f, "2"}, {2.3f, "2.3"}, {2.96f, "3"}, {0.0f, "0"}};
    for (const auto& [m, text] : metres) EXPECT_EQ(metres_text(m), text) << m;
    EXPECT_EQ(range_text(7, 7), "7");
    EXPECT_EQ(range_text(3, 9), "3 to 9");
    EXPECT_EQ(join_with_dot(std::string("Space"), "jump"), "Space · Jump");
    // Without a key the whole hint is empty, so no lone separator or action word is drawn.
    EXPECT_EQ(join_with_dot(std::nullopt, "jump"), "");
}

// Labels are matched whole. L, LB, LT and LS expect four different glyphs, so a lookup by first
// letter would mix them up.
TEST(WorldHudKeys, ButtonGlyphsByLabel) {
    const std::pair<const char*, std::uint8_t> cases[] = {
        {"L", 7}, {"R", 7}, {"LB", 2}, {"RB", 2}, {"LT", 6}, {"RT", 6}, {"LS", 8},
        {"RS", 8}, {"Menu", 9}, {"Start", 9}, {"View", 10}, {"A", 1}, {"", 1}};
    for (const auto& [label, glyph] : cases) EXPECT_EQ(controls::button_glyph(label), glyph) << label;
}

TEST(WorldHudKeys, KeyGlyphPrefersUnmodifiedRowsOfTheInputFamily) {
    // The rows are ordered so that taking the first match fails. For action 61 on keyboard and
    // mouse, the two keyboard rows come first but lose to the later pointer row, one for its held
    // modifier and one for its context. The last row targets a modifier, not an action, and must
    // match no action number.
    const std::vector<settings::Binding> rows = {
        action_row(Control::keyboard_r, 61, 1),                        // held modifier: second choice
        action_row(Control::keyboard_t, 61, 0, BindingContext::text),  // text editing: never
        action_row(Control::gamepad_left_shoulder, 61),
        action_row(Control::pointer_secondary, 61),
        action_row(Control::pointer_activate, 62),
        action_row(Control::gamepad_fly, 63, 2),
        settings::Binding{Control::gamepad_right_shoulder, BindingContext::any, 0, settings::target::Modifier{1}},
    };
    EXPECT_EQ(key_glyph(0, 61, rows), (KeyHint{"Mouse 2", 13}));
    EXPECT_EQ(key_glyph(1, 61, rows), (KeyHint{"LB", 2}));
    EXPECT_EQ(key_glyph(0, 62, rows), (KeyHint{"Mouse 1", 12}));
    // Only a row with a held modifier: it is taken.
    EXPECT_EQ(key_glyph(1, 63, rows), (KeyHint{"Y", 1}));
    // Action 63 has just a gamepad row, and a keyboard and mouse player is not shown a key of the
    // other family.
    EXPECT_EQ(key_glyph(0, 63, rows), KeyHint{});
    // Input kinds 2 and 3 get no hint, although action 61 has rows for both kinds 0 and 1.
    EXPECT_EQ(key_glyph(2, 61, rows), KeyHint{});
    EXPECT_EQ(key_glyph(3, 61, rows), KeyHint{});
}

TEST(WorldHudSlots, BarSlotsBindMacrosAndTheRestAreEmpty) {
    play::Play play = make_play();
    MacroBook book;
    MacroRecord heal{"Heal up", "harvest", {}};
    // Two steps, ability 1 and then the attack, which is where the step count of 2 and the first
    // next step further down come from.
    heal.rules.push_back(MacroRule{{}, MacroRule::Sequence{{MacroAction{MacroAction::Ability{1}, 0},
                                                            MacroAction{MacroAction::Attack{}, 0}}}});
    book.records[5] = heal;
    book.records[6] = MacroRecord{"Say hi", "nothing", {MacroRule{{}, MacroRule::Single{MacroAction{MacroAction::Use{}, 0}}}}};
    // Bar slots count from 1 and the HUD arrays from 0, so {2, 5} lands in slots[1] and {10, 6} in
    // slots[9]. Slots 30 and 0 lie outside the bar, and no record has the id 99.
    const std::vector<settings::BarSlot> bar = {{2, 5}, {30, 5}, {3, 99}, {10, 6}, {0, 5}};
    const auto now = HudClock::now();
    refresh(play, 0.0, SkyState{}, true, book, bar, now);
    const WorldHudState& hud = play.hud;

    EXPECT_EQ(hud.slot_macros[1], 5u);
    EXPECT_EQ(hud.slots[1].label, "Macro: Heal up");
    EXPECT_EQ(hud.slots[1].name, "Heal up");
    EXPECT_EQ(hud.slots[1].icon, 1);  // "harvest"
    EXPECT_TRUE(hud.slots[1].bound_to_macro);
    EXPECT_EQ(hud.slots[1].next_step, 1);
    EXPECT_EQ(hud.slots[1].step_count, 2);
    // The next step is known even though no combat state is set. The slot then keeps the macro's
    // own name and icon, since there is no ability list to take them from.
    EXPECT_EQ(hud.slot_actions[1], (SlotAction{MacroAction::Ability{1}}));
    // A macro without a sequence is bound but has no next step to show.
    EXPECT_EQ(hud.slot_macros[9], 6u);
    EXPECT_EQ(hud.slots[9].icon, kNoIcon);
    EXPECT_FALSE(hud.slots[9].bound_to_macro);
    EXPECT_FALSE(hud.slot_actions[9]);
    // Unknown macros and slots outside 1..24 bind nothing.
    EXPECT_FALSE(hud.slot_macros[2]);
    EXPECT_EQ(hud.slots[2].label, "Empty slot 3");
    EXPECT_EQ(hud.slots[23].label, "Empty slot 24");
    // Counting over the whole array catches a binding that landed in a wrong slot: of the five
    // rows just {2, 5} and {10, 6} may bind.
    EXPECT_EQ(std::count_if(hud.slot_macros.begin(), hud.slot_macros.end(), [](auto m) { return m.has_value(); }), 2);
    // Slot 14 follows the work flag; the three tiers share the hotbar keys.
    EXPECT_TRUE(hud.slots[14].active);
    EXPECT_FALSE(hud.slots[13].active);
    EXPECT_EQ(hud.slots[0].key.label, controls::control_label(Control::keyboard_digit1));
    // A tier is eight slots, so slot 8 repeats the key of slot 0, and slot 23 = 2 * 8 + 7 that of
    // slot 7.
    EXPECT_EQ(hud.slots[8].key, hud.slots[0].key);
    EXPECT_EQ(hud.slots[23].key, hud.slots[7].key);

    // The slots are built anew from the bar given to each refresh, so an empty bar must clear the
    // macro that the refresh before had bound.
    refresh(play, 0.0, SkyState{}, false, book, {}, now);
    EXPECT_FALSE(play.hud.slot_macros[1]);
    EXPECT_EQ(play.hud.slots[1].label, "Empty slot 2");
    EXPECT_FALSE(play.hud.slots[14].active);
}

// Instants are passed in as offsets from t0, so the tests step through cooldowns and fades without
// waiting for them.
struct CombatFixture : ::testing::Test {
    play::Play play = make_play();
    MacroBook book;
    HudClock::time_point t0 = HudClock::now();

    // The time left in a combat state counts from `at`: a refresh 500 ms later takes 500 ms off
    // each cooldown.
    void set_combat(Combat combat, HudClock::time_point at) { play.hud.combat = TimedCombat{std::move(combat), at}; }
    // Leaving out the bar means an empty one, so a test with macros has to pass its bar on every
    // call or the bindings go.
    void refresh_at(HudClock::time_point now, std::vector<settings::BarSlot> bar = {}) {
        refresh(play, 0.0, SkyState{}, false, book, bar, now);
    }
    const HudSlot& slot(std::size_t i) const { return play.hud.slots[i]; }
};

TEST_F(CombatFixture, WithoutAResourceTheFixedLayoutHoldsTheAttackAndAbilities) {
    Combat c;
    c.attacking = true;
    c.abilities = {ability("Strike"), ability("Shield slam", "shield_slam"), ability("Mend", "mend"),
                   ability("Far", "no_such_icon")};
    // The pair is the full length and the time left at t0. The refresh comes 500 ms later, so 1501
    // - 500 = 1001 ms are left, one past a whole second.
    c.abilities[0].cooldown = {4000, 1501};
    c.abilities[1].cost = 500;  // no resource: cost never matters
    c.abilities[2].level = 5;   // not learned yet
    c.abilities[3].global = true;
    // Of 800 ms left at t0, 300 ms remain at the refresh, enough to hold back an ability that
    // shares the global cooldown.
    c.global = {1000, 800};
    set_combat(c, t0);
    refresh_at(t0 + 500ms);

    EXPECT_EQ(slot(0).icon, 48);
    EXPECT_EQ(slot(0).label, "Attack");
    EXPECT_EQ(slot(0).name, "Attack");
    EXPECT_TRUE(slot(0).active);
    // 1001 ms left shows 2 s.
    EXPECT_EQ(slot(1).label, "Strike");
    EXPECT_EQ(slot(1).icon, 49);
    EXPECT_TRUE(slot(1).cooling);
    EXPECT_EQ(slot(1).cooldown_seconds, 2u);
    EXPECT_EQ(slot(1).state, kSlotUnavailable);
    // The gauge fills with the part of the cooldown that is over: 1 - 1001 / 4000 is just under
    // 0.75.
    EXPECT_NEAR(play.hud.gauge[1].fraction, 1.0f - 1001.0f / 4000.0f, 1e-6);
    EXPECT_EQ(slot(2).icon, 50);
    EXPECT_EQ(slot(2).state, kSlotNormal);
    EXPECT_EQ(slot(3).state, kSlotUnavailable);
    // The global cooldown runs 300 ms more and holds back the global ability on slot 8.
    EXPECT_EQ(slot(8).label, "Far");
    // An unknown icon name leaves the slot without an icon but still gives it its label. The
    // fourth ability goes to slot 8, while slot 4 stays empty.
    EXPECT_EQ(slot(8).icon, kNoIcon);
    EXPECT_EQ(slot(8).state, kSlotUnavailable);
    EXPECT_EQ(slot(9).label, "Empty slot 10");
    EXPECT_EQ(slot(4).label, "Empty slot 5");
    EXPECT_TRUE(play.hud.gauge[0].shown);

    // Later: the cooldown is over and the attack stops. The walk starts each frame's states
    // afresh: a slot started at 0 stays so once it is ready, and a refused or loading slot
    // keeps its state while it is unavailable.
    c.attacking = false;
    // The state keeps its stamp of t0, so at 2000 ms both the 1501 ms cooldown and the 800 ms
    // global one have run out.
    set_combat(c, t0);
    for (HudSlot& s : play.hud.slots) s.state = kSlotNormal;
    play.hud.slots[3].state = kSlotRefused;
    refresh_at(t0 + 2000ms);
    EXPECT_FALSE(slot(0).active);
    EXPECT_FALSE(slot(1).cooling);
    EXPECT_EQ(play.hud.gauge[1].fraction, 1.0f);
    EXPECT_EQ(slot(1).state, kSlotNormal);
    EXPECT_EQ(slot(3).state, kSlotRefused) << "not learned, and refused";
    play.hud.slots[3].state = kSlotLoading;
    refresh_at(t0 + 2000ms);
    EXPECT_EQ(slot(3).state, kSlotLoading);
}

TEST_F(CombatFixture, WithAResourceKeyedAbilitiesTakeTheirSlotsOnly) {
    Combat c;
    // The fields are the kind, the amount held, the most it can be and the growth per second in
    // thousandths. With a growth of 0 the 30 stay 30.
    c.resource = CombatResource{2, 30, 100, 0};
    c.abilities = {ability("Spark", "spark"), ability("Flare", "flare")};
    // Just the first ability gets a key. Flare keeps the default and so has no slot of its own in
    // this layout.
    c.abilities[0].key = 3;
    c.abilities[0].cost = 40;  // more than the 30 there are
    set_combat(c, t0);
    refresh_at(t0);
    // Slot 0 is empty as well: once there is a resource, the attack no longer has its fixed place
    // there.
    for (const std::size_t i : {0, 1, 2, 4, 5}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slot(i).label, "Empty slot " + std::to_string(i + 1));
    }
    EXPECT_EQ(slot(3).label, "Spark");
    EXPECT_EQ(slot(3).state, kSlotUnavailable);
    // Gauges are shown for filled slots alone, here slot 3. Its fraction is full because the
    // ability is too dear, not cooling.
    EXPECT_EQ(play.hud.gauge, (std::array<GaugeSlot, 4>{{{false, 1.0f}, {false, 1.0f}, {false, 1.0f}, {true, 1.0f}}}));

    // The resource grows at 10 a second: after a second there is enough.
    play = make_play();
    // 10000 thousandths are 10 a second, so after 1000 ms there are 30 + 10 = 40, exactly the
    // cost. Having just enough counts as enough.
    c.resource->per_s_milli = 10000;
    set_combat(c, t0);
    refresh_at(t0 + 1000ms);
    EXPECT_EQ(slot(3).state, kSlotNormal);
}

TEST_F(CombatFixture, BoundAttackAndAbilityStepsShowTheirActionUnlessTheIconIsFixed) {
    Combat c;
    c.attacking = true;
    c.abilities = {ability("Strike")};
    set_combat(c, t0);
    MacroRecord m{"Combo", "roll", {}};
    m.rules.push_back(MacroRule{{}, MacroRule::Sequence{{MacroAction{MacroAction::Attack{}, 0}}}});
    book.records[1] = m;
    MacroRecord n{"Opener", "jump", {}};
    n.rules.push_back(MacroRule{{}, MacroRule::Sequence{{MacroAction{MacroAction::Ability{0}, 0}}}});
    book.records[2] = n;
    // Slots 5 and 6 of the bar are indices 4 and 5, which the fixed layout leaves empty, so what
    // they show comes from the macros.
    const std::vector<settings::BarSlot> bar = {{5, 1}, {6, 2}};
    refresh_at(t0, bar);
    EXPECT_EQ(slot(4).label, "Attack");
    // The attack's icon 48 stands in for the macro's own, which is 27 for the name "roll".
    EXPECT_EQ(slot(4).icon, 48);
    EXPECT_TRUE(slot(4).bound_to_macro);
    EXPECT_EQ(slot(5).label, "Strike");

    // Same macros and same bar: with this setting the slots keep the macro's name and icon
    // whatever the next step is.
    play.hud.settings.sequence_fixed_icon = true;
    refresh_at(t0, bar);
    EXPECT_EQ(slot(4).label, "Macro: Combo");
    EXPECT_EQ(slot(4).icon, 27);
    EXPECT_EQ(slot(5).label, "Macro: Opener");
}

TEST_F(CombatFixture, TooltipWaitsForARestingPointerAndNeverCoversAMacro) {
    Combat c;
    c.abilities = {ability("Strike")};
    set_combat(c, t0);
    // A macro without rules is enough to make slot 2 count as taken, which is what holds its
    // tooltip back.
    book.records[3] = MacroRecord{"M", "", {}};
    const std::vector<settings::BarSlot> bar = {{3, 3}};
    // Each call is one frame. The wait is counted from the frame that first saw the pointer on its
    // target, so the calls have to go forward in time.
    auto hover = [&](std::int64_t kind, std::uint64_t index, std::chrono::milliseconds at) {
        play.hud.hover = HudTarget{kind, index};
        refresh_at(t0 + at, bar);
        return play.hud.tooltip.has_value();
    };
    EXPECT_FALSE(hover(kSlotItem, 1, 0ms));
    // The pointer must rest for 450 ms, and reaching that exactly is enough: 440 ms shows nothing.
    EXPECT_FALSE(hover(kSlotItem, 1, 440ms));
    EXPECT_TRUE(hover(kSlotItem, 1, 450ms));
    EXPECT_EQ(play.hud.tooltip->title, "Strike");
    EXPECT_EQ(play.hud.tooltip_slot, 1u);
    // Another slot restarts the wait.
    EXPECT_FALSE(hover(kSlotItem, 0, 500ms));
    // Slot 0 was first seen at 500 ms, so 950 ms is the earliest frame that can show it.
    EXPECT_TRUE(hover(kSlotItem, 0, 950ms));
    EXPECT_EQ(play.hud.tooltip->title, "Attack");
    EXPECT_FALSE(hover(-1, 0, 1000ms));
    // The frame at 1000 ms had no target and ended the rest. Coming back to the same slot
    // therefore starts at zero again.
    EXPECT_FALSE(hover(kSlotItem, 0, 1100ms));

    // A gamepad focus shows it at once, but not on a slot with a macro.
    play.hud.hover = {};
    play.hud.input_kind = 1;
    // The focus is set on the play, not on its HUD: refresh reads it from there and writes the one
    // shown into hud.focus.
    play.hud_focus = HudAction{kSlotItem, 1};
    refresh_at(t0 + 2s, bar);
    EXPECT_TRUE(play.hud.tooltip);
    play.hud_focus = HudAction{kSlotItem, 2};
    refresh_at(t0 + 2s, bar);
    EXPECT_FALSE(play.hud.tooltip);
    // The slot is still recorded when its tooltip is withheld, which lets the checks below tell
    // who decided.
    EXPECT_EQ(play.hud.tooltip_slot, 2u);

    // The slot a pointer press is held on wins for keyboard and mouse; another piece does not.
    play.hud.input_kind = 0;
    play.hud.remembered = HudAction{kSlotItem, 0};
    refresh_at(t0 + 2s, bar);
    ASSERT_TRUE(play.hud.tooltip);
    EXPECT_EQ(play.hud.tooltip->title, "Attack");
    // Kind 6 is not a slot, so this press has no say and the focus on slot 2 applies, where the
    // macro keeps the tooltip away.
    play.hud.remembered = HudAction{6, 0};
    refresh_at(t0 + 2s, bar);
    EXPECT_EQ(play.hud.tooltip_slot, 2u) << "the focus decides again";
    EXPECT_FALSE(play.hud.tooltip);
    play.hud.remembered.reset();

    // No combat state: no tooltip.
    play.hud.combat.reset();
    refresh_at(t0 + 2s, bar);
    EXPECT_FALSE(play.hud.tooltip);
}

TEST_F(CombatFixture, TooltipRowsOfTheAttackAndOfAnAbility) {
    Combat c;
    c.attack = {3, 9};
    // The first number is the time between blows and gives "One blow every 2.4 s"; the second, the
    // time left, is not shown.
    c.swing = {2400, 0};
    c.attack_range_m = 2.04f;
    // Kind 4 is the one whose cost and gain rows are worded with Mana.
    c.resource = CombatResource{4, 50, 100, 0};
    CombatAbility a = ability("Lance", "lunar_lance");
    a.text = "A beam of light.";
    a.level = 12;
    // Both ends are equal, so the row reads "Damage: 5" and not a range. The cast of 1050 ms is
    // rounded up to 1.1 s.
    a.damage = {5, 5};
    a.cast_ms = 1050;
    a.cooldown_ms = 8000;
    a.range_m = 2.3f;
    a.cost = 20;
    a.gain = 3;
    a.momentum = true;
    a.global = true;
    c.abilities = {a, ability("Quick")};
    set_combat(c, t0);
    // With a resource the tooltip takes index 0 as the first ability. Without one, further down,
    // index 0 is the attack.
    play.hud_focus = HudAction{kSlotItem, 0};
    play.hud.input_kind = 1;
    refresh_at(t0);
    ASSERT_TRUE(play.hud.tooltip);
    EXPECT_EQ(*play.hud.tooltip,
              (SlotTooltip{"Lance", "A beam of light.",
                           {"Learned at level 12", "Damage: 5", "Cast: 1.1 s", "Cooldown: 8 s", "Reach: 2.3 m",
                            "Costs 20 Mana", "Gives 3 Mana", "Spends all Momentum", "Shares the global cooldown"}}));
    play.hud_focus = HudAction{kSlotItem, 1};
    refresh_at(t0);
    ASSERT_TRUE(play.hud.tooltip);
    // Rows for values left at zero are dropped. A cast of zero still gets a row, "Instant", and so
    // does not sharing the global cooldown.
    EXPECT_EQ(play.hud.tooltip->rows, (std::vector<std::string>{"Instant", "Off the global cooldown"}));

    c.resource.reset();
    set_combat(c, t0);
    play.hud_focus = HudAction{kSlotItem, 0};
    refresh_at(t0);
    ASSERT_TRUE(play.hud.tooltip);
    EXPECT_EQ(*play.hud.tooltip, (SlotTooltip{"Attack", "Strike your target with your weapon.",
                                              {"Damage: 3 to 9", "One blow every 2.4 s", "Reach: 2 m"}}));
    // Past the ability list: nothing.
    play.hud_focus = HudAction{kSlotItem, 3};
    // Without a resource the attack is 0 and the two abilities are 1 and 2, so 3 is the first
    // index with nothing behind it.
    refresh_at(t0);
    EXPECT_FALSE(play.hud.tooltip);
}

TEST_F(CombatFixture, TierFollowsHeldModifiersAndMovesTheSlotFocus) {
    play.hud_focus = HudAction{kSlotItem, 3};
    play.hud.held_tier = 2;
    refresh_at(t0 + 1s);
    EXPECT_EQ(play.hud.tier, 2);
    // The focus keeps its place within the tier: slot 3 of the first becomes 2 * 8 + 3 = 19 in the
    // third.
    EXPECT_EQ(play.hud.focus.index, 19u);
    EXPECT_EQ(play.hud.tier_changed_at, t0 + 1s);
    refresh_at(t0 + 1500ms);
    // A frame that leaves the tier as it was must not renew the stamp, or the age would stay at
    // zero. Half a second on, it reads 0.5.
    EXPECT_EQ(play.hud.tier_changed_at, t0 + 1s);
    EXPECT_FLOAT_EQ(play.hud.tier_age, 0.5f);

    play.hud.held_tier = 0;
    play.hud.tier_choice = 2;
    play.hud.tier_advance = true;  // 2 + 1 wraps to 0
    // Index 19 would be moved if the kind were a slot. Indices of other pieces do not follow the
    // tiers.
    play.hud_focus = HudAction{7, 19};  // not a slot: stays
    refresh_at(t0 + 2s);
    EXPECT_EQ(play.hud.tier, 0);
    EXPECT_EQ(play.hud.focus, (HudTarget{7, 19}));
}

TEST_F(CombatFixture, TargetFrameAndCastBar) {
    play.hud.work = WorkProgress{std::string("Felling"), 0.25f};
    refresh_at(t0);
    EXPECT_FALSE(play.hud.target);
    EXPECT_EQ(play.hud.cast_bar, (CastBar{std::string("Felling"), 0.25f}));

    Combat c;
    c.attacking = true;
    c.target = CombatTarget{42, "Boar", 30, 50, kTargetDead, {}, {}, 0};
    c.abilities = {ability("Lance")};
    // The first number is the index of the ability being cast, and the span is its length and the
    // time left at t0.
    c.cast = std::pair<std::uint8_t, Span>{0, Span{2000, 1000}};
    set_combat(c, t0);
    refresh_at(t0 + 250ms);
    ASSERT_TRUE(play.hud.target);
    EXPECT_EQ(*play.hud.target, (TargetFrame{"Boar", std::string("Dead"), 30, 50, true}));
    EXPECT_EQ(play.hud.cast_bar.label, "Lance");
    // After 250 ms, 750 of the 2000 ms are left, so the bar stands at 0.625. The cast hides the
    // work that was shown before.
    EXPECT_FLOAT_EQ(play.hud.cast_bar.progress, 1.0f - 750.0f / 2000.0f);
    // The cast is over: the work shows again; the live snapshot of the same entity wins.
    play.hud.live_target = {{42, 12}};
    // Exactly 1000 ms have passed, so nothing is left of the cast. The live health of 12 replaces
    // 30 because both carry the id 42.
    refresh_at(t0 + 1000ms);
    EXPECT_EQ(play.hud.cast_bar.label, "Felling");
    EXPECT_EQ(play.hud.target->health, 12u);
    // Another entity's health must not reach the frame: 43 is not the target, so the combat
    // state's 30 comes back.
    play.hud.live_target = {{43, 12}};
    c.target->state = kTargetReturning;
    c.cast = std::pair<std::uint8_t, Span>{9, Span{0, 500}};  // an index past the list
    set_combat(c, t0);
    refresh_at(t0);
    EXPECT_EQ(play.hud.target->health, 30u);
    EXPECT_EQ(play.hud.target->status, "Returning");
    EXPECT_EQ(play.hud.cast_bar.label, "");
    // A length of 0 is counted as 1, so there is no division by zero: 1 - 500 / 1 = -499. The
    // result is not held between 0 and 1 here.
    EXPECT_FLOAT_EQ(play.hud.cast_bar.progress, 1.0f - 500.0f);
}

TEST_F(CombatFixture, HintsByInputKindAndTheNoticeTimer) {
    play.hud.centre_pill = true;
    refresh_at(t0);
    EXPECT_EQ(play.hud.interact_key, (KeyHint{"G", 0}));
    EXPECT_EQ(play.hud.chat_key_label, "Enter");
    EXPECT_EQ(play.hud.roll_hint, "Alt · Roll");
    EXPECT_EQ(play.hud.jump_hint, "Space · Jump");
    play.hud.input_kind = 1;
    play.hud.centre_pill = false;
    refresh_at(t0);
    EXPECT_EQ(play.hud.interact_key, KeyHint{});
    EXPECT_FALSE(play.hud.chat_key_label);
    EXPECT_EQ(play.hud.roll_hint, "");
    EXPECT_EQ(play.hud.jump_hint, "");

    // Modifier hints come from gamepad modifier definitions only.
    play.walk_bindings = {
        settings::Binding{Control::keyboard_shift, BindingContext::any, 0, settings::target::Modifier{1}},
        settings::Binding{Control::gamepad_left_shoulder, BindingContext::any, 0, settings::target::Modifier{1}}};
    // Both rows define modifier 1, the keyboard one first, and the gamepad's has to be picked all
    // the same.
    refresh_at(t0);
    EXPECT_EQ(play.hud.modifier_1_key, (KeyHint{"LB", 2}));
    // No row defines modifier 2. The hint then has no label but keeps glyph 1.
    EXPECT_EQ(play.hud.modifier_2_key, (KeyHint{std::nullopt, 1}));

    show_notice(play, "Bags are full", t0);
    // A notice lasts for less than 3 s: it is there at 2999 ms and gone at 3000, and its stamp
    // goes with it.
    refresh_at(t0 + 2999ms);
    EXPECT_EQ(play.hud.notice, "Bags are full");
    refresh_at(t0 + 3s);
    EXPECT_FALSE(play.hud.notice);
    EXPECT_FALSE(play.hud.notice_at);
}

TEST_F(CombatFixture, MoonlightNeedsAMoonAboveTheHorizon) {
    // Hours of one season, searched for one with every moon down (one of them just below the
    // horizon) and one with a moon up.
    std::optional<double> all_down, one_up;
    // Steps of ten minutes over 40 days make at most 5760 tries, and the loop ends as soon as both
    // moments are found.
    for (double t = 1.78e9; t < 1.78e9 + 40 * 86400.0 && !(all_down && one_up); t += 600.0) {
        const SkyPositions p = sky::sun_and_moons(kDefaultOrbits, t, SkyObserver{45.0, 0.0, 100000.0});
        bool up = false, close = false;
        for (const MoonPosition& m : p.moons) {
            up = up || m.altitude_deg > 0.0;
            // Accepting only a moon less than one degree under the horizon makes the dark case a
            // tight one: a limit set slightly too low would count it as up.
            close = close || (m.altitude_deg <= 0.0 && m.altitude_deg > -1.0);
        }
        if (!up && close && !all_down) all_down = t;
        if (up && !one_up) one_up = t;
    }
    // Stops the test here if the search found nothing, since both optionals are read below.
    ASSERT_TRUE(all_down && one_up);
    SkyState sky;
    // Pins the sky to the moment found, so the result does not depend on the hour at which the
    // test runs.
    sky.fixed_time = *one_up;
    refresh(play, 0.0, sky, false, book, {}, t0);
    EXPECT_GE(play.hud.moonlight, 1);
    EXPECT_LE(play.hud.moonlight, 4);
    EXPECT_TRUE(play.hud.moonlight_changed);
    EXPECT_EQ(play.hud.moonlight_previous, 0);
    EXPECT_EQ(play.hud.changed_at, t0);
    // The next refresh overwrites the level, and it is needed to check that it became the previous
    // one.
    const std::uint8_t level = play.hud.moonlight;
    sky.fixed_time = *all_down;
    refresh(play, 0.0, sky, false, book, {}, t0 + 1s);
    EXPECT_EQ(play.hud.moonlight, 0);
    EXPECT_EQ(play.hud.moonlight_previous, level);
    EXPECT_EQ(play.hud.changed_at, t0 + 1s);
}

TEST_F(CombatFixture, SeasonFromTheSkyClock) {
    SkyState sky;
    // The whole part picks the season and the fraction is how much of it has passed. The day is
    // checked against loose bounds, so the exact length of a season is not fixed here.
    sky.season = 1.5f;  // halfway through summer
    refresh_at(t0);
    refresh(play, 0.0, sky, false, book, {}, t0);
    EXPECT_EQ(play.hud.season_text, "Summer");
    EXPECT_GT(play.hud.season_day, 60u);
    sky.season = -0.5f;  // wraps to 3.5, winter
    refresh(play, 0.0, sky, false, book, {}, t0);
    EXPECT_EQ(play.hud.season_text, "Winter");
    sky.season = 0.02f;
    refresh(play, 0.0, sky, false, book, {}, t0);
    EXPECT_EQ(play.hud.season_text, "Spring");
    EXPECT_LT(play.hud.season_day, 10u);
}

TEST_F(CombatFixture, BannerLinesFadeAndGoForGood) {
    struct Case {
        std::chrono::milliseconds age;
        bool reduce;
        std::array<std::optional<float>, 3> opacity;  // none: the line is gone
    };
    // The three lines end at 2, 4 and 3 seconds and fade evenly over their last 500 ms. At 1750 ms
    // the first has 250 of 500 left, so 0.5. With reduced flashing there is no fade: the line
    // stays full at 1750 and is gone at 2000.
    const Case cases[] = {
        {0ms, false, {1.0f, 1.0f, 1.0f}},
        {1500ms, false, {1.0f, 1.0f, 1.0f}},
        {1750ms, false, {0.5f, 1.0f, 1.0f}},
        {1750ms, true, {1.0f, 1.0f, 1.0f}},
        {2000ms, true, {std::nullopt, 1.0f, 1.0f}},
        {2500ms, false, {std::nullopt, 1.0f, 1.0f}},
        {2750ms, false, {std::nullopt, 1.0f, 0.5f}},
        {3000ms, false, {std::nullopt, 1.0f, std::nullopt}},
        {3750ms, false, {std::nullopt, 0.5f, std::nullopt}},
        {4000ms, true, {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age.count());
        play.hud.settings.reduce_flashing = c.reduce;
        // The lines are set again for every case because level_banner clears the ones that have
        // run out, and a later case would find them missing.
        play.hud.banner_in = {std::string("Discovered: Elm Vale"), t0};
        play.hud.follow_up_in = {std::string("Rest here"), t0};
        play.hud.level_in = {std::string("level"), t0};
        play.hud.level = 7;
        level_banner(play, t0 + c.age);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(play.hud.banners[i].text.has_value(), c.opacity[i].has_value());
            if (c.opacity[i]) {
                EXPECT_NEAR(play.hud.banners[i].opacity, *c.opacity[i], 1e-5);
            }
        }
        if (c.opacity[2]) {
            // The text given for the third line is not what is shown: the line is made from
            // hud.level.
            EXPECT_EQ(play.hud.banners[2].text, "Level 7");
        }
    }
    // A dropped line stays empty even when the clock would keep it.
    level_banner(play, t0);
    // The last case ran at 4000 ms and dropped all three. Going back to t0 gives an age of 0, yet
    // nothing reappears.
    EXPECT_FALSE(play.hud.banners[0].text);
}

TEST_F(CombatFixture, HealthDrainsOnTheSameCharacterOnly) {
    // The return value is the maximum, 100 when neither a combat state nor a stats block gives
    // one. The first health noted has nothing to drain from.
    EXPECT_EQ(note_health(play, "Ana", 80, t0), 100u);
    EXPECT_FALSE(play.hud.health.draining);
    EXPECT_EQ(note_health(play, "Ana", 50, t0 + 1s), 100u);
    EXPECT_TRUE(play.hud.health.draining);
    EXPECT_EQ(play.hud.health.previous, 80u);
    // The old health holds for 400 ms and then fades over 800: at 800 ms half of the fade is over,
    // so 0.5. At weight 0 the view still says draining, so it is the weight that tells when the
    // drain can no longer be seen.
    const std::pair<std::chrono::milliseconds, float> weights[] = {
        {0ms, 1.0f}, {400ms, 1.0f}, {800ms, 0.5f}, {1200ms, 0.0f}, {3000ms, 0.0f}};
    for (const auto& [after, weight] : weights) {
        const VitalsView v = vitals_view(play, t0 + 1s + after);
        EXPECT_TRUE(v.draining);
        EXPECT_NEAR(v.drain_weight, weight, 1e-5) << after.count();
        EXPECT_FLOAT_EQ(v.health_fraction, 0.5f);
        EXPECT_FLOAT_EQ(v.previous_fraction, 0.8f);
    }
    // Another character: no drain, and the change instant stays.
    note_health(play, "Bo", 20, t0 + 5s);
    EXPECT_FALSE(play.hud.health.draining);
    EXPECT_EQ(play.hud.changed_at, t0 + 1s);
    EXPECT_FALSE(vitals_view(play, t0 + 5s).draining);

    // The maximum: the combat state's, else the stats block's; the override wins over the health while it lags.
    play.hud.stats_max_health = 240;
    level_banner(play, t0);
    EXPECT_EQ(note_health(play, "Bo", 20, t0), 240u);
    Combat c;
    // The combat state's maximum wins over the 240 of the stats block even when it is 0. It is
    // then raised to 1, so the health fraction has something to divide by.
    c.max_hp = 0;
    set_combat(c, t0);
    EXPECT_EQ(note_health(play, "Bo", 20, t0), 1u);
    play.hud.health_override = 7;
    note_health(play, "Bo", 20, t0);
    EXPECT_EQ(play.hud.health.health, 20u);  // the shown health is not lagging
    play.hud.health_changing = 1;
    note_health(play, "Bo", 20, t0);
    EXPECT_EQ(play.hud.health.health, 7u);
}

// The pips are the momentum pair as it stands: none without a combat state.
TEST_F(CombatFixture, ThePipsAreTheMomentumPair) {
    EXPECT_EQ(vitals_view(play, t0).pips_total, 0u);
    // Covers none of none, none of five, some, and a full row of twelve, so neither number is cut
    // or derived from the other.
    const std::pair<std::uint8_t, std::uint8_t> pairs[] = {{0, 0}, {0, 5}, {3, 5}, {12, 12}};
    for (const auto& [have, most] : pairs) {
        Combat c;
        c.momentum = {have, most};
        set_combat(c, t0);
        const VitalsView v = vitals_view(play, t0);
        EXPECT_EQ(v.pips_lit, have) << int(have) << "/" << int(most);
        EXPECT_EQ(v.pips_total, most) << int(have) << "/" << int(most);
    }
}

TEST_F(CombatFixture, GaugeCueFollowsCombatOrChanges) {
    Combat c;
    c.in_combat = true;
    c.resource = CombatResource{3, 25, 100, 0};
    c.momentum = {1, 0};
    set_combat(c, t0);
    refresh_at(t0);
    VitalsView v = vitals_view(play, t0);
    EXPECT_EQ(v.cue_weight, 1.0f);
    EXPECT_TRUE(v.resource);
    EXPECT_FLOAT_EQ(v.resource_fraction, 0.25f);
    EXPECT_EQ(v.resource_kind, 3);
    EXPECT_TRUE(v.momentum);
    EXPECT_FALSE(v.momentum_after);
    // Out of combat and nothing cooling: the cue holds a second, then fades over 0.6 s.
    c.in_combat = false;
    set_combat(c, t0);
    refresh_at(t0);
    const std::pair<std::chrono::milliseconds, float> fades[] = {
        {0ms, 1.0f}, {1000ms, 1.0f}, {1300ms, 0.5f}, {1600ms, 0.0f}};
    // At 1300 ms, 300 of the 600 ms of fading are over, which leaves half.
    for (const auto& [after, weight] : fades) {
        EXPECT_NEAR(vitals_view(play, t0 + after).cue_weight, weight, 1e-5) << after.count();
    }

    // On change only: a slot that starts cooling sets the cue; a steady frame does not.
    play = make_play();
    play.hud.settings.cues_on_change = true;
    EXPECT_EQ(vitals_view(play, t0).cue_weight, 0.0f);  // never set
    Combat d;
    d.in_combat = true;
    d.abilities = {ability("Strike")};
    set_combat(d, t0);
    refresh_at(t0);
    // The result is dropped on purpose: looking at the vitals is what notices a change and stamps
    // the cue, so this call has to come before the next one.
    vitals_view(play, t0);
    EXPECT_NEAR(vitals_view(play, t0 + 1600ms).cue_weight, 0.0f, 1e-6);  // first view set it, none since
    d.abilities[0].cooldown = {5000, 5000};
    set_combat(d, t0 + 2s);
    refresh_at(t0 + 2s);
    v = vitals_view(play, t0 + 2s);
    EXPECT_EQ(v.cue_weight, 1.0f);
    // Without a resource the first ability sits on slot 1, so its cooldown is found at index 1.
    EXPECT_TRUE(v.cooling[1]);
    EXPECT_EQ(v.cooldown_seconds[1], 5u);
    // The cue was set again at 2 s. 1300 ms later it has held for one second and is halfway
    // through its fade.
    EXPECT_NEAR(vitals_view(play, t0 + 3300ms).cue_weight, 0.5f, 1e-5);
}

}  // namespace
}  // namespace qm::world_hud
