// test-labels: screen_lists
#include "qm_client/front/layout/labels.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::front::layout {
namespace {

using namespace std::chrono_literals;
using testing::Harness;
using testing::token;
using K = ActionKind;
using strings::text;

// These two shorten the tables below. method builds a sign-in button; the buttons that add a
// method to an account are a different kind with other labels, so those cases call
// FrontAction::add_method directly.
FrontAction plain(K kind) { return FrontAction::plain(kind); }
FrontAction method(sign_in_value::SignInKind name) { return FrontAction::method_button(name); }

// Builds the expected text from the same string keys and the same pattern as the code under test,
// so the tests check which keys are chosen and keep passing when the wording of a string changes.
std::string row(std::string_view setting, std::string_view value) {
    return strings::text_with("setting_value", {{"setting", text(setting)}, {"value", text(value)}});
}

// The control pushed for the action at element index 0.
FrontControl control_of(const Front& f, const FrontAction& action, std::uint64_t index = 0) {
    // A new frame and list for each call, so exactly one control and one rectangle may come out.
    // The index is what push_control compares with the focus and the hover; it has nothing to do
    // with the index inside the action.
    FrontFrame frame;
    std::vector<Rect> rects;
    const PushedControl pushed = push_control(f, frame, rects, action, index, Rect{10, 20, 200, 40}, 17);
    EXPECT_EQ(rects, (std::vector<Rect>{Rect{10, 20, 200, 40}}));
    EXPECT_EQ(frame.controls.size(), 1u);
    EXPECT_EQ(pushed.style, frame.controls.at(0).kind);
    EXPECT_EQ(pushed.x, 10);
    // A failed size check above does not stop the test, so at() is used: it throws on an empty
    // frame where a plain subscript would read past the end.
    return frame.controls.at(0);
}

// Walks through the action kinds with a front at the sign-in screen, where no status card is up
// and the table text is what shows. Start reads sign_up_log_in here, which holds because this
// front is not signed in and has no device token.
TEST(ElementLabel, TheKeyOfEachKind) {
    struct Case {
        FrontAction action;
        std::string label;
    };
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    // Some rows are there for the edges. Text field 7 is clamped to the code field, kAppleWeb has
    // no label of its own, toggle 10 falls to the default and shows the clock as disabled where 5
    // names the format, and key 43 gives the last character before the space at 44.
    const std::vector<Case> cases{
        {plain(K::Start), text("sign_up_log_in")},
        {plain(K::OpenSettings), text("settings")},
        {plain(K::Back), text("back")},
        {FrontAction::text_field(0), text("phone")},
        {FrontAction::text_field(1), text("phone_or_email")},
        {FrontAction::text_field(2), text("code")},
        {FrontAction::text_field(7), text("code")},
        {plain(K::Continue), text("continue")},
        {method(sign_in_value::kPasskey), text("passkey")},
        {method(sign_in_value::kPasskeyCreate), text("passkey_create")},
        {method(sign_in_value::kTextCode), text("text_code")},
        {method(sign_in_value::kEmailCode), text("email_code")},
        {method(sign_in_value::kApple), text("apple")},
        {method(sign_in_value::kAppleWeb), text("method_disabled")},
        {plain(K::AddPasskey), text("add_passkey")},
        {plain(K::Skip), text("skip")},
        {plain(K::StaySignedIn), text("stay_signed_in")},
        {FrontAction::add_method(sign_in_value::kEmailCode), text("add_email")},
        {FrontAction::add_method(sign_in_value::kTextCode), text("add_phone")},
        {FrontAction::add_method(sign_in_value::kPasskeyCreate), text("add_passkey")},
        {FrontAction::add_method(sign_in_value::kApple), text("add_apple")},
        {plain(K::Again), text("start_again")},
        {plain(K::AnotherWay), text("use_another_way")},
        {plain(K::TryAgain), text("try_again")},
        {plain(K::SignOut), text("sign_out")},
        {plain(K::SignInHere), text("sign_in_here")},
        {plain(K::UpdateNow), text("update_now")},
        {plain(K::OpenTestflight), text("open_testflight")},
        {plain(K::Theme), row("theme", "theme_system")},
        {plain(K::TextSmaller), text("text_smaller")},
        {plain(K::TextLarger), text("text_larger")},
        {plain(K::HudSmaller), text("hud_smaller")},
        {plain(K::HudLarger), text("hud_larger")},
        {plain(K::Windowed), text("windowed")},
        {plain(K::ReduceFlashing), row("reduce_flashing", "disabled")},
        {FrontAction::setting_toggle(0), row("plate_own", "disabled")},
        {FrontAction::setting_toggle(1), row("plate_players", "enabled")},
        {FrontAction::setting_toggle(2), row("plate_residents", "enabled")},
        {FrontAction::setting_toggle(3), row("plate_creatures", "enabled")},
        {FrontAction::setting_toggle(4), row("minimap_turns", "disabled")},
        {FrontAction::setting_toggle(5), row("clock", "clock_24_hour")},
        {FrontAction::setting_toggle(6), row("chat_fade", "chat_fade_15")},
        {FrontAction::setting_toggle(7), row("dock_stacked", "disabled")},
        {FrontAction::setting_toggle(8), row("sequence_fixed_icon", "disabled")},
        {FrontAction::setting_toggle(9), row("cues_on_change", "disabled")},
        {FrontAction::setting_toggle(10), row("clock", "disabled")},
        {plain(K::Quit), text("quit")},
        {plain(K::ReturnTitle), text("return_title")},
        {FrontAction::keyboard_key(0), "1"},
        {FrontAction::keyboard_key(10), "q"},
        {FrontAction::keyboard_key(43), ")"},
        {FrontAction::keyboard_key(44), text("keyboard_space")},
        {plain(K::KeyboardDelete), text("keyboard_delete")},
        {plain(K::KeyboardCase), text("keyboard_case")},
        {plain(K::KeyboardDone), text("keyboard_done")},
        {plain(K::KeyboardSpace), text("keyboard_space")},
    };
    for (const Case& c : cases) {
        // The trace adds the expected label to a failure, which tells the rows apart as they share
        // one assertion.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(element_label(f, c.action), c.label);
    }
}

// The steps build on one front, so their order counts: the token, the retry time and the sign-in
// in flight stay set for the checks that follow, and a change of screen decides which of them
// matter.
TEST(ElementLabel, LabelsThatFollowTheFront) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();

