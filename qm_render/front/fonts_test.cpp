// test-labels: text render
#include "qm_render/front/fonts.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>
#include <hb.h>

namespace qm::text {
namespace {

struct FaceCase {
    FontChoice font;
    std::uint16_t units_per_em;
    std::string_view version;
};

// The version strings also exercise the rounding to three decimals, and the units per em show that
// both the TrueType-style 2048 and the 1000 unit faces keep their own scale.
TEST(FontsTest, EachBuiltInFaceReportsItsUnitsPerEmAndVersion) {
    constexpr std::array<FaceCase, font_count> cases{{
        {FontChoice::InterLight, 2048, "4.001"},
        {FontChoice::InterRegular, 2048, "4.001"},
        {FontChoice::InterMedium, 2048, "4.001"},
        {FontChoice::InterSemiBold, 2048, "4.001"},
        {FontChoice::InterBold, 2048, "4.001"},
        {FontChoice::SerifRegular, 1000, "4.005"},
        {FontChoice::SerifSemibold, 1000, "4.005"},
    }};
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.font));
        const ShapingFace& face = shaping_face(c.font);
        EXPECT_EQ(face.units_per_em, c.units_per_em);
        EXPECT_EQ(face.version, c.version);
        int x_scale = 0;
        int y_scale = 0;
        hb_font_get_scale(face.font.get(), &x_scale, &y_scale);
        EXPECT_EQ(x_scale, c.units_per_em);
        // HarfBuzz reads the units per em from the file itself, so this compares its reading with
        // the one FreeType gave.
        EXPECT_EQ(hb_face_get_upem(hb_font_get_face(face.font.get())), c.units_per_em);
    }
}

TEST(FontsTest, EachFaceIsItsOwnFileWithTheWeightOfItsName) {
    // The OS/2 weight class tells the files apart, so a mix-up of the order shows here.
    constexpr std::array<std::uint16_t, font_count> weights{300, 400, 500, 600, 700, 400, 600};
    for (std::size_t i = 0; i < font_count; ++i) {
        SCOPED_TRACE(i);
        const auto file = font_file(static_cast<FontChoice>(i));
        // An sfnt file starts with a 12-byte header; the size is asserted before any byte is
        // indexed.
        ASSERT_GT(file.size(), 12u);
        EXPECT_EQ(file[0], 0x00);  // TrueType outlines: sfnt version 1.0
        EXPECT_EQ(file[1], 0x01);
        // This face is borrowed from the font and must not be destroyed here, unlike the table
        // blob below, which is a new reference.
        hb_face_t* face = hb_font_get_face(shaping_face(static_cast<FontChoice>(i)).font.get());
        hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
        unsigned length = 0;
        const char* data = hb_blob_get_data(os2, &length);
        // A missing table comes back as an empty blob, so the length check also covers that case.
        // The weight class occupies bytes 4 and 5.
        ASSERT_GE(length, 6u);
        // Font tables are big-endian. Going through unsigned char stops sign extension: 700 is
        // stored as 02 BC, and BC would be negative as a signed char.
        const auto weight = static_cast<std::uint16_t>((static_cast<unsigned char>(data[4]) << 8) |
                                                       static_cast<unsigned char>(data[5]));
        EXPECT_EQ(weight, weights[i]);
        hb_blob_destroy(os2);
    }
}

// The text has fourteen characters, so the count shows one glyph for each. The sum is in font
// units: 14113 / 2048 is about 6.89 em, or 110.3 pixels at size 16.
TEST(FontsTest, HelloCalundeShapesToFourteenGlyphsOf14113Units) {
    const ShapingFace& face = shaping_face(FontChoice::InterRegular);
    hb_buffer_t* buffer = hb_buffer_create();
    constexpr std::string_view text = "Hello, Calunde";
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    // Sets script, direction and language from the text, so it has to follow the call that adds
    // the text and precede shaping.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.font.get(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    long long sum = 0;
    // The positions belong to the buffer and must be summed before it is destroyed.
    for (unsigned i = 0; i < count; ++i) sum += positions[i].x_advance;
    hb_buffer_destroy(buffer);
    EXPECT_EQ(count, 14u);
    EXPECT_EQ(sum, 14113);
}

TEST(FontsDeathTest, AFileThatDoesNotParseStopsTheProgram) {
    // The bytes after the text are zero.
    static constexpr std::array<std::uint8_t, 64> not_a_font{'n', 'o', 't', ' ', 'a', ' ', 'f'};
    EXPECT_DEATH(internal::make_shaping_face(not_a_font), "bundled font is valid");
}

}  // namespace
}  // namespace qm::text
