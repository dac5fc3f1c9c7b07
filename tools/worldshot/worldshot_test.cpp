// test-labels: world_frame gpu continent plants character_draw
#include "tools/worldshot/worldshot.hpp"
#include "tools/worldshot/shot_reading.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/gpu/testing/run_program.hpp"
#include "qm_formats/plant.hpp"
#include "qm_render/scene/scene.hpp"
#include "qm_render/world/light.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/testing/sky_reference.hpp"
#include "qm_render/world/testing/world_fixture.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/overview_writer.hpp"
#include "tools/packgen/sample_continent.hpp"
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

}  // namespace
}  // namespace qm::worldshot
