// test-labels: blows walk_frame
#include "qm_client/walk/blows/walk_blows.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/combat_lines.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::blows {
namespace {

namespace we = walk::world_event;

// Follows one blow through whole walk frames: the first schedules it with its cue and floating
// number, the second lands it, and a reset later drops another that is still scheduled. The blow
// goes in through the channel, so the receive step is tested along with the presentation.
TEST(WalkBlows, AReceivedBlowBecomesAScheduledImpactAndAReactionCue) {
    walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_TRUE(walk.play.has_value());
    auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    walk::FrameIo io;
    std::FILE* sink = std::tmpfile();
    io.out = sink;
    io.err = sink;
    // Indexing creates entity 6, the target. The attacker, 5, is not put in the table, and the
    // blow must be scheduled all the same.
    walk.entities[6].shown_position = walk::DPoint{1.0, 2.0, 3.0};

    we::CombatItem hit;
    hit.kind = session::kCombatItemKinds[1];
    hit.source = 5;
    hit.target = 6;
    hit.line.kind = 1;
    // The 17 is the number that the floating text must show below.
    hit.line.detail = wire::combat_detail::Kind1{17, 120, true, false, false};
    // The index picks the event by its position in WorldEvent, so a change to the order there must
    // be followed here.
    ASSERT_TRUE(tx.send(walk::WorldEvent{std::in_place_index<33>, we::CombatItems{40, {hit}}}));

    ASSERT_TRUE(walk::frame(walk, false, io));
    // A reference, not a copy, so the checks after later frames read the state as those frames
    // left it.
    const CombatState& combat = walk.frame.combat;
    // Empty because the presentation drains the queue in the same frame that received the item.
    EXPECT_TRUE(walk.frame.combat_lines.empty());
    ASSERT_EQ(combat.impacts.scheduled.size(), 1u);
    EXPECT_EQ(combat.impacts.scheduled[0].attacker, (Actor{kOtherTag, 5}));
    EXPECT_EQ(combat.impacts.scheduled[0].target, (Actor{kOtherTag, 6}));
    EXPECT_EQ(combat.impacts.scheduled[0].kind, impact_kind::kLight);
    ASSERT_EQ(combat.cues.size(), 1u);
    EXPECT_EQ(combat.cues[0].clip, "hit");
    ASSERT_EQ(combat.floaters.size(), 1u);
    EXPECT_EQ(combat.floaters[0].text, "17");

    // The next frame lands it: the target reacts and freezes for its hit-stop.
    ASSERT_TRUE(walk::frame(walk, false, io));
    EXPECT_TRUE(combat.impacts.scheduled.empty());
    EXPECT_EQ(combat.impacts.this_frame.size(), 1u);
    EXPECT_TRUE(combat.cues.empty());
    // The cue has left the combat state and become a request on the target's own gait, once and
    // not twice.
    EXPECT_EQ(walk.entities[6].gait.requests, std::vector<std::string>{"hit"});
    EXPECT_EQ(walk.entities[6].gait.hit_stop, 0.035);

    // A world restart forgets what is still on its way.
    ASSERT_TRUE(tx.send(walk::WorldEvent{std::in_place_index<33>, we::CombatItems{41, {hit}}}));
    // This frame has to come before the reset: it puts the blow in the schedule, and without it
    // the checks below would pass with nothing to forget.
    ASSERT_TRUE(walk::frame(walk, false, io));
    ASSERT_EQ(combat.impacts.scheduled.size(), 1u);
    ASSERT_TRUE(tx.send(walk::WorldEvent{std::in_place_index<43>, we::SessionReset{}}));
    ASSERT_TRUE(walk::frame(walk, false, io));
    EXPECT_TRUE(combat.impacts.scheduled.empty());
    EXPECT_TRUE(combat.cues.empty());
    std::fclose(sink);
}

// A walk in the world whose own character is known, fed through its inbound channel.
struct OwnRig {
    // Differs from the ids 5 and 40 used in the swings, so a swing counts as the own one just when
    // its source is 77.
    static constexpr std::uint64_t kOwnId = 77;
    walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    walk::WorldEventSender tx;
    walk::FrameIo io;
    std::FILE* sink = std::tmpfile();

    OwnRig() {
        auto [sender, receiver] = channel::unbounded<walk::WorldEvent>();
        tx = std::move(sender);
        walk.events_rx.emplace(std::move(receiver));
        io.out = sink;
        io.err = sink;
        walk.frame.own = walk::OwnReport{};
        // The presentation takes the own id from this report and ignores 0. Without it no swing
        // would be known as the own one, and no health override would be written.
        walk.frame.own->own_character = kOwnId;
    }
    // Closing here also covers a test that a fatal assertion leaves early. `out` and `err` share
    // the one file, so it is closed once.
    ~OwnRig() { std::fclose(sink); }

