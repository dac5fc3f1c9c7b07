// test-labels: world_frame gpu continent plants character_draw verification
#include "tools/worldshot/worldshot.hpp"
#include "tools/worldshot/shot_reading.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/gpu/testing/run_program.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/plant.hpp"
#include "qm_render/scene/scene.hpp"
#include "qm_render/world/light.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/sky_reference.hpp"
#include "qm_render/world/testing/world_fixture.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/foliage_writer.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/overview_writer.hpp"
#include "tools/packgen/sample_continent.hpp"
#include "tools/packgen/sample_cast.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::worldshot {
namespace {

std::expected<ShotOptions, std::string> parse(std::vector<std::string_view> arguments) {
    return parse_arguments(arguments);
}

TEST(WorldshotArguments, ReadCameraAndSkyOptionsAndRefuseWhatTheyCannotRead) {
    auto o = parse({"--out", "a.png", "--width", "64", "--height", "48", "--pitch", "0.5", "--hour", "21.5", "--high",
                    "--clouds", "0.25", "--year", "2030", "--y", "120", "--foliage-scale", "4"});
    ASSERT_TRUE(o.has_value()) << o.error();
    EXPECT_EQ(o->out, "a.png");
    EXPECT_EQ(o->width, 64u);
    EXPECT_EQ(o->height, 48u);
    EXPECT_DOUBLE_EQ(o->camera.pitch, 0.5);
    EXPECT_DOUBLE_EQ(o->camera.eye[1], 120.0);
    EXPECT_FLOAT_EQ(o->render.hour, 21.5f);
    EXPECT_TRUE(o->render.high_quality);
    EXPECT_FLOAT_EQ(o->render.cloud_cover, 0.25f);
    EXPECT_EQ(o->render.year, 2030);
    EXPECT_FLOAT_EQ(o->render.foliage_scale, 4.0f);
    EXPECT_EQ(o->render.sky.orbits, default_orbits());
    EXPECT_FALSE(o->character.has_value());
    auto person = parse({"--out", "a.png", "--character-x", "3", "--character-z", "-4", "--body", "2", "--tint-alpha",
                         "0.5", "--window", "0.7", "--cut", "5"});
    ASSERT_TRUE(person.has_value()) << person.error();
    ASSERT_TRUE(person->character.has_value());
    EXPECT_EQ(person->character->position, (std::array<double, 3>{3.0, 0.0, -4.0}));
    EXPECT_EQ(person->character->body, 2u);
    EXPECT_FLOAT_EQ(person->character->tint[3], 0.5f);
    EXPECT_FLOAT_EQ(person->character->window_opening, 0.7f);
    EXPECT_EQ(person->cut_part, 5u);

    struct Bad {
        std::vector<std::string_view> arguments;
        const char* text;
    };
    const Bad bad[] = {
        {{"--width", "64"}, "--out FILE.png is needed"},
        {{"--out", "a.png", "--width", "0"}, "--width wants a size from 1 to 16384, not \"0\""},
        {{"--out", "a.png", "--hour", "noon"}, "--hour wants a number, not \"noon\""},
        {{"--out", "a.png", "--hour", "nan"}, "--hour wants a number, not \"nan\""},
        {{"--out", "a.png", "--year", "2030.5"}, "--year wants a whole year, not \"2030.5\""},
        {{"--out", "a.png", "--frobnicate", "1"}, "unknown option --frobnicate"},
        {{"--out"}, "--out wants a value"},
        {{"--out", "a.png", "--character-x", "3"}, "a character needs --character-x and --character-z"},
        {{"--out", "a.png", "--tint-blue", "1"}, "a character needs --character-x and --character-z"},
        {{"--out", "a.png", "--body", "x"}, "--body wants a whole number, not \"x\""},
        {{"--out", "a.png", "--row", "0"}, "--row wants at least one character"},
        {{"--out", "a.png", "--row", "3"}, "a character needs --character-x and --character-z"},
        {{"--out", "a.png", "--tick", "-3"}, "--tick wants a world tick, not \"-3\""},
        {{"--out", "a.png", "--fell", "0,-1"}, "--fell wants TILE_X,TILE_Z,SITE@TICK, not \"0,-1\""},
        {{"--out", "a.png", "--fell", "0,-1,5@1"}, "--fell 0,-1,5@1 comes after the frame's tick 0 (--tick)"},
        {{"--out", "a.png", "--tick", "99", "--regrow", "0,-1,5@100"},
         "--regrow 0,-1,5@100 comes after the frame's tick 99 (--tick)"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        auto refused = parse(b.arguments);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), b.text);
    }
}

