/*
 * Turns a frame's free texts and the backdrop's captions into glyph instances, and records a
 * padded box around the glyphs of each drawn text. push_texts picks an ink, adds the shadow copy
 * if there is one, then draws the text; push_captions first drops captions that overlap a surface.
 * Both append to the caller's lists through one helper and return at the first failed draw,
 * leaving earlier entries in the lists.
 */
#include "qm_render/front/text_layer.hpp"

#include <algorithm>

#include "qm_core/result.hpp"
#include "qm_render/front/controls.hpp"
#include "qm_render/front/palette.hpp"
#include "qm_render/front/text_draw.hpp"

namespace qm::front {

namespace {

// Rects are x, y, width, height. Shared edges still count as contained.
bool contains(const Rect& outer, const Rect& inner) {
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[0] + inner[2] <= outer[0] + outer[2] &&
           inner[1] + inner[3] <= outer[1] + outer[3];
}

// Strict comparisons: rects that merely share an edge do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

// Draws the text and quiets the chart around its glyphs.
std::expected<void, std::string> draw_quieted(std::vector<VectorInstance>& out, std::vector<Rect>& quiet,
                                              const FrontText& text, GlyphAtlas& atlas, float scale) {
    // Marks where this text's instances begin, so the box leaves out its shadow and earlier texts.
    const std::size_t first = out.size();
    QM_TRY_VOID(text::draw_text(atlas, out, text, scale));
    if (const auto bounds = text::instance_bounds(out, first))
        add_quiet_rect(quiet, {(*bounds)[0] - 3, (*bounds)[1] - 3, (*bounds)[2] + 6, (*bounds)[3] + 6});
    return {};
}

}  // namespace

Colour free_text_ink(const FrontFrame& frame, const FrontText& text) {
    FrontText inked = text;
    // A text that only partly lies on a surface still counts as outside it.
    if (frame.live_sky && std::none_of(frame.surfaces.begin(), frame.surfaces.end(),
                                       [&](const FrontSurface& s) { return contains(s.rect, text.rect); })) {
        const float alpha = text.colour[3];
        if (same_rgb(text.colour, rgb255(10, 26, 42))) inked.colour = rgb255(245, 237, 227, alpha);
        else if (same_rgb(text.colour, rgb255(61, 78, 96)) || same_rgb(text.colour, rgb255(63, 83, 97)))
            inked.colour = rgb255(208, 193, 181, alpha);
    }
    // Runs on the lifted colour, so the order of the two adjustments matters.
    return text_ink(frame, inked);
}

std::expected<void, std::string> push_texts(std::vector<VectorInstance>& out, std::vector<Rect>& quiet,
                                            const FrontFrame& frame, GlyphAtlas& atlas, float scale) {
    for (const FrontText& entry : frame.texts) {
        FrontText text = entry;
        text.colour = free_text_ink(frame, entry);
        if (text.shadow) {
            FrontText shadow = text;
            shadow.rect[1] += 1.0f;
            // The bottom of the clip moves down with the copy; its top stays.
            if (shadow.clip) (*shadow.clip)[3] += 1.0f;
            // The shadow fades with its text: alpha 0.8 under a text of 0.5 gives 0.4.
            shadow.colour = with_alpha(*text.shadow, (*text.shadow)[3] * text.colour[3]);
            QM_TRY_VOID(text::draw_text(atlas, out, shadow, scale));
        }
        QM_TRY_VOID(draw_quieted(out, quiet, text, atlas, scale));
    }
    return {};
}

std::expected<void, std::string> push_captions(std::vector<VectorInstance>& out, std::vector<Rect>& quiet,
                                               const std::vector<FrontText>& captions,
                                               const std::vector<FrontSurface>& surfaces, GlyphAtlas& atlas,
                                               float scale) {
    for (const FrontText& caption : captions) {
        if (std::any_of(surfaces.begin(), surfaces.end(), [&](const FrontSurface& s) { return overlaps(caption.rect, s.rect); }))
            continue;
        QM_TRY_VOID(draw_quieted(out, quiet, caption, atlas, scale));
    }
    return {};
}

}  // namespace qm::front
