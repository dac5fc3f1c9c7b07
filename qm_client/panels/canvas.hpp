#pragma once

// qm_client/panels holds the panel canvas that panel drawers append texts and controls through.
//
// The panels' drawing vocabulary: a non-owning view of one interface frame under
// construction, through which panel drawers append their recurring elements with fixed
// proportions. It only appends, in order; the renderer draws each list in append order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm_render/front/frame.hpp"
#include "qm_render/front/text.hpp"

namespace qm::panels {

using front::Colour;
using front::FrontFrame;
using front::Rect;

// How a plain text item is set.
struct TextFlags {
    bool wrap = true;
    std::uint8_t align = 0;  // 0 start, 1 centre, 2 end
    text::FontChoice font = text::FontChoice::InterRegular;
    std::optional<Rect> clip;
};

// A colour written as #RRGGBBAA, each component the 8-bit value over 255.
constexpr Colour rgba(std::uint32_t v) {
    return {static_cast<float>((v >> 24) & 0xFF) / 255.0f, static_cast<float>((v >> 16) & 0xFF) / 255.0f,
            static_cast<float>((v >> 8) & 0xFF) / 255.0f, static_cast<float>(v & 0xFF) / 255.0f};
}

// The panels' colours of one theme.
struct UiPalette {
    Colour surface;
    Colour raised;
    Colour text;
    Colour text_soft;
    Colour text_dim;
    Colour rule;
    Colour outline;
    Colour accent;
    front::SurfaceShadow shadow;
    Colour gold;
    Colour silver;
    Colour copper;
};

// Day (dark ink on linen) or Night (light ink on dark surfaces).
const UiPalette& palette(bool day);

struct SlotLabel {
    std::string name;
    std::int64_t count = 0;
};

struct TabLabel {
    std::string text;
    Rect rect;
    bool selected = false;
};

struct PanelCanvas {
    FrontFrame& frame;

    // One text item with a copy of the text; line height 1.35 x size.
    void push_text(std::string_view text, const Rect& rect, float size, const Colour& colour,
                   const TextFlags& flags = {}) const;

    // A label that wraps in its box and shrinks (never below 6) until its longest word fits;
    // a count of 2 or more takes the bottom line, right-aligned.
    void push_wrapped_text(const Rect& rect, std::string_view text, std::int64_t count, float size,
                           const Colour& colour) const;

    // One control: the label copied, no caret, the given kind and states, every other flag
    // clear and no icon.
    void push_control(const Rect& rect, std::string_view label, std::uint8_t kind, bool disabled, bool focused,
                      float label_size) const;

    // An item slot tile: filled when it holds something, dashed when empty, ringed when selected.
    void push_slot(const Rect& rect, const std::optional<SlotLabel>& label, bool selected, bool dimmed, bool day,
                   float unit) const;

    // Tabs over one baseline, the selected ones marked by an indicator under their text.
    void push_tabs(std::span<const TabLabel> tabs, bool day, float unit) const;

    // A coin amount, right-aligned at `right`, centred on `centre_y`; the width it took.
    float push_coin(std::int64_t amount, float right, float centre_y, float size, bool day) const;
};

}  // namespace qm::panels
