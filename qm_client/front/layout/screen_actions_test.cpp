// test-labels: screen_lists
#include "qm_client/front/layout/screen_actions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/labels.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/text.hpp"

namespace qm::front::layout {
namespace {

using namespace std::chrono_literals;
using testing::Harness;
using testing::token;
using K = ActionKind;
using List = std::vector<FrontAction>;

// Short forms that keep the expected lists readable. The lists are compared whole with EXPECT_EQ,
// so a wrong order fails a test just as a missing or extra action does.
FrontAction plain(K kind) { return FrontAction::plain(kind); }
FrontAction method(sign_in_value::SignInKind name) { return FrontAction::method_button(name); }

// Sets the flag, the session and the account number together, so that a test has a complete
// signed-in state. The session's second value is set 3600 seconds past the harness's own clock, so
// it does not depend on the machine's time.
void sign_in(Harness& h, Front& f) {
    f.signed_in = true;
    f.session = Front::Session{"session-S", h.unix_now + 3600};
    f.account_number = 7;
}

// The step is written after open_sign_in, so the step a test asks for holds whatever step opening
// the screen chose.
Front on_sign_in(Harness& h, SignInStep step) {
    Front f = h.make_online();
    f.open_sign_in();
    f.step = step;
    return f;
}

TEST(ScreenActions, TheFirstSignInStepOffersTheFieldAndThePasskey) {
    Harness h;
    Front f = on_sign_in(h, SignInStep::Entry);
    // With the tab left as open_sign_in sets it, the entry field is number 1. The two code methods
    // get no button of their own here, and Apple is absent because neither of its flags is set.
    EXPECT_EQ(screen_actions(f), (List{FrontAction::text_field(1), plain(K::Continue), method(sign_in_value::kPasskey),
                                       plain(K::OpenSettings), plain(K::Back)}));
    // The field's number follows the chosen tab, while its place at the head of the focus order
    // stays the same.
    f.method_tab = 0;
    EXPECT_EQ(screen_actions(f)[0], FrontAction::text_field(0));

    f.apple_web = true;
    EXPECT_EQ(screen_actions(f), (List{FrontAction::text_field(0), plain(K::Continue), method(sign_in_value::kPasskey),
                                       method(sign_in_value::kApple), plain(K::OpenSettings), plain(K::Back)}));
    // Either flag alone is enough for the Apple button. It keeps index 3, after the field,
    // Continue and the passkey.
    f.apple_web = false;
    f.native_apple = true;
    EXPECT_EQ(screen_actions(f)[3], method(sign_in_value::kApple));
}

TEST(ScreenActions, AddingAMethodOffersOnlyTheFieldContinueAndBack) {
    Harness h;
    // CodeEntry is also a row of the table in the next test, where it offers Again and Settings as
    // well. Setting add_method takes both away and leaves the same field and Continue.
    Front f = on_sign_in(h, SignInStep::CodeEntry);
    f.add_method = true;
    EXPECT_EQ(screen_actions(f), (List{FrontAction::text_field(2), plain(K::Continue), plain(K::Back)}));
    f.step = SignInStep::Entry;
    f.method_tab = 0;
    EXPECT_EQ(screen_actions(f), (List{FrontAction::text_field(0), plain(K::Continue), plain(K::Back)}));
    // Starting has no field to fill in, so Continue goes too and Back is the only way out.
    f.step = SignInStep::Starting;
    EXPECT_EQ(screen_actions(f), (List{plain(K::Back)}));
    // MethodAdded gives the lone Back by itself: the flag is cleared first to show that the result
    // comes from the step.
    f.add_method = false;
    f.step = SignInStep::MethodAdded;
    EXPECT_EQ(screen_actions(f), (List{plain(K::Back)}));
}

// Each row lists only what is particular to its step, and the loop adds the two common endings.
// The same step can appear twice, because being signed in changes the answer: WrongCode offers
// Again to a signed-out player, but Start and SignOut to a signed-in one.
TEST(ScreenActions, EachSignInStepOffersItsOwnActionsBeforeSettingsAndBack) {
    struct Case {
        SignInStep step;
        bool signed_in;
        // The actions expected before OpenSettings and Back. An empty list means that the step
        // offers those two alone.
        List own;
    };
    const FrontAction again = plain(K::Again);
    const FrontAction another = plain(K::AnotherWay);
    const std::vector<Case> cases{
        {SignInStep::PasskeyChoice, false, {method(sign_in_value::kPasskey), method(sign_in_value::kPasskeyCreate)}},
        {SignInStep::Starting, false, {}},
        {SignInStep::Completing, true, {}},
        {SignInStep::PasskeySheet, false, {}},
        {SignInStep::BrowserReturned, false, {}},
        {SignInStep::CodeEntry, false, {FrontAction::text_field(2), plain(K::Continue), again}},
        {SignInStep::NotAllowed, false, {again}},
        {SignInStep::SignedIn, true, {plain(K::StaySignedIn), plain(K::Start), plain(K::SignOut)}},
        {SignInStep::SignedInAfterOffer, true, {plain(K::StaySignedIn), plain(K::Start), plain(K::SignOut)}},
        {SignInStep::SignedIn, false, {again}},
        {SignInStep::PasskeyOffer, false, {plain(K::AddPasskey), plain(K::Skip)}},
        {SignInStep::CodeLimit, false, {again}},  // outside a code flow
        {SignInStep::PhoneRequired, false, {again, another}},
        {SignInStep::PhoneNotMobile, false, {again, another}},
        {SignInStep::PhoneUsed, false, {again, another}},
        {SignInStep::BrowserWaiting, false, {again, another}},
        {SignInStep::AppleUnfinished, false, {again, another}},
        {SignInStep::BrowserUnopened, false, {again, another}},
        {SignInStep::WrongCode, false, {again}},
        {SignInStep::WrongCode, true, {plain(K::Start), plain(K::SignOut)}},
        {SignInStep::Expired, true, {plain(K::Start), plain(K::SignOut)}},
        {SignInStep::Banned, true, {again}},
        {SignInStep::AccountConflict, false, {again}},
    };
    Harness h;
    for (const Case& c : cases) {
        // Names the step by its number in a failure message, since the assertion itself is the
        // same for all rows.
        SCOPED_TRACE(static_cast<int>(c.step));
        // A new front for each row keeps the session and step of one case from reaching the next.
        Front f = on_sign_in(h, c.step);
        if (c.signed_in) sign_in(h, f);
        List expected = c.own;
        expected.push_back(plain(K::OpenSettings));
        expected.push_back(plain(K::Back));
        EXPECT_EQ(screen_actions(f), expected);
    }

    // The code limit of a code flow offers a way out.
    Front limited = on_sign_in(h, SignInStep::CodeLimit);
    // The table's CodeLimit row has neither a code method nor a recorded wait and offers only
    // Again. With both set, AnotherWay joins it.
    limited.current_method = sign_in_value::kTextCode;
    limited.refusal_wait = Front::RefusalWait{h.now, 30};
    EXPECT_EQ(screen_actions(limited), (List{again, another, plain(K::OpenSettings), plain(K::Back)}));
}

TEST(ScreenActions, TheOnScreenKeyboardOffersOneKeyPerCharacterAndFourFunctionKeys) {
    Harness h;
    Front f = on_sign_in(h, SignInStep::Entry);
    // A focused text field is what brings up the keyboard. Its keys then replace the sign-in
    // actions altogether: neither Continue nor Back is in the list.
    f.focused_text_field = 1;
    const List keys = screen_actions(f);
    // The key count comes from the strings table, so a changed keyboard_keys text fails here
    // first. The 44 characters and 4 function keys make the 48 entries checked next.
    ASSERT_EQ(strings::text("keyboard_keys").size(), 44u);
    ASSERT_EQ(keys.size(), 48u);
    // Character keys are numbered by their place in the text and sit at that same index in the
    // list, from 0 to 43. The function keys take 44 to 47.
    for (std::uint64_t i = 0; i < 44; ++i) EXPECT_EQ(keys[i], FrontAction::keyboard_key(i));
    EXPECT_EQ((List{keys.begin() + 44, keys.end()}), (List{plain(K::KeyboardSpace), plain(K::KeyboardDelete),
                                                           plain(K::KeyboardCase), plain(K::KeyboardDone)}));
    // The keyboard covers every screen, and the update check covers the keyboard.
    f.show(FrontScreen::Title);
    EXPECT_EQ(screen_actions(f).size(), 48u);
    f.overlay_screen = FrontScreen::Title;
    EXPECT_TRUE(screen_actions(f).empty());
}

TEST(ScreenActions, TheTitleOffersTryAgainSignOutAndQuitByTheFrontsState) {
    Harness h;
    Front f = h.make_online();
    EXPECT_EQ(screen_actions(f), (List{plain(K::Start), plain(K::OpenSettings), plain(K::Quit)}));

    // TryAgain is expected once the front has a device token and a retry time, here four seconds
    // ahead. It goes between Settings and Quit.
    f.device_token = token('a');
    f.device_retry = h.now + 4s;
    EXPECT_EQ(screen_actions(f), (List{plain(K::Start), plain(K::OpenSettings), plain(K::TryAgain), plain(K::Quit)}));
    // While an attempt is under way TryAgain disappears, although the token and the retry time are
    // still set.
    f.device_sign_in_in_flight = true;
    EXPECT_EQ(screen_actions(f), (List{plain(K::Start), plain(K::OpenSettings), plain(K::Quit)}));
    f.device_sign_in_in_flight = false;

    // The token and the retry time remain from the steps above, so this also shows that a
    // signed-in front offers SignOut in place of TryAgain.
    sign_in(h, f);
    EXPECT_EQ(screen_actions(f), (List{plain(K::Start), plain(K::OpenSettings), plain(K::SignOut), plain(K::Quit)}));

    // A front made with these options has no Quit on its title, whether signed in or not. The rest
    // of the list keeps its order.
    Front tv = h.make(FrontOptions{testing::test_config(), std::nullopt, std::nullopt, 2});
    EXPECT_EQ(screen_actions(tv), (List{plain(K::Start), plain(K::OpenSettings)}));
    sign_in(h, tv);
    EXPECT_EQ(screen_actions(tv), (List{plain(K::Start), plain(K::OpenSettings), plain(K::SignOut)}));
}

TEST(ScreenActions, TheSettingsPagesAndTheOtherScreens) {
    Harness h;
    Front f = h.make_online();
    f.show(FrontScreen::Settings);
    // The page as opened from the title: six fixed actions, the toggles 0 to 9 in number order,
    // and Back, 17 in all. The later lists are built from this one by insertion, so each shows
    // only what changes.
    List page{plain(K::Theme),      plain(K::TextSmaller), plain(K::TextLarger), plain(K::HudSmaller),
              plain(K::HudLarger),  plain(K::ReduceFlashing)};
    for (std::uint8_t t = 0; t <= 9; ++t) page.push_back(FrontAction::setting_toggle(t));
    page.push_back(plain(K::Back));
    EXPECT_EQ(screen_actions(f), page);

    // The value 0 brings in the Windowed action at index 5, just before ReduceFlashing.
    f.windowed_preference = 0;
    List windowed = page;
    windowed.insert(windowed.begin() + 5, plain(K::Windowed));
    EXPECT_EQ(screen_actions(f), windowed);

    sign_in(h, f);
    // The value 2 takes Windowed away again, so the list can be built from the plain page.
    f.windowed_preference = 2;
    List signed_in = page;
    // Inserting at end() - 1 puts the methods to add before Back, which stays last.
    signed_in.insert(signed_in.end() - 1, {FrontAction::add_method(sign_in_value::kEmailCode),
                                           FrontAction::add_method(sign_in_value::kTextCode),
                                           FrontAction::add_method(sign_in_value::kPasskeyCreate)});
    EXPECT_EQ(screen_actions(f), signed_in);
    f.native_apple = true;
    // Index -2 from the end is the entry just before Back, so Apple is the last of the methods to
    // add.
    EXPECT_EQ(screen_actions(f).end()[-2], FrontAction::add_method(sign_in_value::kApple));
    f.native_apple = false;

    f.over_the_world = true;
    // Over a running world the toggles 5 and 6 move up beside Theme, and the loop below leaves
    // them out. This is the order in which the settings page draws its rows, so focus moves down
    // the page without jumps.
    List world{plain(K::Theme),      FrontAction::setting_toggle(5), FrontAction::setting_toggle(6),
               plain(K::TextSmaller), plain(K::TextLarger),           plain(K::HudSmaller),
               plain(K::HudLarger),   plain(K::ReduceFlashing)};
    for (std::uint8_t t : {0, 1, 2, 3, 4, 7, 8, 9}) world.push_back(FrontAction::setting_toggle(t));
    world.insert(world.end(), {FrontAction::add_method(sign_in_value::kEmailCode),
                               FrontAction::add_method(sign_in_value::kTextCode),
                               FrontAction::add_method(sign_in_value::kPasskeyCreate), plain(K::Back)});
    EXPECT_EQ(screen_actions(f), world);
    // The general list and the one made for the settings page must agree, because the page finds
    // its rectangles by index in the second.
    EXPECT_EQ(world_settings_actions(f), world);
    // The value 1 offers Windowed just as 0 does. Its index is 7 here, not 5, because Theme, two
    // toggles and four size buttons come before it.
    f.windowed_preference = 1;
    EXPECT_EQ(screen_actions(f)[7], plain(K::Windowed));

    f.show(FrontScreen::LocalScene);
    EXPECT_EQ(screen_actions(f), (List{plain(K::ReturnTitle), plain(K::OpenSettings)}));
    f.show(FrontScreen::Overlay);
    EXPECT_TRUE(screen_actions(f).empty());

    f.show(FrontScreen::Loading);
    // On the loading screen the status decides: this key offers a way on and a way back, while the
    // connecting status below offers nothing.
    f.status_key = "world_elsewhere";
    EXPECT_EQ(screen_actions(f), (List{plain(K::SignInHere), plain(K::Back)}));
    f.status_key = "world_connecting";
    EXPECT_TRUE(screen_actions(f).empty());
}

TEST(MethodTable, FourRowsInOrder) {
    const auto rows = method_table();
    EXPECT_EQ(rows[0].key, "text_code");
    EXPECT_EQ(rows[1].key, "email_code");
    EXPECT_EQ(rows[2].key, "passkey");
    EXPECT_EQ(rows[3].key, "apple");
    // The strings key and the method's own name are the same text in all four rows, so a renamed
    // method must change in both places.
    for (const MethodEntry& row : rows) EXPECT_EQ(row.name.as_str(), row.key);
    EXPECT_EQ((std::vector<bool>{rows[0].needs_apple, rows[1].needs_apple, rows[2].needs_apple, rows[3].needs_apple}),
              (std::vector<bool>{false, false, false, true}));
}

TEST(NormalizePhone, DigitsAndSeparatorsMakeOneNumber) {
    struct Case {
        std::string typed;
        std::optional<std::string> number;
    };
    // The cases sit on both sides of each limit. With a plus, 3 digits are refused and 4 taken, 15
    // taken and 16 refused. A tab is dropped at the ends but refused between digits. The last
    // literal is written in two parts because a hex escape takes every hex digit after it, and the
    // fives would otherwise be read as part of the escape.
    const Case cases[] = {
        {"(555) 123-4567", "+15551234567"},
        {"1 555 123 4567", "+15551234567"},
        {"  555.123.4567\t\n", "+15551234567"},
        {"\u00a0(555) 123-4567\u3000", "+15551234567"},  // Unicode white space at the ends
        {"2 555 123 4567", std::nullopt},                 // eleven digits must start with 1
        {"555 123 456", std::nullopt},
        {"+44 7700 900 123", "+447700900123"},
        {"+351 912 345 678", "+351912345678"},  // twelve digits in groups
        {"+123", std::nullopt},
        {"+1234", "+1234"},
        {"+123456789012345", "+123456789012345"},
        {"+1234567890123456", std::nullopt},
        {"+1 555 +123 4567", std::nullopt},  // a second plus
        {"++15551234567", std::nullopt},
        {"555 123 4567x", std::nullopt},
        {"555\t123 4567", std::nullopt},  // a tab inside the number
        {"555 123 ４567", std::nullopt},  // a full-width digit
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {"\xff" "5551234567", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(normalize_phone(c.typed), c.number);
    }
}

TEST(ButtonSizes, TheLabelAndAFixedInset) {
    Harness h;
    Front f = on_sign_in(h, SignInStep::Entry);
    // The plain label width, measured with the renderer's own function, so the expected sizes
    // follow the font and only the insets are fixed numbers here.
    const auto regular = [](const std::string& t, float size) {
        return text::measure_width(t, size, text::FontChoice::InterRegular, 0);
    };
    // Apple and passkey buttons have an inset of 52, which is 22 more than the 30 of the other
    // buttons checked here.
    EXPECT_FLOAT_EQ(button_width(f, method(sign_in_value::kApple), 17), regular(strings::text("apple"), 17) + 52);
    EXPECT_FLOAT_EQ(button_width(f, method(sign_in_value::kPasskey), 17), regular(strings::text("passkey"), 17) + 52);
    EXPECT_FLOAT_EQ(button_width(f, method(sign_in_value::kTextCode), 17),
                    regular(strings::text("text_code"), 17) + 30);
    EXPECT_FLOAT_EQ(button_width(f, plain(K::Back), 17), regular(strings::text("back"), 17) + 30);
    // Continue is measured in the semi-bold face. The regular face would give another width for
    // the same text.
    EXPECT_FLOAT_EQ(button_width(f, plain(K::Continue), 17),
                    text::measure_width(strings::text("continue"), 17, text::FontChoice::InterSemiBold, 0) + 30);

    // A text field is one line; other labels wrap in the width less their inset.
    EXPECT_FLOAT_EQ(button_height(f, FrontAction::text_field(1), 100, 20, 10), 20 * 1.35f + 12);
    // The same field needs only 20 * 1.35 + 12 = 39, so the minimum of 60 decides.
    EXPECT_FLOAT_EQ(button_height(f, FrontAction::text_field(1), 100, 20, 60), 60);
    // The label wraps in 60 - 30 = 30, and 12 is added to the wrapped height. The minimum of 0
    // keeps it out of the result.
    const float narrow = button_height(f, plain(K::Continue), 60, 17, 0);
    EXPECT_FLOAT_EQ(narrow, text::measure_wrapped(strings::text("continue"), 30, 17, text::FontChoice::InterSemiBold, 0) + 12);
    // StaySignedIn leaves its label less room than a plain button does: 200 - 60 = 140.
    const float toggle = button_height(f, plain(K::StaySignedIn), 200, 17, 0);
    EXPECT_FLOAT_EQ(toggle, text::measure_wrapped(strings::text("stay_signed_in"), 140, 17, text::FontChoice::InterRegular, 0) + 12);
    EXPECT_FLOAT_EQ(button_height(f, plain(K::Back), 200, 17, 44), 44);
    // A room below one pixel is measured at one pixel, and a size that is not a number gives
    // the minimum.
    EXPECT_TRUE(std::isfinite(button_height(f, plain(K::Back), -5, 17, 0)));
    // A number that is not a number never equals anything, so the exact comparisons below also
    // prove that none gets into the result, neither by the wrapped path nor by the text field's.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(button_height(f, plain(K::Back), 200, nan, 36), 36);
    EXPECT_EQ(button_height(f, FrontAction::text_field(2), 200, nan, 36), 36);
}

TEST(SignInNotice, TheStepsWithANoticeBox) {
    struct Case {
        SignInStep step;
        // A strings key, looked up in the loop. The lines are stored already looked up, because
        // one of them is compared with the front's own message.
        std::string_view title;
        std::vector<std::string> lines;
        bool warning;
    };
    using strings::text;
    Harness h;
    const std::vector<Case> cases{
        {SignInStep::PhoneRequired, "phone_required_title", {text("phone_required"), text("phone_required_kept")}, false},
        {SignInStep::PhoneNotMobile, "phone_not_mobile_title", {text("phone_not_mobile")}, true},
        {SignInStep::PhoneUsed, "phone_used_title", {text("phone_used"), text("phone_used_yours")}, true},
        {SignInStep::BrowserWaiting, "browser_waiting_title", {text("browser_waiting")}, false},
        {SignInStep::BrowserReturned, "browser_returned_title", {text("browser_returned")}, false},
        {SignInStep::AppleUnfinished, "apple_unfinished_title", {text("expired"), text("apple_unfinished_kept")}, true},
        {SignInStep::BrowserUnopened, "browser_unopened_title", {text("browser_unopened")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        Front f = on_sign_in(h, c.step);
        // Every case gets this message, but only AppleUnfinished expects it, as its first line.
        // The other rows thus show that a message left on the front does not get into their
        // notices.
        f.sign_in_message = text("expired");
        const auto notice = sign_in_notice(f);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, text(c.title));
        EXPECT_EQ(notice->lines, c.lines);
        EXPECT_EQ(notice->warning, c.warning);
        // The same front that has just given a notice gives none once this flag is set.
        f.add_method = true;
        EXPECT_FALSE(sign_in_notice(f)) << "no notice while adding a method";
    }

    Front waiting = on_sign_in(h, SignInStep::NotAllowed);
    EXPECT_FALSE(sign_in_notice(waiting)) << "no held answer";
    // For NotAllowed the step alone is not enough: the notice appears when a code is held.
    waiting.not_allowed_code = "QX7";
    ASSERT_TRUE(sign_in_notice(waiting));
    EXPECT_EQ(sign_in_notice(waiting)->title, text("not_allowed_title"));

    // These steps have no notice box at all, so a caller must expect an empty result on the
    // sign-in screen too.
    for (const SignInStep quiet : {SignInStep::Entry, SignInStep::CodeEntry, SignInStep::SignedIn, SignInStep::Failed}) {
        EXPECT_FALSE(sign_in_notice(on_sign_in(h, quiet)));
    }
}

TEST(SignInNotice, TheCodeLimitCountsDownToCodesReady) {
    Harness h;
    Front f = on_sign_in(h, SignInStep::CodeLimit);
    EXPECT_FALSE(sign_in_notice(f)) << "outside a code flow";
    // Two things are needed before CodeLimit has a notice, a code method and a recorded wait. They
    // are added one at a time to show that the method alone does not do it.
    f.current_method = sign_in_value::kEmailCode;
    EXPECT_FALSE(sign_in_notice(f)) << "no wait recorded";
    f.refusal_wait = Front::RefusalWait{h.now, 30};
    // One millisecond short of the 30 seconds, the notice is still the warning.
    h.advance(29999ms);
    ASSERT_TRUE(sign_in_notice(f));
    EXPECT_EQ(sign_in_notice(f)->title, strings::text("too_many_codes_title"));
    EXPECT_TRUE(sign_in_notice(f)->warning);
    // At exactly 30 seconds the wait is over. The step has not changed: title, line and warning
    // are worked out from the clock at each call.
    h.advance(1ms);
    EXPECT_EQ(sign_in_notice(f)->title, strings::text("codes_ready_title"));
    EXPECT_EQ(sign_in_notice(f)->lines, std::vector<std::string>{strings::text("codes_ready")});
    EXPECT_FALSE(sign_in_notice(f)->warning);
}

}  // namespace
}  // namespace qm::front::layout
