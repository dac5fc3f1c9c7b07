#pragma once

// The sign-in card (also the plain settings list and the overlay's card) and the on-screen
// keyboard drawn inside it: the measuring rules the layout and the input handling share.

#include <cstdint>
#include <span>

#include "qm_client/front/vocabulary.hpp"

namespace qm::front {

struct Front;

namespace layout {

// Whether any method button's natural width exceeds the half width; the last button of an
// odd count takes a full row and is not tested.
bool any_row_exceeds_width(const Front& front, std::span<const FrontAction> buttons, float half_width, float size);

// The tallest method button, each at its own column width: the full width for the last of
// an odd count, or for all of them in one column.
float tallest_method_button(const Front& front, std::span<const FrontAction> buttons, float column_width,
                            float full_width, bool one_column, float size, float minimum);

// The tallest of the keyboard's function keys, four to a row.
float tallest_function_key(const Front& front, std::span<const FrontAction> keys, float inner_width, float spacing,
                           float text_size, float minimum);

// Key columns of the on-screen keyboard, 4 to 10.
std::uint64_t keyboard_columns(const Front& front);

}  // namespace layout
}  // namespace qm::front