    // A failed ASSERT leaves just this function: the failure is recorded, but the calling test
    // runs on.
    void send(walk::WorldEvent event) { ASSERT_TRUE(tx.send(std::move(event))); }
    // The world's answer to the bar's press, as the session hands it on: the bar's end of the
    // wait, then the play event.
    void answer(std::uint32_t press, std::uint32_t error) {
        // Error 0 stands for a press that went well, so the last field is true exactly then.
        send(walk::WorldEvent{std::in_place_index<1>, we::RequestFinished{press, error, error == 0}});
        wire::PlayEvent played;
        played.press = press;
        played.error = error;
        send(walk::WorldEvent{std::in_place_index<9>, we::Play{played}});
    }
    // Announces a swing by `actor` at `target`. An empty `ability` makes it a weapon swing, which
    // must not confirm a predicted skill.
    void swing(std::uint64_t actor, std::uint64_t target, std::optional<std::uint16_t> ability, float seconds) {
        we::CombatItem item;
        item.kind = session::kCombatItemKinds[0];
        item.source = actor;
        item.target = target;
        item.seconds = seconds;
        item.line.kind = 0;
        item.line.amount = ability;
        item.line.detail = wire::combat_detail::Kind0{};
        send(walk::WorldEvent{std::in_place_index<33>, we::CombatItems{1, {item}}});
    }
};

constexpr std::uint32_t kPress = 7;
// Kept different from the press number, so that code comparing a skill with a press would not pass
// by luck. The cases use 8 as another press and 3 as another skill.
constexpr std::uint16_t kSkill = 2;

// The own press's predicted swing lives until the world announces it, refuses the press or
// lets 1.5 s pass; only the last two let its clip go.

TEST(WalkBlows, AnOwnPressIsConfirmedRefusedOrForgotten) {
    using namespace std::chrono_literals;
    // `kept` and `released` describe the prediction after one frame. Both false means confirmed:
    // the prediction is gone, but its clip plays on without a release.
    struct Case {
        const char* what;
        Clock::duration pressed_ago;
        std::function<void(OwnRig&)> tell;
        bool kept;
        bool released;
    };
    // The waits of 1 s and 1.6 s lie on either side of the 1.5 s limit. The shorter one leaves
    // half a second of slack, so a slow frame does not make it expire.
    const Case cases[] = {
        {"a refusal of the press", 0s, [](OwnRig& r) { r.answer(kPress, 61030); }, false, true},
        {"a refusal of another press", 0s, [](OwnRig& r) { r.answer(kPress + 1, 61030); }, true, false},
        {"the press finished well", 0s, [](OwnRig& r) { r.answer(kPress, 0); }, true, false},
        {"unconfirmed for 1.6 s", 1600ms, [](OwnRig&) {}, false, true},
        {"unconfirmed for 1 s", 1s, [](OwnRig&) {}, true, false},
        {"the world announces the own swing of the skill", 0s,
         [](OwnRig& r) { r.swing(OwnRig::kOwnId, 40, kSkill, 0.5f); }, false, false},
        {"the world announces an own swing of another skill", 0s,
         [](OwnRig& r) { r.swing(OwnRig::kOwnId, 40, kSkill + 1, 0.5f); }, true, false},
        {"the world announces an own weapon swing", 0s,
         [](OwnRig& r) { r.swing(OwnRig::kOwnId, 40, std::nullopt, 0.5f); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so no prediction, swing or release request carries over from
        // the one before.
        OwnRig r;
        ASSERT_TRUE(r.walk.play.has_value());
        // The press is dated back instead of waited for, which keeps the test quick.
        const Instant pressed = Clock::now() - c.pressed_ago;
        Blows& b = r.walk.frame.combat.blows;
        // The prediction is written straight into the state, so no key press is needed. Its clip
        // name is the one the release request must carry.
        b.own_prediction = OwnPrediction{pressed, kPress, kSkill, intern_name("swing_release")};
        c.tell(r);
        ASSERT_TRUE(walk::frame(r.walk, false, r.io));
        EXPECT_EQ(b.own_prediction.has_value(), c.kept);
        EXPECT_FALSE(r.walk.play->last_refusal.has_value());  // read once
        // Comparing the whole optional also proves that a kept or confirmed press asks for no
        // release.
        EXPECT_EQ(r.walk.frame.own_gait.release_request, c.released ? std::optional<std::string>("swing_release")
                                                                    : std::nullopt);
        if (!b.predicted_swings.empty()) {
            // A confirmed press times the swing from the press; any other swing starts now.
            const bool confirmed = !c.kept && !c.released;
            // Tested in both directions: the announced skill 2 must start at `pressed`, while
            // skill 3 or a weapon swing must start at a later time, since `pressed` was read
            // before the frame ran.
            EXPECT_EQ(b.predicted_swings.back().start == pressed, confirmed);
        }
    }
}

// The own health shown lags behind the health while a blow at the own character is on its way,
// and the HUD's health bar takes the lagging value only then.
TEST(WalkBlows, TheOwnHealthShownLagsWhileABlowIsOnItsWay) {
    OwnRig r;
    ASSERT_TRUE(r.walk.play.has_value());
    play::Play& play = *r.walk.play;
    Character own;
    own.name = "Bo";
    own.hp = 100;
    // The health is written to the HUD only when the snapshot has a character, so this must be set
    // before the first frame.
    play.snapshot.character = own;
    struct Step {
        const char* what;
        std::int32_t hp;
        bool swing_at_own;
        std::uint32_t shown;
        std::uint32_t changing;
    };
    // The steps share one rig and depend on their order: the 90 held in the last step is the
    // health that the second step left.
    const Step steps[] = {
        {"the first health is shown as it is", 100, false, 100, 0},
        {"a change with nothing on its way is shown at once", 90, false, 90, 0},
        {"a swing at the own character holds the health it had", 60, true, 90, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        play.snapshot.character->hp = s.hp;
        // The swing and the new health reach the same frame, so the health is already 60 while the
        // blow has yet to land, and the 90 from before stays on show.
        if (s.swing_at_own) r.swing(5, OwnRig::kOwnId, std::nullopt, 2.0f);
        ASSERT_TRUE(walk::frame(r.walk, false, r.io));
        // The override is filled in even when nothing lags, as with 100 in the first step; it is
        // the flag checked next that tells the two situations apart.
        EXPECT_EQ(play.hud.health_override, std::optional<std::uint32_t>(s.shown));
        EXPECT_EQ(play.hud.health_changing, s.changing);
        EXPECT_EQ(play.hud.health.health, s.shown);
    }
}

}  // namespace
}  // namespace qm::blows
