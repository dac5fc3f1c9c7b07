#pragma once

// qm_client/pane holds small pieces the pane builder shares.
//
// The pane builder's test for a pressed control: the pane takes presses (mode 1) and the
// pointer is held down inside the control's rectangle.

#include <cstdint>

#include "qm_client/ui/rect.hpp"

namespace qm::pane {

struct PointerState {
    bool pressed = false;
    ui::Point position;
};

class PressedInside {
  public:
    // Holds on to both: they are read at each test, not copied.
    PressedInside(const std::uint8_t& mode, const PointerState& pointer)
        : mode_(mode), pointer_(pointer) {}

    bool operator()(const ui::Rect& rect) const {
        return mode_ == 1 && pointer_.pressed && ui::contains(rect, pointer_.position);
    }

  private:
    const std::uint8_t& mode_;
    const PointerState& pointer_;
};

}  // namespace qm::pane
