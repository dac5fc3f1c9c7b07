// test-labels: move
#include "qm_move/text.hpp"

#include <gtest/gtest.h>

namespace qm::move {
namespace {

TEST(MoveCheckText, EachFormPrintsAsTheSessionsTraceLinesShowIt) {
    State state;
    state.position = {1.5f, -2.0f, 0.25f};
    state.mode = MoveMode::Swim;
    state.roll = {3, 4, 0, 0};
    const std::string shown = to_string(state);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(shown.rfind("State { ", 0), 0u) << shown;
    struct Case {
        const char* what;
        MoveCheck check;
        std::string text;
    } cases[] = {
        {"nothing known", move_check::None{}, "None"},
        {"a fingerprint", move_check::Hash{0xFFFFFFFFFFFFFFFFull}, "Hash(18446744073709551615)"},
        {"the whole state and a number", move_check::Full{state, 7}, "Full(" + shown + ", Some(7))"},
        {"the whole state without a number", move_check::Full{state, std::nullopt}, "Full(" + shown + ", None)"},
    };
    // The Full cases reuse the state's own text, so they pin the wrapper and the optional number,
    // not the layout of the state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(to_string(c.check), c.text);
    }
}

TEST(MoveCheckText, TheReplicatedStateKeepsEveryFieldInTheModelsForm) {
    MoveState replicated;
    replicated.position = {1.0f, 2.0f, 3.0f};
    replicated.vertical_speed = -4.0f;
    replicated.grounded = true;
    replicated.mode = MoveMode::Climb;
    replicated.slide_velocity = {0.5f, -0.5f};
    replicated.platform = 99;
    replicated.roll = {2, 1, 0, 0};
    const State state = as_state(replicated);
    // Cutting the leading MoveState and putting State in its place must give the same text, so a
    // printed field that as_state lost or changed would show up here.
    EXPECT_EQ(to_string(state), "State" + to_string(replicated).substr(std::string("MoveState").size()));
}

}  // namespace
}  // namespace qm::move
