// test-labels: front
#include "qm_render/front/capture.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace qm::front {
namespace {

TEST(CaptureRows, PaddedRowsAndTheReadbackLimit) {
    struct Case {
        std::uint32_t width;
        std::uint64_t padded;
    };
    // 100 pixels take 400 bytes and round up to 512, while 64 pixels take exactly 256 and gain no
    // padding.
    for (const Case& c : {Case{640, 2560}, Case{100, 512}, Case{64, 256}, Case{65, 512}, Case{1, 256}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(padded_row_bytes(c.width), c.padded);
    }
    // At 8192 x 8192 a row takes 32768 bytes, already a multiple of 256, so the buffer is exactly
    // 268435456 bytes: a capture equal to the limit still fits, and one more row does not.
    constexpr std::uint64_t kLimit = 268435456;
    EXPECT_TRUE(capture_fits(8192, 8192, kLimit));
    EXPECT_FALSE(capture_fits(8192, 8193, kLimit));
    // 4 x width is taken in 64 bits: the widest texture cannot wrap the product.
    EXPECT_FALSE(capture_fits(4294967295u, 1, kLimit));
}

TEST(CaptureRows, EachRowKeepsItsFirstFourTimesWidthBytes) {
    constexpr std::uint32_t kWidth = 100, kHeight = 3;
    std::vector<std::uint8_t> padded(512 * kHeight);
    // The byte values wrap at 256, so each 512-byte row starts at 0 and holds 143 at byte 399; a
    // copy that kept the padding would put 144 at the start of the second row.
    std::iota(padded.begin(), padded.end(), 0);
    const auto rows = unpad_rows(padded, 512, kWidth);
    ASSERT_EQ(rows.size(), 400u * kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(rows[y * 400], padded[y * 512]);
        EXPECT_EQ(rows[y * 400 + 399], padded[y * 512 + 399]);
    }
    // A short trailing chunk is not a row.
    padded.resize(512 * 2 + 100);
    EXPECT_EQ(unpad_rows(padded, 512, kWidth).size(), 800u);
}

TEST(CaptureRows, BgraFormatsAreSwappedToRgba) {
    struct Case {
        gpu::TextureFormat format;
        std::array<std::uint8_t, 8> expected;
    };
    // Bytes 4 and 8 are alpha and keep their place in either order.
    const Case cases[] = {
        {gpu::TextureFormat::bgra8unorm_srgb, {3, 2, 1, 4, 7, 6, 5, 8}},
        {gpu::TextureFormat::bgra8unorm, {3, 2, 1, 4, 7, 6, 5, 8}},
        {gpu::TextureFormat::rgba8unorm_srgb, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gpu::format_info(c.format).name);
        std::array<std::uint8_t, 8> pixels{1, 2, 3, 4, 5, 6, 7, 8};
        to_rgba_order(c.format, pixels);
        EXPECT_EQ(pixels, c.expected);
    }
}

}  // namespace
}  // namespace qm::front