    // Start: signed in, or holding a token that is not waiting to be retried on the title.
    f.device_token = token('a');
    EXPECT_EQ(element_label(f, plain(K::Start)), text("enter_world"));
    f.show(FrontScreen::Title);
    // Having a retry time is what counts, not whether the four seconds have passed. The token is
    // still held, but on the title a pending retry outweighs it.
    f.device_retry = h.now + 4s;
    EXPECT_EQ(element_label(f, plain(K::Start)), text("sign_up_log_in"));
    // With the sign-in already under way the retry time no longer counts, so the held token gives
    // enter_world again.
    f.device_sign_in_in_flight = true;
    EXPECT_EQ(element_label(f, plain(K::Start)), text("enter_world"));
    f.show(FrontScreen::Loading);
    f.status_key = "loading_read";
    // On Loading, start_label answers try_again before it looks at the token, so the token set
    // above does not bring enter_world back.
    EXPECT_EQ(element_label(f, plain(K::Start)), text("try_again"));

    // On the status card a row's own label wins.
    f.status_key = "world_left";
    // The table alone would answer try_again here, so this text can only come from the card's row
    // for Start. The checks below work the same way: the table has update_now for UpdateNow and
    // back for Back.
    EXPECT_EQ(element_label(f, plain(K::Start)), text("characters"));
    f.status_key = "world_replaced";
    EXPECT_EQ(element_label(f, plain(K::Start)), text("world_enter_again"));
    f.status_key = "update_failed";
    EXPECT_EQ(element_label(f, plain(K::UpdateNow)), text("try_again"));
    f.queue_position = 3;
    EXPECT_EQ(element_label(f, plain(K::Back)), text("leave_line"));

