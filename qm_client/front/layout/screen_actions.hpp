#pragma once

// What each front screen offers: its actions in focus order (also the order the layout stacks
// them in), the sign-in methods, the natural sizes of an action's button, the notice box of a
// sign-in step, and the phone number rule of a text-code sign-in. All pure reads of the front.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/front/vocabulary.hpp"

namespace qm::front {

struct Front;

// One row of the sign-in method table.
struct MethodEntry {
    std::string_view key;  // the strings-table key of its label
    MethodName name;
    bool needs_apple = false;
};

// "text_code", "email_code", "passkey", "apple", in this order.
std::array<MethodEntry, 4> method_table();

// The typed number in the form the server takes: "+" and 4 to 15 digits, or 10 digits (a
// leading "1" added) or 11 digits starting with "1" without the "+". Spaces, brackets,
// hyphens and full stops between the digits are dropped; anything else refuses the number.
std::optional<std::string> normalize_phone(std::string_view typed);

namespace layout {

// The notice box above a sign-in step's buttons.
struct SignInNotice {
    std::string title;
    std::vector<std::string> lines;  // one or two, looked up
    bool warning = false;
};

// The current screen's actions in focus order.
std::vector<FrontAction> screen_actions(const Front& front);

// A security key's PIN question is open on the sign-in sheet: its field and Continue are
// offered and let through while the sheet holds everything else.
bool pin_prompt_open(const Front& front);

// Appends the sign-in screen's method buttons: every row but the two code methods (the entry
// field starts those), the Apple row only where Apple sign-in is offered.
void push_method_buttons(std::vector<FrontAction>& actions, const std::array<MethodEntry, 4>& rows, const Front& front);

// The settings page's list when it was opened over a running world.
std::vector<FrontAction> world_settings_actions(const Front& front);

// The natural width of the action's button at a text size: its label and a fixed inset.
float button_width(const Front& front, const FrontAction& action, float size);

// The height of the action's button laid out in `width`, never below `minimum`.
float button_height(const Front& front, const FrontAction& action, float width, float size, float minimum);

std::optional<SignInNotice> sign_in_notice(const Front& front);

}  // namespace layout
}  // namespace qm::front
