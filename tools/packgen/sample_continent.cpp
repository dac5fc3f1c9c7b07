/*
 * Turns server tiles' ground heights and water into what is drawn: ground splats and normals,
 * water looks, plants, litter, coarse overviews, plus the palettes and textures these index.
 * continent_client_tile drives the tile side: it takes the block's centre tile or builds one from
 * tree placements, then passes it through a chain of fillers, each writing its own fields. They
 * read the server tile through a few shared helpers for corner height, slope and distance to
 * water, which see only that one tile. The overviews sample through the same helpers. Nothing
 * mutable is shared between calls; scatter comes from hashing the tile key with a salt.
 */
#include "tools/packgen/sample_continent.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "qm_core/result.hpp"
#include "qm_formats/plant.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/foliage_writer.hpp"
#include "tools/packgen/library_writer.hpp"

namespace qm::packgen {

namespace {

// Ground heights are corner samples 4 m apart, stored row by row with z as the row. A cell lies
// between corners, so cell n spans corners n and n + 1, and the corner index runs one past the
// last cell.
constexpr std::size_t kSide = tile::kSamplesPerSide;
constexpr std::size_t kCells = tile::kCellsPerSide;
constexpr std::uint32_t kShrubGrid = 170;  // class 1 sites: a 170 x 170 grid over the tile

// SplitMix64: the sample's only source of scatter.
std::uint64_t mix(std::uint64_t x) {
    // Arithmetic is modulo 2^64 by the rules of unsigned types. Adding the constant first keeps an
    // input of 0 from coming out as 0. Callers get a second number from the same draw by calling
    // mix on the result again.
    x += 0x9E37'79B9'7F4A'7C15;
    x = (x ^ (x >> 30)) * 0xBF58'476D'1CE4'E5B9;
    x = (x ^ (x >> 27)) * 0x94D0'49BB'1331'11EB;
    return x ^ (x >> 31);
}

std::uint64_t tile_seed(TileKey key, std::uint64_t salt) {
    // Both halves go through uint32 so that a negative key keeps to its own 32 bits: without the
    // cast, z = -1 would sign-extend over x. The salt enters before mixing, so two salts on one
    // tile give unrelated values.
    return mix((std::uint64_t{static_cast<std::uint32_t>(key.x)} << 32 | static_cast<std::uint32_t>(key.z)) ^
               salt);
}

// In [0, 1).
float unit(std::uint64_t h) { return static_cast<float>(h >> 40) * 0x1p-24f; }

// Clamps before narrowing, so out-of-range weights saturate instead of wrapping. dirt_weight
// relies on this: flat ground gives (0 - 0.3) * 600 = -180, which becomes 0.
std::uint8_t clamp_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

// A unit component stored as a signed byte (the renderer reads normals as snorm8).
std::uint8_t normal_byte(float n) {
    // The range stops at -127 so that opposite normals get exactly opposite values. The step
    // through int8 keeps the two's complement bits: -1.0 becomes -127 and is stored as 129.
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(std::lround(127.0f * n), -127l, 127l)));
}

// Indices outside the tile are clamped to its edge, so callers may ask for i - 1 or i + 1 at a
// border. The neighbouring tile is never read; the edge sample simply repeats.
float corner(const tile::ServerTile& server, std::ptrdiff_t i, std::ptrdiff_t j) {
    const auto at = [](std::ptrdiff_t v) { return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(v, 0, kSide - 1)); };
    return server.ground[at(j) * kSide + at(i)];
}

// Rise per metre along x and z at a corner sample.
std::array<float, 2> gradient(const tile::ServerTile& server, std::ptrdiff_t i, std::ptrdiff_t j) {
    // The distance really covered by the clamped difference: 8 m inside the tile, but 4 m at index
    // 0 or the last one, where one side repeats the edge sample. A fixed 8 m would halve the slope
    // along the borders.
    const auto span = [](std::ptrdiff_t v) {
        return 4.0f * static_cast<float>(std::min<std::ptrdiff_t>(v + 1, kSide - 1) - std::max<std::ptrdiff_t>(v - 1, 0));
    };
    return {(corner(server, i + 1, j) - corner(server, i - 1, j)) / span(i),
            (corner(server, i, j + 1) - corner(server, i, j - 1)) / span(j)};
}

// Out-of-range cells and tiles without water both answer false, so callers need no bounds test.
// The water member is tested before it is dereferenced.
bool water_cell(const tile::ServerTile& server, std::ptrdiff_t cx, std::ptrdiff_t cz) {
    if (!server.water || cx < 0 || cz < 0 || cx >= static_cast<std::ptrdiff_t>(kCells) ||
        cz >= static_cast<std::ptrdiff_t>(kCells)) {
        return false;
    }
    return tile::cell_flag(server.water->cells, static_cast<std::size_t>(cx), static_cast<std::size_t>(cz));
}

