/*
 * Turns a text into textured rectangles that read their glyphs from the atlas. The size is clamped
 * first, and that one value drives line breaking, advances, baselines and the raster key, so they
 * agree. Each line is shaped through the atlas's own line store, aligned by its advance width and
 * walked with a pen; each glyph is then cut to the box and after that to the clip, its atlas
 * window shrinking in step. Positions are in layout units, while bitmap measures are device pixels
 * and are divided by the pixel scale.
 */
#include "qm_render/front/text_draw.hpp"

#include <algorithm>
#include <cmath>

#include "qm_render/front/fonts.hpp"

namespace qm::text {

namespace {

constexpr float kSide = static_cast<float>(front::kAtlasSide);

// std::fmax and std::fmin ignore a NaN bound, as the box cut asks.
front::Point max2(front::Point a, front::Point b) { return {std::fmax(a[0], b[0]), std::fmax(a[1], b[1])}; }
front::Point min2(front::Point a, front::Point b) { return {std::fmin(a[0], b[0]), std::fmin(a[1], b[1])}; }

}  // namespace

// The inner fmax must run first: it turns NaN into 6 before the upper bound is applied.
float drawn_size(float size) { return std::fmin(256.0f, std::fmax(6.0f, size)); }

std::uint16_t raster_quarters(float pixel_scale, float size) {
    const float q = std::round(pixel_scale * size * 4.0f);
    // Tested before the clamp, which would let NaN through to an integer conversion with undefined
    // behaviour.
    if (std::isnan(q)) return 0;
    return static_cast<std::uint16_t>(std::clamp(q, 4.0f, 2048.0f));
}

std::expected<void, std::string> draw_text(front::GlyphAtlas& atlas, std::vector<front::VectorInstance>& instances,
                                           const front::FrontText& text, float pixel_scale) {
    const auto [bx, by, bw, bh] = text.rect;
    // Returns before any shaping or rasterising, so an empty text or box leaves the atlas
    // untouched.
    if (text.text.empty() || bw <= 0.0f || bh <= 0.0f) return {};
    const float size = drawn_size(text.size);
    const float line_height = text.line_height.value_or(1.35f * size);
    std::vector<std::string> wrapped;
    if (text.wrap) wrapped = layout_lines(text.text, bw, size, text.font, text.letter_spacing);
    const std::size_t line_count = text.wrap ? wrapped.size() : 1;
    const std::uint16_t quarters = raster_quarters(pixel_scale, size);
    const std::uint16_t units_per_em = shaping_face(text.font).units_per_em;
    const float k = size / static_cast<float>(units_per_em);
    const front::Point box_lo{bx, by};
    const front::Point box_hi{bx + bw, by + bh};

    for (std::size_t i = 0; i < line_count; ++i) {
        const float top = by + static_cast<float>(i) * line_height;
        // A line starting exactly at the box bottom is dropped: with height 27 and line height 27,
        // only the first line is drawn.
        if (top >= by + bh) break;
        const std::string_view line = text.wrap ? std::string_view(wrapped[i]) : std::string_view(text.text);
        const std::vector<ShapedGlyph>& glyphs = atlas.shaped_lines().shaped(line, text.font);
        const float w = advance_width(glyphs, size, units_per_em, text.letter_spacing);
        // Negative when the line is wider than the box: width 100 in a box of 60 gives -20 centred
        // and -40 right aligned, and the cut below removes the overhang.
        const float offset = text.align == 0 ? 0.0f : text.align == 1 ? (bw - w) * 0.5f : bw - w;
        float pen = offset + (bx - std::fmax(text.scroll, 0.0f));
        const float baseline = top + size;
        for (const ShapedGlyph& shaped : glyphs) {
            const front::GlyphKey key{static_cast<std::uint16_t>(shaped.id), text.font, quarters};
            auto entry = atlas.glyph(key);
            if (!entry) return std::unexpected(entry.error());
            const float bitmap_w = static_cast<float>(entry->width);
            const float bitmap_h = static_cast<float>(entry->height);
            const front::Point s{bitmap_w / pixel_scale, bitmap_h / pixel_scale};
            // The bitmap's top left corner. Shaping offsets are font units scaled by k, and y
            // grows downwards here, so the glyph's top edge (ymin + height) is subtracted from the
            // baseline.
            const front::Point g{pen + static_cast<float>(shaped.x_offset) * k + static_cast<float>(entry->xmin) / pixel_scale,
                                 baseline - static_cast<float>(shaped.y_offset) * k -
                                     static_cast<float>(entry->ymin + static_cast<std::int32_t>(entry->height)) / pixel_scale};
            // The pen moves before the skips below, so spaces and glyphs cut away still push the
            // next glyph on.
            pen += static_cast<float>(shaped.x_advance) * k + text.letter_spacing;
            // Written as negations so that NaN, as from 0 / 0 at pixel scale 0, is skipped too.
            if (!(s[0] > 0.0f) || !(s[1] > 0.0f)) continue;
            front::Point lo = max2(g, box_lo);
            front::Point hi = min2({g[0] + s[0], g[1] + s[1]}, box_hi);
            if (lo[0] >= hi[0] || hi[1] <= lo[1]) continue;
            const front::Point extent{bitmap_w / kSide, bitmap_h / kSide};
            float u = static_cast<float>(entry->position.x) / kSide + (lo[0] - g[0]) * extent[0] / s[0];
            float v = static_cast<float>(entry->position.y) / kSide + (lo[1] - g[1]) * extent[1] / s[1];
            float du = extent[0] * (hi[0] - lo[0]) / s[0];
            float dv = extent[1] * (hi[1] - lo[1]) / s[1];
            if (text.clip) {
                const auto [cx, cy, cw, ch] = *text.clip;
                const front::Point clo = max2(lo, {cx, cy});
                const front::Point chi = min2(hi, {cx + cw, cy + ch});
                if (clo[0] >= chi[0] || chi[1] <= clo[1]) continue;
                // u and v must move before du and dv shrink, since both steps use the uncut
                // window: a glyph from 0 to 10 with du 0.01, clipped from 5, moves u by 0.005 and
                // then halves du.
                u += du * (clo[0] - lo[0]) / (hi[0] - lo[0]);
                v += dv * (clo[1] - lo[1]) / (hi[1] - lo[1]);
                du *= (chi[0] - clo[0]) / (hi[0] - lo[0]);
                dv *= (chi[1] - clo[1]) / (hi[1] - lo[1]);
                lo = clo;
                hi = chi;
            }
            front::VectorInstance instance;
            instance.rect = {lo[0], lo[1], hi[0] - lo[0], hi[1] - lo[1]};
            instance.color = text.colour;
            instance.secondary = text.colour;
            instance.style = {7.0f, 0.0f, 0.0f, 0.0f};
            instance.uv = {u, v, du, dv};
            instances.push_back(instance);
        }
    }
    return {};
}

std::optional<front::Rect> instance_bounds(const std::vector<front::VectorInstance>& instances, std::size_t first) {
    if (first >= instances.size()) return std::nullopt;
    float x0 = instances[first].rect[0], y0 = instances[first].rect[1];
    float x1 = x0 + instances[first].rect[2], y1 = y0 + instances[first].rect[3];
    for (std::size_t i = first + 1; i < instances.size(); ++i) {
        const front::Rect& r = instances[i].rect;
        x0 = std::min(x0, r[0]);
        y0 = std::min(y0, r[1]);
        x1 = std::max(x1, r[0] + r[2]);
        y1 = std::max(y1, r[1] + r[3]);
    }
    return front::Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace qm::text