    // Leaving Loading takes the status rows out of play, so the labels below come from the table
    // again.
    f.show(FrontScreen::SignIn);
    f.entry_fields[kEmailField].text = "ada@example.org";
    EXPECT_EQ(element_label(f, FrontAction::text_field(1)), "ada@example.org");
    // The typed address has to go first, since text in the field would hide the placeholder that
    // add_method changes.
    f.entry_fields[kEmailField].text.clear();
    f.add_method = true;
    EXPECT_EQ(element_label(f, FrontAction::text_field(1)), text("email"));
    f.add_method = false;

    f.step = SignInStep::PasskeyChoice;
    EXPECT_EQ(element_label(f, method(sign_in_value::kPasskey)), text("passkey_use"));

    struct Step {
        SignInStep step;
        std::string_view again;
        std::string_view another;
    };
    // CodeLimit reads start_again in this table because no code retry is pending yet; the check
    // after the loop sets one up. WrongCode stands for the steps without a case of their own,
    // which take both defaults.
    for (const Step& s : {Step{SignInStep::CodeLimit, "start_again", "use_another_way"},
                          Step{SignInStep::PhoneRequired, "get_text_code", "use_another_account"},
                          Step{SignInStep::PhoneNotMobile, "try_another_number", "use_another_account"},
                          Step{SignInStep::PhoneUsed, "try_another_number", "use_another_way"},
                          Step{SignInStep::BrowserWaiting, "open_browser_again", "cancel"},
                          Step{SignInStep::AppleUnfinished, "try_again", "use_another_way"},
                          Step{SignInStep::BrowserUnopened, "try_again", "use_another_way"},
                          Step{SignInStep::WrongCode, "start_again", "use_another_way"}}) {
        SCOPED_TRACE(static_cast<int>(s.step));
        f.step = s.step;
        EXPECT_EQ(element_label(f, plain(K::Again)), text(s.again));
        EXPECT_EQ(element_label(f, plain(K::AnotherWay)), text(s.another));
    }
    f.step = SignInStep::CodeLimit;
    f.current_method = sign_in_value::kTextCode;
    // The wait has only just begun with 30 seconds to go, yet the label already offers a new code:
    // it follows the stored wait, not the time left.
    f.refusal_wait = Front::RefusalWait{h.now, 30};
    EXPECT_EQ(element_label(f, plain(K::Again)), text("request_a_code"));

    f.settings.theme = settings::Theme::night;
    f.settings.clock_12_hour = true;
    f.settings.chat_fade = settings::ChatFade::never;
    f.settings.reduce_flashing = true;
    EXPECT_EQ(element_label(f, plain(K::Theme)), row("theme", "theme_night"));
    // Toggles 5 and 10 read the same flag in two ways: the first names the hour format, the other
    // says enabled.
    EXPECT_EQ(element_label(f, FrontAction::setting_toggle(5)), row("clock", "clock_12_hour"));
    EXPECT_EQ(element_label(f, FrontAction::setting_toggle(6)), row("chat_fade", "chat_fade_never"));
    EXPECT_EQ(element_label(f, FrontAction::setting_toggle(10)), row("clock", "enabled"));
    EXPECT_EQ(element_label(f, plain(K::ReduceFlashing)), row("reduce_flashing", "enabled"));

    // Caps reads another string instead of changing the case of one character, so a symbol
    // position is checked next to a letter: 10 gives Q and 36 gives @.
    f.caps = true;
    EXPECT_EQ(element_label(f, FrontAction::keyboard_key(10)), "Q");
    EXPECT_EQ(element_label(f, FrontAction::keyboard_key(36)), "@");
}

