/*
 * Encodes a continent as a flat run of bytes: write_continent puts down the header and each
 * section in a fixed order, calling the part writers for the elements. Lists of varying length
 * have a 32-bit count in front. Single bytes and 16-bit fields are followed by zeros that fill up
 * to four bytes.
 */
#include "tools/packgen/continent_writer.hpp"

#include "tools/packgen/tile_writer.hpp"

namespace qm::packgen {

void write_no_fly_area(ByteWriter& out, const continent::NoFlyArea& area) {
    out.u64(area.id);
    out.u8(area.vertex_count);
    out.zeros(3);
    // Goes over all of area.vertices, not just the first vertex_count of them, and the count
    // itself is written as given.
    for (const Vec2& v : area.vertices) {
        out.f32(v.x);
        out.f32(v.z);
    }
}

// A node takes 24 bytes: 12 for the position, 2 for the heading, 2 of padding and 4 for each tick
// count.
void write_path_node(ByteWriter& out, const continent::PathNode& node) {
    out.f32(node.position.x);
    out.f32(node.position.y);
    out.f32(node.position.z);
    out.u16(node.heading);
    out.zeros(2);
    out.u32(node.wait_ticks);
    out.u32(node.travel_ticks);
}

void write_platform(ByteWriter& out, const continent::Platform& platform) {
    out.u64(platform.id);
    out.u32(static_cast<std::uint32_t>(platform.prisms.size()));
    for (const auto& prism : platform.prisms) write_prism(out, prism);
    out.u32(static_cast<std::uint32_t>(platform.path.size()));
    for (const auto& node : platform.path) write_path_node(out, node);
}

void write_tree_species(ByteWriter& out, const continent::TreeSpecies& species) {
    out.u16(species.code);
    out.zeros(2);
    // Neither the trunks nor the log sizes have a count in front, so a reader must know both
    // lengths beforehand.
    for (const auto& trunk : species.trunks) {
        out.f32(trunk.radius);
        out.f32(trunk.height);
    }
    for (const float size : species.log_size) out.f32(size);
}

std::vector<std::uint8_t> write_continent(const continent::Continent& continent) {
    ByteWriter out;
    out.header(continent::kContinentMagic, continent::kContinentVersion);
    out.f32(continent.flight_ceiling);
    out.u32(static_cast<std::uint32_t>(continent.no_fly_areas.size()));
    for (const auto& area : continent.no_fly_areas) write_no_fly_area(out, area);
    out.u32(static_cast<std::uint32_t>(continent.platforms.size()));
    for (const auto& platform : continent.platforms) write_platform(out, platform);
    out.u8(continent.log_flag);
    out.zeros(3);
    out.u32(static_cast<std::uint32_t>(continent.tree_species.size()));
    for (const auto& species : continent.tree_species) write_tree_species(out, species);
    return std::move(out).take();
}

}  // namespace qm::packgen
