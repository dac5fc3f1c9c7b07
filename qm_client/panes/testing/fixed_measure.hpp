#pragma once

// Pane tests measure text with fixed advances: every byte is half the font size wide, so
// widths can be worked out by hand. An item type with a number for the pane's generic code.

#include <string_view>
#include <utility>
#include <vector>

#include "qm_client/panes/measure.hpp"
#include "qm_client/panes/model.hpp"

namespace qm::pane::testing {

inline float half_size_advance(std::string_view text, float size, FontChoice) {
    return static_cast<float>(text.size()) * size * 0.5f;
}

// Measures with fixed advances while it lives.
class FixedMeasure {
  public:
    FixedMeasure() : before_(set_measure(&half_size_advance)) {}
    ~FixedMeasure() { set_measure(before_); }
    FixedMeasure(const FixedMeasure&) = delete;
    FixedMeasure& operator=(const FixedMeasure&) = delete;

  private:
    MeasureFn before_;
};

struct TestItem {
    int id = 0;
    friend bool operator==(const TestItem&, const TestItem&) = default;
};

// A pane titled "Pane" over the rows, 400 wide unless told.
inline PaneContent<TestItem> list(std::vector<PaneRow<TestItem>> rows, float width = 400) {
    PaneContent<TestItem> c;
    c.title = "Pane";
    c.width = width;
    c.rows = std::move(rows);
    return c;
}

// s = e = 1, no touch height, a desktop window of 800 x 600 that is all area.
inline PaneContext desktop_context() {
    PaneContext c;
    c.window = {800, 600};
    c.area = {0, 0, 800, 600};
    return c;
}

}  // namespace qm::pane::testing
