/*
 * Turns text into pixel widths and line counts. Text widths come from width_of, which calls the
 * one function pointer held in measure_slot, so set_measure switches them all at once. count_lines
 * adds up the words that words_of cuts out with the help of decode, while chip and option widths
 * add scaled padding and minimums. The pointer is shared without a lock, so swap it only while no
 * other thread measures.
 */
#include "qm_client/panes/measure.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qm::pane {

namespace {

float font_width(std::string_view text, float size, FontChoice font) {
    return text::measure_width(text, size, font, 0.0f);
}

// Never holds null, because set_measure puts font_width in its place; width_of relies on that and
// calls it unchecked.
MeasureFn& measure_slot() {
    static MeasureFn measure = &font_width;
    return measure;
}

// U+00A0 and U+202F count too, so a line can break at a no-break space.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The scalar value at `i` and its length in bytes; a broken sequence counts as one byte.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t i) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the ASCII test below.
    const auto b = static_cast<unsigned char>(text[i]);
    const auto cont = [&](std::size_t k) -> int {
        if (i + k >= text.size()) return -1;
        const auto c = static_cast<unsigned char>(text[i + k]);
        return (c & 0xC0) == 0x80 ? (c & 0x3F) : -1;
    };
    if (b < 0x80) return {b, 1};
    // For example, 0xC2 0xA0 gives (0x02 << 6) | 0x20 = 0xA0.
    if ((b & 0xE0) == 0xC0) {
        const int c1 = cont(1);
        if (c1 >= 0) return {static_cast<char32_t>(((b & 0x1F) << 6) | c1), 2};
    } else if ((b & 0xF0) == 0xE0) {
        const int c1 = cont(1), c2 = cont(2);
        if (c1 >= 0 && c2 >= 0) return {static_cast<char32_t>(((b & 0x0F) << 12) | (c1 << 6) | c2), 3};
    } else if ((b & 0xF8) == 0xF0) {
        const int c1 = cont(1), c2 = cont(2), c3 = cont(3);
        if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
            return {static_cast<char32_t>(((b & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3), 4};
        }
    }
    // The length is never 0, so the loop in words_of always moves on. U+FFFD is not white space,
    // so a broken byte stays part of its word.
    return {0xFFFD, 1};
}

}  // namespace

MeasureFn set_measure(MeasureFn measure) {
    MeasureFn& slot = measure_slot();
    const MeasureFn before = slot;
    slot = measure != nullptr ? measure : &font_width;
    return before;
}

float width_of(std::string_view text, float size, FontChoice font) {
    if (text.empty()) return 0.0f;
    return measure_slot()(text, size, font);
}

Units units_of(const PaneContext& context) {
    return Units{context.scale, context.scale * context.text_factor, context.touch_height};
}

// The views point into `text`, which must outlive them.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, n] = decode(text, i);
        if (is_white_space(c)) {
            if (in_word) out.push_back(text.substr(start, i - start));
            in_word = false;
        } else if (!in_word) {
            start = i;
            in_word = true;
        }
        i += n;
    }
    if (in_word) out.push_back(text.substr(start));
    return out;
}

std::size_t count_lines(std::string_view text, float limit, float size, FontChoice font) {
    const float space = width_of(" ", size, font);
    float line = 0.0f;
    std::size_t lines = 1;
    for (const std::string_view word : words_of(text)) {
        const float w = width_of(word, size, font);
        // The first word on a line never wraps, however wide. An exact fit stays, and a NaN width
        // or limit fails the comparison, so it adds no line.
        if (line > 0.0f && line + space + w > limit) {
            ++lines;
            line = w;
        } else {
            line += w + (line > 0.0f ? space : 0.0f);
        }
    }
    return lines;
}

float chip_width(const PaneChip& chip, float s, float e) {
    switch (chip.kind) {
        // With s = e = 1, an 8-px text gives 20 and is raised to 22; a 30-px text gives 42.
        case PaneChip::Kind::Key: return std::max(width_of(chip.text, 13 * e, FontChoice::InterMedium) + 12 * s, 22 * e);
        case PaneChip::Kind::Plus: return width_of("+", 13 * e, FontChoice::InterRegular);
        case PaneChip::Kind::Blank: break;
    }
    return 22 * e;
}

// Two 22-px chips and then a group of one, at s = 1: 22 + 4 + 22 + 12 + 22 = 82. No groups give 0.
float chip_run_width(float s, float e, const std::vector<ChipGroup>& groups) {
    float total = 0.0f;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) total += 12 * s;
        for (std::size_t i = 0; i < groups[g].size(); ++i) {
            if (i > 0) total += 4 * s;
            total += chip_width(groups[g][i], s, e);
        }
    }
    return total;
}

float chip_run_width(float s, float e, std::string_view tag) {
    return width_of(tag, 13 * e, FontChoice::InterMedium) + 16 * e + 20 * s;
}

std::vector<float> option_widths(float s, float e, float d, const std::vector<std::string>& options) {
    std::vector<float> out;
    out.reserve(options.size());
    for (const std::string& option : options) {
        // At scale 1, a 150-px text gives 174, and a 15-px text gives 39 and is raised to 44.
        float w = std::max(width_of(option, 15 * e, FontChoice::InterMedium) + 24 * s, 44 * s);
        // A NaN touch height sets no minimum, as in Units::touch.
        if (!std::isnan(d)) w = std::max(w, d);
        out.push_back(w);
    }
    return out;
}

}  // namespace qm::pane
