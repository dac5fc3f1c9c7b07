// test-labels: continent gpu
#include "qm_render/scene/texture_arrays.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qm_render/gpu/testing/gpu_fixture.hpp"

namespace qm::gpu {
namespace {

// The fill value lets a test recognise a texture by its first texel, and smooth sets the lowest
// flag bit.
formats::Texture texture(std::uint16_t width, std::uint16_t height, std::uint8_t page = 2, bool smooth = false,
                         std::uint8_t fill = 1) {
    return formats::Texture{width, height, page, static_cast<std::uint8_t>(smooth ? 1 : 0),
                            std::vector<std::uint8_t>(std::size_t{width} * height, fill)};
}

// The pointers become invalid when the vector grows, so tests call this again after adding a
// texture.
std::vector<const formats::Texture*> pointers(const std::vector<formats::Texture>& textures) {
    std::vector<const formats::Texture*> out;
    for (const auto& t : textures) out.push_back(&t);
    return out;
}

// One season of greys: colour c is (c, c, c).
std::vector<library::PalettePage> grey_pages() {
    std::vector<formats::Rgb> greys(256);
    for (std::size_t c = 0; c < 256; ++c) greys[c] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c),
                                                      static_cast<std::uint8_t>(c)};
    // Four equal pages, so page numbers 0 to 3 all resolve.
    return std::vector<library::PalettePage>(4, library::PalettePage{{greys}});
}

// Each expected plan lists cost, threshold, small side, large side and sheet layers. The cost is
// small side squared times the texture count, plus large side squared times the sheet layers, each
// count being at least 1. With no textures that is 1 + 1 = 2. Smaller copies are not part of it.
TEST(TextureArrayPlan, TheCheapestThresholdWinsAndEqualCostsKeepTheSmaller) {
    struct Case {
        const char* name;
        std::vector<formats::Texture> textures;
        TextureSplit plan;
    };
    // Eight textures in all: the sheet still takes up a 32 x 32 layer in the first array, which is
    // why the expected cost multiplies by 8 and not 7.
    std::vector<formats::Texture> one_sheet(7, texture(32, 32));
    one_sheet.push_back(texture(512, 512));
    const Case cases[] = {
        {"no textures", {}, {2, 64, 1, 1, 0}},
        {"all of side 64 or less", {texture(16, 64), texture(32, 8)}, {64 * 64 * 2 + 1, 64, 64, 1, 0}},
        // 32 x 32 x 8 + 512 x 512 against 512 x 512 x 8 + 1 at threshold 512.
        {"one sheet among small ones", one_sheet, {32 * 32 * 8 + 512 * 512, 64, 32, 512, 1}},
        {"a mid-sized texture moves the split", {texture(128, 128), texture(256, 16), texture(256, 256)},
         {128 * 128 * 3 + 256 * 256 * 2, 128, 128, 256, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan_texture_arrays(pointers(c.textures)), c.plan);
    }
}

TEST(SheetCopies, HalveByColourUntilTheMipCountOrASideOfOne) {
    // The pairs 15 and 16, and 512 and 1023, sit at the ends of a power of two, where the count
    // changes or must not.
    EXPECT_EQ(sheet_mip_count(1), 1u);
    EXPECT_EQ(sheet_mip_count(15), 1u);
    EXPECT_EQ(sheet_mip_count(16), 2u);
    EXPECT_EQ(sheet_mip_count(512), 7u);
    EXPECT_EQ(sheet_mip_count(1023), 7u);
    const auto pages = grey_pages();
    // Seven levels allow six copies, and this sheet makes all of them. 75 to 37 and 9 to 4 show
    // odd sides rounding down.
    const auto copies = sheet_copies(texture(300, 200), &pages[2], sheet_mip_count(512));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    for (const auto& c : copies) sizes.emplace_back(c.width, c.height);
    EXPECT_EQ(sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                         {150, 100}, {75, 50}, {37, 25}, {18, 12}, {9, 6}, {4, 3}}));
    // One copy of 256 x 1; its height of 1 then stops the halving well before seven levels.
    EXPECT_EQ(sheet_copies(texture(512, 2), &pages[2], 7).size(), 1u);
}

