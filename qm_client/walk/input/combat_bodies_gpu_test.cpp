// test-labels: pick walk_input gpu
// What the own body can do in a fight, with the bodies installed in a world renderer on the
// validated software device: whether its attack clip reaches a creature where both are drawn,
// and which swing clip an ability plays at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <numbers>

#include "qm_client/walk/blows/testing/bodies.hpp"
#include "qm_client/walk/blows/walk_blows.hpp"
#include "qm_client/walk/input/targets.hpp"
#include "qm_client/walk/pick/actions.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/character_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using blows_testing::bone;
using blows_testing::still_clip;

constexpr std::uint8_t kRoot = character::kRootParent;
constexpr std::uint64_t kOwnId = 9;
constexpr std::uint64_t kCreature = 40;
enum BodyIndex : std::uint64_t { fighter = 0, post = 1 };

// A drawable box carrying the bones, clips and capsule radii of a hand-made body.
character::Body drawable(std::vector<character::Bone> skeleton, std::vector<character::Clip> clips,
                         std::vector<float> radii = {}) {
    character::Body body = world::testing::box_body({.bones = skeleton.size(), .clips = {}});
    const character::Body shape = blows_testing::body_of(std::move(skeleton), std::move(clips), std::move(radii));
    body.skeleton = shape.skeleton;
    body.clips = shape.clips;
    body.ragdoll = shape.ragdoll;
    return body;
}

character::Clip marked(character::Clip clip, std::string mark) {
    clip.marks.push_back({std::move(mark), 0});
    return clip;
}