TEST(WorldshotPack, TakesThePlanetRadiusAndRefusesABrokenPlanet) {
    qm::testing::TempFolder folder;
    auto o = parse({"--out", "a.png", "--pack", folder.path().string()});
    ASSERT_TRUE(o.has_value());
    ASSERT_TRUE(read_pack(*o).has_value()) << "a pack without a planet keeps the default";
    EXPECT_DOUBLE_EQ(o->render.sky.planet_radius_m, 100000.0);

    const auto planet = packgen::write_planet(packgen::sample_planet(1));
    ASSERT_TRUE(files::write_file(folder.path() / "planet.bin", {reinterpret_cast<const char*>(planet.data()), planet.size()}));
    ASSERT_TRUE(read_pack(*o).has_value());
    EXPECT_DOUBLE_EQ(o->render.sky.planet_radius_m, 6000.0);

    ASSERT_TRUE(files::write_file(folder.path() / "planet.bin", "not a planet"));
    auto refused = read_pack(*o);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("planet.bin: ")) << refused.error();
}

class WorldshotRun : public world::testing::WorldTest {};

TEST_F(WorldshotRun, WritesTheSkyAsAPng) {
    qm::testing::TempFolder folder;
    const auto out = folder.path() / "sky.png";
    const std::vector<std::string> arguments = {WORLDSHOT_EXE, "--out", out.string(), "--width", "160", "--height",
                                                "90", "--pitch", "0.2", "--hour", "10"};
    // The run is checked by the validation layer too; its messages would go to standard error.
    ::setenv("QM_GPU_VALIDATION", "1", 1);
    const auto result = gpu::testing::run_program(arguments);
    ::unsetenv("QM_GPU_VALIDATION");
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output.find("rror"), std::string::npos) << result.output;
    const Png png = read_png(out);
    ASSERT_EQ(png.width, 160u);
    ASSERT_EQ(png.height, 90u);

    // The same frame's post block, worked out here.
    std::vector<std::string_view> views(arguments.begin() + 1, arguments.end());
    auto options = parse(views);
    ASSERT_TRUE(options.has_value());
    make_renderer(160, 90);
    const auto post = world::testing::read_post(renderer().frame_blocks(options->camera, options->render).post);
    int wrong = 0;
    for (std::uint32_t y = 0; y < png.height; y += 2)
        for (std::uint32_t x = 0; x < png.width; x += 2) {
            const auto expected =
                world::testing::srgb_bytes(world::testing::sky_along(post, world::testing::pixel_ray(post, x, y)));
            const std::size_t i = (std::size_t{y} * png.width + x) * 4;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int{png.rgba[i + c]} - int{expected[c]}) > 2) ++wrong;
            EXPECT_EQ(png.rgba[i + 3], 255);
        }
    EXPECT_EQ(wrong, 0);

    const auto refused = gpu::testing::run_program({WORLDSHOT_EXE, "--width", "10"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.output.find("worldshot: --out FILE.png is needed"), std::string::npos) << refused.output;
}

TEST(WorldshotContinent, TheSampleContinentShowsItsPartsWaterOverGroundItsFarOverviewAndTheSky) {
    qm::testing::TempFolder folder;
    const auto pack = folder.path() / "pack";
    ASSERT_TRUE(packgen::write_sample_pack(pack).has_value());
    // Standing among the centre tile's props, looking north past the ladder and the wall.
    const Png props = sample_shot(pack, folder.path() / "props.png",
                                  {"--x", "230", "--y", "13", "--z", "330", "--yaw", "-1.5708"});
    ASSERT_EQ(props.width, 320u);
    const auto ladder = at(props, 200, 70);
    EXPECT_TRUE(ladder[0] > ladder[1] && ladder[1] > ladder[2] && ladder[0] - ladder[2] > 30)
        << "wood: " << ladder[0] << " " << ladder[1] << " " << ladder[2];
    const auto wall = at(props, 290, 97);
    EXPECT_LT(std::max({wall[0], wall[1], wall[2]}) - std::min({wall[0], wall[1], wall[2]}), 25)
        << "grey stone: " << wall[0] << " " << wall[1] << " " << wall[2];
    const auto sky = at(props, 160, 5);
    EXPECT_GT(sky[2], sky[0] + 50) << "blue sky";
    const auto grass = at(props, 160, 150);
    EXPECT_TRUE(grass[1] > grass[0] + 20 && grass[1] > grass[2] + 20) << "grass in front";
    // Looking north over the pond of tile (0, 1): its water lies over the pond's dirt floor and
    // is blended with it, bluer than the dirt of the shore but far from the water's own blue.
    const Png pond = sample_shot(pack, folder.path() / "pond.png",
                                 {"--x", "192", "--y", "40", "--z", "560", "--yaw", "1.5708", "--pitch", "-0.5"});
    const auto water = at(pond, 160, 50);
    const auto shore = at(pond, 60, 70);
    EXPECT_GT(water[2] - water[0], shore[2] - shore[0] + 30)
        << "water " << water[0] << " " << water[1] << " " << water[2] << ", shore " << shore[0] << " " << shore[1]
        << " " << shore[2];
    EXPECT_LT(water[2] - water[0], 30) << "the floor shows through";
    // From outside the block, high up with the planet zoom (whose fog reaches past the far
    // distance): the far tiles are drawn as their overview ground, green in spring.
    const Png far = sample_shot(pack, folder.path() / "far.png",
                                {"--x", "-1200", "--y", "600", "--z", "0", "--pitch", "-0.3", "--tiles", "3", "--zoom"});
    const auto ground = at(far, 160, 170);
    EXPECT_TRUE(ground[1] > ground[0] + 30 && ground[1] > ground[2] + 30)
        << "overview green: " << ground[0] << " " << ground[1] << " " << ground[2];
    EXPECT_GT(at(far, 160, 5)[2], at(far, 160, 5)[0] + 40) << "sky above";
}