TEST(SheetCopies, EachTexelKeepsTheSourceNearestTheMeanEarlierOnTies) {
    const auto pages = grey_pages();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> block;  // a, b, c, d of one 2 x 2 block
        std::uint8_t kept;
    };
    const Case cases[] = {
        {"equal colours keep the top left", {9, 9, 9, 9}, 9},
        {"the middle grey of a spread", {0, 100, 255, 110}, 110},
        {"a tie keeps the earlier", {0, 255, 0, 255}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formats::Texture t{2, 2, 2, 0, {c.block[0], c.block[1], c.block[2], c.block[3]}};
        const auto copies = sheet_copies(t, &pages[2], 7);
        // A 2 x 2 sheet gives a single texel and stops there, although seven levels are asked for.
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].pixels, (std::vector<std::uint8_t>{c.kept}));
    }
    // Without a page every colour is zero: the first texel stays.
    formats::Texture t{2, 2, 9, 0, {4, 5, 6, 7}};
    EXPECT_EQ(sheet_copies(t, nullptr, 7).at(0).pixels, (std::vector<std::uint8_t>{4}));
}

TEST(ObjectTextureSizes, EntriesCarryPagePlacementAndCopies) {
    const auto pages = grey_pages();
    // The sides are 32, 300, 64 and 512, so at threshold 64 the second and fourth become sheets 0
    // and 1. The 64 x 64 one sits exactly on the threshold and stays an object texture.
    std::vector<formats::Texture> textures = {texture(32, 16, 1, true), texture(300, 200, 3, true), texture(64, 64, 2),
                                              texture(512, 2, 3)};
    auto contents = arrange_object_textures(pointers(textures), pages, 256);
    ASSERT_TRUE(contents.has_value()) << contents.error();
    EXPECT_EQ(contents->plan.threshold, 64u);
    EXPECT_EQ(contents->sheet_mips, 7u);
    const auto entries = size_entries(*contents);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (std::array<std::uint32_t, 4>{32, 16, 1, 1}));
    // Six copies, because the 512 wide sheet sets the array to seven levels: 1 + 2 + 96 = 99.
    EXPECT_EQ(entries[1], (std::array<std::uint32_t, 4>{300, 200, 3, 1 | 2 | 6 << 4 | 0 << 8}));
    EXPECT_EQ(entries[2], (std::array<std::uint32_t, 4>{64, 64, 2, 0}));
    // Not smooth, one copy, sheet layer 1: 2 + 16 + 256 = 274.
    EXPECT_EQ(entries[3], (std::array<std::uint32_t, 4>{512, 2, 3, 2 | 1 << 4 | 1 << 8}));
    EXPECT_EQ(contents->placed[2].layer, 2u) << "an object texture keeps its layer number";
    EXPECT_EQ(contents->placed[3].layer, 1u) << "sheets count their own layers";
    // Objects 64 x 64 x 4, sheets (512^2 + ... + 8^2) x 2.
    std::uint64_t sheet_levels = 0;
    // The seven squares add up to 349504 texels per sheet layer, counted in full even for the 512
    // x 2 sheet.
    for (std::uint32_t l = 0; l < 7; ++l) sheet_levels += std::uint64_t{512u >> l} * (512u >> l);
    EXPECT_EQ(object_array_bytes(*contents), 64u * 64 * 4 + sheet_levels * 2);

    auto empty = arrange_object_textures({}, pages, 256);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(size_entries(*empty), (std::vector<std::array<std::uint32_t, 4>>{{1, 1, 0, 0}}));
    EXPECT_EQ(empty->sheet_mips, 1u);
}

