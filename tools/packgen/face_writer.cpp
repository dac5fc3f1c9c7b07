/*
 * Encodes a face file: a version 1 header, a 16-bit level count, then the levels in order.
 */
#include "tools/packgen/face_writer.hpp"

#include "qm_core/result.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

std::vector<std::uint8_t> write_face_file(const character::FaceFile& file) {
    ByteWriter out;
    out.header(character::kFaceMagic, 1);
    check(file.levels.size() <= 0xFFFF, "a face file counts its levels in 16 bits");
    out.u16(static_cast<std::uint16_t>(file.levels.size()));
    out.zeros(2);
    for (const character::FaceLevel& level : file.levels) {
        out.u16(level.side);
        out.zeros(2);
        // No length goes in front of either block, so a reader has to know their sizes by other
        // means.
        out.bytes(level.blinking);
        out.bytes(level.talking);
    }
    return std::move(out).take();
}

}  // namespace qm::packgen
