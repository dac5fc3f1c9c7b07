#pragma once

// The measures the pane layout and the pane drawing share: the scale units of a context, text
// widths, line counts, chip and option widths. Hit tests never measure; only these do.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/panes/model.hpp"
#include "qm_render/front/text.hpp"

namespace qm::pane {

using text::FontChoice;

// The width of a text on one line, letter spacing 0.
using MeasureFn = float (*)(std::string_view text, float size, FontChoice font);
// Replaces the measure (none: the built-in fonts) and gives back the one it replaced; tests
// measure with fixed advances through it.
MeasureFn set_measure(MeasureFn measure);
float width_of(std::string_view text, float size, FontChoice font);

// s, e and d of a context; `touch(x)` is max(x, d), or x when d is not a number.
struct Units {
    float s = 1;
    float e = 1;
    float d = 0;
    float touch(float x) const { return std::isnan(d) ? x : std::max(x, d); }
};
Units units_of(const PaneContext& context);

// The words of a text, split at Unicode white space.
std::vector<std::string_view> words_of(std::string_view text);
// The lines a text takes within `limit`: a new line starts only when a word would pass the
// limit, a word wider than the limit stays whole on its own line; at least 1.
std::size_t count_lines(std::string_view text, float limit, float size, FontChoice font);

float chip_width(const PaneChip& chip, float s, float e);
// The trailing chips of a list item: groups 12s apart, chips 4s apart within a group.
float chip_run_width(float s, float e, const std::vector<ChipGroup>& groups);
// The dashed tag shown instead of the chips.
float chip_run_width(float s, float e, std::string_view tag);
std::vector<float> option_widths(float s, float e, float d, const std::vector<std::string>& options);

}  // namespace qm::pane
