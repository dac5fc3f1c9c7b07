// test-labels: continent
#include "qm_render/scene/palette_texture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qm::gpu {
namespace {

// Four pages: 0 and 1 with four seasons, 2 and 3 with one. Colour c of page p in season s
// is (c, p * 60 + s, 255 - c), so every row can be told apart.
std::vector<library::PalettePage> pages() {
    std::vector<library::PalettePage> out(4);
    for (std::uint8_t p = 0; p < 4; ++p) {
        const std::size_t seasons = p < 2 ? 4 : 1;
        for (std::size_t s = 0; s < seasons; ++s) {
            std::vector<formats::Rgb> colours(256);
            for (std::size_t c = 0; c < 256; ++c)
                colours[c] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(p * 60 + s),
                              static_cast<std::uint8_t>(255 - c)};
            out[p].seasons.push_back(colours);
        }
    }
    return out;
}

formats::Texture image(std::uint8_t page, std::vector<std::uint8_t> texels) {
    return formats::Texture{static_cast<std::uint16_t>(texels.size()), 1, page, 0, std::move(texels)};
}

std::array<std::uint8_t, 4> texel(const PaletteImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * image.width + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

TEST(PaletteImage, PageRowsRepeatAOneSeasonPageAndTheImageWidensPast256Textures) {
    const auto p = pages();
    std::vector<formats::Texture> objects(300, image(2, {7, 7}));
    std::vector<const formats::Texture*> object_list;
    for (const auto& t : objects) object_list.push_back(&t);
    const formats::Texture layer = image(0, {3});
    const std::vector<const formats::Texture*> layers(12, &layer);
    const PaletteImage palette = palette_image(p, layers, object_list);
    ASSERT_EQ(palette.width, 300u);
    ASSERT_EQ(palette.rgba.size(), 300u * 24 * 4);
    // Four-season pages keep their seasons; one-season pages repeat theirs in all four rows.
    EXPECT_EQ(texel(palette, 10, 4 * 1 + 2), (std::array<std::uint8_t, 4>{10, 62, 245, 255}));
    for (std::uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(texel(palette, 10, 4 * 3 + s), (std::array<std::uint8_t, 4>{10, 180, 245, 255}));
        EXPECT_EQ(texel(palette, 200, 4 * 2 + s), texel(palette, 200, 4 * 2));
    }
    // Past the 256 colours the page rows stay zero; the mean rows run on to the last texture.
    for (std::uint32_t row = 0; row < 16; ++row) EXPECT_EQ(texel(palette, 299, row), (std::array<std::uint8_t, 4>{}));
    EXPECT_EQ(texel(palette, 299, 20 + 1), (std::array<std::uint8_t, 4>{7, 120, 248, 255}));
    EXPECT_EQ(texel(palette, 11, 16), (std::array<std::uint8_t, 4>{3, 0, 252, 255}));
    EXPECT_EQ(texel(palette, 12, 16), (std::array<std::uint8_t, 4>{}));
}

TEST(PaletteImage, WithoutTerrainLayersTheGroundMeanRowsStayZeroAndTheImageIs256Wide) {
    const auto p = pages();
    const PaletteImage palette = palette_image(p, {}, {});
    EXPECT_EQ(palette.width, 256u);
    for (std::uint32_t row = 16; row < 24; ++row) EXPECT_EQ(texel(palette, 0, row), (std::array<std::uint8_t, 4>{}));
}

TEST(MeanColour, IsTakenInLinearLight) {
    auto p = pages();
    // Colour 0 black, colour 1 white on page 2.
    p[2].seasons[0][0] = {0, 0, 0};
    p[2].seasons[0][1] = {255, 255, 255};
    struct Case {
        const char* name;
        formats::Texture image;
        formats::Rgb mean;
    };
    const Case cases[] = {
        {"black and white average to 186, not 128", image(2, {0, 1}), {186, 186, 186}},
        {"one index is its own colour", image(0, {90, 90, 90}), {90, 0, 165}},
        {"no pixels is black", image(0, {}), {0, 0, 0}},
        {"a page past the last is black", image(9, {1, 2}), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mean_colour(c.image, p, 0), c.mean);
    }
    // The season picks the page's season; a one-season page has the same mean in all four.
    EXPECT_EQ(mean_colour(image(1, {5}), p, 3), (formats::Rgb{5, 63, 250}));
    EXPECT_EQ(mean_colour(image(3, {5}), p, 3), mean_colour(image(3, {5}), p, 0));
}

}  // namespace
}  // namespace qm::gpu
