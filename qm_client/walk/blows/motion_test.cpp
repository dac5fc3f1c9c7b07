// test-labels: blows
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "qm_client/walk/blows/blows.hpp"

namespace qm::blows {
namespace {

using namespace std::chrono_literals;

// Places the character on the ground plane; the height stays 0 because speeds and slides use only
// x and z.
character::CharacterDraw draw_at(std::uint64_t id, double x, double z, float heading = 0.0f) {
    character::CharacterDraw d;
    d.entity_key = id;
    d.position = {x, 0.0, z};
    d.heading = heading;
    return d;
}

// Uses a fixed contact offset of 0.2 along x, so a shift in x divided by 0.2 reads directly as the
// blow's weight.
Blow blow_of(std::uint64_t attacker, std::uint64_t target, Instant start, Instant impact) {
    Blow b;
    b.start = start;
    b.impact = impact;
    b.attacker = attacker;
    b.target = target;
    b.contact_offset = {0.2, 0.0};
    return b;
}

// Set well after the clock's zero point, so times in the tests stay clear of a default Instant.
const Instant t0 = Instant{} + 100s;

// The approach lasts 400 ms, so 200 ms gives half of 0.2. The fall lasts 250 ms, so 525 ms is
// again halfway. At 650 ms the blow is erased before posing and the draw is not moved.
TEST(BlowMotion, AnAttackerSlidesInForTheImpactAndBackAfterIt) {
    const struct {
        Clock::duration at;
        double shift;
        bool kept;
    } cases[] = {{0ms, 0.0, true}, {200ms, 0.1, true}, {400ms, 0.2, true}, {525ms, 0.1, true}, {649ms, 0.0, true},
                 {650ms, 0.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::chrono::duration<double>(c.at).count());
        Blows b;
        b.blows.push_back(blow_of(2, 3, t0, t0 + 400ms));
        std::vector<character::CharacterDraw> others{draw_at(2, 0.0, 0.0), draw_at(3, 1.0, 0.0)};
        // With a dt of 0 the measured speed is 0, so no case can release the blow.
        update_blow_motion(b, std::nullopt, nullptr, others, 0.0, t0 + c.at, std::nullopt);
        EXPECT_NEAR(others[0].position[0], c.shift, 1e-4);
        EXPECT_EQ(b.blows.size(), c.kept ? 1u : 0u);
        // What the next frame measures speed against is the draw as built.
        EXPECT_EQ(b.posed.at(2).draw.position[0], 0.0);
    }
}

// A step of 0.1 in 0.1 s is exactly the limit and keeps the blow; 0.11 gives 1.1 and releases it.
TEST(BlowMotion, RunningFasterThanAMetreASecondReleasesTheBlow) {
    const struct {
        double step;  // metres moved in the 0.1 s frame
        bool released;
    } cases[] = {{0.1, false}, {0.11, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Blows b;
        b.blows.push_back(blow_of(2, 3, t0, t0 + 400ms));
        std::vector<character::CharacterDraw> others{draw_at(2, 0.0, 0.0), draw_at(3, 1.0, 0.0)};
        // This first call only records where the characters stand; the second one has something to
        // measure speed against.
        update_blow_motion(b, std::nullopt, nullptr, others, 0.1, t0 + 100ms, std::nullopt);
        others = {draw_at(2, c.step, 0.0), draw_at(3, 1.0, 0.0)};
        update_blow_motion(b, std::nullopt, nullptr, others, 0.1, t0 + 200ms, std::nullopt);
        ASSERT_EQ(b.blows.size(), 1u);
        EXPECT_EQ(b.blows[0].released.has_value(), c.released);
        if (c.released) {
            // The release comes 200 ms into a 400 ms approach, hence the weight of one half.
            EXPECT_NEAR(b.blows[0].weight_at_release, 0.5, 1e-9);
            // Gone a quarter second after its release, before its impact's own time is up.
            update_blow_motion(b, std::nullopt, nullptr, others, 0.1, t0 + 450ms, std::nullopt);
            EXPECT_TRUE(b.blows.empty());
        }
    }
}

// Start and impact are both t0, so the turns carry their full weight and the heading ends exactly
// on the target.
TEST(BlowMotion, OthersTurnTheShortWayToTheirTargetsButTheOwnCharacterNever) {
    Blows b;
    // Target straight along +x: the desired facing is pi/2; facing 10 degrees past it turns back.
    const float past = static_cast<float>(std::numbers::pi / 2 + 10.0 * std::numbers::pi / 180 - 2 * std::numbers::pi);
    // Three cases: character 2 must turn, character 1 is the own one and is skipped, and character
    // 4 stands only 4 cm from its target.
    b.facing_turns.push_back({t0, 2, 3, t0});
    b.facing_turns.push_back({t0, 1, 3, t0});
    b.facing_turns.push_back({t0, 4, 5, t0});
    character::CharacterDraw own = draw_at(1, 0.0, 0.0, 0.3f);
    std::vector<character::CharacterDraw> others{draw_at(2, 0.0, 0.0, past), draw_at(3, 2.0, 0.0),
                                                 draw_at(4, 0.0, 0.0, 0.7f), draw_at(5, 0.04, 0.0)};
    update_blow_motion(b, 1, &own, others, 0.0, t0, std::nullopt);
    // The start heading is written as -260 degrees. The raw difference to 90 is 350 degrees, which
    // must wrap to -10 and not spin the character almost fully round.
    EXPECT_NEAR(others[0].heading, past - 10.0 * std::numbers::pi / 180, 1e-5);
    EXPECT_EQ(own.heading, 0.3f);
    EXPECT_EQ(others[2].heading, 0.7f);  // its target is within 5 cm
}

// The own character ends at its own 0.2 along x plus the 0.3 along z that its target moved.
TEST(BlowMotion, AnAttackerFollowsATargetThatLungesItself) {
    Blows b;
    b.blows.push_back(blow_of(1, 2, t0, t0));  // A at B, at its impact: weight 1
    Blow lunge = blow_of(2, 3, t0, t0);
    // Pointing this offset along z keeps the two contributions on separate axes, so each can be
    // checked alone.
    lunge.contact_offset = {0.0, 0.3};
    b.blows.push_back(lunge);  // B at C
    character::CharacterDraw own = draw_at(1, 0.0, 0.0);
    std::vector<character::CharacterDraw> others{draw_at(2, 1.0, 0.0), draw_at(3, 1.0, 1.0)};
    update_blow_motion(b, 1, &own, others, 0.0, t0, std::nullopt);
    EXPECT_NEAR(own.position[0], 0.2, 1e-9);
    EXPECT_NEAR(own.position[2], 0.3, 1e-9);
    EXPECT_NEAR(others[0].position[2], 0.3, 1e-9);
    // The last target makes no blow of its own and must stay where it was drawn.
    EXPECT_NEAR(others[1].position[2], 1.0, 1e-9);
}

// With no bodies given, a strike that stops waiting is dropped and no blow is made, so the blow
// list stays empty in each case.
TEST(BlowMotion, PendingStrikesWaitForStandingDrawnCharacters) {
    const struct {
        const char* name;
        bool target_drawn;
        double step;  // metres the attacker moved in the 1 s frame
        Clock::duration at;
        bool waits;
    } cases[] = {
        {"target not drawn", false, 0.0, 100ms, true},
        {"moving at exactly 1 m/s", true, 1.0, 100ms, true},
        {"standing, no character file", true, 0.0, 100ms, false},
        {"its impact has passed", false, 0.0, 1s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Blows b;
        b.pending_strikes.push_back({"attack", 2, 3, 0.2f, t0 + 1s});
        std::vector<character::CharacterDraw> others{draw_at(2, 0.0, 0.0)};
        if (c.target_drawn) others.push_back(draw_at(3, 1.0, 0.0));
        // Seeds the previous frame: with a dt of 1 s the attacker's speed equals the step.
        b.posed[2] = PosedCharacter{draw_at(2, -c.step, 0.0), 0.0};
        update_blow_motion(b, std::nullopt, nullptr, others, 1.0, t0 + c.at, std::nullopt);
        EXPECT_EQ(b.pending_strikes.size(), c.waits ? 1u : 0u);
        EXPECT_TRUE(b.blows.empty());
    }
}

}  // namespace
}  // namespace qm::blows