// Checks the look of a control: its icon and style by kind, then the cases where the step, the
// screen or the open keyboard changes the answer.
TEST(PushControl, StyleIconAndStates) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();

    const FrontControl apple = control_of(f, method(sign_in_value::kApple));
    EXPECT_EQ(apple.icon, 2);
    EXPECT_EQ(apple.kind, kStylePlain);
    EXPECT_TRUE(apple.light) << "the sign-in screen";
    // This method is missing from both the label and the icon lists, so it shows the disabled text
    // without an icon.
    const FrontControl web = control_of(f, method(sign_in_value::kAppleWeb));
    EXPECT_EQ(web.label, text("method_disabled"));
    EXPECT_EQ(web.icon, kNoIcon);
    EXPECT_EQ(control_of(f, method(sign_in_value::kEmailCode)).icon, 0);
    EXPECT_EQ(control_of(f, method(sign_in_value::kPasskeyCreate)).icon, 1);
    // A text code button has a label of its own but no icon, unlike the email code.
    EXPECT_EQ(control_of(f, method(sign_in_value::kTextCode)).icon, kNoIcon);
    EXPECT_EQ(control_of(f, plain(K::Start)).icon, kNoIcon);

    struct Style {
        FrontAction action;
        std::uint8_t style;
    };
    // The styles are written as numbers, so giving a kStyle constant another value fails here even
    // if the code stays consistent with itself. SignOut is a link and Again is plain at this
    // screen and step; the checks after the loop change both.
    for (const Style& s : {Style{plain(K::Start), 1}, Style{plain(K::Continue), 1}, Style{plain(K::AddPasskey), 1},
                           Style{plain(K::SignInHere), 1}, Style{plain(K::UpdateNow), 1},
                           Style{plain(K::OpenTestflight), 1}, Style{plain(K::SignOut), 2},
                           Style{plain(K::OpenSettings), 2}, Style{plain(K::Back), 2}, Style{plain(K::Quit), 2},
                           Style{plain(K::ReturnTitle), 2}, Style{FrontAction::text_field(0), 3},
                           Style{plain(K::StaySignedIn), 4}, Style{plain(K::Windowed), 4},
                           Style{plain(K::ReduceFlashing), 4}, Style{FrontAction::setting_toggle(3), 4},
                           Style{plain(K::Skip), 0}, Style{plain(K::Theme), 0}, Style{plain(K::Again), 0},
                           Style{FrontAction::keyboard_key(3), 0}}) {
        SCOPED_TRACE(element_label(f, s.action));
        EXPECT_EQ(control_style(f, s.action), s.style);
    }
    // At this step Again leads on to another number, so it moves from plain to primary.
    f.step = SignInStep::PhoneUsed;
    EXPECT_EQ(control_style(f, plain(K::Again)), kStylePrimary);
    f.show(FrontScreen::Loading);
    EXPECT_EQ(control_style(f, plain(K::SignOut)), kStylePrimary);
    EXPECT_FALSE(control_of(f, plain(K::SignOut)).light) << "the status screen";
    // Zero is a real field index: having a value is what makes the controls light, so the first
    // field must count as well. The screen is still Loading, which was not light a moment ago.
    f.focused_text_field = 0;
    EXPECT_TRUE(control_of(f, FrontAction::keyboard_key(0)).light) << "the keyboard";
}