// Cells (Chebyshev) from the corner sample to the nearest water cell, up to `limit`.
int water_distance(const tile::ServerTile& server, std::ptrdiff_t i, std::ptrdiff_t j, int limit) {
    // A dry tile answers `limit`, the same as finding nothing. The callers that test for 0
    // therefore need a limit of at least 1, or dry ground would count as wet.
    if (!server.water) return limit;
    for (int d = 0; d < limit; ++d) {
        // Distance 0 covers the four cells that touch the corner, i - 1 to i and j - 1 to j, and
        // each step widens the square by one cell. With water only in cell (5, 5), corner (7, 5)
        // finds nothing at d = 0, which covers cells 6 to 7 in x, and returns 1.
        for (std::ptrdiff_t cz = j - 1 - d; cz <= j + d; ++cz) {
            for (std::ptrdiff_t cx = i - 1 - d; cx <= i + d; ++cx) {
                if (water_cell(server, cx, cz)) return d;
            }
        }
    }
    return limit;
}

bool centre(const tile::ServerTile& server) { return server.key == TileKey{0, 0}; }

// A circle the scatter keeps clear of.
struct Clearing {
    float x, z, radius;
};
// The centre tile's props and the ground under the platform's path.
constexpr Clearing kCentreClearings[] = {
    {205.0f, 300.5f, 12.0f}, {222.0f, 300.0f, 8.0f},   {240.0f, 280.0f, 6.0f}, {262.0f, 260.0f, 12.0f},
    {236.0f, 246.0f, 9.0f},  {300.0f, 300.0f, 10.0f},  {300.0f, 330.0f, 10.0f}, {300.0f, 360.0f, 10.0f},
    {230.0f, 252.0f, 4.0f},  {252.0f, 238.0f, 4.0f},
};

// True means the point lies inside a clearing and must stay empty, so add_shrubs skips it. The
// circles are in the centre tile's own coordinates and apply to no other tile.
bool cleared(const tile::ServerTile& server, float x, float z) {
    if (!centre(server)) return false;
    return std::any_of(std::begin(kCentreClearings), std::end(kCentreClearings), [&](const Clearing& c) {
        return std::hypot(x - c.x, z - c.z) < c.radius;
    });
}

// How much of the dirt layer shows at a corner: on steep ground, round the camp and along
// the water's edge.
std::uint8_t dirt_weight(const tile::ServerTile& server, std::ptrdiff_t i, std::ptrdiff_t j) {
    const auto [gx, gz] = gradient(server, i, j);
    // The weight is the largest of three causes, not their sum. Slope begins to show at 0.3 and is
    // full dirt at 0.725, since 0.425 * 600 = 255.
    float w = (std::max(std::abs(gx), std::abs(gz)) - 0.3f) * 600.0f;
    if (centre(server)) {
        const float d = std::hypot(4.0f * static_cast<float>(i) - kCampfire.x, 4.0f * static_cast<float>(j) - kCampfire.z);
        // The camp's dirt fades to nothing 16 m from the fire and is solid within about 5.4 m. The
        // corner indices are multiplied by 4 to compare with the fire's tile-local metres.
        w = std::max(w, (16.0f - d) * 24.0f);
    }
    constexpr float kShore[] = {255.0f, 210.0f, 140.0f, 70.0f};
    const int d = water_distance(server, i, j, 4);
    // The test also guards the index: a distance of 4 means no water was found and lies one past
    // the end of kShore. Its length and the limit passed above must change together.
    if (d < 4) w = std::max(w, kShore[d]);
    return clamp_byte(w);
}

void paint_ground(formats::ClientTile& client, const tile::ServerTile& server) {
    for (std::size_t row = 0; row < 16; ++row) {
        for (std::size_t col = 0; col < 16; ++col) {
            formats::TerrainChunk& chunk = client.chunks[row * 16 + col];
            chunk.layers = {0, 1, formats::kUnusedLayer, formats::kUnusedLayer};
            for (std::size_t sj = 0; sj < 9; ++sj) {
                for (std::size_t si = 0; si < 9; ++si) {
                    // Chunks are 8 cells wide but hold 9 samples a side, so neighbours repeat
                    // their common border: sample 8 of column 0 and sample 0 of column 1 are both
                    // corner 8. Equal weights there keep the splats continuous across chunks.
                    const std::uint8_t dirt = dirt_weight(server, static_cast<std::ptrdiff_t>(col * 8 + si),
                                                          static_cast<std::ptrdiff_t>(row * 8 + sj));
                    // The two weights add up to 255 at each sample, so the first layer shows
                    // wherever dirt does not.
                    chunk.samples[sj * 9 + si] = {static_cast<std::uint8_t>(255 - dirt), dirt, 0, 0};
                }
            }
        }
    }
    for (std::size_t j = 0; j < kSide; ++j) {
        for (std::size_t i = 0; i < kSide; ++i) {
            const auto [gx, gz] = gradient(server, static_cast<std::ptrdiff_t>(i), static_cast<std::ptrdiff_t>(j));
            // The upward normal of a height field is (-gx, 1, -gz) scaled to unit length. The 1
            // keeps the length from reaching zero. A slope of 1 along x gives components of -0.707
            // and 0.707, stored as 166 (signed -90) and 90.
            const float length = std::sqrt(gx * gx + 1.0f + gz * gz);
            client.ground_normals[j * kSide + i] = {normal_byte(-gx / length), normal_byte(1.0f / length),
                                                    normal_byte(-gz / length), 0};
        }
    }
}

