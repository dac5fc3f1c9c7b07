// test-labels: walk_input verification
#include "qm_client/walk/input/targets.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/input/intentions.hpp"
#include "qm_client/walk/input/macro_activations.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

// Metres are rounded to the 1/64 m steps of a movement record, so a test distance can shift
// slightly: 0.04 m becomes 3/64, about 0.047 m.
WalkEntity creature_at(double x, double z, std::uint8_t engage = 1, std::uint8_t state = 0) {
    WalkEntity e;
    TrackSample s;
    s.movement.x = static_cast<std::int32_t>(std::lround(x * 64));
    s.movement.z = static_cast<std::int32_t>(std::lround(z * 64));
    s.movement.aux_a = engage;
    s.movement.aux_b = state;
    e.track.push_back(s);
    e.secondary_code = 3;
    return e;
}

// A walk in the world with a fresh play state and a default own report, from whose position the
// distances and bearings below are measured.
struct TargetsTest : ::testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    WalkClock::time_point now = WalkClock::now();

    void SetUp() override {
        walk.play = play::Play::create({}, {});
        walk.phase = phase::InWorld{};
        walk.frame.own = OwnReport{};
    }

    // The arrival time is given by the test, so a cooldown can be run down by passing a later
    // `now` instead of sleeping.
    void sheet(Combat combat, WalkClock::time_point at) { walk.play->hud.combat = world_hud::TimedCombat{combat, at}; }

    // The list requests are left out because a fresh play state asks for them by itself; what
    // remains comes from the calls under test.
    std::vector<play::PlayAction> registered() const {
        std::vector<play::PlayAction> out;
        for (const play::PendingAction& a : walk.play->pending_actions) {
            if (!std::holds_alternative<play_intent::List>(a.action)) out.push_back(a.action);
        }
        return out;
    }
};

// Even after rounding to about 0.047 m, entity 4 stays under the 5 cm limit. Facing it therefore
// reports true and leaves target_facing unset, so no caller would wait for it.
TEST_F(TargetsTest, AnEntityCloserThanFiveCentimetresHasNoBearingAndCountsAsFaced) {
    walk.entities.emplace(4, creature_at(0.04, 0.0));
    walk.entities.emplace(5, creature_at(0.0, 2.0));
    EXPECT_FALSE(bearing_to_entity(walk, 4).has_value());
    EXPECT_TRUE(turn_toward_heading(walk, true, 4));
    EXPECT_FALSE(walk.input.target_facing.has_value());
    ASSERT_TRUE(bearing_to_entity(walk, 5).has_value());
    // Bearings run from +x toward +z, so a point straight along +z lies at π/2.
    EXPECT_NEAR(*bearing_to_entity(walk, 5), std::numbers::pi / 2, 1e-12);
    // Facing east, a target due south is not faced, and the character turns to it.
    EXPECT_FALSE(turn_toward_heading(walk, true, 5));
    EXPECT_NEAR(walk.input.target_facing.value_or(0.0), std::numbers::pi / 2, 1e-12);
    // The hold is set together with the facing, so both must be there after a turn was asked for.
    EXPECT_DOUBLE_EQ(walk.input.target_facing_hold, 0.6);
    // An id the walk does not know gives no bearing, the same answer as for an entity too close.
    EXPECT_FALSE(bearing_to_entity(walk, 99).has_value());
}

// Entity 4 stands at exactly 40 m and is left out because the range test is strict, while 39.9 m
// is stored as 39.90625 m and still counts. Entities 5 and 6 would be the nearest but are filtered
// out before the sort.
TEST_F(TargetsTest, CandidatesAreEngageableAndNearestFirstWithinFortyMetres) {
    walk.entities.emplace(1, creature_at(10.0, 0.0));
    walk.entities.emplace(2, creature_at(3.0, 0.0));
    walk.entities.emplace(3, creature_at(0.0, 39.9));
    walk.entities.emplace(4, creature_at(40.0, 0.0));
    walk.entities.emplace(5, creature_at(2.0, 0.0, 0));     // cannot be engaged
    walk.entities.emplace(6, creature_at(2.0, 0.0, 1, 2));  // state 2
    walk.entities.emplace(7, creature_at(0.0, 3.0));        // tie with 2: id order
    EXPECT_EQ(target_candidates(walk), (std::vector<std::uint64_t>{2, 7, 1, 3}));
    // Without the own state there is no point to measure from, so the list is empty rather than
    // unsorted.
    walk.frame.own.reset();
    EXPECT_TRUE(target_candidates(walk).empty());
}

