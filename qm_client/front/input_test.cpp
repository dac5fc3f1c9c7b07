// test-labels: screen_input
#include "qm_client/front/input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"

namespace qm::front {
namespace {

using settings::Control;
using testing::Harness;
using K = ActionKind;

// One step of an event script.
ControlEvent key(Control c) { return ControlEvent{c, std::monostate{}}; }
ControlEvent typed(std::string text) { return ControlEvent{Control::keyboard_text, std::move(text)}; }
ControlEvent pointer(float x, float y) { return ControlEvent{Control::pointer_move, std::array<float, 2>{x, y}}; }
ControlEvent wheel(float amount) { return ControlEvent{Control::pointer_scroll, amount}; }

// Events go in through `on_key`, so the scripts also cover the binding rows and the choice between
// text and general context.
void run(Front& f, const std::vector<ControlEvent>& script) {
    for (const ControlEvent& e : script) f.on_key(e);
}

Front sign_in(Harness& h) {
    Front f = h.make({});
    f.open_sign_in();
    return f;
}

TEST(FrontInput, LeftMovesTheCaretOnATextFieldAndTheFocusElsewhere) {
    Harness h;
    Front f = sign_in(h);
    ASSERT_EQ(layout::screen_actions(f)[0].kind, K::TextField);
    // Typing leaves the caret at 2 and the left key takes it to 1. The focus stays because the
    // text row for this key is preferred on a field.
    run(f, {typed("ab"), key(Control::keyboard_left)});
    EXPECT_EQ(f.entry_fields[kEmailField].text, "ab");
    EXPECT_EQ(f.entry_fields[kEmailField].caret, 1u);
    EXPECT_EQ(f.focus_index, 0u);

    f.focus_index = 1;  // Continue
    // With the focus off the field the same key finds the general row and moves the focus, leaving
    // the caret at 1.
    run(f, {key(Control::keyboard_left)});
    EXPECT_EQ(f.focus_index, 0u);
    EXPECT_EQ(f.entry_fields[kEmailField].caret, 1u);
}

TEST(FrontInput, TypingStopsAtThePhoneFieldsLimit) {
    Harness h;
    Front f = sign_in(h);
    f.method_tab = kPhoneField;
    // The limit is 64 bytes: 62 + 3 would be 65, so "234" is dropped whole, while 62 + 2 just
    // fits.
    run(f, {typed(std::string(62, '1')), typed("234"), typed("23")});
    EXPECT_EQ(f.entry_fields[kPhoneField].text, std::string(62, '1') + "23");
}

TEST(FrontInput, SelectAllThenTextReplacesAndAPastedLineBreakIsDropped) {
    Harness h;
    Front f = sign_in(h);
    // Typed text loses its line breaks and keeps the rest. An answer from the platform's text
    // entry with a line break is refused instead, as a later test shows.
    run(f, {typed("first"), key(Control::keyboard_select_all), typed("sec\nond\r\n")});
    EXPECT_EQ(f.entry_fields[kEmailField].text, "second");
    EXPECT_FALSE(f.entry_fields[kEmailField].select_all);
}

TEST(FrontInput, CaretLeftAfterATwoByteCharacterMovesTwoBytes) {
    Harness h;
    Front f = sign_in(h);
    // The character is two bytes long, so the caret goes from 2 to 0. Backspace from the end must
    // take both bytes as well; removing one would leave half a character.
    run(f, {typed("\xc3\xa9"), key(Control::keyboard_left)});
    EXPECT_EQ(f.entry_fields[kEmailField].caret, 0u);
    run(f, {key(Control::keyboard_end), key(Control::keyboard_backspace)});
    EXPECT_EQ(f.entry_fields[kEmailField].text, "");
}

TEST(FrontInput, TabAndShiftTabWrap) {
    Harness h;
    Front f = h.make({});
    // The count comes from the live action list, so the test holds however many elements the title
    // has.
    const std::uint64_t n = layout::screen_actions(f).size();
    f.focus_index = n - 1;
    run(f, {key(Control::keyboard_tab)});
    EXPECT_EQ(f.focus_index, 0u);
    run(f, {key(Control::keyboard_shift_tab)});
    EXPECT_EQ(f.focus_index, n - 1);
}

// A title whose card is taller than a short window.
Front tall_title(Harness& h) {
    Front f = h.make({});
    // The sentence is 20 characters long, which makes 4000 in all, enough for the layout to have
    // something to scroll.
    for (int i = 0; i < 200; ++i) f.status_detail += "A long status line. ";
    return f;
}

TEST(FrontInput, UpOnAScrolledFirstElementScrollsAQuarterOfTheHeight) {
    Harness h;
    Front f = tall_title(h);
    // A quarter of 720 is 180, so 120 remains, and the focus must not wrap to the last element.
    f.scroll_offset = 300;
    run(f, {key(Control::keyboard_up)});
    EXPECT_EQ(f.focus_index, 0u);
    EXPECT_FLOAT_EQ(f.scroll_offset, 300 - 0.25f * 720);
}

TEST(FrontInput, AfterAWheelTurnAnArrowOnlyScrollsBack) {
    Harness h;
    Front f = tall_title(h);
    run(f, {wheel(400)});
    ASSERT_TRUE(f.manual_scroll);
    const float turned = f.scroll_offset;
    ASSERT_GT(turned, 0);
    // The first arrow only clears `manual_scroll` and lets the view return to the focus; the
    // second one below moves it.
    run(f, {key(Control::keyboard_down)});
    EXPECT_EQ(f.focus_index, 0u);
    EXPECT_FALSE(f.manual_scroll);
    // The focused first element came back into view.
    EXPECT_NE(f.scroll_offset, turned);
    const Rect first = layout::layout_front(f).rects[0];
    // The margin is about 18.67 at this height, so with the extra 8 the element must lie between
    // about 26.67 and 693.33.
    const float m = 28.0f * 720 / 1080;
    EXPECT_GE(first[1], m + 8 - 0.01f);
    EXPECT_LE(first[1] + first[3], 720 - m - 8 + 0.01f);
    run(f, {key(Control::keyboard_down)});
    EXPECT_EQ(f.focus_index, 1u);
}

TEST(FrontInput, TheScrollStopsWithTheLowestElementAboveTheBottomEdge) {
    Harness h;
    Front f = tall_title(h);
    // Far more than the content allows, so the limit alone decides where the view stops: 720 - 32
    // - 36 = 652 for the lowest edge.
    run(f, {wheel(100000)});
    const layout::Pass pass = layout::layout_front(f);
    float bottom = 0;
    for (const Rect& r : pass.rects) bottom = std::max(bottom, r[1] + r[3]);
    EXPECT_NEAR(bottom, 720 - 32 - 0.05f * 720, 0.01f);
    run(f, {wheel(-100000)});
    EXPECT_EQ(f.scroll_offset, 0);
}

TEST(FrontInput, APressOnAnUndrawnElementDoesNothing) {
    Harness h;
    Front f = h.make({});
    f.scroll_offset = 400;  // every element scrolled out of its card
    const layout::Pass pass = layout::layout_front(f);
    ASSERT_TRUE(pass.frame.controls.empty());
    const Rect& start = pass.rects[0];
    // Keeps the scroll into view that follows the pointer motion from bringing the elements back
    // before the press.
    f.manual_scroll = true;
    // The point lies inside the first rectangle, so a test of the geometry alone would count it as
    // a hit; the drawn check is what refuses it.
    run(f, {pointer(start[0] + 1, start[1] + 1), key(Control::pointer_activate)});
    EXPECT_FALSE(f.hover);
    EXPECT_EQ(f.screen, FrontScreen::Title);

    // Drawn, the same press opens the element; the edges count as inside.
    Front g = h.make({});
    const layout::Pass drawn = layout::layout_front(g);
    const Rect& settings = drawn.rects[1];
    run(g, {pointer(settings[0] + settings[2], settings[1] + settings[3])});
    EXPECT_TRUE(g.hover);
    EXPECT_EQ(g.hover_region, 1u);
    EXPECT_TRUE(g.pointer_mode);
    run(g, {key(Control::pointer_activate)});
    EXPECT_EQ(g.screen, FrontScreen::Settings);
}

TEST(FrontInput, KeyboardKeysTypeTheirCharacter) {
    Harness h;
    Front f = sign_in(h);
    f.focused_text_field = kEmailField;
    f.activate(FrontAction::keyboard_key(10));
    f.activate(FrontAction::plain(K::KeyboardCase));
    f.activate(FrontAction::keyboard_key(10));
    // Key 44 stands for no character and adds nothing, so the expected text goes straight from "Q"
    // to the space.
    f.activate(FrontAction::keyboard_key(44));
    f.activate(FrontAction::plain(K::KeyboardSpace));
    EXPECT_EQ(f.entry_fields[kEmailField].text, "qQ ");
    f.activate(FrontAction::plain(K::KeyboardDelete));
    EXPECT_EQ(f.entry_fields[kEmailField].text, "qQ");
    f.activate(FrontAction::plain(K::KeyboardDone));
    EXPECT_FALSE(f.focused_text_field);
    f.activate(FrontAction::keyboard_key(10));  // no field, no keyboard
    EXPECT_EQ(f.entry_fields[kEmailField].text, "qQ");
}

TEST(FrontInput, TheKeyboardsRowsMoveByTheColumnCount) {
    Harness h;
    Front f = sign_in(h);
    f.gamepad_mode = true;
    f.focused_text_field = kEmailField;
    // A control with the gamepad prefix keeps gamepad mode on, and the open keyboard makes down a
    // step of one row.
    run(f, {key(Control::gamepad_down)});
    EXPECT_TRUE(f.gamepad_mode);
    EXPECT_EQ(f.focus_index, 9u);  // nine columns at 1280 x 720
    // Confirm activates the focused key, so key 9 types its character into the open field.
    run(f, {key(Control::gamepad_confirm)});
    EXPECT_EQ(f.entry_fields[kEmailField].text, "0");
}

TEST(FrontInput, TheSystemTextEntryAnswerFillsOnlyItsField) {
    Harness h;
    Front f = sign_in(h);
    f.request_text_entry(kPhoneField);
    const std::uint64_t n = f.pending_platform_request.number;
    f.set_text_field(n + 1, "123");  // another request's answer
    EXPECT_EQ(f.entry_fields[kPhoneField].text, "");
    f.set_text_field(n, std::string(65, '1'));  // too long: dropped, the request answered
    EXPECT_EQ(f.entry_fields[kPhoneField].text, "");
    EXPECT_EQ(f.pending_platform_request.kind, kNoPlatformRequest);

    f.request_text_entry(kCodeField);
    // The line break makes the whole answer unacceptable, so not even "12" is kept.
    f.set_text_field(f.pending_platform_request.number, "12\n34");
    EXPECT_EQ(f.entry_fields[kCodeField].text, "");
    f.request_text_entry(kCodeField);
    // The sign-in is still at its entry step, so the code is stored, with the caret at its end,
    // but does not continue the flow.
    f.set_text_field(f.pending_platform_request.number, "1234");
    EXPECT_EQ(f.entry_fields[kCodeField], (EntryField{"1234", 4, false}));
}

TEST(FrontInput, InputWaitsWhileTheUpdateCheckCoversTheScreen) {
    Harness h;
    Front f = sign_in(h);
    f.overlay_screen = FrontScreen::SignIn;
    // The keys still pass through `on_key`; `handle_input` drops them while an overlay is set.
    run(f, {typed("x"), key(Control::keyboard_tab)});
    EXPECT_EQ(f.entry_fields[kEmailField].text, "");
    EXPECT_EQ(f.focus_index, 0u);
}

}  // namespace
}  // namespace qm::front
