// test-labels: blows
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qm_client/walk/blows/blows.hpp"

namespace qm::blows {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kOwn = 1;
constexpr std::uint64_t kWolf = 2;
constexpr std::uint64_t kStranger = 3;
constexpr std::uint16_t kWolfCode = 7;

struct Rig {
    CombatState state;
    gait::GaitState own_gait;
    walk::EntityTable entities;
    std::map<std::uint16_t, std::string> creature_names{{kWolfCode, "Grey wolf"}};
    std::optional<std::pair<std::uint64_t, std::string>> target;
    std::vector<CombatSkill> skills;
    std::vector<std::string> log;
    Instant now = Instant{} + 1000s;

    // The wolf's code has an entry in creature_names and 99 has none, which gives one creature
    // with a known name and one without. The list holds a single skill, so index 0 is Fireball and
    // a higher index is past its end.
    Rig() {
        entities[kWolf].secondary_code = kWolfCode;
        entities[kStranger].secondary_code = 99;
        CombatSkill fireball;
        fireball.name = "Fireball";
        skills.push_back(fireball);
    }
    // Queues one line and presents it at the rig's fixed time. The view points into this rig and
    // its log callback appends to the rig's own log, so the rig has to outlive the call.
    void run(CombatLine line) {
        state.lines.push_back(line);
        PresentView view;
        view.now = now;
        view.own_id = kOwn;
        view.own_gait = &own_gait;
        view.entities = &entities;
        view.play_present = true;
        view.skills = skills;
        view.own_target = target;
        view.creature_names = &creature_names;
        view.log = [this](std::string line) { log.push_back(std::move(line)); };
        present_blows(state, view);
    }
};

CombatLine blow(std::uint64_t actor, std::uint64_t target, std::uint32_t amount, std::uint32_t flags = 0,
                std::uint16_t ability = 0) {
    CombatLine l;
    l.kind = line_kind::kBlow;
    l.actor = actor;
    l.target = target;
    l.amount = amount;
    l.flags = flags;
    l.ability_flag = ability != 0 ? 1 : 0;
    // The ability is counted from 1 here so that 0 can stand for a weapon act: 1 becomes index 0,
    // and 5 becomes index 4.
    l.ability_index = ability != 0 ? ability - 1 : 0;
    l.state = 100;
    return l;
}

// The whole list is compared, so an extra line fails as well as a missing one. A killing blow must
// give two lines in order, the hit and then the death.
TEST(CombatLog, LinesOfBlowsTheOwnCharacterTakesPartIn) {
    struct Case {
        const char* what;
        CombatLine line;
        bool targeted;
        std::vector<std::string> log;
    } cases[] = {
        {"hit by the own target, named from the target record", blow(kWolf, kOwn, 12), true,
         {"Old Fang hits you for 12."}},
        {"hit by a creature, named by its kind", blow(kWolf, kOwn, 12), false, {"Grey wolf hits you for 12."}},
        {"a creature of no known name", blow(kStranger, kOwn, 3), false, {"Creature hits you for 3."}},
        {"missed", blow(kWolf, kOwn, 0, kMissed), false, {"Grey wolf misses you."}},
        {"the own skill", blow(kOwn, kWolf, 30, 0, 1), false, {"Your Fireball hits Grey wolf for 30."}},
        {"a skill past the list", blow(kOwn, kWolf, 30, 0, 5), false, {"Your Attack hits Grey wolf for 30."}},
        {"a killing blow", blow(kOwn, kWolf, 30, kKillingBlow), false,
         {"Your Attack hits Grey wolf for 30.", "Grey wolf dies."}},
        {"the own fall", blow(kWolf, kOwn, 50, kKillingBlow), false, {"Grey wolf hits you for 50.", "You fall."}},
        {"a heal", blow(kOwn, kOwn, 25, kHeal), false, {"You recover 25 health."}},
        {"between others", blow(kWolf, kStranger, 5), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // The same wolf blow runs with and without a target record; with it the record's name wins
        // over the name of the creature's kind.
        if (c.targeted) rig.target = std::pair{kWolf, std::string("Old Fang")};
        rig.run(c.line);
        EXPECT_EQ(rig.log, c.log);
    }
}

// A heal travels as a line of the blow kind and just its flag sets it apart from a hit, so this
// checks that it gets its own floater style and leaves no hit mark.
TEST(CombatLog, AHealFloatsAndHoldsNoHealthBack) {
    Rig rig;
    rig.run(blow(kOwn, kOwn, 25, kHeal));
    ASSERT_EQ(rig.state.floaters.size(), 1u);
    EXPECT_EQ(rig.state.floaters[0].text, "+25");
    EXPECT_EQ(rig.state.floaters[0].style, FloaterStyle::heal);
    EXPECT_FALSE(rig.state.blows.hit_marks.contains(kOwn));
}

}  // namespace
}  // namespace qm::blows
