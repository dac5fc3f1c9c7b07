#pragma once

// The notice card: a titled card with an accent bar and a kind glyph, used for the entry
// notice on the front and for announcements in the world: its layout and its drawing into a
// front frame. Lengths are pixels, `unit` pixels to an interface unit.

#include <cstdint>
#include <optional>
#include <string>

#include "qm_client/ui/rect.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::notice_card {

struct NoticeCard {
    // Shown in upper case.
    std::string title;
    // May be empty.
    std::string body;
    // The title sits on a filled badge.
    bool badge = false;
    // The notice's level, 0 to 2: the accent colour and width; 2 also doubles the border.
    // Higher levels are drawn as 2.
    std::uint8_t kind = 0;
    // The kind glyph's figure kind.
    std::uint8_t glyph = 0;
};

// Where the card goes; the top edge is passed on its own.
struct CardFrame {
    float unit = 1.0f;
    float text_scale = 1.0f;
    float x = 0.0f;
    // The available width.
    float width = 0.0f;
    // An edge the card must keep its margin from.
    std::optional<float> right_limit;
    // Width caps: 640 units when wide, else 540 units, lowered to 0.46 of the width when
    // narrow (and not wide).
    bool wide = false;
    bool narrow = false;
    // Exactly the available width.
    bool fixed_width = false;
};

struct CardLayout {
    std::uint32_t badge = 0;
    float text_x = 0.0f;
    float title_row_top = 0.0f;
    float title_row_width = 0.0f;
    float title_row_height = 0.0f;
    bool has_body = false;
    float body_x = 0.0f;
    float body_top = 0.0f;
    float text_column_width = 0.0f;
    float body_height = 0.0f;
    float card_left = 0.0f;
    float card_top = 0.0f;
    float card_width = 0.0f;
    float card_height = 0.0f;
    float title_text_x = 0.0f;
    float title_text_top = 0.0f;
    float title_visible_width = 0.0f;
    float title_line_height = 0.0f;
    float title_size = 0.0f;
    float body_size = 0.0f;
    float glyph_x = 0.0f;
    float glyph_y = 0.0f;
    float glyph_size = 0.0f;
    float accent_width = 0.0f;

    ui::Rect card() const { return {card_left, card_top, card_width, card_height}; }
};

// Measures the title in the bold sans and the body in the regular sans. Width limits that
// are not numbers, or a minimum above the maximum, are a broken invariant.
CardLayout layout(const NoticeCard& card, const CardFrame& frame, float top);

// Appends the card to a frame being built, in the frame's day or night colours: the card
// with its drop shadow, the accent bar, the kind glyph, the badge, the title and the body.
// Returns the card's rectangle.
ui::Rect draw(front::FrontFrame& out, const NoticeCard& card, const CardFrame& frame, float top);

}  // namespace qm::notice_card
