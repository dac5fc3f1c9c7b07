/*
 * Writes the compound records that pack formats share, built from the single-field calls of
 * ByteWriter.
 */
#include "tools/packgen/byte_writer.hpp"

#include "qm_core/result.hpp"

namespace qm::packgen {

void ByteWriter::header(const formats::PackHeader& header) {
    u32(header.magic);
    u16(header.version);
    bytes(header.reserved);
}

// No count is written, so the number of cells has to be known from elsewhere in the format.
void ByteWriter::colours(std::span<const formats::CellColours> cells) {
    for (const auto& cell : cells) {
        for (const auto& colour : cell.colours) {
            u8(colour.red);
            u8(colour.green);
            u8(colour.blue);
        }
    }
}

void ByteWriter::texture(const formats::Texture& texture) {
    // A larger value would spill into the other half of the shared byte. Page 3 with flags 1 is
    // stored as 0x13.
    check(texture.palette_page <= 0x0F && texture.flags <= 0x0F,
          "texture page and flags take four bits each");
    u16(texture.width);
    u16(texture.height);
    u8(static_cast<std::uint8_t>(texture.palette_page | texture.flags << 4));
    zeros(3);
    bytes(texture.texels);
}

}  // namespace qm::packgen