// Standing by the camp's saplings: trees near the camera, grass tufts and the litter under the
// trees, and the far forest of the stand past the foliage distance on the horizon, against a
// picture kept with the sources. Small differences of the software driver are allowed; a lost
// or moved plant is not.
TEST(WorldshotContinent, TheSamplesPlantsMatchTheirPicture) {
    qm::testing::TempFolder folder;
    const auto pack = folder.path() / "pack";
    ASSERT_TRUE(packgen::write_sample_pack(pack).has_value());
    const auto out = folder.path() / "plants.png";
    const std::vector<std::string> arguments = {WORLDSHOT_EXE, "--pack", pack.string(), "--out", out.string(),
                                                "--width", "160", "--height", "90", "--x", "230", "--y", "13",
                                                "--z", "275", "--yaw", "-1.5708", "--pitch", "-0.05"};
    const auto result = gpu::testing::run_program(arguments);
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const Png shot = read_png(out);
    const Png golden = read_png(WORLDSHOT_GOLDEN);
    ASSERT_EQ(shot.width, 160u);
    ASSERT_EQ(golden.width, shot.width);
    ASSERT_EQ(golden.rgba.size(), shot.rgba.size());
    std::size_t off = 0;
    for (std::size_t i = 0; i < shot.rgba.size(); i += 4) {
        int most = 0;
        for (std::size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(int{shot.rgba[i + c]} - int{golden.rgba[i + c]}));
        if (most > 12) ++off;
    }
    EXPECT_LE(off, shot.rgba.size() / 4 / 200) << off << " pixels differ from the picture";
    // The crown of the nearer sapling stands against the sky, green over blue.
    const auto crown = at(shot, 84, 28);
    EXPECT_GT(crown[1], crown[2]) << crown[0] << " " << crown[1] << " " << crown[2];
    // The camp's bare ground, and the grass beyond it.
    const auto dirt = at(shot, 80, 51);
    EXPECT_TRUE(dirt[0] > dirt[1] && dirt[1] > dirt[2]) << dirt[0] << " " << dirt[1] << " " << dirt[2];
    const auto grass = at(shot, 100, 70);
    EXPECT_TRUE(grass[1] > grass[0] + 20 && grass[1] > grass[2] + 20) << grass[0] << " " << grass[1] << " " << grass[2];
    // The far forest: a dark green row of crowns where the sky meets the ground, a band too
    // thin for the tolerance above to miss on its own.
    int far = 0;
    for (std::uint32_t y = 39; y <= 41; ++y)
        for (std::uint32_t x = 40; x <= 110; ++x) {
            const auto c = at(shot, x, y);
            if (c[1] > c[2] + 30 && c[1] < 130) ++far;
        }
    EXPECT_GE(far, 40);
}