void add_water_looks(formats::ClientTile& client, const tile::ServerTile& server) {
    if (!server.water) return;
    // Deep and shallow water of the ground page, fairly clear, a two-metre shore band.
    client.water_looks.push_back({{196, 220, 160, 20}, {0.1f, 0.0f}, 0});
    for (std::size_t z = 0; z < kCells; ++z) {
        for (std::size_t x = 0; x < kCells; ++x) {
            // Only wet cells are marked; the others keep the value the client tile arrived with.
            if (tile::cell_flag(server.water->cells, x, z)) client.water_look_cells[z * kCells + x] = 1;
        }
    }
}

// Shrubs of the second species on the open ground: off the water, off steep cells and clear
// of the centre's props.
void add_shrubs(formats::ClientTile& client, const tile::ServerTile& server) {
    // The species goes in row 1, the same index as the plant class in bush_species and the site
    // list filled below. The three have to agree.
    client.slot_tables[1][0] = kBushSpecies;
    std::vector<plant::PlantSite> sites;
    std::set<std::uint32_t> cells;
    for (std::uint64_t n = 0; n < 64; ++n) {
        // Each of the 64 tries has its own salt, and a rejected try is not repeated, so a tile
        // gets at most 64 shrubs. z hashes h once more; reusing unit(h) would put them all on the
        // diagonal.
        const std::uint64_t h = tile_seed(server.key, 0x5348'5255'4200 + n);
        const float x = 6.0f + 500.0f * unit(h);
        const float z = 6.0f + 500.0f * unit(mix(h));
        const auto cx = static_cast<std::ptrdiff_t>(x / 4.0f);
        const auto cz = static_cast<std::ptrdiff_t>(z / 4.0f);
        // water_distance takes a corner, and (cx, cz) is here the cell's low corner. With a limit
        // of 2 it looks at cells from cx - 2 to cx + 1, and likewise in z.
        if (water_cell(server, cx, cz) || water_distance(server, cx, cz, 2) < 2 || cleared(server, x, z)) continue;
        // Compares all four corners of the cell. Positions stay between 6 and 506 m, so cx is at
        // most 126 and cx + 1 is still inside the tile.
        float low = corner(server, cx, cz), high = low;
        for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
            low = std::min(low, corner(server, cx + di, cz + dj));
            high = std::max(high, corner(server, cx + di, cz + dj));
        }
        if (high - low > 1.0f) continue;
        // Maps 512 m onto 170 steps of about 3 m: 256 m falls in step 85. These site cells are
        // finer than the 4 m terrain cells and independent of them.
        const auto grid = [](float v) { return static_cast<std::uint32_t>(v * kShrubGrid / 512.0f); };
        const std::uint32_t cell = grid(z) * kShrubGrid + grid(x);
        // One shrub per site cell; on a collision the earlier try stays and the later one is
        // dropped.
        if (!cells.insert(cell).second) continue;
        // Stages 0 to 4 are the ones bush_species builds meshes for, so this modulus and its stage
        // loop belong together. The stage is stored in the upper four bits, with the lower four
        // left at zero.
        const auto stage = static_cast<std::uint8_t>(mix(h ^ 0x57) % 5);
        sites.push_back({cell, {x, ground_at(server, x, z), z}, static_cast<std::uint8_t>(stage << 4)});
    }
    // Replaces the whole class 1 list; the other classes' sites stay as they came.
    client.plant_sites[1] = plant::bucket_sites(std::move(sites));
}

// Grass on dry ground, none in or beside water.
void add_grass(formats::ClientTile& client, const tile::ServerTile& server) {
    client.ground_cover.assign(formats::kCornerSamples, 0);
    // Cover names a scatter plant; the bushes stand in for it.
    if (client.scatter_plants.empty()) client.scatter_plants = {kBushSpecies};
    // Cover is stored per corner, 129 a side, while cells end at 127, so the last row and column
    // are tested as corner 127. A limit of 1 means that water in a cell touching the tested corner
    // leaves the cover at 0.
    for (std::ptrdiff_t z = 0; z < 129; ++z) {
        for (std::ptrdiff_t x = 0; x < 129; ++x) {
            if (water_cell(server, std::min<std::ptrdiff_t>(x, 127), std::min<std::ptrdiff_t>(z, 127)) ||
                water_distance(server, std::min<std::ptrdiff_t>(x, 127), std::min<std::ptrdiff_t>(z, 127), 1) < 1)
                continue;
            client.ground_cover[static_cast<std::size_t>(z * 129 + x)] = 80;
        }
    }
}

