// test-labels: controls
#include "qm_client/controls/control_label.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qm::controls {
namespace {

using C = settings::Control;

// Counts up from keyboard_digit1, so it also holds the enumeration to ten consecutive digit keys
// with 0 last: index 9 must read "0".
TEST(ControlLabel, TheDigitKeysAreTheirDigits) {
    const std::string digits = "1234567890";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto control = static_cast<C>(static_cast<std::size_t>(C::keyboard_digit1) + i);
        EXPECT_EQ(control_label(control), std::string(1, digits[i])) << i;
    }
}

TEST(ControlLabel, OnlyTheRemoteButtonsAreRemoteControls) {
    const std::set<C> remote{C::remote_long_press, C::remote_up,        C::remote_down,
                             C::remote_left,       C::remote_right,     C::remote_confirm,
                             C::remote_back,       C::remote_play_pause, C::remote_double_click};
    // Walks the whole enumeration, so a control added later must be put in the set above if
    // is_remote_control accepts it.
    for (std::size_t i = 0; i < settings::kControlCount; ++i) {
        const auto control = static_cast<C>(i);
        EXPECT_EQ(is_remote_control(control), remote.contains(control)) << name_of(control);
    }
    // The other backs are not the remote's, and the remote's double click keeps its label.
    EXPECT_FALSE(is_remote_control(C::gamepad_back));
    EXPECT_FALSE(is_remote_control(C::pointer_back));
    // This label comes from the fixed table; the derived one would read "DoubleClick".
    EXPECT_EQ(control_label(C::remote_double_click), "Double click");
}

}  // namespace
}  // namespace qm::controls
