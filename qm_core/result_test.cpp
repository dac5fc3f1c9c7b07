// test-labels: core
#include "qm_core/result.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Distinct texts, so that a wrong refusal cannot compare equal to the expected one.
constexpr Refusal kFirst = "first step refused";
constexpr Refusal kSecond = "second step refused";
constexpr Refusal kThird = "third step refused";
constexpr Refusal kFourth = "fourth step refused";

// A step that refuses with `refusal` when `fails`, else gives `value`; `ran` counts the steps
// that were reached.
Result<int> step(bool fails, int value, Refusal refusal, int& ran) {
    // Counted before the failure is looked at, so a step that refuses still counts as reached.
    ++ran;
    if (fails) return std::unexpected(refusal);
    return value;
}

Result<void> void_step(bool fails, Refusal refusal, int& ran) {
    ++ran;
    if (fails) return std::unexpected(refusal);
    return {};
}

// One step of each helper, in a row; the sum shows that every value arrived.
Result<int> chain(const std::vector<bool>& fails, int& ran) {
    // `a` stays the Result itself and is read as `*a`, while `b` below is the bare int.
    QM_TRY_LET(a, step(fails[0], 1, kFirst, ran));
    QM_TRY_BIND(const int b, step(fails[1], 10, kSecond, ran));
    int c = 0;
    // The `if` has no braces on purpose: it shows that QM_TRY_SET holds together as one statement.
    if (*a == 1) QM_TRY_SET(c, step(fails[2], 100, kThird, ran));
    QM_TRY_VOID(void_step(fails[3], kFourth, ran));
    // 1 + 10 + 100: each value has its own decimal digit, so a lost one shows in the sum.
    return *a + b + c;
}

TEST(Result, TheFirstRefusalEndsTheChainAndIsPassedOnUnchanged) {
    struct Case {
        std::vector<bool> fails;
        Result<int> expected;
        int ran;
    };
    // In the third row the later steps would refuse too; a count of 2 shows that they were not
    // run.
    const Case cases[] = {
        {{false, false, false, false}, 111, 4},
        {{true, false, false, false}, std::unexpected(kFirst), 1},
        {{false, true, true, true}, std::unexpected(kSecond), 2},
        {{false, false, true, false}, std::unexpected(kThird), 3},
        {{false, false, false, true}, std::unexpected(kFourth), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ran);
        int ran = 0;
        EXPECT_EQ(chain(c.fails, ran), c.expected);
        EXPECT_EQ(ran, c.ran);
    }
}

TEST(Result, AnErrorOfAnyTypeIsPassedOn) {
    // Both the value type and the error type differ from the chain above: a vector's refusal
    // leaves through a function that returns an int.
    const auto refuse = []() -> std::expected<std::vector<int>, std::string> {
        return std::unexpected(std::string(64, 'x'));
    };
    const auto passes_on = [&]() -> std::expected<int, std::string> {
        QM_TRY_LET(list, refuse());
        return static_cast<int>(list->size());
    };
    const auto got = passes_on();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), std::string(64, 'x'));
}

TEST(Check, BuildsALazyMessageOnlyWhenTheCheckFails) {
    int built = 0;
    const std::string label = "frame";
    check(true, [&] {
        ++built;
        return "never: " + label;
    });
    check(true, "a literal costs nothing");
    EXPECT_EQ(built, 0);
    // The death test runs in a child process and matches its stderr, which fail_invariant flushes
    // before it aborts.
    EXPECT_DEATH(check(false, [&] { return "pass \"" + label + "\" has no attachment"; }),
                 "pass \"frame\" has no attachment");
    EXPECT_DEATH(check(false, "plain message"), "plain message");
}

}  // namespace
}  // namespace qm