// Each call passes its element index as the last argument, so the same action can be pushed as the
// focused element and as another one.
TEST(PushControl, FocusHoverCaretAndSelection) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    f.add_method = true;
    f.focus_index = 2;
    const FrontControl focused = control_of(f, FrontAction::text_field(1), 2);
    EXPECT_EQ(focused.label, text("email"));
    // An empty focused field has a caret at 0, which differs from no caret at all; the unfocused
    // push below expects the latter.
    EXPECT_EQ(focused.caret, std::optional<std::size_t>(0));
    EXPECT_TRUE(focused.focused);
    const FrontControl other = control_of(f, FrontAction::text_field(1), 1);
    EXPECT_FALSE(other.caret);
    EXPECT_FALSE(other.focused);

    // The entry holds its text, the caret and the select-all flag in that order. The caret of 3
    // falls between the 3 and the 4 of the typed code and must reach the control unchanged.
    f.entry_fields[kCodeField] = EntryField{"123456", 3, true};
    const FrontControl code = control_of(f, FrontAction::text_field(2), 2);
    EXPECT_EQ(code.label, "123456");
    EXPECT_EQ(code.caret, std::optional<std::size_t>(3));
    EXPECT_TRUE(code.select_all);
    EXPECT_FALSE(control_of(f, plain(K::Continue), 2).caret) << "only a text field has a caret";

    // Hover needs pointer mode, the hover flag and the matching region together. The four checks
    // start without pointer mode, then have all three, then ask for another region, and last drop
    // the flag.
    f.hover = true;
    f.hover_region = 1;
    EXPECT_FALSE(control_of(f, plain(K::Back), 1).hovered) << "not in pointer mode";
    f.pointer_mode = true;
    EXPECT_TRUE(control_of(f, plain(K::Back), 1).hovered);
    EXPECT_FALSE(control_of(f, plain(K::Back), 0).hovered);
    f.hover = false;
    EXPECT_FALSE(control_of(f, plain(K::Back), 1).hovered);
}

// The box must follow the setting itself, whatever the label says. Toggles 1 and 0 are on and off
// by default, so the two checks cover both answers without changing a setting.
TEST(PushControl, TogglesCarryTheirState) {
    Harness h;
    Front f = h.make_online();
    f.show(FrontScreen::Settings);
    EXPECT_TRUE(control_of(f, plain(K::StaySignedIn)).checked);
    f.keep_signed_in = false;
    EXPECT_FALSE(control_of(f, plain(K::StaySignedIn)).checked);
    EXPECT_FALSE(control_of(f, plain(K::Windowed)).checked) << "not offered counts as off";
    f.windowed_preference = 1;
    EXPECT_TRUE(control_of(f, plain(K::Windowed)).checked);
    EXPECT_TRUE(control_of(f, FrontAction::setting_toggle(1)).checked);
    EXPECT_FALSE(control_of(f, FrontAction::setting_toggle(0)).checked);
    EXPECT_TRUE(control_of(f, FrontAction::setting_toggle(6)).checked) << "fading after fifteen seconds";
    // The label and the box are read from one control, to show that both change together when the
    // fade is turned off.
    f.settings.chat_fade = settings::ChatFade::never;
    const FrontControl never = control_of(f, FrontAction::setting_toggle(6));
    EXPECT_FALSE(never.checked);
    EXPECT_EQ(never.label, row("chat_fade", "chat_fade_never"));
    f.settings.clock_12_hour = true;
    EXPECT_TRUE(control_of(f, FrontAction::setting_toggle(5)).checked);
    EXPECT_TRUE(control_of(f, FrontAction::setting_toggle(12)).checked) << "any other index: the 12-hour clock";
    // Theme has a setting and a value in its label, but it is not a toggle and so is not checked.
    EXPECT_FALSE(control_of(f, plain(K::Theme)).checked);
}

