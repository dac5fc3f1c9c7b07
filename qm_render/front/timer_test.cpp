// test-labels: front
#include "qm_render/front/timer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "qm_render/front/front_renderer.hpp"

namespace qm::front {
namespace {

// Rewinds first, because the text was written through the same handle and the position stands at
// its end. A line longer than 255 characters arrives in several pieces that the loop joins again.
std::string read_all(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file)) text += buffer;
    return text;
}

// Each row gives raw counter values and the times expected from them, where an empty time means
// the readback is refused. For two stamps, 3000000 - 1000 = 2999000 ticks at 1 ns is 2.999 ms. For
// three, the middle stamp ends the backdrop: 50 ticks at 2 ns is 0.0001 ms, and a split equal to
// the end is accepted.
TEST(GpuTimestampReadback, ValidityAndMillisecondsByTable) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<std::uint64_t> raw;
        std::uint32_t count;
        float period;
        bool backdrop_only;
        std::optional<double> gpu_ms;
        std::optional<double> backdrop_ms;
    };
    const Case cases[] = {
        {"two stamps", {1000, 3000000}, 2, 1.0f, false, 2.999, std::nullopt},
        {"two stamps of a backdrop-only frame", {1000, 3000000}, 2, 1.0f, true, 2.999, 2.999},
        {"three stamps", {100, 150, 150}, 3, 2.0f, false, 0.0001, 0.0001},
        {"first stamp zero", {0, 5}, 2, 1.0f, false, {}, {}},
        {"end not after start", {7, 7}, 2, 1.0f, false, {}, {}},
        {"split not after start", {100, 100, 200}, 3, 1.0f, false, {}, {}},
        {"split after end", {100, 300, 200}, 3, 1.0f, false, {}, {}},
        {"fewer values than queries", {100, 200}, 3, 1.0f, false, {}, {}},
        {"zero period", {100, 200}, 2, 0.0f, false, {}, {}},
        {"negative period", {100, 200}, 2, -1.0f, false, {}, {}},
        {"infinite period", {100, 200}, 2, kInf, false, {}, {}},
        {"NaN period", {100, 200}, 2, std::numeric_limits<float>::quiet_NaN(), false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontRendererStatus status;
        // Old values are planted so that a refused readback has to clear both times rather than
        // leave them standing.
        status.gpu_ms = 99.0;
        status.backdrop_gpu_ms = 99.0;
        status.gpu_samples = 4;
        bool reported = true;  // keeps the table quiet
        take_readback(status, reported, c.raw, c.count, c.period, c.backdrop_only);
        EXPECT_EQ(readback_is_valid(c.raw, c.count, c.period), c.gpu_ms.has_value());
        // An assertion, not an expectation, so that the dereference below is not reached with an
        // empty optional.
        ASSERT_EQ(status.gpu_ms.has_value(), c.gpu_ms.has_value());
        if (c.gpu_ms) {
            EXPECT_NEAR(*status.gpu_ms, *c.gpu_ms, 1e-12);
        }
        ASSERT_EQ(status.backdrop_gpu_ms.has_value(), c.backdrop_ms.has_value());
        if (c.backdrop_ms) {
            EXPECT_NEAR(*status.backdrop_gpu_ms, *c.backdrop_ms, 1e-12);
        }
        // An accepted readback adds one sample to the planted four; a refused one leaves the count
        // alone.
        EXPECT_EQ(status.gpu_samples, c.gpu_ms ? 5u : 4u);
    }
}

TEST(GpuTimestampReadback, AnInvalidReadbackIsReportedOncePerRenderer) {
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    FrontRendererStatus status;
    bool reported = false;
    const std::vector<std::uint64_t> zero_start{0, 5};
    const std::vector<std::uint64_t> backwards{9, 3};
    const std::vector<std::uint64_t> fine{10, 30};
    // The flag is carried through all four calls. The first failure prints and sets it, the next
    // stays silent, and the good readback between the failures does not rearm it.
    take_readback(status, reported, zero_start, 2, 1.0f, false, err);
    take_readback(status, reported, backwards, 2, 1.0f, false, err);
    take_readback(status, reported, fine, 2, 1.0f, false, err);
    take_readback(status, reported, zero_start, 2, 1.0f, false, err);
    EXPECT_TRUE(reported);
    EXPECT_EQ(read_all(err), "GPU timestamp readback invalid: raw=[0, 5]; period_ns=1\n");
    EXPECT_EQ(status.gpu_samples, 1u);
    // The last call was a refused one, so the time stored by the good readback before it is gone
    // again.
    EXPECT_FALSE(status.gpu_ms.has_value());
    std::fclose(err);

    // The line itself carries no newline; the printed text above ends in one.
    EXPECT_EQ(invalid_readback_line(std::vector<std::uint64_t>{1, 2, 3}, 0.5f),
              "GPU timestamp readback invalid: raw=[1, 2, 3]; period_ns=0.5");
    EXPECT_EQ(invalid_readback_line({}, std::numeric_limits<float>::infinity()),
              "GPU timestamp readback invalid: raw=[]; period_ns=inf");
}

}  // namespace
}  // namespace qm::front