TEST(ObjectTextureSizes, TheLayerLimitRefusesOneTextureTooMany) {
    const auto pages = grey_pages();
    std::vector<formats::Texture> textures(5, texture(16, 16));
    // A count equal to the limit is accepted; only the sixth texture goes over it.
    EXPECT_TRUE(arrange_object_textures(pointers(textures), pages, 5).has_value());
    textures.push_back(texture(16, 16));
    auto refused = arrange_object_textures(pointers(textures), pages, 5);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "6 object textures exceed this device's 5 array layers");
    EXPECT_EQ(too_many_sheet_textures(3, 2), "3 sheet textures exceed this device's 2 array layers");
}

TEST(ObjectTextureList, SpeciesThenTilesThenTheLibraryByLayerNumber) {
    scene::Scene scene;
    foliage::FoliageSet late, early;
    late.textures = {texture(16, 16, 1, false, 3)};
    early.textures = {texture(16, 16, 1, false, 1), texture(16, 16, 1, false, 2)};
    // Code 9 is inserted before code 4, so the result shows that layers follow the code and not
    // the order of insertion. The fill values run from 1 to 7 in the expected order.
    scene.species.emplace(9, late);
    scene.species.emplace(4, early);
    scene.tiles.resize(3);
    scene.tiles[0].client.textures = {texture(16, 16, 2, false, 4)};
    scene.tiles[2].client.textures = {texture(16, 16, 2, false, 5), texture(16, 16, 2, false, 6)};
    scene.library.textures = {texture(16, 16, 2, false, 7)};
    const ObjectTextureList list = object_texture_list(scene);
    std::vector<std::uint8_t> order;
    for (const formats::Texture* t : list.textures) order.push_back(t->texels[0]);
    EXPECT_EQ(order, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(list.species_first_layer, (std::map<std::uint16_t, std::uint32_t>{{4, 0}, {9, 2}}));
    // The middle tile has no textures and shares number 4 with the tile after it.
    EXPECT_EQ(list.tile_first_layer, (std::vector<std::uint32_t>{3, 4, 4}));
    EXPECT_EQ(list.shared_first_layer, 6u);
}

class ObjectTextureArraysOnTheGpu : public testing::GpuTest {};

TEST_F(ObjectTextureArraysOnTheGpu, MakesBothArraysAndTheSizesBuffer) {
    const auto pages = grey_pages();
    std::vector<formats::Texture> textures = {texture(32, 16, 1, true), texture(300, 200, 3, true)};
    auto arrays = create_object_texture_arrays(device(), pointers(textures), pages);
    ASSERT_TRUE(arrays.has_value()) << arrays.error();
    EXPECT_EQ(arrays->objects.label(), "object textures");
    EXPECT_EQ(arrays->objects.size(), (Extent3d{32, 32, 2}));
    // The sheet array takes the side of its largest sheet as it is, 300, without rounding up to a
    // power of two.
    EXPECT_EQ(arrays->sheets.size(), (Extent3d{300, 300, 1}));
    EXPECT_EQ(arrays->sheets.descriptor().mip_level_count, 6u);
    EXPECT_EQ(arrays->sizes.label(), "object texture sizes");
    EXPECT_EQ(arrays->sizes.size(), 32u) << "16 bytes a texture";
    EXPECT_EQ(arrays->sizes.usage(), BufferUsage::storage | BufferUsage::copy_dst);
    // The same sheet had six copies beside a 512 wide one. Here its own side of 300 sets six
    // levels, which leaves room for five: 1 + 2 + 80 = 83.
    EXPECT_EQ(size_entries(arrays->contents)[1], (std::array<std::uint32_t, 4>{300, 200, 3, 1 | 2 | 5 << 4}));

    // An empty list must still produce textures and a buffer that can be created, so each array
    // falls back to one layer of one texel.
    std::vector<formats::Texture> none;
    auto empty = create_object_texture_arrays(device(), pointers(none), pages);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->objects.size(), (Extent3d{1, 1, 1}));
    EXPECT_EQ(empty->sheets.size(), (Extent3d{1, 1, 1}));
    EXPECT_EQ(empty->sheets.descriptor().mip_level_count, 1u);
}

}  // namespace
}  // namespace qm::gpu