// The sample's stand of trees on tile (0, -1) lies wholly past the foliage distance of the
// camp's view, so only the far forest can draw it: against the same shot of a pack without the
// stand, the far forest changes pixels in the band between the stand's near edge on the ground
// and its tops, over the picture's width, and nothing outside it. Drawn as plants instead
// (with the foliage distance beyond the stand), the trees cover the same pixels.
TEST(WorldshotContinent, TheFarForestStandsInItsBandPastTheFoliageDistance) {
    qm::testing::TempFolder folder;
    const auto pack = folder.path() / "pack";
    ASSERT_TRUE(packgen::write_sample_pack(pack).has_value());
    const auto bare = folder.path() / "bare";
    std::filesystem::copy(pack, bare, std::filesystem::copy_options::recursive);
    const packgen::CollisionBlock block = packgen::collision_block();
    for (const tile::ServerTile& server : block.tiles) {
        if (server.key != packgen::kStandTile) continue;
        formats::ClientTile client = packgen::continent_client_tile(block, server);
        ASSERT_FALSE(client.plant_sites[0].sites.empty());
        client.plant_sites[0] = plant::bucket_sites({});
        ASSERT_TRUE(packgen::write_file(bare / packgen::client_tile_chunk_name(server.key),
                                        packgen::write_client_tile(client)));
    }
    ASSERT_TRUE(packgen::write_folder_manifest(bare).has_value());

    CameraView view;
    view.eye = {230.0, 13.0, 275.0};
    view.yaw = -1.5708;
    view.pitch = -0.05;
    const std::vector<std::string> camera = {"--x", "230", "--y", "13", "--z", "275", "--yaw", "-1.5708", "--pitch",
                                             "-0.05"};
    // The stand's south edge: every tree stands past the 450 m foliage distance (its cells'
    // boxes by at least a few metres).
    const double edge = double{scene::kTileSide} * packgen::kStandTile.z + packgen::kStandSouthEdge;
    ASSERT_GT(view.eye[2] - edge, 450.0 + 32.0);
    const world::FrameView frame = world::frame_view(view, world::RenderOptions{}, 320, 180);
    // Where a point of the stand's south edge, tile-local x and height y, lies on screen.
    const auto screen = [&](double x, double y) {
        const Vec4 p = mat4::transform(frame.matrix, {static_cast<float>(x - view.eye[0]), static_cast<float>(y - view.eye[1]),
                                                      static_cast<float>(edge - view.eye[2]), 1.0f});
        return std::array<double, 2>{(1.0 + p[0] / p[3]) / 2.0 * 320.0, (1.0 - p[1] / p[3]) / 2.0 * 180.0};
    };
    // Grown trees stand 13 m tall on flat ground; a pixel's margin either side.
    const int bottom = static_cast<int>(std::ceil(screen(view.eye[0], packgen::kGroundHeight)[1])) + 1;
    const int top = static_cast<int>(std::floor(screen(view.eye[0], packgen::kGroundHeight + 13.0)[1])) - 1;
    ASSERT_LT(top, bottom);
    // The stand is 30 trees wide, from x = 19 m to 493 m of its tile: the columns of its near
    // edge (east on the left, looking north).
    const auto left = static_cast<std::uint32_t>(std::ceil(screen(493.0, packgen::kGroundHeight)[0]));
    const auto right = static_cast<std::uint32_t>(std::floor(screen(19.0, packgen::kGroundHeight)[0]));
    ASSERT_LT(left + 100, right);

    const Png with = sample_shot(pack, folder.path() / "with.png", camera);
    const Png without = sample_shot(bare, folder.path() / "without.png", camera);
    ASSERT_EQ(with.width, 320u);
    ASSERT_EQ(without.width, 320u);
    std::vector<bool> columns(with.width, false);
    int outside = 0;
    for (std::uint32_t y = 0; y < with.height; ++y) {
        for (std::uint32_t x = 0; x < with.width; ++x) {
            if (at(with, x, y) == at(without, x, y)) continue;
            const bool band = static_cast<int>(y) >= top && static_cast<int>(y) <= bottom;
            if (band) columns[x] = true;
            else ++outside;
        }
    }
    EXPECT_EQ(outside, 0) << "the far forest draws only in its band, rows " << top << " to " << bottom;
    // The saplings and the gaps between the trees leave a few of its columns.
    const auto covered = std::count(columns.begin() + left, columns.begin() + right, true);
    EXPECT_GT(covered, (right - left) * 3 / 4) << "columns " << left << " to " << right << ", rows " << top << " to "
                                               << bottom;

    std::vector<std::string> near = camera;
    near.insert(near.end(), {"--foliage-scale", "4"});
    const Png plants = sample_shot(pack, folder.path() / "plants.png", near);
    // The farther foliage distance moves the fog too: against the bare pack's shot with it.
    const Png ground = sample_shot(bare, folder.path() / "ground.png", near);
    ASSERT_EQ(plants.width, 320u);
    ASSERT_EQ(ground.width, 320u);
    int changed = 0, alike = 0;
    for (std::uint32_t y = static_cast<std::uint32_t>(top); y <= static_cast<std::uint32_t>(bottom); ++y) {
        for (std::uint32_t x = 0; x < with.width; ++x) {
            const bool far = at(with, x, y) != at(without, x, y);
            const bool drawn = at(plants, x, y) != at(ground, x, y);
            if (far || drawn) ++changed;
            if (far && drawn) ++alike;
        }
    }
    EXPECT_GT(alike, changed * 9 / 10) << alike << " of " << changed;
}

