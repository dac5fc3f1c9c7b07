#include "qm_client/panels/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "qm_core/text_rules.hpp"

namespace qm::panels {

namespace {

// The widest run between white space, measured in Inter Medium; widths that are not numbers
// are passed over.
float widest_word(std::string_view text, float size) {
    float widest = 0;
    std::size_t pos = 0;
    std::size_t word_start = 0;
    const auto take = [&](std::size_t end) {
        if (end > word_start) {
            const float w = text::measure_width(text.substr(word_start, end - word_start), size,
                                                text::FontChoice::InterMedium, 0.0f);
            if (!std::isnan(w)) widest = std::max(widest, w);
        }
    };
    while (pos < text.size()) {
        const std::size_t at = pos;
        const std::optional<char32_t> c = text_rules::decode_next(text, pos);
        if (!c) {
            // A stray byte belongs to the word it sits in.
            pos = at + 1;
            continue;
        }
        if (text_rules::is_white_space(*c)) {
            take(at);
            word_start = pos;
        }
    }
    take(text.size());
    return widest;
}

}  // namespace

void PanelCanvas::push_text(std::string_view text, const Rect& rect, float size, const Colour& colour,
                            const TextFlags& flags) const {
    front::FrontText item;
    item.text = std::string(text);
    item.rect = rect;
    item.colour = colour;
    item.clip = flags.clip;
    item.size = size;
    item.wrap = flags.wrap;
    item.align = flags.align;
    item.font = flags.font;
    frame.texts.push_back(std::move(item));
}

void PanelCanvas::push_wrapped_text(const Rect& rect, std::string_view text, std::int64_t count, float size,
                                    const Colour& colour) const {
    const auto [x, y, w, h] = rect;
    const float line = 1.3f * size;
    const float box_h = count < 2 ? h : std::max(h - line, 1.0f);
    const float widest = widest_word(text, size);
    const float font_size = !(widest > w) ? size : std::max(size * w / widest, 6.0f);
    const Rect box{x, y, w, box_h};
    push_text(text, box, font_size, colour, TextFlags{true, 0, text::FontChoice::InterMedium, box});
    if (count >= 2) {
        push_text(std::to_string(count), {x, y + h - line, w, line}, size, colour,
                  TextFlags{false, 2, text::FontChoice::InterSemiBold, std::nullopt});
    }
}

void PanelCanvas::push_control(const Rect& rect, std::string_view label, std::uint8_t kind, bool disabled,
                               bool focused, float label_size) const {
    front::FrontControl control;
    control.label = std::string(label);
    control.rect = rect;
    control.size = label_size;
    control.focused = focused;
    control.disabled = disabled;
    control.kind = kind;
    frame.controls.push_back(std::move(control));
}

}  // namespace qm::panels
