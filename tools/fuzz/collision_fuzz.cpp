// The collision world built from the pack files a continent is made of, then asked what a
// moving body asks of it. The input: a flag byte (bit 0: two tiles, else one; bit 1: an
// origin below the least tile), a u32 length and the continent file, a u32 length and each
// server tile file, then queries of 7 bytes each (u8 query, u16 x, u16 y, u16 z). The files
// pass their readers' checks first, as the session's loader requires; whatever the world
// build then accepts must answer every query without stopping the program.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm_core/mover_body.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/tile.hpp"
#include "qm_move/build.hpp"
#include "qm_move/contacts.hpp"
#include "qm_move/platforms.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/queries.hpp"
#include "qm_move/session_queries.hpp"
#include "qm_move/settle.hpp"
#include "qm_move/steep.hpp"
#include "qm_move/water.hpp"
#include "qm_move/world.hpp"
#include "tools/fuzz/input.hpp"

namespace {

using namespace qm;
using namespace qm::move;

// A walking body of 0.5 m radius and 2 m height that steps 0.5 m and snaps 0.3 m.
MoverBody walker() {
    MoverBody b;
    b.radius = 0.5f;
    b.height = 2.0f;
    b.step_height = 0.5f;
    b.snap_distance = 0.3f;
    b.steep_step_height = 0.1f;
    b.min_ground_upness = 0.7f;
    b.gravity = 20.0f;
    return b;
}

// Over and around a few tiles of 512 m.
float coordinate(std::uint16_t v, float low, float high) {
    return low + (high - low) * static_cast<float>(v) / 65535.0f;
}

void query(const CollisionWorld& world, CollisionWorld& moving, std::uint8_t which,
           const Position& p, const MoverBody& body) {
    switch (which % 10) {
        case 0:
            (void)terrain_sample(world, p.x, p.z);
            break;
        case 1: {
            const TerrainSample sample = terrain_sample(world, p.x, p.z);
            (void)support(world, p, body, sample);
            break;
        }
        case 2:
            (void)ground_below(world, p, body);
            break;
        case 3:
            (void)overlaps(world, p, body.radius, body.height);
            break;
        case 4: {
            TerrainSample terrain = terrain_sample(world, p.x, p.z);
            Position target{p.x + 3.0f, p.y, p.z - 2.0f};
            clip_to_steep_terrain(world, terrain, p, target, body);
            break;
        }
        case 5:
            (void)max_penetration(world, p, body);
            (void)body_blocked(world, p, body);
            break;
        case 6:
            (void)in_no_fly_area(world, p, body.radius);
            (void)open_sky(world, p.x, p.z, body.radius, p.y);
            break;
        case 7:
            (void)probe_surface(world, p, body);
            (void)touched_switch(world, p, body, 0.1f);
            break;
        case 8: {
            const TerrainSample sample = terrain_sample(world, p.x, p.z);
            (void)water_top(world, p.x, p.z, p.y, body.height, 0.5f, sample);
            (void)settle_point(world, p, p, body, 4);
            break;
        }
        case 9:
            // Platforms posed at a time taken from the point.
            dynamic::pose_platforms(moving, static_cast<std::uint64_t>(p.x + 600.0f) << 16,
                                    static_cast<std::uint64_t>(p.z + 600.0f) << 16);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const auto continent = continent::read_continent(in.bytes(in.u32()));
    if (!continent) return 0;
    std::vector<tile::ServerTile> tiles;
    for (int i = 0, n = (flags & 1) != 0 ? 2 : 1; i < n; ++i) {
        auto read = tile::read_server_tile(in.bytes(in.u32()));
        if (!read) return 0;
        tiles.push_back(std::move(*read));
    }
    std::optional<TileKey> origin;
    if ((flags & 2) != 0) {
        TileKey least = tiles.front().key;
        for (const auto& t : tiles) {
            least.x = std::min(least.x, t.key.x);
            least.z = std::min(least.z, t.key.z);
        }
        origin = TileKey{least.x - 1, least.z - 1};
    }
    auto world = move::build(std::move(tiles), *continent, origin);
    if (!world) return 0;
    CollisionWorld moving = *world;
    const MoverBody body = walker();
    while (!in.empty()) {
        const std::uint8_t which = in.byte();
        const Position p{coordinate(in.u16(), -600.0f, 1600.0f), coordinate(in.u16(), -50.0f, 150.0f),
                         coordinate(in.u16(), -600.0f, 1600.0f)};
        query(*world, moving, which, p, body);
    }
    return 0;
}
