// test-labels: blows
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qm_client/walk/blows/blows.hpp"

namespace qm::blows {
namespace {

using namespace std::chrono_literals;

// Ids shared by the whole suite. Rig::run passes kOwn as the view's own_id, and kOwn has its gait
// in the Rig rather than in the entity table; the Rig's constructor gives the other two table
// entries.
constexpr std::uint64_t kOwn = 1;
constexpr std::uint64_t kOther = 2;
constexpr std::uint64_t kBeast = 3;

character::Clip clip(std::string name, std::vector<character::ClipMark> marks = {}) {
    character::Clip c;
    c.name = std::move(name);
    c.frame_rate = 30;
    c.marks = std::move(marks);
    return c;
}

// A body whose attack lands 0.2 s in (frame 6 at 30 per second) and whose one-handed swings
// have no mark.
character::Body fighter_body() {
    character::Body body;
    // "hit" and "hit_react" differ on purpose: the first has no mark, the second lands at frame 3,
    // 0.1 s in. The timing tests depend on these frames, so moving a mark shifts the impact
    // instants they expect.
    body.clips = {clip("attack", {{"land", 6}}), clip("attack_heavy"), clip("melee_1h_swing_a"),
                  clip("melee_1h_swing_b"),  clip("hit"),          clip("cast"),
                  clip("smite"),             clip("smite_alt"),    clip("channel_loop"),
                  clip("hit_react", {{"land", 3}})};
    return body;
}

// One call of the view's play callback. The placement is kept beside the name so that a test can
// tell a sound placed in the world from one that is not.
struct Played {
    std::string name;
    audio::SoundPlacement at;
};

// Drives present_blows frame by frame. The combat state, gaits and entity table live here and
// carry over from run to run, while the PresentView is rebuilt each time from the fields below. A
// test therefore changes a field, runs a later instant and reads the result from the state, the
// gaits or the recorded sounds.
struct Rig {
    CombatState state;
    gait::GaitState own_gait;
    walk::EntityTable entities;
    // Shared by every actor, because body_of returns this one object. Clearing its clips takes the
    // clips from all characters at once.
    character::Body body = fighter_body();
    std::vector<Played> played;
    // A skill's position in this list is the index that ability() packs into a line, so ability(0)
    // refers to skills[0].
    std::vector<CombatSkill> skills;
    bool play_present = true;
    std::optional<PresentView::OwnCombat> own_combat;
    std::optional<std::uint32_t> refused;  // heard at the next run only
    std::vector<character::Body> pack;  // the bodies drawn ones index
    // Far later than a default-constructed Instant, so a time left at its default lies well in the
    // past of any run.
    Instant t0 = Instant{} + 1000s;

    Rig() {
        // The id doubles as the x coordinate, which puts kOther at 2 and kBeast at 3, two distinct
        // places.
        for (const std::uint64_t id : {kOther, kBeast}) {
            walk::WalkEntity& e = entities[id];
            e.shown_position = walk::DPoint{static_cast<double>(id), 0.0, 0.0};
        }
        // Sets kBeast apart from kOther. The landing test relies on it: it expects a bite when
        // this character attacks, and hide and a hurt voice when it is struck.
        entities[kBeast].secondary_code = 7;
    }

