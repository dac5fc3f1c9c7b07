#pragma once

// What the shell hands the front for each key, button, pointer motion, press and wheel turn
// on a front screen, and what a binding's action number becomes. The handling itself is the
// front's (`Front::on_key`, input.cpp).

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "qm_proto/settings/controls.hpp"

namespace qm::front {

struct ControlEvent {
    settings::Control control = settings::Control::keyboard_enter;
    // Typed text, a pointer position in window pixels, a scroll amount (positive down).
    std::variant<std::monostate, std::string, std::array<float, 2>, float> data;
};

enum class Direction : std::uint8_t { up, down, left, right };

namespace input {
struct Step {
    bool next = true;
};
struct Confirm {};
struct Back {};
struct Move {
    Direction direction = Direction::down;
};
struct Submit {};
struct Text {
    std::string text;
};
struct Backspace {};
struct Delete {};
struct Home {};
struct End {};
struct CaretLeft {};
struct CaretRight {};
struct SelectAll {};
struct PointerMove {
    float x = 0;
    float y = 0;
};
struct PointerActivate {};
struct Scroll {
    float amount = 0;
};
}  // namespace input

using FrontInput = std::variant<input::Step, input::Confirm, input::Back, input::Move, input::Submit, input::Text,
                                input::Backspace, input::Delete, input::Home, input::End, input::CaretLeft,
                                input::CaretRight, input::SelectAll, input::PointerMove, input::PointerActivate,
                                input::Scroll>;

}  // namespace qm::front
