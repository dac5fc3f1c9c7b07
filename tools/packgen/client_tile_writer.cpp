/*
 * Builds client tiles and turns them into bytes. A tile starts as the empty one, with its
 * fixed-size arrays filled, and the sample and tree builders add to that. Trees can come from a
 * server tile, whose trunk cylinders are turned into placements that keep their grid index. The
 * writer then stores the sections in one fixed order, some with a count in front and some without,
 * so array sizes set by the empty tile matter for a readable file.
 */
#include "tools/packgen/client_tile_writer.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "qm_core/result.hpp"
#include "tools/packgen/byte_writer.hpp"
#include "tools/packgen/plant_writer.hpp"

namespace qm::packgen {

namespace {

// Cells along one side of the tree grid. 102 * 102 = 10404 cells, so an index fits the 16 bits
// that a switch id has for it.
constexpr std::uint32_t kTreeGridSide = 102;

std::uint32_t count_of(std::size_t size) {
    check(size <= 0xFFFF'FFFF, "a client tile section counts its records in 32 bits");
    return static_cast<std::uint32_t>(size);
}

// An outline of more than 255 points is refused, not cut short, as a wrong count would shift each
// later field.
std::uint8_t point_count_of(std::size_t size) {
    check(size <= 0xFF, "an outline counts its points in one byte");
    return static_cast<std::uint8_t>(size);
}

void write_position(ByteWriter& out, const Position& p) {
    out.f32(p.x);
    out.f32(p.y);
    out.f32(p.z);
}

// Writes no count. Callers store it earlier, with other bytes in between.
void write_outline(ByteWriter& out, std::span<const Vec2> points) {
    for (const Vec2& p : points) {
        out.f32(p.x);
        out.f32(p.z);
    }
}

// Leaves out part.detail, which goes into a block of its own at the end of the tile.
void write_part(ByteWriter& out, const formats::StaticPart& part) {
    out.u32(part.code);
    out.u16(part.value_c);
    out.u16(part.texture);
    out.u64(part.ref_a);
    out.u64(part.ref_b);
    write_position(out, part.origin);
    out.u32(count_of(part.vertices.size()));
    for (const auto& v : part.vertices) {
        write_position(out, v.position);
        out.u32(v.normal);
        out.f32(v.uv[0]);
        out.f32(v.uv[1]);
        out.u32(v.light);
    }
    out.u32(count_of(part.indices.size()));
    for (const std::uint32_t index : part.indices) out.u32(index);
}

void write_detail(ByteWriter& out, const formats::PartDetail& d) {
    out.u8(d.detail_kind);
    out.u8(d.night_emission);
    out.u16(d.night_texture);
    for (const float f : d.detail_point) out.f32(f);
    out.f32(d.range_low);
    out.f32(d.range_high);
}

// Four corners going round from (x, z); the first is not repeated to close the outline.
std::vector<Vec2> square(float x, float z, float side) {
    return {{x, z}, {x + side, z}, {x + side, z + side}, {x, z + side}};
}

}  // namespace

// Pass details as true to get the detail block even when each part has the default detail.
std::vector<std::uint8_t> write_client_tile(const formats::ClientTile& tile, bool details) {
    ByteWriter out;
    out.header(formats::kClientTileMagic, formats::kClientTileVersion);
    out.i32(tile.key.x);
    out.i32(tile.key.z);
    // Chunks, normals and cover have no counts in the file. Their lengths have to be those that
    // empty_client_tile gives them, and nothing here checks that.
    for (const auto& chunk : tile.chunks) {
        out.bytes(chunk.layers);
        for (const auto& weights : chunk.samples) out.bytes(weights);
    }
    for (const auto& normal : tile.ground_normals) out.bytes(normal);
    for (const std::uint16_t cover : tile.ground_cover) out.u16(cover);
    out.u32(count_of(tile.scatter_plants.size()));
    for (const std::uint16_t code : tile.scatter_plants) out.u16(code);
    write_slot_tables(out, tile.slot_tables);
    for (const auto& sites : tile.plant_sites) write_sites(out, sites);

    out.u32(count_of(tile.anchors.size()));
    for (const auto& a : tile.anchors) {
        out.u16(a.species);
        out.u8(a.stage);
        out.u8(a.variant);
        write_position(out, a.position);
        out.u16(a.heading);
        out.zeros(2);
        out.f32(a.scale);
    }
    out.u32(count_of(tile.textures.size()));
    for (const auto& texture : tile.textures) out.texture(texture);
    out.u32(count_of(tile.parts.size()));
    for (const auto& part : tile.parts) write_part(out, part);
    out.u32(count_of(tile.storeys.size()));
    for (const auto& s : tile.storeys) {
        out.u32(s.id);
        out.u8(s.storey_byte);
        // The count comes before the two padding bytes and the points after them. Camera zones put
        // their flag byte in between as well.
        out.u8(point_count_of(s.outline.size()));
        out.zeros(2);
        write_outline(out, s.outline);
        out.f32(s.bottom);
        out.f32(s.top);
    }
    out.u32(count_of(tile.lights.size()));
    for (const auto& l : tile.lights) {
        write_position(out, l.position);
        for (const float c : l.colour) out.f32(c);
        out.f32(l.radius);
        out.u16(l.light_word);
        out.zeros(2);
        out.u32(l.light_code);
        out.f32(l.light_param);
        out.u64(l.light_ref);
    }
    out.u32(count_of(tile.sounds.size()));
    for (const auto& s : tile.sounds) {
        write_position(out, s.position);
        out.f32(s.radius);
        out.u32(s.sound_code);
        out.u64(s.sound_ref);
    }
    out.u32(count_of(tile.water_looks.size()));
    for (const auto& w : tile.water_looks) {
        out.bytes(w.look);
        out.f32(w.flow.x);
        out.f32(w.flow.z);
        out.u64(w.look_ref);
    }
    // Another run without a count, one byte for each cell of the tile.
    out.bytes(tile.water_look_cells);
    out.u32(count_of(tile.camera_blockers.size()));
    for (const auto& b : tile.camera_blockers) {
        write_position(out, b.centre);
        for (const float e : b.extent) out.f32(e);
        out.u16(b.blocker_word);
        out.u8(b.blocker_byte);
        out.zeros(1);
        out.u32(b.part);
    }
    out.u32(count_of(tile.camera_zones.size()));
    for (const auto& z : tile.camera_zones) {
        out.u8(point_count_of(z.outline.size()));
        out.u8(z.flag);
        out.zeros(2);
        write_outline(out, z.outline);
        out.f32(z.bottom);
        out.f32(z.top);
        out.u64(z.zone_ref);
    }
    // Litter is optional, so one byte says whether the map follows. The map itself has no length.
    if (tile.litter) {
        out.u8(1);
        out.bytes(*tile.litter);
    } else {
        out.u8(0);
    }
    const bool any_detail =
        std::any_of(tile.parts.begin(), tile.parts.end(),
                    [](const formats::StaticPart& p) { return p.detail != formats::PartDetail{}; });
    // Without details the file simply ends after the litter, with no zero byte to say so. When the
    // block is there it has one record for each part, in part order, including the parts whose
    // detail is the default.
    if (details || any_detail) {
        out.u8(1);
        for (const auto& part : tile.parts) write_detail(out, part.detail);
    }
    return std::move(out).take();
}

// Negative keys keep their sign: {-1, 2} gives "client_-1_2.bin".
std::string client_tile_chunk_name(TileKey key) {
    return "client_" + std::to_string(key.x) + "_" + std::to_string(key.z) + ".bin";
}

formats::ClientTile empty_client_tile(TileKey key) {
    formats::ClientTile tile;
    tile.key = key;
    formats::TerrainChunk bare;
    // Only the first layer is in use, and the samples below give it the full weight of 255.
    bare.layers = {0, formats::kUnusedLayer, formats::kUnusedLayer, formats::kUnusedLayer};
    bare.samples.assign(formats::kChunkSamples, {255, 0, 0, 0});
    tile.chunks.assign(formats::kTerrainChunkCount, bare);
    tile.ground_normals.assign(formats::kCornerSamples, {0, 127, 0, 0});  // straight up, signed bytes
    tile.ground_cover.assign(formats::kCornerSamples, 0);
    // Even an empty list goes through bucket_sites, so bare and planted tiles hold their sites in
    // the same form.
    for (auto& sites : tile.plant_sites) sites = plant::bucket_sites({});
    tile.water_look_cells.assign(formats::kTileCells, 0);
    return tile;
}

// Puts at least one record into each section, so that a round trip exercises the whole format.
// Positions and indexes refer to each other, so change them together.
formats::ClientTile sample_client_tile(TileKey key) {
    formats::ClientTile tile = empty_client_tile(key);
    // Chunk 17 blends layers 0 and 1; chunk 18 uses slots 0 and 2 only.
    tile.chunks[17].layers = {0, 1, formats::kUnusedLayer, formats::kUnusedLayer};
    // As w is already cut to 8 bits, the two weights add up to 255 for any i: i = 10 gives 225 and
    // 30.
    for (std::size_t i = 0; i < formats::kChunkSamples; ++i) {
        const auto w = static_cast<std::uint8_t>(i * 3);
        tile.chunks[17].samples[i] = {static_cast<std::uint8_t>(255 - w), w, 0, 0};
    }
    tile.chunks[18].layers = {2, formats::kUnusedLayer, 0, formats::kUnusedLayer};
    // The weights stand in slots 0 and 2 to match the layers above, and 100 + 155 is again 255.
    tile.chunks[18].samples.assign(formats::kChunkSamples, {100, 0, 155, 0});
    tile.scatter_plants = {501, 502};
    // The high byte is an index into scatter_plants and the low byte the amount of cover. Odd
    // steps give 0x0128, which is plant 502 at 40. The last entry touched is 199 * 80 = 15920.
    for (std::size_t i = 0; i < 200; ++i)
        tile.ground_cover[i * 80] = static_cast<std::uint16_t>((i % 2) << 8 | 40);
    tile.ground_cover[1] = 0x0500;  // an index with no cover is not looked up

    tile.slot_tables[0] = {7001, 7002};
    tile.slot_tables[1] = {7101};
    tile.slot_tables[2] = {7201, 7202, 7203};
    tile.slot_tables[4] = {7401};
    // The high four bits of the last byte are the stage, as in tree_client_tile: 0x60 is stage 6
    // and 0x31 stage 3. The first site is in column 59, row 7, so its index is 7 * 102 + 59 = 773.
    tile.plant_sites[0] = plant::bucket_sites({
        {tree_grid_index(300.5f, 40.0f), {300.5f, 12.0f, 40.0f}, 0x60},
        {tree_grid_index(20.0f, 20.0f), {20.0f, 10.0f, 20.0f}, 0x31},
        {tree_grid_index(25.5f, 21.0f), {25.5f, 10.5f, 21.0f}, 0xF0},
    });
    // This kind uses a grid of 170 a side, about 3.01 to a cell, which puts x 15.1 in column 5 and
    // z 9.1 in row 3.
    tile.plant_sites[1] = plant::bucket_sites({{170 * 3 + 5, {15.1f, 9.0f, 9.1f}, 0x50}});
    // Here the grid is 128 a side with cells 4 wide: 510 / 4 gives 127 on both axes, and (6, 257)
    // gives column 1, row 64.
    tile.plant_sites[2] = plant::bucket_sites({{128 * 127 + 127, {510.0f, 2.0f, 510.0f}, 0x62},
                                               {128 * 64 + 1, {6.0f, 3.0f, 257.0f}, 0x01}});
    tile.plant_sites[4] = plant::bucket_sites({{1000, {100.0f, 1.0f, 200.0f}, 0xF0}});

    // The second anchor lies outside the 0 to 512 span of the tile, so code that reads anchors
    // cannot take their positions as local to it.
    tile.anchors = {{7001, 6, 2, {128.0f, 20.0f, 64.0f}, 16384, 1.25f},
                    {501, 0, 0, {-3.0f, 1.0f, 600.0f}, 0, 0.5f}};
    // The texel vectors hold exactly width * height bytes, 256 and 2048. The size has to match
    // because no texel count is stored.
    tile.textures.push_back(formats::Texture{16, 16, 2, 0, std::vector<std::uint8_t>(256, 7)});
    tile.textures.push_back(formats::Texture{32, 64, 3, 1, std::vector<std::uint8_t>(32 * 64, 11)});

    formats::StaticPart house;
    house.code = 0x4855;
    house.value_c = 3;
    house.texture = 1;
    house.origin = {200.0f, 30.0f, 100.0f};
    // Bit 0 of i picks the x side and bit 1 the z side, giving the corners (0,0), (6,0), (0,6) and
    // (6,6). The indices make two triangles that share the edge from 1 to 2.
    for (std::uint32_t i = 0; i < 4; ++i) {
        const float x = static_cast<float>(i % 2) * 6.0f;
        const float z = static_cast<float>(i / 2) * 6.0f;
        house.vertices.push_back(
            {{x, 0.0f, z}, 0xFF'7F'FF'7F, {x / 6.0f, z / 6.0f}, 0x00'80'90'A0});
    }
    house.indices = {0, 1, 2, 2, 1, 3};
    house.detail = {3, 200, 1, {1.0f, 2.0f, 3.0f}, 0.0f, 40.0f};
    formats::StaticPart gate = house;
    gate.code = 0x4754;
    gate.texture = 0;
    gate.ref_a = 0x1234;  // a moving part
    // The gate has the default detail and the house does not, so the block is written because of
    // the house and still holds a record for the gate.
    gate.detail = {};
    tile.parts = {house, gate};

    // Same footprint as the house: its origin is (200, 100) and its mesh is 6 wide.
    tile.storeys.push_back({9, 2, square(200.0f, 100.0f, 6.0f), 30.0f, 33.5f});
    tile.lights.push_back(
        {{203.0f, 32.0f, 103.0f}, {1.0f, 0.8f, 0.5f}, 8.0f, 0x0102, 77, 0.0f, 0xABCDEF});
    tile.lights.push_back({{50.0f, 3.0f, 60.0f}, {0.0f, 0.0f, 2.0f}, 0.5f, 0, 0, 1.5f, 0});
    tile.sounds.push_back({{60.0f, 2.0f, 70.0f}, 25.0f, 0xD00D, 5});
    tile.water_looks.push_back({{10, 20, 128, 15}, {0.25f, -0.5f}, 42});
    tile.water_looks.push_back({{11, 21, 255, 0}, {0.0f, 0.0f}, 0});
    // Fills row 100 only, the left half with 1 and the right half with 2, one value for each of
    // the two looks. The other cells keep the 0 of the empty tile, which has no looks.
    for (std::size_t i = 0; i < 128; ++i) tile.water_look_cells[100 * 128 + i] = i < 64 ? 1 : 2;
    // The last field is an index into tile.parts, here 0 for the house. Centre 203 and extent 3
    // span 200 to 206, so extents are measured from the centre.
    tile.camera_blockers.push_back({{203.0f, 31.0f, 103.0f}, {3.0f, 1.5f, 3.0f}, 7, 1, 0});
    tile.camera_blockers.push_back(
        {{10.0f, 1.0f, 10.0f}, {1.0f, 1.0f, 1.0f}, 0, 0, formats::kNoBlockerPart});
    tile.camera_zones.push_back({square(190.0f, 90.0f, 30.0f), 1, 29.0f, 40.0f, 99});
    tile.litter.emplace(formats::kLitterMapSize, 0);
    // A step of 257 moves one row and one column in rows of 256, so the values run down a
    // diagonal. The last index is 65535.
    for (std::size_t i = 0; i < 256; ++i) (*tile.litter)[i * 257] = static_cast<std::uint8_t>(i);
    return tile;
}

// Cells are numbered row by row along x. For x 300.25 and z 12.5 the column is 59 and the row 2,
// so the index is 2 * 102 + 59 = 263.
std::uint32_t tree_grid_index(float x, float z) {
    const auto cell = [](float v) {
        const float q = std::floor(v * static_cast<float>(kTreeGridSide) / 512.0f);
        // Written as a negation so that NaN, which fails any comparison, ends up in cell 0 along
        // with negative values.
        if (!(q >= 0.0f)) return 0u;
        // x = 512 scales to 102, one past the end, and is brought back to 101. A position off the
        // tile therefore still gets an edge cell, and refusing it is left to the tile's own check.
        return std::min(static_cast<std::uint32_t>(q), kTreeGridSide - 1);
    };
    return cell(z) * kTreeGridSide + cell(x);
}

// Bad input trips a check here instead of giving an error, so callers with user input have to test
// species, stage and shared cells first, as client_tile_command does.
formats::ClientTile tree_client_tile(TileKey key, std::uint16_t species,
                                     std::span<const TreePlacement> trees) {
    check(species != 0, "a tree tile needs a species");
    formats::ClientTile tile = empty_client_tile(key);
    tile.slot_tables[0][0] = species;
    std::vector<plant::PlantSite> sites;
    std::set<std::uint32_t> cells;
    for (const TreePlacement& tree : trees) {
        check(tree.stage <= 6, "a tree starts at a stage from 0 to 6");
        // A carried index wins over the position, so a tree from a server tile keeps the cell its
        // switch id names even if its coordinates would round to another one.
        const std::uint32_t cell =
            tree.grid_index.value_or(tree_grid_index(tree.position.x, tree.position.z));
        check(cells.insert(cell).second, "two trees share a grid cell");
        // The stage goes into the high four bits and the low four stay 0: stage 6 gives 0x60.
        sites.push_back({cell, tree.position, static_cast<std::uint8_t>(tree.stage << 4)});
    }
    tile.plant_sites[0] = plant::bucket_sites(std::move(sites));
    return tile;
}

// Keeps the order of the cylinders and does not drop repeated sites; the caller has to look for
// those.
std::vector<TreePlacement> server_tile_trees(const tile::ServerTile& server, std::uint8_t stage) {
    std::vector<TreePlacement> trees;
    for (const tile::Cylinder& cylinder : server.cylinders) {
        // Cylinders without a switch id, or whose top 16 bits are not 0x8000, are no trunks and
        // are passed over.
        if (!cylinder.switch_id || *cylinder.switch_id >> 48 != 0x8000) continue;
        const std::uint64_t id = *cylinder.switch_id;
        const auto grid_index = static_cast<std::uint32_t>(id & 0xFFFF);
        // The id is built again from this tile's key and the low 16 bits, then compared in full.
        // That rejects ids whose middle bits do not belong to this tile.
        const auto site_id = plant::tree_switch_id(server.key.x, server.key.z, grid_index);
        if (!site_id || *site_id != id) continue;  // a site of another tile
        // The subtraction is done in double so that rounding happens once, on the small result.
        // World 700 under key 1 gives 188, and world -100 under key -1 gives 412.
        const auto local = [](float world, std::int32_t key) {
            return static_cast<float>(double{world} - 512.0 * key);
        };
        const float x = local(cylinder.x, server.key.x);
        const float z = local(cylinder.z, server.key.z);
        // Ground samples stand 4 apart, so 188 goes to corner 47. The clamp to 0 to 128 keeps a
        // trunk slightly off the tile on its edge samples.
        const auto corner = [](float v) {
            return static_cast<std::size_t>(std::clamp(std::lround(v / 4.0f), 0l, 128l));
        };
        const std::size_t sample = corner(z) * tile::kSamplesPerSide + corner(x);
        // The tree stands on the ground height of the nearest corner; the cylinder's bottom is
        // used only when the tile has no such sample, for example when its ground is empty.
        const float ground =
            sample < server.ground.size() ? server.ground[sample] : cylinder.bottom;
        // The index is set on each placement, and client_tile_command reads it without a test.
        trees.push_back({{x, ground, z}, stage, grid_index});
    }
    return trees;
}

}  // namespace qm::packgen