// The plant history in pictures. Two neighbouring trees at the south edge of the sample's
// stand are made young (stage 3, an age that sheds), and the sample's tree is made to lose its
// crown's whole shade over spring, so that at full wind every standing tree drops a leaf in
// each half minute of spring and a few minutes of leaves lie plainly round its foot. Seen from
// above, each scripted frame is set against one with the same tree standing and the same one
// felled but no leaf of either from the last ten minutes (felled long before, grown again just
// before): leaves lie under the regrown tree since it grew again, under the felled one for the
// ten minutes after its felling, and nowhere else.
TEST(WorldshotContinent, LeavesLieOnlyUnderATreeThatStoodWhileTheyFell) {
    qm::testing::TempFolder folder;
    const auto pack = folder.path() / "pack";
    ASSERT_TRUE(packgen::write_sample_pack(pack).has_value());
    const packgen::CollisionBlock block = packgen::collision_block();
    std::optional<plant::PlantSite> felled, regrown;
    for (const tile::ServerTile& server : block.tiles) {
        if (server.key != packgen::kStandTile) continue;
        formats::ClientTile client = packgen::continent_client_tile(block, server);
        std::vector<plant::PlantSite*> edge;
        for (plant::PlantSite& site : client.plant_sites[0].sites) {
            if (site.position.z > packgen::kStandSouthEdge - 8.0f && site.position.x > 100.0f && site.position.x < 412.0f)
                edge.push_back(&site);
        }
        std::ranges::sort(edge, {}, [](const plant::PlantSite* site) { return site->position.x; });
        // The nearest two along the edge that stand at least 8 m apart.
        std::size_t pick = edge.size();
        const auto gap = [&](std::size_t i) { return edge[i + 1]->position.x - edge[i]->position.x; };
        for (std::size_t i = 0; i + 1 < edge.size(); ++i) {
            if (gap(i) >= 8.0f && (pick == edge.size() || gap(i) < gap(pick))) pick = i;
        }
        ASSERT_LT(pick, edge.size());
        for (plant::PlantSite* site : {edge[pick], edge[pick + 1]})
            site->state = static_cast<std::uint8_t>(3 << 4 | (site->state & 0x0F));
        felled = *edge[pick];
        regrown = *edge[pick + 1];
        ASSERT_TRUE(packgen::write_file(pack / packgen::client_tile_chunk_name(server.key),
                                        packgen::write_client_tile(client)));
    }
    ASSERT_TRUE(felled && regrown);
    const auto species = pack / packgen::foliage_chunk_name(packgen::kTreeSpecies);
    const auto bytes = files::read_whole(species);
    ASSERT_TRUE(bytes.has_value());
    auto tree = foliage::read_foliage({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    ASSERT_TRUE(tree.has_value()) << tree.error();
    // Full shade in spring, none in summer.
    tree->litter_code = 0xFF;
    ASSERT_TRUE(packgen::write_file(species, packgen::write_foliage(*tree)));
    ASSERT_TRUE(packgen::write_folder_manifest(pack).has_value());

    // 16 m over the middle between the two feet, looking down and north.
    constexpr std::uint32_t kWidth = 480, kHeight = 270;
    const auto foot = [](const plant::PlantSite& site) {
        return std::array<double, 3>{double{scene::kTileSide} * packgen::kStandTile.x + site.position.x,
                                     double{site.position.y},
                                     double{scene::kTileSide} * packgen::kStandTile.z + site.position.z};
    };
    const std::array<double, 3> a = foot(*felled), b = foot(*regrown);
    CameraView view;
    view.eye = {(a[0] + b[0]) / 2.0, packgen::kGroundHeight + 16.0, (a[2] + b[2]) / 2.0 + 4.5};
    view.yaw = -1.5708;
    view.pitch = -1.3;
    // The screen box of the ground a tree's leaves reach: its crown's reach and a leaf, within
    // 2.5 m of its foot, from under the ground (sinking leaves) to a little over it.
    struct Box {
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
        bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    };
    const world::FrameView frame = world::frame_view(view, world::RenderOptions{}, kWidth, kHeight);
    const auto under = [&](const std::array<double, 3>& p) {
        Box box;
        for (const double dx : {-2.5, 2.5})
            for (const double dy : {-0.3, 0.6})
                for (const double dz : {-2.5, 2.5}) {
                    const Vec4 q = mat4::transform(frame.matrix, {static_cast<float>(p[0] + dx - view.eye[0]),
                                                                  static_cast<float>(p[1] + dy - view.eye[1]),
                                                                  static_cast<float>(p[2] + dz - view.eye[2]), 1.0f});
                    const double x = (1.0 + q[0] / q[3]) / 2.0 * kWidth;
                    const double y = (1.0 - q[1] / q[3]) / 2.0 * kHeight;
                    // Three pixels' margin.
                    box.x0 = std::min(box.x0, static_cast<int>(std::floor(x)) - 3);
                    box.x1 = std::max(box.x1, static_cast<int>(std::ceil(x)) + 3);
                    box.y0 = std::min(box.y0, static_cast<int>(std::floor(y)) - 3);
                    box.y1 = std::max(box.y1, static_cast<int>(std::ceil(y)) + 3);
                }
        return box;
    };
    const Box under_felled = under(a), under_regrown = under(b);
    for (const Box& box : {under_felled, under_regrown}) {
        ASSERT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 < static_cast<int>(kWidth) && box.y1 < static_cast<int>(kHeight))
            << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1;
    }
    ASSERT_TRUE(under_felled.x1 < under_regrown.x0 || under_regrown.x1 < under_felled.x0);

    // Half an hour into the world, mid-spring, at full wind.
    constexpr std::uint32_t kTick = 36000;
    const std::vector<std::string> camera = {"--x", std::to_string(view.eye[0]), "--y", std::to_string(view.eye[1]),
                                             "--z", std::to_string(view.eye[2]), "--yaw", "-1.5708", "--pitch", "-1.3",
                                             "--width", std::to_string(kWidth), "--height", std::to_string(kHeight),
                                             "--season", "0.5", "--wind", "1", "--tick", std::to_string(kTick)};
    using Script = std::vector<std::pair<const char*, std::pair<const plant::PlantSite*, std::uint32_t>>>;
    const auto shot = [&](const std::string& name, const Script& script) {
        std::vector<std::string> arguments = camera;
        for (const auto& [option, step] : script) {
            const auto& [site, seconds_before] = step;
            arguments.push_back(option);
            arguments.push_back(std::to_string(packgen::kStandTile.x) + "," + std::to_string(packgen::kStandTile.z) + "," +
                                std::to_string(site->grid_index) + "@" + std::to_string(kTick - seconds_before * kTickRate));
        }
        return sample_shot(pack, folder.path() / (name + ".png"), arguments);
    };
    // Past ten minutes the last leaves are gone; 5 s is past a tree's growth (2 s) and before
    // any leaf of a tree grown again has lain for more than a few seconds.
    constexpr std::uint32_t kLongAgo = 700, kAWhile = 500, kJustNow = 5;
    const Png leafless = shot("leafless", {{"--fell", {&*felled, kLongAgo}},
                                           {"--fell", {&*regrown, kLongAgo}},
                                           {"--regrow", {&*regrown, kJustNow}}});
    ASSERT_EQ(leafless.width, kWidth);

    struct Case {
        const char* name;
        Script script;
        bool under_felled;
        bool under_regrown;
    };
    const Case cases[] = {
        {"felled_long_ago_regrown_a_while_ago",
         {{"--fell", {&*felled, kLongAgo}}, {"--fell", {&*regrown, kLongAgo}}, {"--regrow", {&*regrown, kAWhile}}},
         false,
         true},
        {"felled_and_regrown_just_now",
         {{"--fell", {&*felled, kJustNow}}, {"--fell", {&*regrown, kLongAgo}}, {"--regrow", {&*regrown, kJustNow}}},
         true,
         false},
    };
    // A few leaves' worth of pixels: one leaf lying in the open covers some twenty.
    constexpr int kLeaves = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Png png = shot(c.name, c.script);
        ASSERT_EQ(png.width, kWidth);
        ASSERT_EQ(png.height, kHeight);
        int felled_pixels = 0, regrown_pixels = 0, elsewhere = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                if (at(png, x, y) == at(leafless, x, y)) continue;
                const int px = static_cast<int>(x), py = static_cast<int>(y);
                if (under_felled.holds(px, py)) ++felled_pixels;
                else if (under_regrown.holds(px, py)) ++regrown_pixels;
                else ++elsewhere;
            }
        }
        std::printf("leaf_probe case=%s under_felled=%d under_regrown=%d elsewhere=%d\n", c.name, felled_pixels,
                    regrown_pixels, elsewhere);
        EXPECT_EQ(elsewhere, 0);
        EXPECT_EQ(felled_pixels >= kLeaves, c.under_felled) << felled_pixels << " pixels under the felled tree";
        EXPECT_EQ(regrown_pixels >= kLeaves, c.under_regrown) << regrown_pixels << " pixels under the regrown tree";
        if (!c.under_felled) {
            EXPECT_EQ(felled_pixels, 0);
        }
        if (!c.under_regrown) {
            EXPECT_EQ(regrown_pixels, 0);
        }
    }
}