    // Presents one frame at the given instant. Nothing advances by itself between calls, so
    // whatever falls due between two runs is handled in the later one; tests step to just before
    // and then onto a boundary to pin it down.
    void run(Instant now) {
        PresentView view;
        view.now = now;
        view.own_id = kOwn;
        view.own_gait = &own_gait;
        view.entities = &entities;
        view.body_of = [this](const Actor&) { return &body; };
        // The name arrives as a view, so it is copied into a string of its own; the recorded
        // sounds must outlive the call.
        view.play = [this](std::string_view name, const audio::SoundPlacement& at) {
            played.push_back({std::string(name), at});
        };
        view.play_present = play_present;
        view.own_combat = own_combat;
        // Taking the value out leaves the field empty, so a refusal reaches a single frame even
        // when the test runs many more.
        view.refused = std::exchange(refused, std::nullopt);
        view.skills = skills;
        view.bodies = pack;
        // Tests that leave the pack empty run with the scene not ready and so without drawn
        // bodies. Only the aiming test fills it.
        view.scene_ready = !pack.empty();
        present_blows(state, view);
    }
    // Queues the line behind any already waiting and presents it in the same frame, so `now` is
    // the line's arrival time.
    void at(Instant now, CombatLine line) {
        state.lines.push_back(line);
        run(now);
    }
    std::vector<std::string> sounds() const {
        std::vector<std::string> names;
        for (const Played& p : played) names.push_back(p.name);
        return names;
    }
    // Indexing the table creates a missing entry, so asking for an unknown id would add a
    // character to the test's world.
    gait::GaitState& gait(std::uint64_t id) { return id == kOwn ? own_gait : entities[id].gait; }
};

// An announcement that an attack is on its way. Its 0.3 s counts when the attacker has no clip to
// time the strike; with the marked "attack" clip the impact comes at the mark instead. The
// argument carries a packed ability, and 0 means a plain weapon swing.
CombatLine swing(std::uint64_t actor, std::uint64_t target, std::uint32_t argument = 0) {
    CombatLine l;
    l.kind = line_kind::kSwing;
    l.actor = actor;
    l.target = target;
    l.argument = argument;
    l.seconds = 0.3f;
    return l;
}

// The result of an attack. The amount goes into both number fields. The ability goes into
// ability_flag, not packed into the argument as swing() does it.
CombatLine blow(std::uint64_t actor, std::uint64_t target, std::uint32_t amount, std::uint32_t flags = 0,
                std::uint16_t ability = 0) {
    CombatLine l;
    l.kind = line_kind::kBlow;
    l.actor = actor;
    l.target = target;
    l.amount = amount;
    l.argument = amount;
    l.flags = flags;
    l.ability_flag = ability;
    // The target's health byte after the blow. The health test expects exactly this 100 to be
    // shown from the impact on.
    l.state = 100;
    return l;
}

// The actor is also the target, as for a cast or an effect on oneself. Tests that need another
// target overwrite it afterwards.
CombatLine timed(std::uint8_t kind, std::uint64_t actor, float seconds, std::uint32_t argument = 0,
                 std::uint8_t state = 0) {
    CombatLine l;
    l.kind = kind;
    l.actor = actor;
    l.target = actor;
    l.seconds = seconds;
    l.argument = argument;
    l.state = state;
    return l;
}

// The index goes into the upper 16 bits and the lowest bit is set, so that index 0 still differs
// from the 0 of a line without an ability: ability(0) is 1 and ability(2) is 131073.
std::uint32_t ability(std::uint16_t index) { return (std::uint32_t{index} << 16) | 1u; }

// 0.5 s becomes 0.496 s. A time of 0.001 s would come out at -0.003 s and is raised to 0, as are
// negative times and NaN, while a huge one is capped at an hour.
TEST(BlowTiming, DelaysAreFourMillisecondsShortAndNeverNegative) {
    const struct {
        float seconds;
        double expected;
    } cases[] = {{0.5f, 0.496}, {0.004f, 0.0}, {0.001f, 0.0}, {-2.0f, 0.0},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0}, {1e30f, 3600.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_NEAR(std::chrono::duration<double>(seconds_to_delay(c.seconds)).count(), c.expected, 1e-6);
    }
}

// The rise takes as long as the approach, here 400 ms, so 200 ms gives 0.5. The fall has a fixed
// length of 250 ms: 125 ms after the impact, at 525 ms, the weight is again 0.5, and from 650 ms
// on it is 0.
TEST(BlowTiming, WeightRisesToTheImpactAndFallsWithinAQuarterSecond) {
    const Instant start = Instant{} + 10s;
    Blow b;
    b.start = start;
    b.impact = start + 400ms;
    const struct {
        Clock::duration after_start;
        double weight;
    } cases[] = {{0ms, 0.0}, {200ms, 0.5}, {400ms, 1.0}, {525ms, 0.5}, {650ms, 0.0}, {2s, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::chrono::duration<double>(c.after_start).count());
        EXPECT_NEAR(blow_weight(b, start + c.after_start), c.weight, 1e-9);
    }
    // Released during the approach, it fades from the weight it had then.
    b.released = start + 200ms;
    // The fade takes the same 250 ms but starts from the stored weight: 125 ms after the release
    // half of 0.5 is left, and at 450 ms nothing. The impact at 400 ms no longer raises it.
    b.weight_at_release = 0.5;
    EXPECT_NEAR(blow_weight(b, start + 325ms), 0.25, 1e-9);
    EXPECT_NEAR(blow_weight(b, start + 450ms), 0.0, 1e-9);
    // An impact no later than the start weighs 1 before it.
    Blow instant;
    instant.start = start;
    instant.impact = start;
    EXPECT_EQ(blow_weight(instant, start - 1s), 1.0);
}

// displayed_value remembers what it returned, so each call stands for one frame and the order of
// the calls matters. Character 5 keeps showing 100 because a call returned 100 before the blow was
// queued.
TEST(DisplayedValues, HoldTheShownValueUntilTheBlowLands) {
    Blows b;
    const Instant t = Instant{} + 50s;
    // Never involved: always the actual value.
    EXPECT_EQ(displayed_value(b, 9, 80, t), 80);
    EXPECT_EQ(displayed_value(b, 9, 70, t), 70);

    // A blow queued 0.3 s ahead keeps the value shown before, then takes the actual one.
    EXPECT_EQ(displayed_value(b, 5, 100, t), 100);
    // The queue is filled by hand here, without a combat line. The impact instant itself already
    // counts as landed: at 299 ms the value is still 100, at 300 ms it is 60.
    b.displayed[5].queue.push_back(t + 300ms);
    EXPECT_EQ(displayed_value(b, 5, 60, t + 10ms), 100);
    EXPECT_EQ(displayed_value(b, 5, 60, t + 299ms), 100);
    EXPECT_EQ(displayed_value(b, 5, 60, t + 300ms), 60);

    // Seen first while a blow is queued: the value of that frame, kept until the impact.
    b.displayed[6].queue.push_back(t + 200ms);
    EXPECT_EQ(displayed_value(b, 6, 40, t), 40);
    EXPECT_EQ(displayed_value(b, 6, 30, t + 100ms), 40);
    EXPECT_EQ(displayed_value(b, 6, 30, t + 200ms), 30);

    // A predicted swing that landed 0.5 s ago holds until a second after its impact.
    PredictedSwing s;
    // No queue entry is made for character 7; the predicted swing alone holds the value. The hold
    // ends at the impact plus one second exactly, so 900 ms still shows 90 and 1 s shows 50.
    s.target_id = 7;
    s.impact = t;
    b.predicted_swings.push_back(s);
    EXPECT_EQ(displayed_value(b, 7, 90, t + 500ms), 90);
    EXPECT_EQ(displayed_value(b, 7, 50, t + 900ms), 90);
    EXPECT_EQ(displayed_value(b, 7, 50, t + 1s), 50);
}

// Follows one attack through its whole course: the announcement predicts the impact, the result
// takes over that prediction, then the reaction, the landing sound and the hit stop follow in
// later frames.
TEST(BlowPresentation, ABlowResultLandsAtItsAnnouncedImpactWithOneAttackClip) {
    Rig r;
    r.at(r.t0, swing(kOther, kOwn));
    ASSERT_EQ(r.state.blows.predicted_swings.size(), 1u);
    // Read before the result arrives, because the result removes the prediction. It is t0 + 196
    // ms: the mark at 0.2 s less the 4 ms taken off by seconds_to_delay.
    const Instant impact = r.state.blows.predicted_swings.front().impact;
    EXPECT_EQ(impact, r.t0 + seconds_to_delay(0.2f));  // the clip's "land" mark

    // The result comes 50 ms after the announcement but is scheduled for the instant already
    // predicted. Timing it from its own arrival would land it 50 ms late and out of step with the
    // clip.
    r.at(r.t0 + 50ms, blow(kOther, kOwn, 12));
    EXPECT_TRUE(r.state.blows.predicted_swings.empty());
    ASSERT_EQ(r.state.impacts.scheduled.size(), 1u);
    EXPECT_EQ(r.state.impacts.scheduled[0].at, impact);
    // The attack clip was asked for once, by the announcement, and played its swing.
    EXPECT_EQ(r.gait(kOther).requests, std::vector<std::string>{"attack"});
    EXPECT_EQ(r.sounds(), std::vector<std::string>{"swing.blade"});
    // The floater exists as soon as the result is known, but its start lies at the impact, so the
    // number does not give the blow away early.
    ASSERT_EQ(r.state.floaters.size(), 1u);
    EXPECT_EQ(r.state.floaters[0].text, "12");
    EXPECT_EQ(r.state.floaters[0].style, FloaterStyle::amount_own);
    EXPECT_EQ(r.state.floaters[0].start, impact);

    // The reaction ("hit", no mark) is due 0.1 s before the impact, the landing at it.
    r.run(impact - 101ms);
    EXPECT_TRUE(r.own_gait.requests.empty());
    r.run(impact - 100ms);
    EXPECT_EQ(r.own_gait.requests, std::vector<std::string>{"hit"});
    EXPECT_EQ(r.state.impacts.scheduled.size(), 1u);
    r.run(impact);
    EXPECT_TRUE(r.state.impacts.scheduled.empty());
    // this_frame lists the impacts that landed in the frame just presented, so the blow moves here
    // from the scheduled list.
    ASSERT_EQ(r.state.impacts.this_frame.size(), 1u);
    EXPECT_EQ(r.sounds().back(), "land.blade.flesh");
    // Both sides freeze for the same time: 0.035 s for a plain blow, and 0.075 s for the ability
    // blows in the next test.
    EXPECT_EQ(r.own_gait.hit_stop, 0.035);
    EXPECT_EQ(r.gait(kOther).hit_stop, 0.035);
}

// In these cases the attacker decides the first part of the sound, with an ability turning it to
// "heavy", and the target decides flesh or hide and whether a voice follows.
TEST(BlowPresentation, LandingSoundsFollowAttackerTargetAndWeight) {
    const struct {
        std::uint64_t attacker;
        std::uint64_t target;
        std::uint16_t ability;
        std::vector<std::string> sounds;
        double hit_stop;
    } cases[] = {
        {kBeast, kOther, 0, {"land.bite.flesh"}, 0.035},
        {kOther, kBeast, 1, {"land.heavy.hide", "voice.hurt"}, 0.075},
        {kOwn, kBeast, 0, {"land.blade.hide", "voice.hurt"}, 0.035},
        {kOther, kOwn, 1, {"land.heavy.flesh"}, 0.075},
    };
    for (const auto& c : cases) {
        // The trace number reads as attacker then target: 32 is kBeast striking kOther.
        SCOPED_TRACE(c.attacker * 10 + c.target);
        Rig r;
        r.at(r.t0, blow(c.attacker, c.target, 5, 0, c.ability));
        // By 100 ms the earlier sounds have played while the landing is still to come. Clearing
        // the record here leaves the last run with the landing sounds alone.
        r.run(r.t0 + 100ms);  // the attacker's swing and the target's reaction
        r.played.clear();
        r.run(r.t0 + 10s);
        EXPECT_EQ(r.sounds(), c.sounds);
        EXPECT_EQ(r.gait(c.attacker).hit_stop, c.hit_stop);
        EXPECT_EQ(r.gait(c.target).hit_stop, c.hit_stop);
        // Another character's landing is placed where it is shown.
        const bool placed = c.target != kOwn;
        EXPECT_EQ(std::holds_alternative<audio::World>(r.played.front().at), placed);
    }
}

// The columns vary independently. A miss has neither impact nor reaction but still leaves a hit
// mark; a killing blow lands without a hit reaction; a heal has an impact but no attacker clip,
// hit mark or hit stop. With kMissed set, a flag word of 1 turns "Miss" into "Dodged".
TEST(BlowPresentation, MissesKillsAndHealsPresentTheirOwnWay) {
    const struct {
        const char* name;
        std::uint32_t flags;
        std::uint16_t flag_word;
        bool impact;
        bool reaction;
        std::string text;
        FloaterStyle style;
        bool hit_mark;
    } cases[] = {
        {"hit", 0, 0, true, true, "30", FloaterStyle::amount_other, true},
        {"miss", kMissed, 0, false, false, "Miss", FloaterStyle::notice, true},
        {"dodge", kMissed, 1, false, false, "Dodged", FloaterStyle::notice, true},
        {"killing blow", kKillingBlow, 0, true, false, "30", FloaterStyle::amount_other, true},
        {"heal", kHeal, 0, true, false, "+30", FloaterStyle::heal, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        CombatLine l = blow(kOwn, kOther, 30, c.flags);
        l.flag_word = c.flag_word;
        r.at(r.t0, l);
        // One late frame handles everything that fell due since t0, which is why this_frame still
        // holds the impact five seconds on.
        r.run(r.t0 + 5s);
        const bool heal = (c.flags & kHeal) != 0;
        // Every blow but a heal plays the attacker's clip.
        EXPECT_EQ(r.own_gait.requests.size(), heal ? 0u : 1u);
        EXPECT_EQ(r.gait(kOther).requests.size(), c.reaction ? 1u : 0u);
        EXPECT_EQ(r.state.impacts.this_frame.size(), c.impact ? 1u : 0u);
        ASSERT_EQ(r.state.floaters.size(), 1u);
        EXPECT_EQ(r.state.floaters[0].text, c.text);
        EXPECT_EQ(r.state.floaters[0].style, c.style);
        EXPECT_EQ(r.state.blows.hit_marks.contains(kOther), c.hit_mark);
        if (!c.impact) {
            EXPECT_EQ(r.gait(kOther).hit_stop, 0.0);
        }
        if (heal) {
            EXPECT_EQ(r.sounds().back(), "cast.release");
            EXPECT_EQ(r.gait(kOther).hit_stop, 0.0);
        }
    }
}

// The 9 in the last look slot selects the one-handed class. The first run has to precede the
// swings so that they find the class already set.
TEST(BlowPresentation, OneHandedSwingsAlternateAndCancelledSwingsAreForgotten) {
    Rig r;
    r.entities[kOther].look[walk::kLookSlots - 1] = 9;
    r.run(r.t0);  // the weapon class comes from the look
    // No results follow these swings, so all three predictions stay in the list for the checks
    // below.
    for (int i = 0; i < 3; ++i) r.at(r.t0 + std::chrono::seconds(i + 1), swing(kOther, kOwn));
    r.run(r.t0 + 10s);
    EXPECT_EQ(r.gait(kOther).requests,
              (std::vector<std::string>{"melee_1h_swing_a", "melee_1h_swing_b", "melee_1h_swing_a"}));
    // Without a mark the swing lands at the clip's default strike.
    EXPECT_EQ(r.state.blows.predicted_swings.back().impact, r.t0 + 3s + seconds_to_delay(0.16666667f));

    // A cancel names the same actor and target as the swing it calls off. It removes one of the
    // three predictions, not all of them.
    CombatLine cancel = swing(kOther, kOwn);
    cancel.kind = line_kind::kCancel;
    r.at(r.t0 + 11s, cancel);
    EXPECT_EQ(r.state.blows.predicted_swings.size(), 2u);
}

// The actors are 10 to 74, 65 in all, so the oldest, 10, is dropped and 11 comes first. The last
// one has no entry in the table: its actor has the none tag, and its impact falls 0.296 s after
// the line.
TEST(BlowPresentation, SwingsWithoutAClipTakeTheLineTimeAndOnlySixtyFourAreKept) {
    Rig r;
    r.body.clips.clear();
    for (std::uint64_t i = 0; i < 65; ++i) r.state.lines.push_back(swing(10 + i, kOwn));
    r.run(r.t0);
    ASSERT_EQ(r.state.blows.predicted_swings.size(), kMaxPredictedSwings);
    EXPECT_EQ(r.state.blows.predicted_swings.front().actor_id, 11u);
    const PredictedSwing& last = r.state.blows.predicted_swings.back();
    EXPECT_EQ(last.actor.tag, kNoneTag);
    EXPECT_EQ(last.impact, r.t0 + seconds_to_delay(0.3f));
    EXPECT_TRUE(r.state.cues.empty());
}

// A refusal names the press it answers. One for press 8 still plays its sound but leaves press 7
// waiting; one for press 7 drops the prediction and lets go of its clip.
TEST(BlowPresentation, AnOwnPressIsReleasedWhenRefusedOrForgotten) {
    Rig r;
    const auto predict = [&](Instant at, std::uint32_t press) {
        r.state.blows.own_prediction = OwnPrediction{at, press, 0, "smite"};
    };
    predict(r.t0, 7);
    r.refused = 8;  // another press
    r.run(r.t0 + 100ms);
    EXPECT_EQ(r.sounds(), std::vector<std::string>{"refuse"});
    EXPECT_TRUE(r.state.blows.own_prediction.has_value());
    EXPECT_FALSE(r.own_gait.release_request.has_value());

    r.refused = 7;
    r.run(r.t0 + 200ms);
    EXPECT_FALSE(r.state.blows.own_prediction.has_value());
    EXPECT_EQ(r.own_gait.release_request, "smite");

    // The earlier release request is cleared first, or the last check would pass on the leftover
    // value.
    r.own_gait.release_request.reset();
    predict(r.t0, 9);
    // An unanswered press is kept up to and including 1500 ms and dropped at 1501 ms, with the
    // same release as a refusal.
    r.run(r.t0 + 1500ms);
    EXPECT_TRUE(r.state.blows.own_prediction.has_value());
    r.run(r.t0 + 1501ms);
    EXPECT_FALSE(r.state.blows.own_prediction.has_value());
    EXPECT_EQ(r.own_gait.release_request, "smite");
}

// The line arrives 100 ms after the press. The swing's start goes back to the press at t0, while
// the impact counts from the line's arrival: 100 ms + 196 ms puts it at t0 + 296 ms. The clip is
// the one predicted at the press, "attack", not the skill's "smite", since that is the clip
// already running.
TEST(BlowPresentation, AConfirmedOwnPressTimesTheStrikeFromThePress) {
    Rig r;
    r.skills = {CombatSkill{"Smite", "", "smite", "", "", true}};
    r.state.blows.own_prediction = OwnPrediction{r.t0, 3, 0, "attack"};
    r.at(r.t0 + 100ms, swing(kOwn, kOther, ability(0)));
    EXPECT_FALSE(r.state.blows.own_prediction.has_value());
    ASSERT_EQ(r.state.blows.predicted_swings.size(), 1u);
    EXPECT_EQ(r.state.blows.predicted_swings[0].start, r.t0);
    EXPECT_EQ(r.state.blows.predicted_swings[0].impact, r.t0 + 100ms + seconds_to_delay(0.2f));
    // The press asked for the clip already; the gait is told when the strike lands.
    EXPECT_TRUE(r.state.cues.empty());
    ASSERT_TRUE(r.own_gait.strike_request.has_value());
    EXPECT_EQ(r.own_gait.strike_request->first, "attack");
    // Seconds from the current frame to the strike, not from the press.
    EXPECT_NEAR(r.own_gait.strike_request->second, 0.196, 1e-6);
}

// The third string of a skill is its clip and the fifth its alternate. The three swings, a second
// apart, count up per attacker and so take the clip, the alternate and the clip again.
TEST(BlowPresentation, AlternateSkillClipsFollowTheAbilitySwingCounter) {
    Rig r;
    r.skills = {CombatSkill{"Smite", "", "smite", "", "smite_alt", true},
                CombatSkill{"Channel", "", "channel_loop", "", "", false}};
    for (int i = 0; i < 3; ++i) r.at(r.t0 + std::chrono::seconds(i), swing(kOther, kOwn, ability(0)));
    r.run(r.t0 + 10s);
    EXPECT_EQ(r.gait(kOther).requests, (std::vector<std::string>{"smite", "smite_alt", "smite"}));
    // A held clip plays no swing, but it is an ability action, so a weapon swing right after
    // asks for no clip either.
    r.gait(kOther).requests.clear();
    r.at(r.t0 + 20s, swing(kOther, kOwn, ability(1)));
    // Only 100 ms after the ability action, this swing is still predicted, with "attack" as its
    // clip, so its impact is timed as usual; it is just the clip request that is left out.
    r.at(r.t0 + 20s + 100ms, swing(kOther, kOwn));
    r.run(r.t0 + 30s);
    EXPECT_TRUE(r.gait(kOther).requests.empty());
    EXPECT_EQ(r.state.blows.predicted_swings.back().clip, "attack");
}

// The target stands 1 m away, so a pitch is the arc tangent of the height difference. "hand" rises
// from 0.75 m to 1.2 m, which gives atan(0.45), about 0.42, and it wins over the jaw when both
// joints exist. The strike height is 0.75 m even though the hand bone's pivot is at 1.0 m.
TEST(BlowPresentation, DrawnAttackersAimAtTheChestAndMovingOnesStrikeLater) {
    const auto bone = [](std::string name, float y) {
        character::Bone b;
        b.name = std::move(name);
        b.pivot = Position{0.0f, y, 0.0f};
        return b;
    };
    const struct {
        const char* name;
        std::vector<std::string> strike_joints;
        double speed;
        std::optional<double> pitch;
        bool pending;
    } cases[] = {
        // The hand strikes from 0.75 m: up toward a chest at the attacker's own height.
        {"hand", {"hand_r", "jaw"}, 0.0, std::atan2(0.45, 1.0), false},
        // A jaw at 0.5 m on a 1.2 m chest, with the target 0.3 m higher.
        {"jaw", {"jaw"}, 0.0, std::atan2(0.3, 1.0) - std::atan2(-0.7, 1.0), false},
        {"no strike joint", {}, 0.0, std::nullopt, false},
        {"moving", {"hand_r"}, 0.15, std::atan2(0.45, 1.0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        character::Body attacker;
        attacker.skeleton.push_back(bone("chest", 1.2f));
        for (const std::string& j : c.strike_joints) attacker.skeleton.push_back(bone(j, j == "jaw" ? 0.5f : 1.0f));
        character::Body target;
        target.skeleton.push_back(bone("chest", 1.2f));
        // The order matters: draws refer to bodies by index, and t.body = 1 picks the target. A
        // filled pack also makes the scene ready.
        r.pack = {attacker, target};
        character::CharacterDraw a;
        character::CharacterDraw t;
        t.body = 1;
        t.position = {1.0, std::string_view(c.name) == "jaw" ? 0.3 : 0.0, 0.0};
        // The speed given here separates the last case: at 0.15 the strike is put off and waits in
        // pending_strikes.
        r.state.blows.posed[kOther] = PosedCharacter{a, c.speed};
        r.state.blows.posed[kBeast] = PosedCharacter{t, 0.0};
        r.at(r.t0, swing(kOther, kBeast));
        const auto pitch = r.state.blows.aim_pitches.find(kOther);
        // Without a strike joint there is no entry at all, rather than a pitch of 0.
        ASSERT_EQ(pitch != r.state.blows.aim_pitches.end(), c.pitch.has_value());
        if (c.pitch) {
            // The upper limit is about 35 degrees. The jaw case needs it: 0.291 + 0.611 = 0.902 is
            // cut to 0.611, while 0.42 passes unchanged.
            EXPECT_NEAR(pitch->second.pitch, std::min(*c.pitch, 0.6108652949333191), 1e-5);
            EXPECT_EQ(pitch->second.until, r.t0 + 2s);
        }
        // Standing, it strikes at once when its pose reaches the target; this pack's bodies
        // have no attack clip, so no blow is made.
        EXPECT_EQ(r.state.blows.pending_strikes.size(), c.pending ? 1u : 0u);
        EXPECT_TRUE(r.state.blows.blows.empty());
    }
}

// The lines are still taken off the queue, so they do not pile up and play all at once later.
TEST(BlowPresentation, NothingIsPresentedWithoutACharacterInTheWorld) {
    Rig r;
    r.play_present = false;
    r.at(r.t0, blow(kOther, kOwn, 5));
    EXPECT_TRUE(r.state.lines.empty());
    EXPECT_TRUE(r.state.impacts.scheduled.empty());
    EXPECT_TRUE(r.state.floaters.empty());
}

// The 25 amounts and the alert make 26 floaters for 24 places. Amounts 0 and 1 are dropped, so "2"
// comes first and "!" last.
TEST(Floaters, TheTwentyFifthDropsTheFirstAndSlotsRepeat) {
    Rig r;
    for (std::uint32_t i = 0; i < 25; ++i) {
        CombatLine l = timed(line_kind::kAmount, kOther, 0.0f);
        l.amount = i;
        r.state.lines.push_back(l);
    }
    r.state.lines.push_back(timed(line_kind::kAlert, kBeast, 0.0f));
    r.run(r.t0);
    ASSERT_EQ(r.state.floaters.size(), kMaxFloaters);
    EXPECT_EQ(r.state.floaters.front().text, "2");
    EXPECT_EQ(r.state.floaters.back().text, "!");
    EXPECT_EQ(r.state.floaters.back().style, FloaterStyle::notice);
    const float expected[] = {0.0f, -1.0f, 1.0f};
    // i + 3 is the floater's place in the order of adding, counted from 1, since the front one was
    // the third added. Its remainder by 3 picks the lateral slot: third 0, fourth -1, fifth 1.
    for (std::size_t i = 0; i < r.state.floaters.size(); ++i) {
        EXPECT_EQ(r.state.floaters[i].lateral, expected[(i + 3) % 3]) << i;
    }
    // Dropped floaters stay counted, so the sideways pattern goes on unbroken when the list is
    // full.
    EXPECT_EQ(r.state.floaters_added, 26u);
}

// The amount is left at its default, which shows as "0": a zero is not suppressed. A flag word of
// 1 makes it a heal, with a plus sign and no hit mark, and the target decides between the own and
// other styles.
TEST(Floaters, AmountsWithoutABlowFloatAtOnce) {
    const struct {
        std::uint64_t target;
        std::uint16_t flag_word;
        std::string text;
        FloaterStyle style;
        bool hit_mark;
    } cases[] = {
        {kOwn, 0, "0", FloaterStyle::amount_own, true},
        {kOther, 0, "0", FloaterStyle::amount_other, true},
        {kOther, 1, "+0", FloaterStyle::heal, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + std::to_string(c.target));
        Rig r;
        CombatLine l = timed(line_kind::kAmount, kOther, 0.0f);
        l.target = c.target;
        l.flag_word = c.flag_word;
        r.at(r.t0, l);
        ASSERT_EQ(r.state.floaters.size(), 1u);
        EXPECT_EQ(r.state.floaters[0].text, c.text);
        EXPECT_EQ(r.state.floaters[0].style, c.style);
        EXPECT_EQ(r.state.floaters[0].start, r.t0);
        EXPECT_EQ(r.state.blows.hit_marks.contains(c.target), c.hit_mark);
    }
}

// aux_a of the newest sample is the health byte that reaches health_override when no blow is in
// flight. A character without samples gets no override.
TEST(HealthOverride, TheShownHealthWaitsForTheBlowAndHoldsASecond) {
    Rig r;
    walk::WalkEntity& e = r.entities[kOther];
    walk::TrackSample sample;
    sample.movement.aux_a = 200;
    e.track.push_back(sample);
    r.run(r.t0);
    EXPECT_EQ(e.health_override, std::optional<std::uint8_t>(200));
    EXPECT_FALSE(r.entities[kBeast].health_override.has_value());  // no samples

    // A blow announced at it keeps its byte frozen while it flies, even when the newest
    // sample already drops.
    r.at(r.t0 + 1s, swing(kOwn, kOther));
    const Instant impact = r.state.blows.predicted_swings.front().impact;
    // The drop comes after the swing was announced, so the prediction already holds the 200 when
    // the lower sample appears. Three values take turns: 200 until the impact, the blow's 100 for
    // a second, then the sample's 120.
    e.track.back().movement.aux_a = 120;
    r.at(r.t0 + 1s + 10ms, blow(kOwn, kOther, 5));
    EXPECT_EQ(e.health_override, std::optional<std::uint8_t>(200));
    r.run(impact);
    EXPECT_EQ(e.health_override, std::optional<std::uint8_t>(100));  // the blow's own byte
    // The blow's byte is held a second against a sample that differs, then the sample shows.
    r.run(impact + 900ms);
    EXPECT_EQ(e.health_override, std::optional<std::uint8_t>(100));
    r.run(impact + 1s);
    EXPECT_EQ(e.health_override, std::optional<std::uint8_t>(120));
}

// Guards against per-character maps growing without bound: 100 frames bring 10,000 ids, and after
// the last has left only characters still present may have entries.
TEST(BlowPresentation, CharactersThatLeaveTheTableLeaveNoCountersMarksOrValues) {
    Rig r;
    r.skills = {CombatSkill{"Smite", "", "smite", "", "smite_alt", true}};
    // Ten thousand passers-by, a hundred a frame: each swings an ability, takes a blow and
    // has its value shown, then is released (even ids) or evicted (odd ones) a frame later.
    constexpr std::uint64_t kFirst = 100;
    constexpr std::uint64_t kCount = 10'000;
    constexpr std::uint64_t kPerFrame = 100;
    std::vector<std::uint64_t> arrived;
    Instant now = r.t0;
    for (std::uint64_t base = kFirst; base < kFirst + kCount; base += kPerFrame) {
        now += 50ms;
        // Last frame's arrivals leave before the new ones come, so the next run sees them missing
        // from the table and drops their entries.
        for (const std::uint64_t id : arrived) r.entities.erase(id);
        arrived.clear();
        for (std::uint64_t id = base; id < base + kPerFrame; ++id) {
            r.entities[id].look[walk::kLookSlots - 1] = 9;
            r.state.lines.push_back(swing(id, kOther, ability(0)));
            r.state.lines.push_back(blow(kOther, id, 3));
            r.state.lines.push_back(blow(id, kOwn, 4));
            arrived.push_back(id);
        }
        r.run(now);
        // Shows that the entries really are made; otherwise the empty maps at the end would prove
        // nothing.
        for (const std::uint64_t id : arrived) {
            ASSERT_TRUE(r.state.blows.counters.contains(id)) << id;
            ASSERT_TRUE(r.state.blows.hit_marks.contains(id)) << id;
            ASSERT_TRUE(r.state.blows.last_ability.contains(id)) << id;
            ASSERT_TRUE(r.state.blows.ability_swings.contains(id)) << id;
            // Called for its side effect: asking for the value creates the entry that must later
            // be dropped.
            displayed_value(r.state.blows, id, 40, now);
        }
        displayed_value(r.state.blows, kOwn, 90, now);
    }
    for (const std::uint64_t id : arrived) r.entities.erase(id);
    r.entities.erase(kBeast);
    // Erasing from the table does not touch the combat state. It takes one more presented frame to
    // drop the last hundred.
    r.run(now + 50ms);

    const auto keys = [](const auto& map) {
        std::vector<std::uint64_t> ids;
        for (const auto& entry : map) ids.push_back(entry.first);
        return ids;
    };
    const Blows& b = r.state.blows;
    // The own character is kept beside the table's one remaining character.
    EXPECT_EQ(keys(b.counters), (std::vector<std::uint64_t>{kOther}));
    // The own character is not in the entity table, yet its mark from the passers-by's blows must
    // survive the purge. kOther was announced as a target but took no blow, so it has none.
    EXPECT_EQ(keys(b.hit_marks), (std::vector<std::uint64_t>{kOwn}));
    EXPECT_EQ(keys(b.displayed), (std::vector<std::uint64_t>{kOwn}));
    EXPECT_TRUE(b.last_ability.empty());
    EXPECT_TRUE(b.ability_swings.empty());

    // A character that stays keeps its counters: its next swing goes on alternating.
    r.entities[kOther].look[walk::kLookSlots - 1] = 9;
    // This frame picks up the new weapon class and plays out clips still due from the crowd's
    // blows. Clearing the requests after it leaves just the two new swings.
    r.run(now + 500ms);
    r.gait(kOther).requests.clear();
    for (int i = 0; i < 2; ++i) r.at(now + std::chrono::seconds(i + 1), swing(kOther, kOwn));
    r.run(now + 5s);
    EXPECT_EQ(r.gait(kOther).requests, (std::vector<std::string>{"melee_1h_swing_a", "melee_1h_swing_b"}));
}

// The slot travels in the line's state field. Slot 0 holds its clip 600 ms past the 2 s cast, slot
// 1 lets go at 2 s exactly, and an interrupt or finish line releases it in the frame it arrives.
TEST(Casts, CastsReleaseTheirClipAtTheirEndOrLater) {
    const struct {
        const char* name;
        std::uint8_t slot;
        std::uint8_t ending;  // a line kind that ends it, or 0 for none
        Clock::duration released_after;
    } cases[] = {
        {"slot 0 lingers", 0, 0, 2600ms},
        {"slot 1 ends on time", 1, 0, 2000ms},
        {"interrupted", 1, line_kind::kCastInterrupt, 500ms},
        {"finished", 1, line_kind::kCastFinish, 500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.at(r.t0, timed(line_kind::kCastStart, kOther, 2.0f, 0, c.slot));
        EXPECT_EQ(r.state.cues.size(), 1u);
        EXPECT_EQ(r.state.cues[0].clip, "cast");
        r.run(r.t0 + c.released_after - 1ms);
        EXPECT_FALSE(r.gait(kOther).release_request.has_value());
        if (c.ending != 0) {
            r.at(r.t0 + c.released_after, timed(c.ending, kOther, 0.0f));
        } else {
            r.run(r.t0 + c.released_after);
        }
        EXPECT_EQ(r.gait(kOther).release_request, "cast");
        EXPECT_TRUE(r.state.blows.casts.empty());
    }
}

// The fourth string of the skill is the clip played on release. It is held for 800 ms by default;
// the 5 s effect arriving at 100 ms moves the end to 5100 ms, so at 2 s, well past the default, it
// is still held.
TEST(Casts, AChannelledReleaseClipIsHeldLengthenedAndEndedByItsEffect) {
    Rig r;
    r.skills = {CombatSkill{"Drain", "", "cast", "channel_loop", "", false}};
    CombatLine finish = timed(line_kind::kCastFinish, kOther, 0.0f);
    finish.flag_word = 1;
    finish.amount = 0;
    r.at(r.t0, finish);
    ASSERT_EQ(r.state.blows.held_clips.size(), 1u);
    EXPECT_EQ(r.state.blows.held_clips[0].end, r.t0 + 800ms);

    // An effect of the same skill on the caster lengthens it...
    CombatLine effect = timed(line_kind::kEffect, kOther, 5.0f, ability(0), 4);
    r.at(r.t0 + 100ms, effect);
    EXPECT_EQ(r.state.blows.held_clips[0].end, r.t0 + 5100ms);
    r.run(r.t0 + 2s);
    EXPECT_FALSE(r.gait(kOther).release_request.has_value());
    // ...and its removal ends it: released the next frame.
    r.at(r.t0 + 3s, timed(line_kind::kEffectRemoved, kOther, 0.0f, 0, 4));
    EXPECT_FALSE(r.state.blows.effects.contains(kOther));
    EXPECT_FALSE(r.gait(kOther).release_request.has_value());
    r.run(r.t0 + 3s + 16ms);
    EXPECT_EQ(r.gait(kOther).release_request, "channel_loop");
    EXPECT_TRUE(r.state.blows.held_clips.empty());
}

// An effect is identified by its slot together with its source, and a source of 0 counts as one of
// its own. Five lines in slot 3 thus leave three entries, each in the place where it was first
// added.
TEST(Casts, EffectsOfOneSlotAreReplacedOnlyBySameSource) {
    Rig r;
    r.state.lines.push_back(timed(line_kind::kEffect, kOther, 5.0f, ability(2), 3));
    r.state.lines.push_back(timed(line_kind::kEffect, kOther, 9.0f, ability(2), 3));  // replaces
    r.state.lines.push_back(timed(line_kind::kEffect, kOther, 5.0f, ability(4), 3));  // adds
    r.state.lines.push_back(timed(line_kind::kEffect, kOther, 5.0f, 0, 3));           // adds, plain
    r.state.lines.push_back(timed(line_kind::kEffect, kOther, 1.0f, 0, 3));           // replaces plain
    r.run(r.t0);
    const std::vector<TimedEffect>& list = r.state.blows.effects.at(kOther);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].end, r.t0 + 9s);
    EXPECT_EQ(list[1].source, ability(4));
    EXPECT_EQ(list[2].end, r.t0 + 1s);
    // An effect is gone at its end instant, so both the 5 s and the 1 s entry have left by now.
    // When the last one goes, the character's key goes with it, not just the list's contents.
    r.run(r.t0 + 5s);
    ASSERT_EQ(r.state.blows.effects.at(kOther).size(), 1u);
    r.run(r.t0 + 9s);
    EXPECT_TRUE(r.state.blows.effects.empty());
}

// The marks last 0 to 32 s, 33 in all for 32 places. A mark stays 350 ms past its end, so the 1 s
// one is there at 1349 ms and gone at 1350 ms; a timed state has no such extra and goes at 2 s
// sharp.
TEST(Casts, GroundMarksAndTimedStatesExpire) {
    Rig r;
    for (int i = 0; i < 33; ++i) r.state.lines.push_back(timed(line_kind::kGroundMark, kOther, static_cast<float>(i)));
    r.state.lines.push_back(timed(line_kind::kTimedState, kOther, 2.0f));
    r.run(r.t0);
    ASSERT_EQ(r.state.blows.ground_marks.size(), kMaxGroundMarks);
    EXPECT_EQ(r.state.blows.ground_marks.front().end, r.t0 + 1s);  // the 0 s one was dropped
    EXPECT_EQ(r.state.blows.ground_marks.front().lasting, 1);
    r.run(r.t0 + 1349ms);
    EXPECT_EQ(r.state.blows.ground_marks.size(), kMaxGroundMarks);
    r.run(r.t0 + 1350ms);
    EXPECT_EQ(r.state.blows.ground_marks.size(), kMaxGroundMarks - 1);
    EXPECT_TRUE(r.state.blows.timed_states.contains(kOther));
    r.run(r.t0 + 2s);
    EXPECT_FALSE(r.state.blows.timed_states.contains(kOther));
}

// The first number of OwnCombat says casting, the second guarding. Cues come when a value turns
// on, not while it stays on: three frames 16 ms apart give one sound or one "brace". The test body
// has no clip of that name; the request is made all the same.
TEST(Casts, OwnCastingAndGuardingCueOncePerStart) {
    Rig r;
    r.own_combat = PresentView::OwnCombat{1, 0};
    for (int i = 0; i < 3; ++i) r.run(r.t0 + std::chrono::milliseconds(16 * i));
    EXPECT_EQ(r.sounds(), std::vector<std::string>{"cast.start"});
    EXPECT_TRUE(r.own_gait.casting);
    EXPECT_TRUE(r.state.impacts.glow);
    r.own_combat = PresentView::OwnCombat{0, 300};
    for (int i = 0; i < 3; ++i) r.run(r.t0 + 1s + std::chrono::milliseconds(16 * i));
    EXPECT_FALSE(r.own_gait.casting);
    EXPECT_EQ(r.own_gait.requests, std::vector<std::string>{"brace"});
    // A frame without own combat data forgets what was on, so both cues come again when the data
    // returns.
    r.own_combat.reset();
    r.run(r.t0 + 2s);
    r.own_combat = PresentView::OwnCombat{1, 300};
    r.run(r.t0 + 3s);
    EXPECT_EQ(r.sounds(), (std::vector<std::string>{"cast.start", "cast.start"}));
    EXPECT_EQ(r.own_gait.requests, (std::vector<std::string>{"brace", "brace"}));
}

TEST(Interning, EqualTextsShareOneCopy) {
    const std::string a = "melee_heavy_finisher";
    const std::string_view first = intern_name(a);
    // The argument is a temporary that is gone after this line. The returned view has to point at
    // the stored copy, or the comparisons below would read freed memory.
    const std::string_view second = intern_name(std::string(a));
    EXPECT_EQ(first, a);
    EXPECT_EQ(first.data(), second.data());
    EXPECT_NE(first.data(), a.data());
}

}  // namespace
}  // namespace qm::blows
