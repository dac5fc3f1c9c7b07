// test-labels: world_map world_client gpu
// The world map over an online walk on the software device: the loopback world sends its
// discovery grid (kind 281) with one cell set, and the open map shows land in that cell and the
// undiscovered colour around it.
#include <gtest/gtest.h>

#include <cmath>

#include "qm_client/map/chrome.hpp"
#include "qm_client/map/model.hpp"
#include "qm_client/map/testing/sheet_probe.hpp"
#include "qm_client/walk/testing/online_gpu.hpp"
#include "qm_client/walk/world_map/world_map.hpp"
#include "qm_proto/wire/bits.hpp"
#include "qm_render/front/testing/front_fixture.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using map_testing::near;

// The discovered cell and each position check derive from this one point. Its cell plus one on
// both axes must stay below 8, the side of the grid that grid_with builds.
constexpr Position kStand{256.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

// An 8 x 8 grid of the map's cells from the origin with only the cell (x, z) discovered.
std::vector<std::uint8_t> grid_with(std::int64_t x, std::int64_t z) {
    // The header is two zero 32-bit words for the origin cell, then two 16-bit words for width and
    // height. The cells follow as one bit each, so 64 cells take 8 bytes.
    wire::BitWriter w;
    w.write_bits(0, 32);
    w.write_bits(0, 32);
    w.write_bits(8, 16);
    w.write_bits(8, 16);
    std::vector<std::uint8_t> bits(8, 0);
    // Cells run row by row with x fastest, lowest bit first: cell (3, 2) is bit 19, which sets
    // byte 2 to 8. Both x and z must lie in 0 to 7, since an x of 8 would land in the next row.
    const std::int64_t bit = x + 8 * z;
    bits[bit / 8] = static_cast<std::uint8_t>(1u << (bit % 8));
    w.write_bytes(bits);
    return std::move(w).take();
}

using WorldMapOnline = walk_testing::OnlineGpuWalk;

TEST_F(WorldMapOnline, TheWorldsGridShowsLandInItsOneCellAndTheUndiscoveredColourAround) {
    auto& server = start_walk();
    // The body is a coroutine, where the plain return inside gtest's ASSERT macros does not
    // compile. Each precondition is therefore an EXPECT followed by its own co_return.
    run([&]() -> asio::awaitable<void> {
        const auto stand = [&] { stand_at(kStand); };
        EXPECT_TRUE(co_await in_world(server, kStand));
        // The cell beside the player's, clear of their marker.
        const std::int64_t cell_x = map::cell_of(kStand.x) + 1;
        const std::int64_t cell_z = map::cell_of(kStand.z) + 1;
        server.send(281, grid_with(cell_x, cell_z));
        EXPECT_TRUE(co_await frames_until([&] { return walk_->world_map.discovery.has_value(); }, stand));
        EXPECT_TRUE(walk_->world_map.discovery.has_value());
        if (!walk_->world_map.discovery) co_return;
        EXPECT_FALSE(map::cell_discovered(*walk_->world_map.discovery, kStand.x, kStand.z));
        // One cell's length added on both axes moves from the player's cell to its diagonal
        // neighbour, the cell that was set.
        EXPECT_TRUE(map::cell_discovered(*walk_->world_map.discovery, kStand.x + map::kCellMetres, kStand.z + map::kCellMetres));

        world_map::toggle(*walk_);
        EXPECT_TRUE(walk_->world_map.open());
        if (!walk_->world_map.open()) co_return;
        EXPECT_TRUE(co_await frames_until([&] { return walk_->world_map.picture() != nullptr; }, stand));
        const map::OverviewPicture* picture = walk_->world_map.picture();
        EXPECT_NE(picture, nullptr);
        if (picture == nullptr) co_return;
        const std::optional<front::FrontFrame> layer = map_screen_layer(*walk_, {kWidth, kHeight});
        EXPECT_TRUE(layer.has_value());
        if (!layer) co_return;
        const auto captured = interface().capture_rgba({std::cref(*layer)});
        EXPECT_TRUE(captured) << (captured ? "" : captured.error());
        if (!captured) co_return;
        front::testing::write_review_png(*captured);
        const std::optional<std::array<double, 2>> player = world_map::own_position(*walk_);
        const std::optional<map::MapView> view = world_map::view_now(*walk_);
        EXPECT_TRUE(player && view);
        if (!(player && view)) co_return;

        const map::ScreenPalette& pal = map::screen_palette(false);
        const map::MapPalette& night = map::palette_for(false);
        // Entry 5 of the palette is the colour expected outside the cell, while entries 0 and 2
        // are the ones accepted as land inside it.
        const std::array<std::uint8_t, 3> hidden{night[5][0], night[5][1], night[5][2]};
        const float cx = kWidth / 2.0f;
        const float cy = kHeight / 2.0f;
        std::array<int, 2> found{};  // land inside the cell, anything outside it
        std::array<int, 2> matched{};
        for (std::uint32_t r = 0; r < picture->height; ++r) {
            for (std::uint32_t c = 0; c < picture->width; ++c) {
                const std::uint8_t* t = &picture->rgba[4 * (r * picture->width + c)];
                const std::array<std::uint8_t, 3> rgb{t[0], t[1], t[2]};
                // This is the texel's centre. Rows run from north to south, so z falls as r grows.
                const double x = picture->origin_x + (c + 0.5) * picture->metres_per_texel;
                const double z = picture->origin_z - (r + 0.5) * picture->metres_per_texel;
                const bool inside = map::cell_of(x) == cell_x && map::cell_of(z) == cell_z;
                // Texels on a cell's edge may sample either side.
                const double ex = std::fmod(x, map::kCellMetres);
                const double ez = std::fmod(z, map::kCellMetres);
                const double edge = picture->metres_per_texel;
                // West or south of the origin fmod gives a negative remainder, which is below the
                // edge width, so those texels are skipped too.
                if (ex < edge || ex > map::kCellMetres - edge || ez < edge || ez > map::kCellMetres - edge) continue;
                if (t[3] != 255 || (inside && rgb != night[0] && rgb != night[2])) continue;
                // The factor is the Near zoom's 0.75 px a metre, with the player at the screen's
                // middle: a texel 100 m east and 100 m north is 75 px right and 75 px up.
                const float sx = cx + static_cast<float>((x - (*player)[0]) * 0.75);
                const float sy = cy - static_cast<float>((z - (*player)[1]) * 0.75);
                if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) continue;
                // The player's marker covers the middle of the screen, so a circle of 30 px around
                // it is left out.
                if (std::hypot(sx - cx, sy - cy) < 30) continue;
                if (!map::point_clear_of_chrome(*view, pal, {sx, sy}, 30)) continue;
                const auto p = front::testing::pixel_at(*captured, static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
                ++found[inside ? 0 : 1];
                if (near(p, inside ? rgb : hidden, 8)) ++matched[inside ? 0 : 1];
            }
        }
        // The share checks below hold for zero of zero, so these two make sure that texels of both
        // sorts were compared.
        EXPECT_GT(found[0], 0);
        EXPECT_GT(found[1], 0);
        // Four in five must match, in whole numbers: 80 of 100 passes with 800 against 800, and 79
        // of 100 fails with 790.
        EXPECT_GE(matched[0] * 10, found[0] * 8) << matched[0] << " of " << found[0] << " inside";
        EXPECT_GE(matched[1] * 10, found[1] * 8) << matched[1] << " of " << found[1] << " outside";
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::walk
