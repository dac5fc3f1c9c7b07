/*
 * Turns a frame's cursor into three textured instances that share one rectangle. push_cursor()
 * settles the size in device pixels, gets the masks from cursor_masks(), which rasterises only
 * when the atlas has no entry for the key, and places the picture so that its hot spot lands on
 * the pointer. Size and scale must be derived the same way in both, or the rectangle would not fit
 * the stored masks.
 */
#include "qm_render/front/cursor_layer.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/result.hpp"
#include "qm_render/front/cursor.hpp"
#include "qm_render/front/palette.hpp"

namespace qm::front {

std::uint16_t cursor_pixel_size(float size, float pixel_scale) {
    // Rounding to whole pixels also limits how many sizes the cache can hold: 32 at scale 1.5 is
    // 48.
    const float pixels = std::round(size * pixel_scale);
    // Not a number counts as the smallest.
    return static_cast<std::uint16_t>(pixels >= 12.0f ? std::min(pixels, 256.0f) : 12.0f);
}

std::expected<std::array<AtlasPicture, 3>, std::string> cursor_masks(GlyphAtlas& atlas, std::uint8_t kind,
                                                                     std::uint8_t badge, std::uint16_t pixel_size) {
    const std::optional<cursor::CursorKind> checked = cursor::cursor_kind(kind);
    // Only kinds that show a badge keep it in the key; a badge that is not one draws none.
    std::uint8_t key_badge = 0;
    // All badges that are not one share the key 0xff, and kinds without a badge share 0, so
    // neither fills the atlas with equal pictures.
    if (checked && cursor::shows_badge(*checked)) key_badge = cursor::cursor_badge(badge).value_or(0xff);
    const CursorKey key{kind, key_badge, pixel_size};
    if (const auto found = atlas.cursors.find(key); found != atlas.cursors.end()) return found->second;
    // Takes key_badge, not badge, so the masks depend on nothing outside the key.
    const cursor::LayerMasks layers = cursor::rasterise(kind, key_badge, static_cast<float>(pixel_size));
    std::array<AtlasPicture, 3> pictures;
    for (std::size_t i = 0; i < 3; ++i) {
        QM_TRY_BIND(const AtlasPosition position, atlas.insert(layers.side, layers.side, layers.masks[i]));
        pictures[i] = {position, layers.side, layers.side};
    }
    // Stored only after all three inserts, so a cached entry never lacks a layer.
    atlas.cursors.emplace(key, pictures);
    return pictures;
}

std::expected<void, std::string> push_cursor(std::vector<VectorInstance>& out, const FrontFrame& frame,
                                             GlyphAtlas& atlas, float scale) {
    if (!frame.cursor) return {};
    const FrontCursor& c = *frame.cursor;
    const std::optional<cursor::CursorKind> kind = cursor::cursor_kind(c.kind);
    if (!kind) return {};
    const std::uint16_t pixels = cursor_pixel_size(c.size, scale);
    QM_TRY_BIND(const auto masks, cursor_masks(atlas, c.kind, c.badge, pixels));

    // Equals cursor_scale() for this size, since 12..256 lies within its limits; the side below
    // therefore matches the masks'.
    const float unit = static_cast<float>(pixels) / 32.0f;
    const auto side = static_cast<float>(cursor::raster_side(unit));
    const front::PathPoint hot = cursor::hot_spot_units(*kind);
    // Rounds in device pixels and then goes back to frame units, so the masks sit on the pixel
    // grid. Position 100.3 at scale 2 with 32 pixels: 200.6 - 7 = 193.6, rounded to 194, gives 97.
    const float left = std::round(c.position[0] * scale - hot.x * unit) / scale;
    const float top = std::round(c.position[1] * scale - hot.y * unit) / scale;

    Colour accent{0.0f, 0.0f, 0.0f, 0.0f};
    if (const auto badge = cursor::cursor_badge(c.badge); badge && cursor::shows_badge(*kind)) {
        const auto rgb = cursor::badge_colour(*badge);
        accent = rgb255(rgb[0], rgb[1], rgb[2]);
    }
    // Same order as the masks, bottom layer first; without a badge the accent is still pushed,
    // with an empty mask.
    const std::array<Colour, 3> inks{c.outline, c.fill, accent};
    constexpr float sheet = static_cast<float>(kAtlasSide);
    for (std::size_t i = 0; i < 3; ++i) {
        VectorInstance layer;
        layer.rect = {left, top, side / scale, side / scale};
        layer.color = inks[i];
        layer.secondary = inks[i];
        layer.style = {7.0f, 0.0f, 0.0f, 0.0f};
        layer.uv = {static_cast<float>(masks[i].position.x) / sheet, static_cast<float>(masks[i].position.y) / sheet,
                    side / sheet, side / sheet};
        out.push_back(layer);
    }
    return {};
}

}  // namespace qm::front