// One character of the sample's first body (flat quads facing south) behind the wall of the
// camp, seen from the south: hidden by the wall, then seen through its window with the wall cut
// round it, standing on the ground, flat in its tint.
TEST(WorldshotContinent, ACharacterBehindTheWallShowsThroughItsWindow) {
    qm::testing::TempFolder folder;
    const auto pack = folder.path() / "pack";
    ASSERT_TRUE(packgen::write_sample_pack(pack).has_value());
    const std::vector<std::string> camera = {"--x", "205", "--y", "10.8", "--z", "290", "--yaw", "1.5708", "--fov",
                                             "0.4", "--character-x", "205", "--character-z", "305", "--tint-blue",
                                             "1", "--tint-alpha", "1", "--cut", "0"};
    const auto blue = [](const std::array<int, 3>& c) { return c[2] > 240 && c[0] < 10 && c[1] < 10; };
    const Png hidden = sample_shot(pack, folder.path() / "hidden.png", camera);
    EXPECT_FALSE(blue(at(hidden, 160, 90))) << "the wall stands in front";
    std::vector<std::string> windowed = camera;
    windowed.insert(windowed.end(), {"--window", "1"});
    const Png open = sample_shot(pack, folder.path() / "open.png", windowed);
    int lowest = -1;
    int found = 0;
    for (std::uint32_t y = 60; y < 180; ++y) {
        for (std::uint32_t x = 130; x < 220; ++x) {
            if (!blue(at(open, x, y))) continue;
            lowest = static_cast<int>(y);
            ++found;
        }
    }
    ASSERT_GT(found, 20) << "the character shows through the cut wall, flat in its tint";
    EXPECT_EQ(at(open, 20, 40), at(hidden, 20, 40)) << "the wall away from the window stays";
    // Its feet stand on the ground: the lowest tinted row is where the ground point under it
    // lies on screen.
    CameraView view;
    view.eye = {205.0, 10.8, 290.0};
    view.yaw = 1.5708;
    view.fov_y = 0.4f;
    world::RenderOptions options;
    const world::FrameView frame = world::frame_view(view, options, 320, 180);
    const Vec4 feet = mat4::transform(frame.matrix, {0.0f, static_cast<float>(packgen::kGroundHeight - 10.8), 15.0f, 1.0f});
    const double row = (1.0 - feet[1] / feet[3]) / 2.0 * 180.0;
    EXPECT_NEAR(lowest, row, 3.0);
}