// With no target on the sheet the press registers two actions, the selection first and the attack
// after it.
TEST_F(TargetsTest, TheBasicAttackSelectsTheNearestEnemyOrOnlyTurnsWhileAttacking) {
    walk.entities.emplace(8, creature_at(0.0, 5.0));
    sheet(Combat{}, now);
    basic_attack(walk);
    std::vector<play::PlayAction> actions = registered();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(std::get<play_intent::Target>(actions[0]).entity, 8u);
    EXPECT_TRUE(std::get<play_intent::Attack>(actions[1]).on);
    EXPECT_TRUE(walk.input.target_facing.has_value());

    // Now the sheet says the attack on entity 8 is already running, so the second press must add
    // no action.
    Combat attacking;
    attacking.attacking = true;
    attacking.target = CombatTarget{8};
    sheet(attacking, now);
    // Cleared so that the facing checked below can come only from the second press.
    walk.input.target_facing.reset();
    basic_attack(walk);
    EXPECT_EQ(registered().size(), 2u);
    EXPECT_TRUE(walk.input.target_facing.has_value());
}

TEST_F(TargetsTest, AbilityReadinessAndFacing) {
    CombatAbility cooling;
    // 200 ms remain when the sheet arrives, so the ability is cooling at `now` and free at now +
    // 200ms.
    cooling.cooldown = Span{1000, 200};
    CombatAbility ranged;
    ranged.range_m = 20.0f;
    ranged.damage = {1, 5};
    Combat combat;
    combat.abilities = {cooling, ranged};
    combat.target = CombatTarget{8};
    sheet(combat, now);
    // Both coordinates round to 45/64 m, so the target lies at exactly 45 degrees, outside the 30
    // that count as faced.
    walk.entities.emplace(8, creature_at(std::cos(0.785398), std::sin(0.785398)));

    // 200 ms to go: only when ready it is not used at all; otherwise the world is asked.
    EXPECT_FALSE(use_ability(walk, 0, true, now));
    EXPECT_TRUE(registered().empty());
    EXPECT_TRUE(use_ability(walk, 0, false, now));
    ASSERT_EQ(registered().size(), 1u);
    EXPECT_EQ(std::get<play_intent::Ability>(registered()[0]).slot, 0);
    // The use went out while cooling, so no swing may be predicted for it.
    EXPECT_FALSE(walk.frame.combat.blows.own_prediction.has_value());
    // The same strict call that failed above succeeds once the cooldown has run out.
    EXPECT_TRUE(use_ability(walk, 0, true, now + 200ms));

    // A ranged ability with the target 45 degrees off waits for the facing and sends nothing.
    const std::size_t before = registered().size();
    // True although nothing is sent: the use is parked in walk.acting.facing with its slot until
    // the character has turned.
    EXPECT_TRUE(use_ability(walk, 1, false, now));
    EXPECT_EQ(registered().size(), before);
    ASSERT_TRUE(walk.acting.facing.has_value());
    EXPECT_EQ(walk.acting.facing->slot, 1);
    // The sheet holds two abilities, so slot 2 is past the end and is refused.
    EXPECT_FALSE(use_ability(walk, 2, false, now));
}

// The first call has no sheet and still ends the walk; the second has a target and registers its
// clearing.
TEST_F(TargetsTest, ClearingTheTargetDropsAWalkToACreature) {
    walk.walk_to = pick::WalkingTo{pick::walk_target::Creature{8}, 1.0, 1.0};
    walk.ground_target = GroundTarget{1.0, 1.0, 2.0, now};
    clear_target(walk);
    EXPECT_FALSE(walk.walk_to.has_value());
    EXPECT_TRUE(registered().empty());  // nothing was selected
    Combat combat;
    combat.target = CombatTarget{8};
    sheet(combat, now);
    clear_target(walk);
    ASSERT_EQ(registered().size(), 1u);
    // A Target action without an entity is what asks the world to clear the selection.
    EXPECT_FALSE(std::get<play_intent::Target>(registered()[0]).entity.has_value());
}