// Leaf litter everywhere at its plain amount, more under the centre's trees, none on water
// or under the wall.
void add_litter(formats::ClientTile& client, const tile::ServerTile& server) {
    std::vector<std::uint8_t> litter(formats::kLitterMapSize, 128);
    for (std::size_t z = 0; z < 256; ++z) {
        for (std::size_t x = 0; x < 256; ++x) {
            // A litter texel is 2 m wide and is judged at its centre, which falls on odd metres.
            // Two texels span one 4 m water cell, hence x / 2 below.
            const float px = 2.0f * static_cast<float>(x) + 1.0f;
            const float pz = 2.0f * static_cast<float>(z) + 1.0f;
            std::uint8_t& f = litter[z * 256 + x];
            if (water_cell(server, static_cast<std::ptrdiff_t>(x / 2), static_cast<std::ptrdiff_t>(z / 2))) {
                f = 0;
            } else if (centre(server)) {
                // The wall's footprint. The bounds include their ends for a reason: only the row
                // centred at pz = 301 (z = 150) meets the one-metre depth, with columns px = 201
                // to 209. An exclusive upper bound would clear nothing.
                if (px >= 200.0f && px <= 210.0f && pz >= 300.0f && pz <= 301.0f) {
                    f = 0;
                } else if (std::hypot(px - 260.0f, pz - 260.0f) < 14.0f || std::hypot(px - 230.0f, pz - 252.0f) < 8.0f ||
                           std::hypot(px - 252.0f, pz - 238.0f) < 8.0f) {
                    // The two 8 m circles are centred on the saplings that add_centre_props places
                    // at (230, 252) and (252, 238); move them together.
                    f = 220;
                }
            }
        }
    }
    client.litter = std::move(litter);
}

std::uint32_t part_normal(float x, float y, float z) {
    // x takes the lowest byte and the top byte stays zero. Each byte is widened before shifting so
    // that a negative component's bits cannot spill into its neighbour.
    return std::uint32_t{normal_byte(x)} | std::uint32_t{normal_byte(y)} << 8 | std::uint32_t{normal_byte(z)} << 16;
}

// A box of six faces from `lo` to `hi` about the part's origin, each face wound
// counter-clockwise seen from outside, its uv in metres times `uv_scale`. Vertices are
// tile-local, as the renderer draws them.
void add_box(formats::StaticPart& part, Position lo, Position hi, float uv_scale) {
    // Describes one face by its fixed axis, the side it lies on and the two axes that span it.
    struct Face {
        int axis;
        bool high;
        int u, v;  // u x v points out of the box
    };
    // The low face of each axis swaps u and v of the high one, which reverses the cross product: y
    // x z points to +x, z x y to -x. This holds only while `lo` is below `hi` on each axis;
    // otherwise faces turn inside out.
    constexpr Face faces[] = {{0, true, 1, 2}, {0, false, 2, 1}, {1, true, 2, 0},
                              {1, false, 0, 2}, {2, true, 0, 1}, {2, false, 1, 0}};
    const std::array<float, 3> l{lo.x, lo.y, lo.z};
    const std::array<float, 3> h{hi.x, hi.y, hi.z};
    for (const Face& f : faces) {
        // Indices count from the vertices already in the part, so several boxes can be added to
        // one part.
        const auto first = static_cast<std::uint32_t>(part.vertices.size());
        std::array<float, 3> n{};
        n[static_cast<std::size_t>(f.axis)] = f.high ? 1.0f : -1.0f;
        // Walks the corners as (0, 0), (1, 0), (1, 1), (0, 1) in u and v. Faces do not share
        // vertices, because normal and uv differ between them: a box adds 24 vertices and 36
        // indices.
        for (int k = 0; k < 4; ++k) {
            std::array<float, 3> p = l;
            p[static_cast<std::size_t>(f.axis)] = f.high ? h[static_cast<std::size_t>(f.axis)] : l[static_cast<std::size_t>(f.axis)];
            const bool along_u = k == 1 || k == 2;
            const bool along_v = k == 2 || k == 3;
            if (along_u) p[static_cast<std::size_t>(f.u)] = h[static_cast<std::size_t>(f.u)];
            if (along_v) p[static_cast<std::size_t>(f.v)] = h[static_cast<std::size_t>(f.v)];
            formats::PartVertex vertex;
            vertex.position = {part.origin.x + p[0], part.origin.y + p[1], part.origin.z + p[2]};
            vertex.normal = part_normal(n[0], n[1], n[2]);
            // The uv comes from the position about the part's origin, so the pattern does not
            // depend on where the part stands. The wall's 10 m at a scale of 0.25 span 2.5 units.
            vertex.uv = {p[static_cast<std::size_t>(f.u)] * uv_scale, p[static_cast<std::size_t>(f.v)] * uv_scale};
            vertex.light = 0x00'A8'B0'B8;
            part.vertices.push_back(vertex);
        }
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) part.indices.push_back(first + k);
    }
}

formats::Texture stone_texture() {
    // Page 2 is the objects page of continent_library, where 0 to 127 is stone. Mortar comes out
    // at 20 to 27 and blocks at 60 to 83, so both stay in that band. Block sizes of 16 by 8 divide
    // the texture's side, which lets it repeat without a seam.
    formats::Texture t{32, 32, 2, 0, std::vector<std::uint8_t>(32 * 32)};
    for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 0; x < 32; ++x) {
            // Courses of blocks with darker mortar between them.
            const std::size_t offset = (y / 8) % 2 == 0 ? 0 : 8;
            const bool mortar = y % 8 == 0 || (x + offset) % 16 == 0;
            const auto grain = static_cast<std::uint8_t>(mix(y * 32 + x) % 24);
            t.texels[y * 32 + x] = static_cast<std::uint8_t>(mortar ? 20 + grain / 3 : 60 + grain);
        }
    }
    return t;
}

