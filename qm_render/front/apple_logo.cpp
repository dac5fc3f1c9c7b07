/*
 * Turns path text into a coverage mask and works out where the logo and its label sit in a button.
 * The reader gathers numbers under the current letter and has push_command flatten each finished
 * command into points; the contours then become closed, scaled edges, which are sampled into the
 * mask. rasterise runs that whole chain for one pixel height. place calls none of it, but the
 * pixel height it returns is the one to rasterise at.
 */
#include "qm_render/front/apple_logo.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "qm_core/result.hpp"
#include "qm_render/front/text.hpp"

namespace qm::apple_logo {

// A leaf over a round body, with the leaf's curves written letter by letter and the body's
// as one run of curves.
const std::string_view kOutline =
    "M28.8,20.2 C28.6,18.2 29.9,16.4 31.8,16 C32,18 30.7,19.8 28.8,20.2 Z "
    "M28,22.2 C29.6,21 32.2,20.9 33.9,22.6 35,23.7 35.5,25.6 35.5,27.6 35.5,31.4 32.6,35 29.6,35 "
    "28.9,35 28.6,34.6 28,34.6 27.4,34.6 27.1,35 26.4,35 23.4,35 20.5,31.4 20.5,27.6 "
    "20.5,25.6 21,23.7 22.1,22.6 23.8,20.9 26.4,21 28,22.2 Z";

namespace {

constexpr float kLeft = 20.5f;
constexpr float kTop = 16.0f;

// The whole token has to be a number: "3x" and an empty token both give nothing, not a partial
// value.
std::optional<float> read_number(std::string_view token) {
    float value = 0.0f;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc{} || end != token.data() + token.size()) return std::nullopt;
    return value;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// A close needs no case of its own, because edges() joins the last point of each contour to its
// first.
void push_command(char32_t letter, std::vector<float>& numbers, std::vector<front::Contour>& contours) {
    if (letter == U'M' && numbers.size() == 2) {
        contours.push_back({{numbers[0] - kLeft, numbers[1] - kTop}});
    } else if (letter == U'C' && numbers.size() == 6) {
        check(!contours.empty(), "path starts with M");
        front::Contour& contour = contours.back();
        check(!contour.empty(), "contour has a start");
        // Copied, not referenced, since the push_back calls below may move the contour's storage.
        const front::PathPoint start = contour.back();
        const front::PathPoint c1{numbers[0] - kLeft, numbers[1] - kTop};
        const front::PathPoint c2{numbers[2] - kLeft, numbers[3] - kTop};
        const front::PathPoint end{numbers[4] - kLeft, numbers[5] - kTop};
        // Starts at 1 because the start point is already in the contour; step 12 gives t = 1, the
        // curve's end, from which the next curve of a run goes on.
        for (int j = 1; j <= 12; ++j) contour.push_back(front::cubic_point(start, c1, c2, end, static_cast<float>(j) / 12.0f));
    }
    // Emptied for ignored commands too, or their leftovers would be counted with the next
    // command's numbers.
    numbers.clear();
}

std::vector<front::Contour> read_contours(std::string_view path) {
    std::vector<front::Contour> contours;
    char32_t letter = U' ';
    std::vector<float> numbers;
    std::size_t at = 0;
    while (at < path.size()) {
        // With no separator left, find_first_of gives npos and the token runs to the end of the
        // text; the step past it then ends the loop.
        const std::size_t end = std::min(path.find_first_of(", ", at), path.size());
        const std::string_view token = path.substr(at, end - at);
        at = end + 1;
        if (token.empty()) continue;
        if (is_ascii_letter(token[0])) {
            // A new letter is what finishes the previous command. On the first letter the pending
            // one is a blank with no numbers, which adds nothing.
            push_command(letter, numbers, contours);
            // The first number may be glued to its letter: "M28.8" yields 28.8, while a lone "Z"
            // yields none.
            if (const auto value = read_number(token.substr(1))) numbers.push_back(*value);
            letter = static_cast<char32_t>(token[0]);
            continue;
        }
        const auto value = read_number(token);
        if (!value) continue;
        numbers.push_back(*value);
        // Six numbers complete a curve without a new letter. The letter stays C, so the next six
        // make another curve.
        if (letter == U'C' && numbers.size() == 6) push_command(letter, numbers, contours);
    }
    // No letter follows the last command, so it is finished here.
    push_command(letter, numbers, contours);
    return contours;
}

std::vector<front::Contour> contours() { return read_contours(kOutline); }

std::vector<Edge> edges(const std::vector<front::Contour>& contours, float scale) {
    std::vector<Edge> out;
    for (const front::Contour& contour : contours) {
        // The extra pixel matches the margin that rasterise adds on each side of the mask.
        const auto pixel = [&](const front::PathPoint& p) { return front::PathPoint{p.x * scale + 1.0f, p.y * scale + 1.0f}; };
        for (std::size_t i = 0; i < contour.size(); ++i)
            out.push_back({pixel(contour[i]), pixel(contour[(i + 1) % contour.size()])});
    }
    return out;
}

Mask cover(const std::vector<Edge>& edges, std::uint32_t width, std::uint32_t height) {
    // A pixel has 16 samples at most, so a byte is enough for the count.
    std::vector<std::uint8_t> counts(std::size_t{width} * height, 0);
    struct Crossing {
        float x;
        int direction;
    };
    std::vector<Crossing> crossings;
    for (std::uint32_t r = 0; r < 4 * height; ++r) {
        // Four sample rows a pixel, at the centres of the quarters: 0.125, 0.375, 0.625 and 0.875
        // in the first pixel row.
        const float y = (static_cast<float>(r) + 0.5f) * 0.25f;
        crossings.clear();
        for (const Edge& e : edges) {
            // An end exactly on the row counts as above it, so a corner shared by two edges going
            // the same way is crossed once, not twice. Horizontal edges are skipped too, which
            // keeps the division below from dividing by zero.
            if ((e.from.y <= y) == (e.to.y <= y)) continue;
            const float x = e.from.x + (y - e.from.y) / (e.to.y - e.from.y) * (e.to.x - e.from.x);
            crossings.push_back({x, e.to.y > e.from.y ? 1 : -1});
        }
        if (crossings.empty()) continue;
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        // Samples go left to right over sorted crossings, so this index only moves forward and
        // each crossing is added to the winding once a row.
        std::size_t next = 0;
        int winding = 0;
        for (std::uint32_t c = 0; c < 4 * width; ++c) {
            const float x = (static_cast<float>(c) + 0.5f) * 0.25f;
            while (next < crossings.size() && crossings[next].x < x) winding += crossings[next++].direction;
            if (winding != 0) ++counts[std::size_t{r / 4} * width + c / 4];
        }
    }
    Mask mask{width, height, std::move(counts)};
    // The product is computed as int, so it cannot overflow the byte: 1 sample gives 15, 8 give
    // 127 and 16 give 255.
    for (std::uint8_t& n : mask.coverage) n = static_cast<std::uint8_t>(255 * n / 16);
    return mask;
}

Mask rasterise(std::uint16_t pixel_height) {
    const std::uint32_t h = std::max<std::uint32_t>(pixel_height, 1);
    const float scale = static_cast<float>(h) / 19.0f;
    // ceil(15 s) and ceil(19 s) in whole numbers, where f32 would round 19 x (h / 19) up.
    const std::uint32_t width = (15 * h + 18) / 19 + 2;
    const std::uint32_t height = h + 2;
    return cover(edges(contours(), scale), width, height);
}

Placement place(const front::Rect& button, std::string_view label, float pixel_scale) {
    const auto [x, y, w, hc] = button;
    Placement p;
    p.logo_height = 0.34f * hc;
    p.logo_width = p.logo_height * 15.0f / 19.0f;
    const float gap = 0.16f * hc;
    const float size = 0.43f * hc;
    const float label_width = text::measure_width(label, size, text::FontChoice::InterSemiBold, 0.0f);
    // Keeps 14 units free at each side. The floor of 1 keeps the room positive in a button too
    // narrow for its logo.
    const float room = std::max(w - 28.0f - p.logo_width - gap, 1.0f);
    const float shown = std::min(room, label_width);
    const float pixels = std::round(p.logo_height * pixel_scale);
    // NaN is caught first because clamp would pass it on, and converting it to an integer is
    // undefined.
    p.pixel_height = std::isnan(pixels) ? 4 : static_cast<std::uint16_t>(std::clamp(pixels, 4.0f, 512.0f));
    // Centres logo, gap and visible label as one group. In a button 50 high the logo is 17 high
    // and about 13.4 wide, and the gap is 8.
    p.logo_left = x + 0.5f * (w - p.logo_width - gap - shown);
    const float cy = y + 0.5f * hc;
    p.logo_top = cy - 0.5f * p.logo_height - 0.045f * hc;
    // Shrinks the type in proportion, so a label twice as wide as its room gets half the size.
    p.label_size = label_width > room ? size * (room / label_width) : size;
    // The box is 2 units wider than the label; that slack is left out of the centring above.
    p.label_box = {p.logo_left + p.logo_width + gap, cy - 0.5f * 1.35f * p.label_size, shown + 2.0f,
                   1.35f * p.label_size};
    return p;
}

}  // namespace qm::apple_logo
