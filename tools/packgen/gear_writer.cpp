/*
 * Encodes gear families after a header and a 16-bit count. Both overloads produce the same layout;
 * the version goes into the header and changes nothing else.
 */
#include "tools/packgen/gear_writer.hpp"

#include "qm_core/result.hpp"
#include "tools/packgen/byte_writer.hpp"
#include "tools/packgen/mesh_level_writer.hpp"

namespace qm::packgen {

// Writes the entries in the order given, repeated codes included.
std::vector<std::uint8_t> write_gear_file(std::span<const GearEntry> families, std::uint16_t version) {
    ByteWriter out;
    out.header(gear::kGearMagic, version);
    check(families.size() <= 0xFFFF, "a gear file counts its families in 16 bits");
    out.u16(static_cast<std::uint16_t>(families.size()));
    for (const auto& [code, family] : families) {
        check(family.hidden_bones.size() <= 0xFF, "a family counts its hidden bones in 8 bits");
        out.u32(code);
        out.u8(family.slot);
        out.u8(static_cast<std::uint8_t>(family.hidden_bones.size()));
        out.bytes(family.hidden_bones);
        // The number of levels isn't stored, so a reader must know it beforehand.
        for (const character::MeshLevel& level : family.levels) write_level(out, level);
    }
    return std::move(out).take();
}

// Copies the entries into a list, so families follow the iteration order of the GearFile.
std::vector<std::uint8_t> write_gear_file(const gear::GearFile& file, std::uint16_t version) {
    const std::vector<GearEntry> families(file.begin(), file.end());
    return write_gear_file(families, version);
}

}  // namespace qm::packgen