// After a kill the world still names the body as the target, with the attack flag it had. The
// attack key and a macro's attack step pick the nearest living enemy instead of striking the
// body, nothing turns toward the body, and the macro step waits until the world names the new
// target; a living or returning target is only faced, and the step is done.
TEST_F(TargetsTest, TheAttackKeyAndTheMacroStepSkipADeadTargetForTheNearestLivingEnemy) {
    constexpr std::uint64_t kBody = 8;
    constexpr std::uint64_t kEnemy = 9;
    constexpr std::uint32_t kMacro = 3;
    walk.play->snapshot.character = Character{};
    walk.play->panel_open = 0;
    MacroRecord opener;
    opener.name = "opener";
    MacroRule rule;
    // The attack step runs on the main thread while Say goes through the host link, so a
    // handed-over step shows that the sequence has moved on.
    rule.body = MacroRule::Sequence{{MacroAction{MacroAction::Attack{}}, MacroAction{MacroAction::Say{"b"}}}};
    opener.rules.push_back(rule);
    enum class Road { key, macro };
    struct Case {
        const char* name;
        Road road;
        std::uint8_t state;
    };
    // The key and the macro share basic_attack, so both roads must give the same actions for the
    // same target state.
    const Case cases[] = {
        {"the key, a living target", Road::key, 0},      {"the key, a dead target", Road::key, kTargetDead},
        {"the key, a returning target", Road::key, kTargetReturning},
        {"the macro, a living target", Road::macro, 0}, {"the macro, a dead target", Road::macro, kTargetDead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool dead = c.state == kTargetDead;
        walk.entities.clear();
        // The body is nearer than the enemy at 3 m against 5 m, so distance alone would favour it;
        // the dead state is what must rule it out.
        walk.entities.emplace(kBody, creature_at(0.0, 3.0, 1, c.state));  // due south, the nearer
        walk.entities.emplace(kEnemy, creature_at(5.0, 0.0));              // due east
        Combat combat;
        // Set in every case, the dead ones included, so the flag by itself must not stop a new
        // target from being picked.
        combat.attacking = true;
        combat.target = CombatTarget{kBody, "Boar", dead ? 0 : 40, 80, c.state};
        sheet(combat, now);
        // The cases share one walk, so the actions, the facing, the handed-over steps and the
        // macro's place in its sequence are cleared before each.
        walk.play->pending_actions.clear();
        walk.input.target_facing.reset();
        walk.host_link->lock()->macro_steps.clear();
        walk.macro_book = {};
        walk.macro_book.records.emplace(kMacro, opener);

        // The bearing the hand-off turns the character by.
        EXPECT_EQ(target_bearing(walk).has_value(), !dead);
        if (c.road == Road::key) {
            // The key press is only noted here; act_on_intentions carries it out.
            ASSERT_TRUE(hud_input::handle_control(walk, code(settings::Control::keyboard_digit1), true));
            hud_input::handle_control(walk, code(settings::Control::keyboard_digit1), false);
            act_on_intentions(walk, now);
        } else {
            walk.input.macro_queue.push_back({kMacro, 0});
            run_macro_activations(walk, now);
        }
        // Comparing whole lists also checks the order and that nothing else was registered. A
        // living or returning target adds nothing, since the attack is already running.
        const std::vector<play::PlayAction> want =
            dead ? std::vector<play::PlayAction>{play_intent::Target{kEnemy}, play_intent::Attack{true}}
                 : std::vector<play::PlayAction>{};
        EXPECT_EQ(registered(), want);
        ASSERT_TRUE(walk.input.target_facing.has_value());
        // The facing shows who was chosen: 0 is the enemy due east, π/2 the body due south.
        EXPECT_NEAR(*walk.input.target_facing, dead ? 0.0 : std::numbers::pi / 2, 1e-9);
        if (c.road == Road::macro) {
            // The next press: the sequence's next step once the attack step was done.
            walk.input.macro_queue.push_back({kMacro, 0});
            run_macro_activations(walk, now);
            // In the dead case the sheet still names the body, as no newer one has arrived, so the
            // attack step is not done and the second press plays it again, handing nothing over.
            // With a living target the step was done at once, and the second press hands over Say.
            EXPECT_EQ(walk.host_link->lock()->macro_steps.size(), dead ? 0u : 1u);
        }
    }
}

}  // namespace
}  // namespace qm::walk
