// test-labels: walk_frame
#include "qm_client/walk/own/look.hpp"

#include <gtest/gtest.h>

#include "qm_render/scene/scene.hpp"

namespace qm::walk {
namespace {

// Each row gives a stance and the clips it must yield. A row without a clip expects none, which
// leaves the choice to whatever the caller plays by default. The pairs that matter are those where
// two rules meet: stealth with a weapon drawn in combat yields the stealth clips, and engagement
// with weapon 0 yields no combat idle.
TEST(OwnStance, StealthBeatsTheCombatIdleWhichNeedsAWeaponAndAVaultTakesTheRollsPlace) {
    struct Case {
        const char* what;
        OwnStance stance;
        std::optional<std::string_view> idle;
        std::optional<std::string_view> walk;
        // Defaults to none, so rows without a vault also check that no roll clip is named.
        std::optional<std::string_view> roll = std::nullopt;
    } cases[] = {
        {"at rest", {}, std::nullopt, std::nullopt},
        {"stealthy in combat", {false, true, 8, true}, "stealth_idle", "stealth_walk"},
        {"no weapon, engaged", {false, false, 0, true}, std::nullopt, std::nullopt},
        {"a weapon, not engaged", {false, false, 8, false}, std::nullopt, std::nullopt},
        {"a staff", {false, false, 11, true}, "combat_idle_caster", std::nullopt},
        {"a bow", {false, false, 10, true}, "combat_idle_ranged", std::nullopt},
        {"anything else", {false, false, 3, true}, "combat_idle_melee", std::nullopt},
        {"vaulting back, stealthy", {false, true, 0, false, true}, "stealth_idle", "stealth_walk", "vault_back"},
        {"vaulting back in combat", {false, false, 3, true, true}, "combat_idle_melee", std::nullopt, "vault_back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StanceClips clips = stance_clips(c.stance);
        EXPECT_EQ(clips.idle, c.idle);
        EXPECT_EQ(clips.walk, c.walk);
        EXPECT_EQ(clips.roll, c.roll);
    }
}

// Sets the three fields that these tests vary; everything else keeps its default.
Character character(std::uint8_t people, std::uint8_t form, std::uint8_t look) {
    Character c;
    c.people = people;
    c.form = form;
    c.look = look;
    return c;
}

// Without a form the high part of the code is the people number, so people 3 and look 5 give 773.
// With form 2, people 2 moves to 8 and the code is 2049.
TEST(OwnLook, TheCodeAndTheBuildOfTheOwnCharacter) {
    EXPECT_EQ(own_look_code(std::nullopt), 0);
    EXPECT_EQ(own_look_code(character(3, 0, 5)), 3 * 256 + 5);
    EXPECT_EQ(own_look_code(character(2, 2, 1)), 8 * 256 + 1);
    scene::Scene scene;
    for (std::uint64_t n = 0; n < 12; ++n) {
        // Build n covers the models from 4n up to 4n + 4, so the expected 9 lies in build 2, which
        // starts at 8.
        scene.builds.push_back(scene::CharacterBuild{4 * n, 4 * n + 4, {}});
        scene.people_builds.push_back(n);
    }
    // The look draws the model, and the strike timing uses the same build.
    EXPECT_EQ(own_model(scene, character(3, 1, 2)), 2u * 4 + 1);
    EXPECT_EQ(own_build(scene, character(3, 1, 2)), std::optional<std::uint64_t>(2u * 4 + 1));
    // An unknown people, an unknown form and an absent character must each give no build rather
    // than a wrong index.
    EXPECT_FALSE(own_build(scene, character(7, 1, 1)));
    EXPECT_FALSE(own_build(scene, character(3, 3, 1)));
    EXPECT_FALSE(own_build(scene, std::nullopt));
}

// Entry 6 does not follow item 42, although that item sits at {6, 6}. It is 9 with a default
// Combat, 11 once the weapon is set to 11, and 0 without any Combat.
TEST(OwnLook, TheEquipmentAndTheWeaponKind) {
    std::vector<Item> items{{1, 40, 1, 0, {6, 0}}, {2, 41, 1, 0, {6, 5}}, {3, 42, 1, 0, {6, 6}}, {4, 9, 1, 0, {1, 6}}};
    Combat combat;
    SlotKinds kinds = count_slot_kinds(items, combat);
    EXPECT_EQ(kinds, (SlotKinds{40, 0, 0, 0, 0, 41, 9}));
    combat.weapon = 11;
    EXPECT_EQ(count_slot_kinds(items, combat)[6], 11u);
    EXPECT_EQ(count_slot_kinds(items, std::nullopt)[6], 0u);
}

}  // namespace
}  // namespace qm::walk
