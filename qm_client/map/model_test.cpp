// test-labels: map_screen
#include "qm_client/map/model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/overview_writer.hpp"

namespace qm::map {
namespace {

using Rgba = std::array<std::uint8_t, 4>;
// Minus infinity lies below any finite ground height, so a sample holding it counts as land. Plus
// infinity is different: one such water sample empties the whole tile.
constexpr float kNoWater = -std::numeric_limits<float>::infinity();

// Flat dry ground at height 0 with no cover.
overview::OverviewTile flat_tile(std::int32_t x, std::int32_t z) {
    // The arrays must have their full sizes, because a tile with a short array is treated as bad
    // and drawn empty. Tests start from this valid tile and alter single entries.
    overview::OverviewTile t;
    t.x = x;
    t.z = z;
    t.ground.assign(overview::kTileSamples, 0.0f);
    t.water.assign(overview::kTileSamples, kNoWater);
    t.cell_bytes.assign(overview::kTileCells, 0);
    t.sample_colours.assign(overview::kTileSamples, {});
    t.cell_colours.assign(overview::kTileCells, {});
    return t;
}

// The tile is taken by value, so a caller's copy survives the move. The key is filled from x and z
// before the overview is moved away.
scene::SceneTile scene_tile(overview::OverviewTile overview) {
    scene::SceneTile tile;
    tile.key = {overview.x, overview.z};
    tile.overview = std::move(overview);
    return tile;
}

// Rows run from the north, 4 bytes a texel: in a picture 32 wide, (10, 10) starts at byte 4 * (10
// * 32 + 10) = 1320. Nothing checks the range, so column and row must lie inside the picture.
Rgba texel(const OverviewPicture& p, std::size_t column, std::size_t row) {
    const std::size_t i = 4 * (row * p.width + column);
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
}

// Palette colours carry no alpha. The 255 added here tells a drawn texel from an empty one, which
// is 0 in all four bytes.
Rgba opaque(const std::array<std::uint8_t, 3>& c) { return {c[0], c[1], c[2], 255}; }

std::vector<std::uint8_t> bytes_of(const overview::OverviewTile& tile) { return packgen::write_overview_tile(tile); }

// A tile is 32 texels of 16 m at full size, and both sides are halved together until the picture
// fits. The origin is the north-west corner: the lowest tile x, and one past the highest tile z,
// so tile (4, -3) starts at z = -2 * 512.
TEST(OverviewPicture, ExtentLevelAndPlacement) {
    struct Case {
        std::vector<TileKey> keys;
        std::uint32_t width, height;
        double metres_per_texel, origin_x, origin_z;
    };
    const std::vector<Case> cases{
        {{{4, -3}}, 32, 32, 16.0, 4 * 512.0, -2 * 512.0},
        // 65 tiles across is 2080 texels at full size: half the resolution.
        {{{0, 0}, {64, 0}}, 1040, 16, 32.0, 0.0, 512.0},
        {{{0, 0}, {0, 48}}, 16, 1568 / 2, 32.0, 0.0, 49 * 512.0},
        // 2048 tiles across still fit at 1 texel a tile.
        {{{-1024, 0}, {1023, 0}}, 2048, 1, 512.0, -1024 * 512.0, 512.0},
    };
    for (const Case& c : cases) {
        // Only the corner tiles are given. The size follows from the lowest and highest keys, so
        // {0, 0} and {64, 0} make 65 tiles across although 63 of them are absent.
        std::vector<scene::SceneTile> tiles;
        for (const TileKey& k : c.keys) tiles.push_back(scene_tile(flat_tile(k.x, k.z)));
        const auto p = compose_scene_tiles(tiles, palette_for(true));
        ASSERT_TRUE(p) << c.width;
        EXPECT_EQ(p->width, c.width);
        EXPECT_EQ(p->height, c.height);
        // Exact comparison of doubles holds here, since these values are small whole multiples of
        // powers of two.
        EXPECT_EQ(p->metres_per_texel, c.metres_per_texel);
        EXPECT_EQ(p->origin_x, c.origin_x);
        EXPECT_EQ(p->origin_z, c.origin_z);
        EXPECT_EQ(p->rgba.size(), std::size_t{4} * c.width * c.height);
    }
}

TEST(OverviewPicture, AreasTooLargeGiveNothing) {
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    // The first pair spans 2^32 tiles, a count that wraps to 0 in 32 bits; the second spans 2^32 -
    // 1, the largest 32-bit count. The last two are one tile over the limits at the coarsest
    // level, one texel a tile.
    const std::vector<std::vector<TileKey>> cases{
        {{lo, 0}, {hi, 0}},
        {{0, -2147483647}, {0, 2147483647}},
        {{0, 0}, {2048, 0}},  // 2049 tiles across
        {{0, 0}, {0, 1536}},  // 1537 tiles down
    };
    for (const auto& keys : cases) {
        std::vector<scene::SceneTile> tiles;
        for (const TileKey& k : keys) tiles.push_back(scene_tile(flat_tile(k.x, k.z)));
        EXPECT_FALSE(compose_scene_tiles(tiles, palette_for(true))) << keys[1].x << " " << keys[1].z;
    }
    EXPECT_FALSE(compose_scene_tiles({}, palette_for(true)));
}

TEST(OverviewPicture, TexelClassesAndShore) {
    const MapPalette& pal = palette_for(true);
    overview::OverviewTile t = flat_tile(0, 0);
    // Texel (column j, row i) samples row 31 - i, column j; its cover cell is half of both.
    const auto sample = [](std::size_t j, std::size_t i) { return (31 - i) * 33 + j; };
    // Texel rows count from the north and cover rows from the south, 16 cells a row. Texel (20,
    // 20) gives (11 / 2) * 16 + 10 = 90, and that cell also serves columns 20 to 21 of rows 20 to
    // 21.
    const auto cover = [](std::size_t j, std::size_t i) { return ((31 - i) / 2) * 16 + j / 2; };
    t.water[sample(10, 10)] = 0.0f;  // level with the ground: land
    t.water[sample(20, 10)] = 0.5f;  // above it: water
    // 95 and 96 sit on either side of kCoveredFrom, which itself already counts as covered.
    t.cell_bytes[cover(10, 20)] = 95;
    t.cell_bytes[cover(20, 20)] = 96;
    const auto p = compose_scene_tiles(std::vector{scene_tile(t)}, pal);
    ASSERT_TRUE(p);
    EXPECT_EQ(texel(*p, 10, 10), opaque(pal[0]));
    EXPECT_EQ(texel(*p, 20, 10), opaque(pal[1]));
    EXPECT_EQ(texel(*p, 10, 20), opaque(pal[0]));
    EXPECT_EQ(texel(*p, 20, 20), opaque(pal[2]));
    // Land next to water and land on the picture's rim is shore.
    EXPECT_EQ(texel(*p, 19, 10), opaque(pal[3]));
    EXPECT_EQ(texel(*p, 20, 11), opaque(pal[3]));
    // Row 0 is the northern rim and column 31 the eastern one.
    for (std::size_t k = 0; k < 32; ++k) {
        EXPECT_EQ(texel(*p, k, 0), opaque(pal[3]));
        EXPECT_EQ(texel(*p, 31, k), opaque(pal[3]));
    }
}

TEST(OverviewPicture, BadTilesLeaveTheirAreaEmpty) {
    const MapPalette& pal = palette_for(true);
    overview::OverviewTile nan_ground = flat_tile(1, 0);
    // Sample 40 is row 1, column 7, far from the texel checked below at (10, 10). One bad value
    // must therefore empty the whole tile and not just its own texel.
    nan_ground.ground[40] = std::nanf("");
    overview::OverviewTile hot_water = flat_tile(2, 0);
    hot_water.water[7] = std::numeric_limits<float>::infinity();
    overview::OverviewTile short_tile = flat_tile(3, 0);
    short_tile.ground.resize(100);
    const auto p = compose_scene_tiles(
        std::vector{scene_tile(flat_tile(0, 0)), scene_tile(nan_ground), scene_tile(hot_water), scene_tile(short_tile)},
        pal);
    ASSERT_TRUE(p);
    // Four tiles of 32 texels: the bad ones still count towards the extent.
    EXPECT_EQ(p->width, 128u);
    EXPECT_EQ(texel(*p, 10, 10)[3], 255);
    for (const std::size_t column : {32u + 10, 64u + 10, 96u + 10}) EXPECT_EQ(texel(*p, column, 10), (Rgba{0, 0, 0, 0}));
    // The good tile's edge toward the empty ones is shore.
    EXPECT_EQ(texel(*p, 31, 10), opaque(pal[3]));
}

TEST(OverviewFolder, NamesThatQualify) {
    // The split is at the first "_" after the prefix, so "1_2_3" leaves "2_3", which is no number.
    // One leading sign is accepted, but not two, and 2147483648 is one past the signed 32-bit
    // range.
    const std::vector<std::pair<std::string_view, std::optional<TileKey>>> cases{
        {"overview_3_-2.bin", TileKey{3, -2}},
        {"overview_+3_-2.bin", TileKey{3, -2}},
        {"overview_-2147483648_2147483647.bin", TileKey{std::numeric_limits<std::int32_t>::min(), 2147483647}},
        {"overview_12.bin", std::nullopt},
        {"overview_1_2_3.bin", std::nullopt},
        {"overview_a_1.bin", std::nullopt},
        {"overview_-_1.bin", std::nullopt},
        {"overview_+-1_2.bin", std::nullopt},
        {"overview_2147483648_0.bin", std::nullopt},
        {"overview_1_2.bin.part", std::nullopt},
        {"overview_1_ 2.bin", std::nullopt},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(parse_overview_name(name), key) << name;
}

TEST(OverviewFolder, ReadsByPlainNameAndPlacesByStoredKey) {
    const MapPalette& pal = palette_for(false);
    testing::TempFolder folder;
    // The "+" name qualifies, but the file read is the plain one, which is missing.
    folder.write("overview_+3_-2.bin", bytes_of(flat_tile(3, -2)));
    // The name lacks a second number, so the tile stored inside is ignored. Had (9, 9) counted,
    // the picture would be 7 tiles, or 224 texels, wide.
    folder.write("overview_12.bin", bytes_of(flat_tile(9, 9)));
    folder.write("notes.txt", std::vector<std::uint8_t>{1, 2, 3});
    const auto p = scan_overview_folder(folder.path(), pal);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 32u);
    EXPECT_EQ(p->origin_x, 3 * 512.0);
    EXPECT_EQ(p->origin_z, -1 * 512.0);
    // The qualifying name alone reserves the area; with no file read, its texels stay zero.
    EXPECT_TRUE(std::ranges::all_of(p->rgba, [](std::uint8_t b) { return b == 0; }));
    // Masked, every texel outside the discovered cell is undiscovered.
    const wire::DiscoveryGrid grid{static_cast<std::uint32_t>(3 * 8), static_cast<std::uint32_t>(-2 * 8), 8, 8,
                                   std::vector<std::uint8_t>(8, 0)};
    // A tile is 8 cells across, so tile (3, -2) starts at cell (24, -16), the negative number
    // being held as wrapped unsigned. Empty texels are painted over too.
    const std::vector<std::uint8_t> masked = mask_undiscovered(*p, grid, pal);
    for (std::size_t i = 0; i < masked.size(); i += 4) {
        ASSERT_EQ((Rgba{masked[i], masked[i + 1], masked[i + 2], masked[i + 3]}), opaque(pal[5]));
    }

    // A file with the plain name is read; a truncated one is skipped but keeps its place.
    folder.write("overview_3_-2.bin", bytes_of(flat_tile(3, -2)));
    std::vector<std::uint8_t> cut = bytes_of(flat_tile(4, -2));
    // Half a file cannot be read as a tile, yet its name still widens the picture.
    cut.resize(cut.size() / 2);
    folder.write("overview_4_-2.bin", cut);
    const auto q = scan_overview_folder(folder.path(), pal);
    ASSERT_TRUE(q);
    // Two tiles, x 3 and 4. The "+3" name and the plain one give the same key and add nothing
    // twice.
    EXPECT_EQ(q->width, 64u);
    EXPECT_EQ(texel(*q, 10, 10), opaque(pal[0]));
    EXPECT_EQ(texel(*q, 42, 10), (Rgba{0, 0, 0, 0}));

    EXPECT_FALSE(scan_overview_folder(folder.path() / "missing", pal));
}

TEST(MaskUndiscovered, CellsByTexelCentre) {
    const MapPalette& pal = palette_for(true);
    OverviewPicture p;
    p.width = 4;
    p.height = 2;
    // Column centres lie at x -48, -16, 16 and 48, giving cells -1, -1, 0 and 0. Row centres are z
    // 48 and 16, both cell 0; the top edge itself, z 64, would already be cell 1.
    p.metres_per_texel = 32.0;  // two texels a cell across
    p.origin_x = -64.0;
    p.origin_z = 64.0;
    p.rgba.assign(4 * 4 * 2, 7);
    // Cells x -1..0, z 0; only the bit of (-1, 0) set.
    const wire::DiscoveryGrid grid{static_cast<std::uint32_t>(-1), 0, 2, 4, std::vector<std::uint8_t>{0b01}};
    const std::vector<std::uint8_t> out = mask_undiscovered(p, grid, pal);
    const auto at = [&](std::size_t c, std::size_t r) {
        const std::size_t i = 4 * (r * 4 + c);
        return Rgba{out[i], out[i + 1], out[i + 2], out[i + 3]};
    };
    EXPECT_EQ(at(0, 0), (Rgba{7, 7, 7, 7}));
    EXPECT_EQ(at(1, 0), (Rgba{7, 7, 7, 7}));
    EXPECT_EQ(at(2, 0), opaque(pal[5]));  // cell (0, 0): bit clear
    EXPECT_EQ(at(0, 1), (Rgba{7, 7, 7, 7}));  // row 1 is still z cell 0
    EXPECT_EQ(p.rgba[0], 7);  // the picture keeps its bytes

    // A grid whose rows run past its bytes, and positions far off or not a number.
    const wire::DiscoveryGrid tall{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), 2, 8,
                                   std::vector<std::uint8_t>{0b0000'0100}};
    // Bits run along the rows, lowest first. The grid starts at (-1, -1) and is 2 wide, so cell
    // (-1, 0) is row 1, column 0: bit 1 * 2 + 0 = 2, the one set.
    EXPECT_TRUE(cell_discovered(tall, -1.0, 1.0));
    EXPECT_FALSE(cell_discovered(tall, -1.0, 100.0));  // bit 4: within the byte, clear
    EXPECT_FALSE(cell_discovered(tall, -1.0, 300.0));  // bit 10: past the bytes
    EXPECT_FALSE(cell_discovered(tall, -1.0, 600.0));  // row 10: outside the grid
    EXPECT_EQ(cell_of(std::nan("")), 0);
    EXPECT_EQ(cell_of(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(cell_of(-1e300), std::numeric_limits<std::int64_t>::min());
    // Cells round down, not towards zero; otherwise cell 0 would take in -64 to 64 m.
    EXPECT_EQ(cell_of(-0.5), -1);
    // The cell numbers saturate at the ends of the 64-bit range, where subtracting the grid's
    // start of -1 from the maximum no longer fits. The answer must still be outside.
    EXPECT_FALSE(cell_discovered(tall, 1e300, -1e300));
}

// The writes that reach the sheet.
struct Sheet {
    struct Write {
        std::uint32_t x, y, width, height;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Write> writes;
    bool refuse = false;
    // The returned function holds a pointer to this Sheet, which must outlive it.
    PictureUpload upload() {
        return [this](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                      std::span<const std::uint8_t> b) -> std::expected<void, std::string> {
            // The span is only a view, so the bytes are copied. Recording comes before the
            // refusal, so refused attempts count as writes too.
            writes.push_back({x, y, w, h, {b.begin(), b.end()}});
            if (refuse) return std::unexpected(std::string("refused"));
            return {};
        };
    }
};

// Each test gets a fresh fixture with a closed map and an empty folder, so pictures come from the
// single scene tile until a test writes an overview file.
struct UpdateFixture : ::testing::Test {
    testing::TempFolder folder;
    std::vector<scene::SceneTile> tiles{scene_tile(flat_tile(0, 0))};
    std::vector<formats::ServicePoint> services{{ServiceKind::Mailbox, 0, {10, 0, 20}, 2},
                                                {ServiceKind::Shrine, 1, {-5, 0, 7}, 2}};
    std::vector<formats::PlaceLabel> places{{"Rivermouth", {1, 2}, formats::PlaceKind::town, {}, {}}};
    WorldMapState state;
    Sheet sheet;
    MapClock::time_point t0 = MapClock::time_point{} + std::chrono::hours(1);

    // The spans view the fixture's vectors and are made anew for each frame, so a test may change
    // a vector between frames.
    MapInputs inputs(bool day) const { return {tiles, folder.path(), services, places, day}; }
    void frame(bool day, MapClock::duration at) {
        const PictureUpload up = sheet.upload();
        update(state, inputs(day), &up, t0 + at);
    }
};

TEST_F(UpdateFixture, ClosedMapKeepsModelButComposesNothing) {
    frame(true, {});
    ASSERT_EQ(state.services.size(), 2u);
    EXPECT_EQ(state.services[0], (MapService{"map_mailbox", 10.0, 20.0, 18}));
    EXPECT_EQ(state.services[1], (MapService{"map_shrine", -5.0, 7.0, 21}));
    EXPECT_EQ(state.places, places);
    EXPECT_TRUE(std::holds_alternative<OverviewNotBuilt>(state.overview));
    EXPECT_TRUE(sheet.writes.empty());

    // A renamed place at an equal count is taken over; services are never rebuilt.
    places[0].name = "Rivermouth Quay";
    services.clear();
    frame(true, {});
    EXPECT_EQ(state.places[0].name, "Rivermouth Quay");
    EXPECT_EQ(state.services.size(), 2u);
    places.clear();
    frame(true, {});
    EXPECT_TRUE(state.places.empty());
}

TEST_F(UpdateFixture, OpenMapWritesOnceAndRebuildsOnThemeSwitch) {
    // Any kind other than kMapClosed makes open() true, which is what lets a picture be composed.
    state.focus_kind = kFocusNone;
    frame(true, {});
    ASSERT_EQ(sheet.writes.size(), 1u);
    EXPECT_EQ(sheet.writes[0].x, 0u);
    EXPECT_EQ(sheet.writes[0].y, 0u);
    EXPECT_EQ(sheet.writes[0].width, 32u);
    EXPECT_EQ(sheet.writes[0].height, 32u);
    EXPECT_EQ(sheet.writes[0].bytes[4 * (10 * 32 + 10)], palette_for(true)[0][0]);
    // Time alone causes no write; with the same theme and no dirty flag the sheet stays as it is.
    frame(true, std::chrono::seconds(5));
    EXPECT_EQ(sheet.writes.size(), 1u);
    // The night theme rebuilds and writes in the same frame.
    frame(false, std::chrono::milliseconds(5100));
    ASSERT_EQ(sheet.writes.size(), 2u);
    EXPECT_EQ(sheet.writes[1].bytes[4 * (10 * 32 + 10)], palette_for(false)[0][0]);
    EXPECT_FALSE(state.overview_day);
}

TEST_F(UpdateFixture, DiscoveriesAreWrittenAtMostOnceASecond) {
    state.focus_kind = kFocusNone;
    frame(true, {});
    ASSERT_EQ(sheet.writes.size(), 1u);
    state.discovery = wire::DiscoveryGrid{0, 0, 8, 8, std::vector<std::uint8_t>(8, 0)};
    struct Step {
        int ms;
        bool dirty;
        std::size_t writes;
    };
    const std::vector<Step> steps{
        {1000, true, 2},  // a whole second after the first write
        {1400, true, 2},  // 0.4 s later: waits
        {1999, false, 2},
        {2000, false, 3},  // a second after the last write, the pending change goes
        {2500, false, 3},  // nothing pending
    };
    // A step only ever sets the flag. The change marked at 1400 must stay pending through 1999,
    // which is 999 ms after the last write, and go out at 2000.
    for (const Step& s : steps) {
        if (s.dirty) state.overview_dirty = true;
        frame(true, std::chrono::milliseconds(s.ms));
        EXPECT_EQ(sheet.writes.size(), s.writes) << s.ms;
    }
    // The masked picture: nothing discovered is all undiscovered.
    EXPECT_EQ(sheet.writes.back().bytes[0], palette_for(true)[5][0]);
    EXPECT_FALSE(state.overview_dirty);
}

TEST_F(UpdateFixture, RefusedWriteDropsTheFreshPicture) {
    state.focus_kind = kFocusNone;
    sheet.refuse = true;
    frame(true, {});
    EXPECT_EQ(sheet.writes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<OverviewNothing>(state.overview));
    // A refused attempt still sets the time of the last upload.
    EXPECT_EQ(state.last_upload, t0);
    // Nothing is not tried again for the same theme and tiles.
    sheet.refuse = false;
    frame(true, std::chrono::seconds(3));
    EXPECT_EQ(sheet.writes.size(), 1u);
    frame(false, std::chrono::seconds(4));
    EXPECT_EQ(sheet.writes.size(), 2u);
    EXPECT_NE(state.picture(), nullptr);
}

TEST_F(UpdateFixture, NothingWhileLoadingIsBuiltAgainWhenTilesCome) {
    state.focus_kind = kFocusNone;
    tiles.clear();
    frame(true, {});
    EXPECT_TRUE(std::holds_alternative<OverviewNothing>(state.overview));
    frame(true, std::chrono::seconds(1));
    EXPECT_TRUE(std::holds_alternative<OverviewNothing>(state.overview));
    // The tile count rises from 0 to 1, which is what makes the model leave Nothing without a
    // theme switch.
    tiles.push_back(scene_tile(flat_tile(2, 2)));
    frame(true, std::chrono::seconds(2));
    ASSERT_NE(state.picture(), nullptr);
    EXPECT_EQ(state.picture()->origin_x, 1024.0);
    EXPECT_EQ(sheet.writes.size(), 1u);
    // The folder's tiles come before the scene's.
    folder.write("overview_5_5.bin", bytes_of(flat_tile(5, 5)));
    // The switch to night forces the rebuild that finds the new file; its origin is 2560, not the
    // scene tile's 1024.
    frame(false, std::chrono::seconds(3));
    EXPECT_EQ(state.picture()->origin_x, 5 * 512.0);
}

TEST_F(UpdateFixture, NoUploadNoPicture) {
    state.focus_kind = kFocusNone;
    // The cast picks the renderer overload, as a bare nullptr would fit both pointer types and be
    // ambiguous.
    update(state, inputs(true), static_cast<front::FrontRenderer*>(nullptr), t0);
    EXPECT_TRUE(std::holds_alternative<OverviewNotBuilt>(state.overview));
    EXPECT_EQ(state.services.size(), 2u);
}

}  // namespace
}  // namespace qm::map
