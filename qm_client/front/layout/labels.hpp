#pragma once

// The text on each front element and the control the interface renderer draws for it: its
// label, rectangle, style and states, read straight from the front.

#include <cstdint>
#include <string>
#include <vector>

#include "qm_client/front/vocabulary.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::front {

struct Front;

// The control styles.
inline constexpr std::uint8_t kStylePlain = 0;
inline constexpr std::uint8_t kStylePrimary = 1;
inline constexpr std::uint8_t kStyleLink = 2;
inline constexpr std::uint8_t kStyleTextField = 3;
inline constexpr std::uint8_t kStyleToggle = 4;

inline constexpr std::uint8_t kNoIcon = 255;

namespace layout {

// The title, sign-in and status screens use the card look, except the plain progress screen
// shown while an update check that the shell started covers the screen.
bool card_regime(const Front& front);

// The text on the element.
std::string element_label(const Front& front, const FrontAction& action);

// The style an element is drawn in (kStyle...).
std::uint8_t control_style(const Front& front, const FrontAction& action);

// The icon of a method button; kNoIcon for every other element.
std::uint8_t control_icon(const FrontAction& action);

struct PushedControl {
    std::uint8_t style = kStylePlain;
    float x = 0;  // the rectangle's
};

// Records the element's rectangle and appends its control to the frame.
PushedControl push_control(const Front& front, FrontFrame& frame, std::vector<Rect>& element_rects,
                           const FrontAction& action, std::uint64_t index, const Rect& rect, float label_size);

}  // namespace layout
}  // namespace qm::front