// The fighter faces -z; its hand reaches 0.6 m ahead in "attack", but its "idle" stands it
// 0.5 m back, so a reach worked out from the pose it stands in falls 0.5 m short. The post is a
// capsule of radius 0.3.
std::vector<character::Body> bodies() {
    const auto fighter_bones = std::vector{bone("root", kRoot, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
                                           bone("hand_r", 0, {0.0f, 1.0f, -0.2f}, {0.0f, 1.0f, -0.6f})};
    return {
        drawable(fighter_bones, {still_clip("idle", 2, {0.0f, 0.0f, 0.5f}), marked(still_clip("attack", 2), "land"),
                                 marked(still_clip("swing", 2), "release"), still_clip("swing_release", 2),
                                 still_clip("swing_alt", 2), still_clip("attack_heavy", 2)}),
        drawable({bone("root", kRoot, {0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f})}, {still_clip("idle", 1)}, {0.3f}),
    };
}

character::CharacterDraw draw_of(BodyIndex body, double x) {
    character::CharacterDraw draw;
    draw.body = body;
    draw.position = {x, 0.0, 0.0};
    return draw;
}

class CombatBodies : public world::testing::WorldTest {
protected:
    std::FILE* quiet = std::tmpfile();
    qm::testing::TempFolder packs;
    std::optional<Walk> walk;
    WalkClock::time_point now = WalkClock::now();

    void SetUp() override {
        WorldTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        make_renderer(32, 32);
        std::vector<character::Body> list = bodies();
        const auto count = static_cast<std::uint32_t>(list.size());
        auto continent = gpu::create_continent_resources(renderer().gpu_context(),
                                                         world::testing::character_scene(std::move(list)), false, count);
        ASSERT_TRUE(continent.has_value()) << continent.error();
        renderer().install_continent(std::move(*continent));
        WalkEntry entry;
        entry.packs_folder = packs.path();
        walk.emplace(Walk::create(std::move(entry), quiet));
        walk->world_renderer = WorldRendererBox(new world::WorldRenderer(std::move(*renderer_)));
        renderer_.reset();
        walk->phase = phase::InWorld{};
        walk->play = play::Play::create({}, {});
        walk->frame.own = OwnReport{};
        walk->frame.own->own_character = kOwnId;
    }

    void TearDown() override {
        walk.reset();
        std::fclose(quiet);
        WorldTest::TearDown();
    }

    // The creature `x` metres east, in the entity table and drawn there.
    void creature_at(double x, bool drawn = true) {
        WalkEntity e;
        TrackSample s;
        s.movement.x = static_cast<std::int32_t>(std::lround(x * 64));
        s.movement.aux_a = 1;
        e.track.push_back(s);
        walk->entities[kCreature] = e;
        auto& posed = walk->frame.combat.blows.posed;
        posed.erase(kCreature);
        if (drawn) posed[kCreature] = blows::PosedCharacter{draw_of(post, x), 0.0};
    }
};

TEST_F(CombatBodies, TheAttackClipsStrikeDecidesTheReachWhereBothAreDrawn) {
    // The sheet's reach alone would say 4.5 m.
    Combat combat;
    combat.attack_range_m = 5.0f;
    walk->play->hud.combat = world_hud::TimedCombat{combat, now};
    walk->frame.combat.blows.posed[kOwnId] = blows::PosedCharacter{draw_of(fighter, 0.0), 0.0};
    struct Case {
        const char* what;
        double x;
        bool drawn;
        pick::AttackReach reach;
    };
    const Case cases[] = {
        // The hand lands 0.6 m ahead, the post's surface 0.3 m short of its centre.
        {"the strike lands 0.2 m short", 1.1, true, pick::AttackReach::in_reach},
        {"the strike lands 0.25 m short", 1.15, true, pick::AttackReach::in_reach},
        {"the strike lands 0.3 m short", 1.2, true, pick::AttackReach::out_of_reach},
        {"behind the fighter it turns to strike", -1.1, true, pick::AttackReach::in_reach},
        {"a creature not drawn falls back to the sheet", 4.0, false, pick::AttackReach::in_reach},
        {"past the sheet's reach when not drawn", 4.6, false, pick::AttackReach::out_of_reach},
        {"past 8 m nothing is asked", 8.1, true, pick::AttackReach::out_of_reach},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        creature_at(c.x, c.drawn);
        EXPECT_EQ(pick::attack_in_reach(*walk, kCreature), c.reach);
    }
    // An own body without an attack clip leaves it to the sheet as well.
    walk->frame.combat.blows.posed[kOwnId] = blows::PosedCharacter{draw_of(post, 0.0), 0.0};
    creature_at(3.0);
    EXPECT_EQ(pick::attack_in_reach(*walk, kCreature), pick::AttackReach::in_reach);
}

TEST_F(CombatBodies, AnAbilitysSwingAlternatesItsClipsAndFallsBackToTheHeavyAttack) {
    CombatAbility blow;
    blow.range_m = 3.0f;
    blow.damage = {1, 5};
    Combat combat;
    combat.abilities = {blow};
    walk->play->hud.combat = world_hud::TimedCombat{combat, now};
    struct Case {
        const char* what;
        CombatSkill skill;
        std::vector<std::string> clips;  // of three uses
    };
    const Case cases[] = {
        {"release and alternate take turns", {"", "", "swing", "swing_release", "swing_alt"},
         {"swing_release", "swing_alt", "swing_release"}},
        {"without a release the clip takes the even turns", {"", "", "swing", "", "swing_alt"},
         {"swing", "swing_alt", "swing"}},
        {"a release alone", {"", "", "swing", "swing_release", ""}, {"swing_release", "swing_release", "swing_release"}},
        {"a clip the body lacks plays the heavy attack", {"", "", "kick", "", ""},
         {"attack_heavy", "attack_heavy", "attack_heavy"}},
        {"no clip at all plays the heavy attack", {}, {"attack_heavy", "attack_heavy", "attack_heavy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        walk->play->snapshot.skills = {c.skill};
        walk->frame.combat.blows.ability_swings.clear();
        walk->frame.own_gait.requests.clear();
        for (int i = 0; i < 3; ++i) perform_ability(*walk, 0, true, now);
        EXPECT_EQ(walk->frame.own_gait.requests, c.clips);
        ASSERT_TRUE(walk->frame.combat.blows.own_prediction.has_value());
        EXPECT_EQ(walk->frame.combat.blows.own_prediction->clip, c.clips.back());
    }

    // Not faced: the world is asked, nothing is played.
    walk->frame.own_gait.requests.clear();
    walk->frame.combat.blows.own_prediction.reset();
    perform_ability(*walk, 0, false, now);
    EXPECT_TRUE(walk->frame.own_gait.requests.empty());
    EXPECT_FALSE(walk->frame.combat.blows.own_prediction.has_value());
}

TEST_F(CombatBodies, ANinthSwingInOneFrameIsNotQueuedButStillRecorded) {
    CombatAbility blow;
    blow.range_m = 3.0f;
    blow.damage = {1, 5};
    Combat combat;
    combat.abilities = {blow};
    walk->play->hud.combat = world_hud::TimedCombat{combat, now};
    walk->play->snapshot.skills = {CombatSkill{"", "", "swing", "swing_release", "swing_alt"}};
    for (int i = 0; i < 8; ++i) perform_ability(*walk, 0, true, now);
    ASSERT_EQ(walk->frame.own_gait.requests.size(), 8u);
    EXPECT_EQ(walk->frame.own_gait.requests.back(), "swing_alt");
    perform_ability(*walk, 0, true, now + 10ms);
    EXPECT_EQ(walk->frame.own_gait.requests.size(), 8u);
    EXPECT_EQ(walk->frame.combat.blows.ability_swings[blows::kOwnCounterId], 9u);
    ASSERT_TRUE(walk->frame.combat.blows.own_prediction.has_value());
    EXPECT_EQ(walk->frame.combat.blows.own_prediction->clip, "swing_release");
    EXPECT_EQ(walk->frame.combat.blows.own_prediction->pressed, now + 10ms);
}

// The world's announcement of the own press's swing finds the prediction: the swing is timed
// from the press, its clip is not asked for again, and the strike is timed to the impact.
TEST_F(CombatBodies, TheAnnouncedOwnSwingIsTimedFromThePress) {
    CombatAbility blow;
    blow.range_m = 3.0f;
    blow.damage = {1, 5};
    blow.skill = 0;
    Combat combat;
    combat.abilities = {blow};
    walk->play->hud.combat = world_hud::TimedCombat{combat, now};
    walk->play->snapshot.skills = {CombatSkill{"", "", "swing", "swing_release", ""}};
    // The blows find the own body by the character's look.
    walk->play->snapshot.character = Character{};
    perform_ability(*walk, 0, true, now);
    const blows::Blows& b = walk->frame.combat.blows;
    ASSERT_TRUE(b.own_prediction.has_value());
    EXPECT_EQ(b.own_prediction->press, walk->play->press_counter);
    EXPECT_EQ(b.own_prediction->ability_index, 0);
    EXPECT_EQ(walk->frame.own_gait.requests, std::vector<std::string>{"swing_release"});

    world_event::CombatItem swing;
    swing.source = kOwnId;
    swing.target = kCreature;
    swing.line.kind = 0;
    swing.line.amount = 0;  // skill 0
    swing.line.detail = wire::combat_detail::Kind0{};
    walk->frame.combat_lines.push_back(swing);
    blows::present_blows(*walk, now + 50ms);

    EXPECT_FALSE(b.own_prediction.has_value());
    ASSERT_EQ(b.predicted_swings.size(), 1u);
    EXPECT_EQ(b.predicted_swings[0].start, now);
    EXPECT_EQ(b.predicted_swings[0].clip, "swing_release");
    EXPECT_TRUE(walk->frame.combat.cues.empty());  // the press asked for the clip
    ASSERT_TRUE(walk->frame.own_gait.strike_request.has_value());
    EXPECT_EQ(walk->frame.own_gait.strike_request->first, "swing_release");
    // A clip without a mark strikes at its default, 4 ms early.
    EXPECT_NEAR(walk->frame.own_gait.strike_request->second, 0.16666667 - 0.004, 1e-6);
}

}  // namespace
}  // namespace qm::walk