formats::Texture wood_texture() {
    formats::Texture t{16, 16, 2, 0, std::vector<std::uint8_t>(16 * 16)};
    for (std::size_t y = 0; y < 16; ++y) {
        for (std::size_t x = 0; x < 16; ++x) {
            // Grain stays below 20, giving texels of 150 to 169, inside the wood band (128 to 255)
            // of the objects page.
            const auto grain = static_cast<std::uint8_t>((x * 7 + (y % 4) * 3) % 20);
            t.texels[y * 16 + x] = static_cast<std::uint8_t>(150 + grain);
        }
    }
    return t;
}

formats::StaticPart prop(std::uint32_t code, std::uint16_t texture, Position origin, Position lo, Position hi,
                         float uv_scale) {
    formats::StaticPart part;
    part.code = code;
    part.texture = texture;
    part.origin = origin;
    add_box(part, lo, hi, uv_scale);
    return part;
}

void add_centre_props(formats::ClientTile& client) {
    const float g = kGroundHeight;
    // prop refers to these by position: 0 is stone, 1 is wood. This assignment, like those of the
    // parts and anchors below, replaces what the tile held, while lights, blockers and zones are
    // appended.
    client.textures = {stone_texture(), wood_texture()};

    // The wall over the block's wall prism, seen near and middle.
    formats::StaticPart wall = prop(0x5741'4C4C, 0, {200.0f, g - 1.0f, 300.0f}, {0, 0, 0}, {10.0f, 5.0f, 1.0f}, 0.25f);
    // The point is the middle of the box: the wall runs from g - 1 to g + 4, so its centre is at g
    // + 1.5. Ladder and post follow the same pattern, so a change of size or origin must be
    // carried over here.
    wall.detail = {kWallSwitch, 0, 0, {205.0f, g + 1.5f, 300.5f}, 120.0f, 400.0f};
    // The ladder over the climb surface, seen near only.
    formats::StaticPart ladder = prop(0x4C41'4444, 1, {220.0f, g, 300.0f}, {0, 0, 0}, {4.0f, 12.0f, 0.5f}, 0.5f);
    ladder.detail = {kLadderSwitch, 0, 0, {222.0f, g + 6.0f, 300.25f}, 60.0f, 200.0f};
    // The lantern post over the post cylinder, always drawn and glowing a little by night.
    formats::StaticPart post =
        prop(0x504F'5354, 1, {240.0f, g - 0.5f, 280.0f}, {-0.4f, 0.0f, -0.4f}, {0.4f, 3.5f, 0.4f}, 0.5f);
    post.detail = {0, 40, 0, {240.0f, g + 1.25f, 280.0f}, 0.0f, 0.0f};
    // The platform's deck: hidden by its object id, moved by the platform's motion id.
    formats::StaticPart deck =
        prop(0x4445'434B, 1, {300.0f, g + 0.5f, 300.0f}, {-3.0f, -0.5f, -3.0f}, {3.0f, 0.0f, 3.0f}, 0.5f);
    // The box is centred on its origin in x and z with its top at the origin's height, so the deck
    // spans g to g + 0.5.
    deck.ref_a = kDeckObject;
    deck.ref_b = kPlatformId;
    // The order is fixed by kWallPart, kLadderPart, kPostPart and kDeckPart; the camera blockers
    // below name parts by these indices.
    client.parts = {std::move(wall), std::move(ladder), std::move(post), std::move(deck)};

    client.lights.push_back({kCampfire, {2.0f, 1.1f, 0.4f}, 10.0f, 0x2A31, kCampfireCode, 3.0f, 0});
    client.lights.push_back({kLantern, {1.2f, 1.0f, 0.6f}, 7.0f, 0x0BEE, kLanternCode, 1.5f, 0});

    // The wall cuts away for the camera; the post stops it.
    client.camera_blockers.push_back({{205.0f, g + 1.5f, 300.5f}, {5.0f, 2.5f, 0.5f}, 0, 3, kWallPart});
    // Centre and half extents of the post's box: 3.5 m of height from g - 0.5 gives a centre at g
    // + 1.25 and a half height of 1.75.
    client.camera_blockers.push_back({{240.0f, g + 1.25f, 280.0f}, {0.4f, 1.75f, 0.4f}, 0, 0, kPostPart});
    // Close quarters between the wall and the ladder.
    client.camera_zones.push_back(
        {{{195.0f, 290.0f}, {232.0f, 290.0f}, {232.0f, 312.0f}, {195.0f, 312.0f}}, 1, g - 1.0f, g + 16.0f, 0x21});

    // A hedge along the wall and two saplings by the camp, placed by hand.
    client.anchors = {
        {kBushSpecies, 4, 0, {202.0f, g, 296.0f}, 0, 1.0f},
        {kBushSpecies, 4, 1, {205.5f, g, 296.3f}, 20000, 1.15f},
        {kBushSpecies, 3, 0, {209.0f, g, 296.0f}, 41000, 0.9f},
        {kTreeSpecies, 3, 0, {230.0f, g, 252.0f}, 9000, 1.0f},
        {kTreeSpecies, 3, 0, {252.0f, g, 238.0f}, 52000, 1.1f},
        // A sapling in reach of where the walk starts, so that a fresh walk has a prompt.
        {kTreeSpecies, 3, 0, {kStartSapling.x, g, kStartSapling.z}, 30000, 0.8f},
    };
}

formats::CellColours ground_colours(float height, float steep, bool water) {
    // Water is decided first, so a steep corner at the water's edge still gets water colours.
    if (water) return {{formats::Rgb{40, 70, 110}, {40, 75, 105}, {45, 70, 100}, {150, 170, 190}}};
    if (steep > 0.5f) return {{formats::Rgb{120, 110, 95}, {130, 118, 100}, {125, 110, 92}, {200, 200, 205}}};
    // Brightens by 4 per metre above the base height and stops at 40, reached 10 m up. Clamping
    // before the cast keeps low ground from wrapping, and the largest sum, 140 + 40, still fits a
    // byte.
    const auto lift = static_cast<std::uint8_t>(std::clamp((height - kGroundHeight) * 4.0f, 0.0f, 40.0f));
    return {{formats::Rgb{static_cast<std::uint8_t>(70 + lift), 130, 50}, {static_cast<std::uint8_t>(95 + lift), 140, 55},
             {static_cast<std::uint8_t>(140 + lift), 120, 60}, {225, 230, 235}}};
}

formats::CellColours corner_colours(const tile::ServerTile& server, std::ptrdiff_t i, std::ptrdiff_t j) {
    const auto [gx, gz] = gradient(server, i, j);
    return ground_colours(corner(server, i, j), std::max(std::abs(gx), std::abs(gz)), water_distance(server, i, j, 1) == 0);
}

// Stops must be given in rising order, from index 0 to the last palette index, and there must be
// at least one. Entries outside them would keep their default colour.
std::vector<formats::Rgb> ramp(std::initializer_list<std::pair<std::size_t, formats::Rgb>> stops) {
    std::vector<formats::Rgb> colours(library::kPaletteColours);
    // Starting with the first stop makes the first pass a segment of length zero, which the test
    // for equal indices below protects from dividing by zero.
    auto from = *stops.begin();
    for (const auto& to : stops) {
        for (std::size_t i = from.first; i <= to.first; ++i) {
            const float t = to.first == from.first ? 0.0f
                                                   : static_cast<float>(i - from.first) /
                                                         static_cast<float>(to.first - from.first);
            // Bytes promote to int, so a falling channel gives a proper negative difference. Grass
            // red from 58 at index 0 to 140 at 63 is 58 + 82 / 3 = 85 at index 21. Adjacent stops
            // such as 63 and 64 leave nothing to blend, which keeps the bands sharply apart.
            const auto lerp = [&](std::uint8_t a, std::uint8_t b) { return clamp_byte(a + (b - a) * t); };
            colours[i] = {lerp(from.second.red, to.second.red), lerp(from.second.green, to.second.green),
                          lerp(from.second.blue, to.second.blue)};
        }
        from = to;
    }
    return colours;
}

// Texels run from `base` to `base + range - 1`. `range` must not be 0, and the top value must stay
// within 255 and within the intended palette band.
formats::Texture noise_texture(std::uint16_t side, std::uint8_t page, std::uint8_t base, std::uint8_t range,
                               std::uint64_t seed) {
    formats::Texture t{side, side, page, 0, std::vector<std::uint8_t>(std::size_t{side} * side)};
    for (std::size_t i = 0; i < t.texels.size(); ++i)
        t.texels[i] = static_cast<std::uint8_t>(base + mix(seed + i) % range);
    return t;
}

}  // namespace

float ground_at(const tile::ServerTile& server, float x, float z) {
    // Just under 128, so that a point on the far edge falls in cell 127 and the reads at cx + 1
    // and cz + 1 stay inside the grid.
    const float cap = 127.9999f;
    const float gx = std::clamp(x * 0.25f, 0.0f, cap);
    const float gz = std::clamp(z * 0.25f, 0.0f, cap);
    const auto cx = static_cast<std::size_t>(gx);
    const auto cz = static_cast<std::size_t>(gz);
    const float fx = gx - static_cast<float>(cx);
    const float fz = gz - static_cast<float>(cz);
    const std::size_t i00 = cx + kSide * cz;
    const float h00 = server.ground[i00], h10 = server.ground[i00 + 1];
    const float h01 = server.ground[i00 + kSide], h11 = server.ground[i00 + kSide + 1];
    // The cell is split along the diagonal from h10 to h01, and each half is a plane through its
    // three corners. With h11 = 4 and the others 0, the point (0.75, 0.75) gives 4 - 1 - 1 = 2,
    // where bilinear blending would give 2.25.
    if (fx + fz <= 1.0f) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11);
}

namespace {

std::vector<TreePlacement> far_stand(const tile::ServerTile& server) {
    std::vector<TreePlacement> trees;
    if (server.key != kStandTile) return trees;
    constexpr float kSpacing = 16.0f;
    for (float z = 24.0f; z <= kStandSouthEdge; z += kSpacing) {
        for (float x = 24.0f; x <= 488.0f; x += kSpacing) {
            // The grid coordinates are whole numbers below 65536, so they occupy separate bits and
            // each grid point gets its own salt.
            const std::uint64_t h = tile_seed(server.key, 0x5354'414E'4400 ^ (std::uint64_t{static_cast<std::uint32_t>(z)} << 16 |
                                                                             static_cast<std::uint32_t>(x)));
            // Up to 5 m off the grid: no row of trunks lines up with the view, and no two
            // trees share a site cell.
            const float px = x + 10.0f * (unit(h) - 0.5f);
            // The last grid row lies exactly on the edge, at 24 + 16 * 16 = 280, so its scatter
            // could pass it by up to 5 m without this limit.
            const float pz = std::min(z + 10.0f * (unit(mix(h)) - 0.5f), kStandSouthEdge);
            trees.push_back({{px, ground_at(server, px, pz), pz}, 6, std::nullopt});
        }
    }
    return trees;
}

}  // namespace

formats::ClientTile continent_client_tile(const CollisionBlock& block, const tile::ServerTile& server) {
    std::vector<TreePlacement> trees = server_tile_trees(server);
    const std::vector<TreePlacement> stand = far_stand(server);
    trees.insert(trees.end(), stand.begin(), stand.end());
    // The centre tile is copied from the block, which stays unchanged, and the tree list is then
    // not used. Other tiles are built from the list, so the stand must be appended before this
    // point.
    formats::ClientTile client = server.key == block.centre_client.key ? block.centre_client
                                                                       : tree_client_tile(server.key, kTreeSpecies, trees);
    // None of these steps reads what another wrote; they share only the server tile.
    paint_ground(client, server);
    add_water_looks(client, server);
    add_shrubs(client, server);
    add_grass(client, server);
    add_litter(client, server);
    if (centre(server)) add_centre_props(client);
    return client;
}

overview::OverviewTile overview_of(const tile::ServerTile& server) {
    overview::OverviewTile out;
    out.x = server.key.x;
    out.z = server.key.z;
    for (std::size_t r = 0; r < 33; ++r) {
        for (std::size_t c = 0; c < 33; ++c) {
            // Each fourth corner, so samples are 16 m apart and number 32 reaches corner 128, the
            // tile's far edge.
            const auto i = static_cast<std::ptrdiff_t>(4 * c);
            const auto j = static_cast<std::ptrdiff_t>(4 * r);
            out.ground.push_back(corner(server, i, j));
            // Also guards the pointer-like access below: without water the distance is 1, never 0,
            // so the heights are read only when they exist. Dry samples get minus infinity.
            const bool wet = water_distance(server, i, j, 1) == 0;
            out.water.push_back(wet ? server.water->heights[static_cast<std::size_t>(j) * kSide + static_cast<std::size_t>(i)]
                                    : -INFINITY);
            out.sample_colours.push_back(corner_colours(server, i, j));
        }
    }
    for (std::size_t r = 0; r < 16; ++r) {
        for (std::size_t c = 0; c < 16; ++c) {
            // A cell spans two sample steps, so its middle sample has odd indices: cell 0 takes
            // sample 1 and cell 15 takes sample 31.
            out.cell_colours.push_back(out.sample_colours[(2 * r + 1) * 33 + 2 * c + 1]);
            out.cell_bytes.push_back(0);
        }
    }
    return out;
}

overview::ContinentOverview continent_overview_of(const CollisionBlock& block, std::uint16_t continent) {
    overview::ContinentOverview out;
    out.continent = continent;
    out.first_x = out.first_z = -1;
    out.last_x = out.last_z = 1;
    // 64 m samples over the block; the last row and column are the far edges of the last tiles.
    const auto sample = [&](std::size_t at, std::int32_t& key, std::ptrdiff_t& corner_index) {
        // Eight samples cover a tile. Sample 7 is corner 112 of tile -1 and sample 8 is corner 0
        // of tile 0. Sample 24 would fall in tile 2; the limit brings it back to tile 1, at corner
        // 16 * 8 = 128.
        key = std::min<std::int32_t>(static_cast<std::int32_t>(at / 8) - 1, 1);
        corner_index = static_cast<std::ptrdiff_t>(16 * (at - 8 * static_cast<std::size_t>(key + 1)));
    };
    for (std::size_t r = 0; r < 25; ++r) {
        for (std::size_t c = 0; c < 25; ++c) {
            std::int32_t kx = 0, kz = 0;
            std::ptrdiff_t i = 0, j = 0;
            sample(c, kx, i);
            sample(r, kz, j);
            const auto found = std::find_if(block.tiles.begin(), block.tiles.end(),
                                            [&](const tile::ServerTile& t) { return t.key == TileKey{kx, kz}; });
            // The block must hold all nine tiles with keys from -1 to 1 on both axes, since
            // `found` is dereferenced from here on.
            check(found != block.tiles.end(), "the block covers its overview");
            out.ground.push_back(corner(*found, i, j));
            const bool wet = water_distance(*found, i, j, 1) == 0;
            out.water.push_back(
                wet ? found->water->heights[static_cast<std::size_t>(j) * kSide + static_cast<std::size_t>(i)] : -INFINITY);
            out.colours.push_back(corner_colours(*found, i, j));
        }
    }
    return out;
}

library::ArtLibrary continent_library() {
    using formats::Rgb;
    library::ArtLibrary lib;
    // Ground page: grass 0-63, dirt 64-127, rock 128-191, water 192-223, sand 224-255.
    const std::array<std::pair<Rgb, Rgb>, 4> grass = {{{{58, 110, 40}, {140, 190, 80}},
                                                       {{70, 105, 35}, {170, 180, 80}},
                                                       {{95, 90, 40}, {190, 160, 80}},
                                                       {{120, 125, 120}, {235, 240, 245}}}};
    library::PalettePage ground;
    for (const auto& [dark, light] : grass) {
        // Only the grass stops differ between seasons. The band borders stay put, so a texel keeps
        // its material the whole year.
        ground.seasons.push_back(ramp({{0, dark}, {63, light}, {64, {70, 50, 30}}, {127, {170, 130, 90}},
                                       {128, {70, 70, 72}}, {191, {200, 200, 205}}, {192, {20, 40, 70}},
                                       {223, {70, 130, 150}}, {224, {170, 150, 110}}, {255, {235, 220, 180}}}));
    }
    // Plants page: leaves 0-127 turning with the seasons, bark 128-255.
    const std::array<std::pair<Rgb, Rgb>, 4> leaves = {{{{40, 90, 30}, {150, 200, 90}},
                                                        {{30, 80, 25}, {120, 170, 60}},
                                                        {{110, 50, 20}, {230, 170, 60}},
                                                        {{80, 70, 60}, {170, 160, 150}}}};
    library::PalettePage plants;
    for (const auto& [dark, light] : leaves)
        plants.seasons.push_back(ramp({{0, dark}, {127, light}, {128, {50, 35, 25}}, {255, {150, 120, 90}}}));
    // Objects: stone 0-127, wood 128-255. Sheets: a painted sweep from red through gold to blue.
    library::PalettePage objects{{ramp({{0, {60, 60, 62}}, {127, {210, 205, 200}}, {128, {60, 40, 25}}, {255, {190, 150, 100}}})}};
    library::PalettePage sheets{{ramp({{0, {120, 20, 25}}, {85, {230, 180, 60}}, {170, {245, 235, 210}}, {255, {40, 70, 150}}})}};
    // The order gives the page numbers that textures carry: 0 ground, 1 plants, 2 objects, 3
    // sheets.
    lib.palettes = {std::move(ground), std::move(plants), std::move(objects), std::move(sheets)};

    // Values 8 to 55 stay within the grass band, and the dirt layer's 72 to 119 within the dirt
    // band.
    lib.terrain_layers.push_back({1, noise_texture(32, 0, 8, 48, 0x6752'4153)});   // grass
    lib.terrain_layers.push_back({2, noise_texture(32, 0, 72, 48, 0x6449'5254)});  // dirt
    const library::ArtLibrary plain = sample_library();
    lib.tufts = plain.tufts;
    lib.textures = plain.textures;
    // A banner painted as one sheet, blended between its texels.
    formats::Texture sheet{512, 256, 3, 1, std::vector<std::uint8_t>(512 * 256)};
    for (std::size_t y = 0; y < 256; ++y) {
        for (std::size_t x = 0; x < 512; ++x) {
            const bool border = x < 8 || x >= 504 || y < 8 || y >= 248;
            // The divisor is x + 2y at the far corner, 511 + 510, so the result cannot exceed 255.
            // Inside the border it runs from 5 to 249, which leaves index 0 to the frame alone.
            sheet.texels[y * 512 + x] = border ? 0 : static_cast<std::uint8_t>((x + 2 * y) * 255 / (511 + 510));
        }
    }
    // Appended last, so the sample library's textures keep their indices.
    lib.textures.push_back(std::move(sheet));
    return lib;
}

foliage::FoliageSet bush_species() {
    foliage::FoliageSet set;
    set.species = kBushSpecies;
    set.plant_class = 1;
    set.species_word = kBushSpecies * 3;
    set.palette_rows = {2, 9, 20};
    set.variants = {{{{0.0f, 0.6f, 0.0f}, 0.9f, 0.7f}}, {{{0.2f, 0.7f, 0.1f}, 1.1f, 0.8f}, {{-0.3f, 0.5f, 0.0f}, 0.6f, 0.5f}}};
    set.stage_canopy = {0.2f, 0.4f, 0.7f, 0.9f, 1.0f, 0.0f, 0.0f, 0.0f};
    // Values 20 to 89 fall in the leaf half of the plants page, and 140 to 179 in its bark half.
    set.textures = {noise_texture(16, 1, 20, 70, 0x6C65'6166), noise_texture(16, 1, 140, 40, 0x6261'726B)};
    // Five stages, growing from 0.3 m to 1.3 m, matching the five nonzero entries of stage_canopy.
    for (std::size_t s = 0; s <= 4; ++s) {
        const float height = 0.3f + 0.25f * static_cast<float>(s);
        foliage::StageMeshes stage;
        // Adds one set of levels per variant, keeping the two counts equal. Height depends on the
        // stage alone, so both variants are built from the same arguments.
        for (std::size_t v = 0; v < set.variants.size(); ++v) {
            // Each farther level keeps fewer leaf clumps than the one before.
            stage.push_back({sample_level(3, 6, 2, height), sample_level(2, 4, 2, height),
                             sample_level(1, 2, 2, height), sample_level(1, 1, 2, height)});
        }
        set.stages[s] = std::move(stage);
    }
    return set;
}

}  // namespace qm::packgen
