// test-labels: audio
#include "qm_audio/lcg.hpp"

#include <gtest/gtest.h>

namespace qm::audio {
namespace {

TEST(Lcg, DrawsFromTheSuccessorOfTheSeed) {
    std::uint32_t state = 0x12345678u;
    EXPECT_FLOAT_EQ(lcg_draw(state), -0.08388817f);
    EXPECT_EQ(state, 0x12345678u * 1664525u + 1013904223u);
    EXPECT_FLOAT_EQ(lcg_draw(state), 0.60303855f);
}

TEST(Lcg, StaysWithinMinusOneToOne) {
    // The extremes of the top 24 bits.
    struct Case {
        std::uint32_t next_state;
        float value;
    };
    for (const Case c : {Case{0x000000ffu, -1.0f}, Case{0xffffff00u, 1.0f - 0x1p-23f}}) {
        // The seed whose successor is `next_state`: the multiplier's inverse modulo 2^32.
        const std::uint32_t inverse = 4276115653u;
        static_assert(1664525u * inverse == 1u);
        std::uint32_t state = (c.next_state - 1013904223u) * inverse;
        EXPECT_EQ(lcg_draw(state), c.value);
    }
}

}  // namespace
}  // namespace qm::audio
