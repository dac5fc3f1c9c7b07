// test-labels: formats
#include "qm_formats/texture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qm_formats/testing/byte_edits.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::testing::first;

// Two cells take 24 bytes, and each byte holds its own index, so a colour's values show where it
// was read: cell 1, colour 3 starts at 12 + 3 * 3 = 21.
TEST(PackReader, ColoursAreFourRgbTriplesPerCell) {
    Bytes input;
    for (std::uint8_t i = 0; i < 24; ++i) input.push_back(i);
    PackReader reader(input);
    const auto cells = reader.read_colours(2);
    ASSERT_TRUE(cells.has_value());
    ASSERT_EQ(cells->size(), 2u);
    EXPECT_EQ((*cells)[0].colours[1], (Rgb{3, 4, 5}));
    EXPECT_EQ((*cells)[1].colours[3], (Rgb{21, 22, 23}));
    EXPECT_EQ(reader.remaining(), 0u);
}

// Builds the stored bytes field by field, without the texture writer, so that sides, page, flags
// and texel count can disagree. The reserved argument goes into the middle one of the three
// reserved bytes.
Bytes stored_texture(std::uint16_t width, std::uint16_t height, std::uint8_t page,
                     std::uint8_t flags, std::size_t texels, std::uint8_t reserved = 0) {
    packgen::ByteWriter out;
    out.u16(width);
    out.u16(height);
    // Page 3 with flags 1 gives 0x13; a page above 15 would spill into the flags.
    out.u8(static_cast<std::uint8_t>(page | flags << 4));
    out.u8(0);
    out.u8(reserved);
    out.u8(0);
    out.zeros(texels);
    return std::move(out).take();
}

TEST(Texture, StoredTexturesAreCheckedInOrder) {
    struct Case {
        const char* name;
        Bytes input;
        Refusal expected;
    };
    // Cases named "before" carry two faults and expect the refusal that comes first. 16 x 0 has a
    // texel count that matches its sides, so just the side rule can refuse it; the seven-byte
    // input falls one short of the fixed part.
    const Case cases[] = {
        {"16 x 512", stored_texture(16, 512, 3, 1, 16 * 512), {}},
        {"512 x 16, page 0", stored_texture(512, 16, 0, 0, 512 * 16), {}},
        {"8 x 16", stored_texture(8, 16, 0, 0, 8 * 16), kTextureSides},
        {"24 x 16", stored_texture(24, 16, 0, 0, 24 * 16), kTextureSides},
        {"1024 x 16", stored_texture(1024, 16, 0, 0, 1024 * 16), kTextureSides},
        {"16 x 0", stored_texture(16, 0, 0, 0, 0), kTextureSides},
        {"sides before page", stored_texture(8, 16, 4, 2, 8 * 16), kTextureSides},
        {"palette page 4", stored_texture(16, 16, 4, 0, 256), kTexturePalettePage},
        {"page before flags", stored_texture(16, 16, 15, 2, 256), kTexturePalettePage},
        {"flags 2", stored_texture(16, 16, 0, 2, 256), kTextureFlag},
        {"nonzero reserved byte", stored_texture(16, 16, 0, 0, 256, 1), kNonzeroReserved},
        {"reserved before the texel length", stored_texture(16, 16, 0, 0, 0, 1), kNonzeroReserved},
        {"one texel short", stored_texture(16, 16, 0, 0, 255), kTruncatedRecord},
        {"seven fixed bytes", first(stored_texture(16, 16, 0, 0, 0), 7), kTruncatedRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackReader reader(c.input);
        const auto texture = reader.read_texture();
        // An empty refusal marks a case that must be read, with no bytes left over.
        if (c.expected.empty()) {
            ASSERT_TRUE(texture.has_value()) << texture.error();
            EXPECT_EQ(texture->texels.size(), std::size_t{texture->width} * texture->height);
            EXPECT_EQ(reader.remaining(), 0u);
        } else {
            ASSERT_FALSE(texture.has_value());
            EXPECT_EQ(texture.error(), c.expected);
        }
    }
}

TEST(Texture, CheckComparesTexelsWithTheSidesAndTheWriterRoundTrips) {
    Texture texture{.width = 32, .height = 16, .palette_page = 2, .flags = 1, .texels = Bytes(512)};
    // 7 is odd, so the values run through all 256 bytes before repeating, and texels shifted by
    // one place would not compare equal.
    for (std::size_t i = 0; i < texture.texels.size(); ++i)
        texture.texels[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(texture.check().has_value());

    packgen::ByteWriter out;
    out.texture(texture);
    const Bytes stored = std::move(out).take();
    ASSERT_EQ(stored.size(), 8u + 512u);
    EXPECT_EQ(stored[4], 0x12) << "page in the low four bits, flags in the high four";
    PackReader reader(stored);
    EXPECT_EQ(*reader.read_texture(), texture);

    // One texel fewer, 511, must fail against 32 * 16. The reader does not reach this refusal, as
    // it asks for exactly width * height texels.
    texture.texels.pop_back();
    EXPECT_EQ(texture.check().error(), kTextureSize);
}

}  // namespace
}  // namespace qm::formats