// Every body of the sample's cast in rows of twelve, flat in a blue tint and seen from the south
// at four headings, two with its front to the camera and two with its back: each is a solid body,
// full blue over its card, never the outline's 0.3 of it over the whole body. And untinted under a
// low noon sun (50 degrees north), every body turned to face the camera shows its front lit when
// the camera stands on the sun's side, far brighter than when it stands on the shaded side.
TEST(WorldshotContinent, EverySampleBodyIsSolidFromEveryHeadingAndLitFromTheFront) {
    qm::testing::TempFolder folder;
    const auto pack = folder.path() / "pack";
    ASSERT_TRUE(packgen::write_sample_pack(pack).has_value());
    std::size_t bodies = packgen::kSampleBaseBodies + 12 * packgen::kSamplePeopleBodies +
                         packgen::kSampleMountCodes.size() + packgen::kSampleCreatureCodes.size();
    for (const packgen::SampleBuild& build : packgen::kSampleNamedBuilds) bodies += build.bodies;

    // On the open ground east of the camp, the camera 18 m off the row with a narrow view.
    constexpr std::uint32_t kWidth = 960, kHeight = 180, kRow = 12;
    constexpr double kRowX = 300.0, kRowZ = 150.0, kOff = 18.0;
    const auto blue = [](const std::array<int, 3>& c) { return c[2] > 240 && c[0] < 10 && c[1] < 10; };
    const auto dim_blue = [](const std::array<int, 3>& c) { return c[2] > 90 && c[2] <= 200 && c[0] < 10 && c[1] < 10; };
    const auto luminance = [](const std::array<int, 3>& c) {
        double sum = 0.0;
        for (const int v : c) {
            const double x = v / 255.0;
            sum += x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        }
        return sum / 3.0;
    };
    struct Side {
        double z;
        double yaw;
        std::vector<double> headings;
        bool tinted;
    };
    // The noon sun's side of the row: a card facing +z stands at heading pi, one facing -z at 0.
    const std::vector<std::string_view> sunny = {"--out", "a.png", "--latitude", "50"};
    const auto sun_options = parse_arguments(sunny);
    ASSERT_TRUE(sun_options.has_value());
    const Vec3 sun = world::frame_view(CameraView{}, sun_options->render, kWidth, kHeight).light.direction;
    ASSERT_GT(std::abs(sun[2]), 2.0 * std::abs(sun[0])) << "a noon sun stands north or south";
    const double toward = sun[2] > 0.0 ? 1.0 : -1.0;
    const double facing = toward > 0.0 ? std::numbers::pi : 0.0;
    const double away = facing + std::numbers::pi;
    const std::vector<double> turns{-0.5, 0.0, 0.5};
    const auto turned = [&](double base) {
        std::vector<double> out;
        for (const double t : turns) out.push_back(base + t);
        return out;
    };
    // Tinted from the south; untinted from the sun's side and from the other, each with the
    // fronts turned to the camera.
    const Side sides[] = {
        {kRowZ - kOff, std::numbers::pi / 2, {0.0, 0.7, 2.4, std::numbers::pi}, true},
        {kRowZ + toward * kOff, -toward * std::numbers::pi / 2, turned(facing), false},
        {kRowZ - toward * kOff, toward * std::numbers::pi / 2, turned(away), false},
    };
    struct Reading {
        std::size_t blue = 0, dim = 0;
        double light = 0.0;  // mean luminance of the card's upper middle
    };
    std::map<std::pair<double, std::size_t>, Reading> readings;
    for (std::size_t first = 0; first < bodies; first += kRow) {
        const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(kRow, bodies - first));
        for (const Side& side : sides) {
            CameraView view;
            // Over the grass tufts between the camera and the row.
            view.eye = {kRowX + kRowStep * (count - 1) / 2.0, packgen::kGroundHeight + 1.5, side.z};
            view.yaw = side.yaw;
            view.pitch = -0.05;
            view.fov_y = 0.2f;
            const world::FrameView frame = world::frame_view(view, world::RenderOptions{}, kWidth, kHeight);
            const auto pixel = [&](double x, double y) {
                const Vec4 p = mat4::transform(frame.matrix, {static_cast<float>(x - view.eye[0]),
                                                              static_cast<float>(y - view.eye[1]),
                                                              static_cast<float>(kRowZ - view.eye[2]), 1.0f});
                return std::array<double, 2>{(1.0 + p[0] / p[3]) / 2.0 * kWidth, (1.0 - p[1] / p[3]) / 2.0 * kHeight};
            };
            for (const double heading : side.headings) {
                std::vector<std::string> arguments = {
                    "--x", std::to_string(view.eye[0]), "--y", std::to_string(view.eye[1]), "--z",
                    std::to_string(view.eye[2]), "--yaw", std::to_string(view.yaw), "--pitch", "-0.05", "--fov", "0.2", "--width",
                    std::to_string(kWidth), "--height", std::to_string(kHeight), "--character-x",
                    std::to_string(kRowX), "--character-z", std::to_string(kRowZ), "--body", std::to_string(first),
                    "--row", std::to_string(count), "--heading", std::to_string(heading)};
                if (side.tinted) arguments.insert(arguments.end(), {"--tint-blue", "1", "--tint-alpha", "1"});
                else arguments.insert(arguments.end(), {"--latitude", "50"});
                const std::string name = "row" + std::to_string(first) + "_" + std::to_string(heading) +
                                         (side.tinted ? "_tinted" : "") + ".png";
                const Png shot = sample_shot(pack, folder.path() / name, arguments);
                ASSERT_EQ(shot.width, kWidth);
                for (std::uint32_t i = 0; i < count; ++i) {
                    const double x = kRowX + kRowStep * i;
                    const double ground = packgen::kGroundHeight;
                    Reading& r = readings[{heading, first + i}];
                    if (side.tinted) {
                        // The columns of its place in the row, every row.
                        const auto a = pixel(x - 0.5, ground)[0], b = pixel(x + 0.5, ground)[0];
                        const auto left = static_cast<std::uint32_t>(std::clamp(std::min(a, b), 0.0, double{kWidth}));
                        const auto right = static_cast<std::uint32_t>(std::clamp(std::max(a, b), 0.0, double{kWidth}));
                        for (std::uint32_t y = 0; y < kHeight; ++y)
                            for (std::uint32_t px = left; px < right; ++px) {
                                r.blue += blue(at(shot, px, y)) ? 1 : 0;
                                r.dim += dim_blue(at(shot, px, y)) ? 1 : 0;
                            }
                    } else {
                        // The middle of the torso: 0.15 m along the card's -x from its
                        // axis, turned with the body (x to (cos h, 0, sin h)).
                        const double tx = x - 0.15 * std::cos(heading);
                        const auto a = pixel(tx - 0.06, ground + 0.85), b = pixel(tx + 0.06, ground + 0.65);
                        std::size_t n = 0;
                        for (auto y = static_cast<std::uint32_t>(a[1]); y < static_cast<std::uint32_t>(b[1]); ++y)
                            for (auto px = static_cast<std::uint32_t>(std::min(a[0], b[0]));
                                 px < static_cast<std::uint32_t>(std::max(a[0], b[0])); ++px) {
                                r.light += luminance(at(shot, px, y));
                                ++n;
                            }
                        if (n > 0) r.light /= static_cast<double>(n);
                    }
                }
            }
        }
    }
    for (std::size_t body = 0; body < bodies; ++body) {
        SCOPED_TRACE(::testing::Message() << "body " << body);
        for (const double heading : sides[0].headings) {
            const Reading& r = readings[{heading, body}];
            std::printf("body_probe body=%zu heading=%.2f blue=%zu dim=%zu\n", body, heading, r.blue, r.dim);
            EXPECT_GT(r.blue, 250u) << "heading " << heading << ": a solid body in its tint";
            EXPECT_LT(r.dim * 20, r.blue) << "heading " << heading << ": the outline lies over the body";
        }
        for (const double t : turns) {
            const double sunlit = readings[{facing + t, body}].light;
            const double shaded = readings[{away + t, body}].light;
            std::printf("body_light body=%zu turn=%.2f sunlit=%.4f shaded=%.4f\n", body, t, sunlit, shaded);
            // The shade band keeps a share of the sky's shade colour, so a dark coat gains less.
            EXPECT_GT(sunlit, 1.25 * shaded) << "turned " << t << ": the front facing the sun is lit";
        }
    }
}

}  // namespace
}  // namespace qm::worldshot
