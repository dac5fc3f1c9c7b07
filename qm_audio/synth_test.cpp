// test-labels: audio
#include "qm_audio/synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace qm::audio {
namespace {

// The largest magnitude, 0 for no samples. A NaN loses the comparison inside std::max and leaves
// no trace here, so finiteness needs its own check.
float peak(const std::vector<float>& samples) {
    float most = 0.0f;
    for (float x : samples) most = std::max(most, std::fabs(x));
    return most;
}

TEST(Synth, EachGeneratorGivesItsLengthStartingAtZero) {
    struct Case {
        const char* name;
        std::function<SynthBuffer()> make;
        std::size_t samples;
        float loudest;  // an upper bound of the magnitude
    };
    // The bounds are the products of each generator's factors, with a noise draw taken as at most
    // 1: land is 0.8 * (0.8 + 0.5) = 1.04, cast release 0.3 * (1 + 0.6) = 0.48.
    const Case cases[] = {
        {"swing", synth_swing, 8640, 0.5f},
        {"land", synth_land, 7680, 1.04f},
        {"cast release", synth_cast_release, 24000, 0.48f},
        {"refuse tone", [] { return synth_tone(170.0f, 0.12f); }, 5760, 0.4f},
        {"warning tone", [] { return synth_tone(880.0f, 0.22f); }, 10560, 0.4f},
        // 48000 × 0.3 in single precision lies just above 14400.
        {"one minute tone", [] { return synth_tone(587.0f, 0.3f); }, 14400, 0.4f},
        {"zero tone", [] { return synth_tone(392.0f, 0.5f); }, 24000, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SynthBuffer buffer = c.make();
        EXPECT_EQ(buffer.sample_rate, 48000u);
        ASSERT_TRUE(buffer.samples);
        const std::vector<float>& samples = *buffer.samples;
        // Asserted, not expected, because the next check indexes sample 0.
        ASSERT_EQ(samples.size(), c.samples);
        EXPECT_EQ(samples[0], 0.0f);
        EXPECT_TRUE(
            std::all_of(samples.begin(), samples.end(), [](float x) { return std::isfinite(x); }));
        EXPECT_LE(peak(samples), c.loudest);
        // The floor catches a generator gone nearly silent, which the upper bound alone would let
        // pass.
        EXPECT_GT(peak(samples), c.loudest / 4);
        // The same every time.
        EXPECT_EQ(*c.make().samples, samples);
    }
}

TEST(Synth, ATonesFadesReachFullLevelAndEndNearZero) {
    // The vector is copied out, so it outlives the temporary buffer that owned it.
    const std::vector<float> tone = *synth_tone(587.0f, 0.3f).samples;
    // Inside the fades the envelope is 1: the sine reaches 0.4.
    EXPECT_NEAR(peak(std::vector<float>(tone.begin() + 960, tone.end() - 960)), 0.4f, 0.001f);
    // A fade of 0.02 s is 960 samples, so sample i has gain i / 960 and the first ten stay at or
    // below 9 / 960.
    EXPECT_LT(peak(std::vector<float>(tone.begin(), tone.begin() + 10)), 0.4f * 10 / 960);
    // The last sample lies about one step before the end, a gain near 1 / 960; the second step
    // leaves room for rounding.
    EXPECT_LT(std::fabs(tone.back()), 0.4f * 2 / 960);
}

TEST(Synth, AToneWithoutAUsableDurationHasNoSamples) {
    for (const float duration : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(duration);
        const SynthBuffer tone = synth_tone(440.0f, duration);
        ASSERT_TRUE(tone.samples);
        EXPECT_TRUE(tone.samples->empty());
    }
}

}  // namespace
}  // namespace qm::audio
