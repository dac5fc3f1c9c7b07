/*
 * Decodes the packs' colour cells and stored textures, and checks a texture's fields. read_texture
 * takes the eight fixed bytes, then as many texels as the sides ask for, and hands the result to
 * Texture::check before returning it.
 */
#include "qm_formats/texture.hpp"

#include <bit>

#include "qm_core/result.hpp"

namespace qm::formats {

namespace {

bool is_texture_side(std::uint16_t side) {
    return side >= 16 && side <= 512 && std::has_single_bit(side);
}

}  // namespace

Result<void> Texture::check() const {
    if (!is_texture_side(width) || !is_texture_side(height)) return std::unexpected(kTextureSides);
    if (palette_page > 3) return std::unexpected(kTexturePalettePage);
    if (flags > 1) return std::unexpected(kTextureFlag);
    if (texels.size() != std::uint64_t{width} * height) return std::unexpected(kTextureSize);
    return {};
}

Result<std::vector<CellColours>> PackReader::read_colours(std::uint64_t n) {
    static_assert(sizeof(CellColours) == 12);
    // Dividing the remaining bytes keeps a huge n from overflowing, which n * 12 could, and bounds
    // the allocation below.
    if (n > remaining() / 12) return std::unexpected(kTruncatedRecord);
    std::vector<CellColours> out(static_cast<std::size_t>(n));
    const std::uint8_t* from = data_.data() + position_;
    for (auto& cell : out) {
        for (auto& colour : cell.colours) {
            colour = Rgb{from[0], from[1], from[2]};
            from += 3;
        }
    }
    position_ += out.size() * 12;
    return out;
}

Result<Texture> PackReader::read_texture() {
    if (!has(kMinStoredTextureSize)) return std::unexpected(kTruncatedRecord);
    Texture texture;
    // The size test above covers these five bytes, so the reads are dereferenced untested.
    texture.width = *read_u16();
    texture.height = *read_u16();
    const std::uint8_t page_and_flags = *read_u8();
    texture.palette_page = page_and_flags & 0x0F;
    texture.flags = page_and_flags >> 4;
    QM_TRY_VOID(read_reserved(3));
    // Two 16-bit sides would multiply as int, and 65535 * 65535 overflows it; the 64-bit factor
    // prevents that.
    QM_TRY_LET(texels, read_bytes(std::uint64_t{texture.width} * texture.height));
    texture.texels = std::move(*texels);
    QM_TRY_VOID(texture.check());
    return texture;
}

}  // namespace qm::formats