// Follows one button through a wait of 20 seconds: the label offers a new code at once, while the
// press and the primary style come when the wait ends.
TEST(PushControl, AgainAtTheCodeLimitWaitsForTheRefusal) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    f.step = SignInStep::CodeLimit;
    f.current_method = sign_in_value::kEmailCode;
    f.refusal_wait = Front::RefusalWait{h.now, 20};

    FrontControl again = control_of(f, plain(K::Again));
    EXPECT_EQ(again.label, text("request_a_code"));
    EXPECT_TRUE(again.disabled);
    EXPECT_EQ(again.kind, kStylePlain);

    // The clock moves by exactly the length of the wait, so this checks the boundary: at 20 of 20
    // seconds nothing is left and the button is free.
    h.advance(20s);
    again = control_of(f, plain(K::Again));
    EXPECT_FALSE(again.disabled);
    EXPECT_EQ(again.kind, kStylePrimary);

    // Outside a code flow the label and style stay plain once the wait is over.
    f.current_method = sign_in_value::kPasskey;
    again = control_of(f, plain(K::Again));
    EXPECT_EQ(again.label, text("start_again"));
    EXPECT_EQ(again.kind, kStylePlain);
    EXPECT_FALSE(again.disabled);
}

// Runs one list of actions through three states: nothing pending, a job in flight, and the passkey
// sheet. The list must include Settings and Back, the two kinds that stay free.
TEST(PushControl, AJobInFlightOrThePasskeySheetDisablesAllButSettingsAndBack) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    std::vector<FrontAction> every;
    for (const auto kind : {K::Start, K::OpenSettings, K::Back, K::Continue, K::AddPasskey, K::Skip, K::StaySignedIn,
                            K::Again, K::AnotherWay, K::TryAgain, K::SignOut, K::SignInHere, K::UpdateNow, K::Theme,
                            K::Windowed, K::Quit, K::ReturnTitle, K::KeyboardDone}) {
        every.push_back(plain(kind));
    }
    every.push_back(FrontAction::text_field(1));
    every.push_back(method(sign_in_value::kPasskey));
    every.push_back(FrontAction::setting_toggle(2));
    // This baseline matters: without it, a control that is disabled for another reason would pass
    // the held checks below.
    for (const FrontAction& a : every) EXPECT_FALSE(control_of(f, a).disabled) << element_label(f, a);

    const auto expect_held = [&](const char* why) {
        for (const FrontAction& a : every) {
            // No PIN prompt is opened in this test, so Continue is expected to be held like the
            // rest; an open prompt would keep it free.
            const bool free = a.kind == K::OpenSettings || a.kind == K::Back;
            EXPECT_EQ(control_of(f, a).disabled, !free) << why << ": " << element_label(f, a);
        }
    };
    f.send_job(sign_in_value::LoginRequest{sign_in_value::LoginRequest::SkipPasskey{}});
    expect_held("a job in flight");
    // The job has to be forgotten first, or it would go on disabling the controls and the sheet
    // would prove nothing.
    f.forget_job();
    f.pending_platform_request = Front::PendingPlatformRequest{5, kPasskeySheetRequest};
    expect_held("the passkey sheet");
}

// Covers the three card screens, three others, and the update check laid over the title.
TEST(CardRegime, TheCardScreensExceptUnderTheShellsUpdateCheck) {
    Harness h;
    Front f = h.make_online();
    for (const FrontScreen s : {FrontScreen::Title, FrontScreen::SignIn, FrontScreen::Loading}) {
        f.show(s);
        EXPECT_TRUE(card_regime(f));
    }
    for (const FrontScreen s : {FrontScreen::Settings, FrontScreen::LocalScene, FrontScreen::Overlay}) {
        f.show(s);
        EXPECT_FALSE(card_regime(f));
    }
    f.show(FrontScreen::Title);
    // The check puts an overlay over the screen and leaves update_check_flag unset, which ends the
    // card look. Setting the flag by hand brings it back with the overlay still up, so the flag is
    // what tells the two cases apart.
    f.show_update_check();
    EXPECT_FALSE(card_regime(f)) << "the check the shell started at program start";
    f.update_check_flag = true;
    EXPECT_TRUE(card_regime(f));
}

}  // namespace
}  // namespace qm::front::layout
