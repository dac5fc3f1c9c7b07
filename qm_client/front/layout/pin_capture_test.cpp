// test-labels: passkey screen_layout gpu
// The sign-in sheet while a security key asks for its PIN, drawn offscreen: the field shows
// one bullet a character and nothing of the PIN reaches the frame, the picture or a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/labels.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::front::layout {
namespace {

using front::testing::FrontTest;
using front::testing::pixel_at;
using Harness = front::testing::Harness;
using K = ActionKind;

// The picture has the size of the front's window, so the rectangles of the controls can be used
// directly as pixel coordinates below.
class PinSheet : public FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {1280, 720}; }
};

// The front takes the sending end with its prompt, while the test keeps the receiving end to read
// what Continue hands over.
struct Typed {
    Front front;
    channel::Receiver<passkey::PinSecret> answer;
};

// The sheet of request 4 with the key's PIN question open and `pin` typed.
Typed typed_at_sheet(Harness& h, std::string_view pin) {
    Front f = h.make_online();
    f.settings.theme = settings::Theme::day;
    f.open_sign_in();
    f.current_method = sign_in_value::kPasskey;
    f.pending_flow = PendingFlow{"flow-9", "", sign_in_value::kPasskey};
    f.step = SignInStep::PasskeySheet;
    // The PIN field appears only while the pending request is of the passkey sheet's kind, so this
    // has to be set along with the prompt. Both carry the request number 4.
    f.pending_platform_request = Front::PendingPlatformRequest{4, kPasskeySheetRequest};
    auto [sender, receiver] = channel::oneshot<passkey::PinSecret>();
    f.on_passkey_prompt(PasskeyPrompt{4, PasskeyPrompt::Pin{5, false, std::move(sender)}});
    // The PIN goes in as one text event a character, the way typed input reaches the front, and is
    // not written into the prompt's state.
    for (char c : pin) f.on_key(ControlEvent{settings::Control::keyboard_text, std::string(1, c)});
    return {std::move(f), std::move(receiver)};
}

bool holds(std::string_view text, std::string_view pin) { return text.find(pin) != std::string_view::npos; }

// The test checks the frame's strings first, then the drawn pixels, then the answer sent to the
// key and last the lines the harness collected. The same front is used throughout, so the second
// PIN is typed into the field that held the first.
TEST_F(PinSheet, TheFieldShowsBulletsOnlyAndTwoPinsOfOneLengthDrawTheSamePicture) {
    Harness h;
    Typed one = typed_at_sheet(h, "9731");
    ASSERT_TRUE(pin_prompt_open(one.front));
    const FrontFrame frame = one.front.frame();

    const auto field = std::find_if(frame.controls.begin(), frame.controls.end(),
                                    [](const FrontControl& c) { return c.kind == kStyleTextField; });
    ASSERT_NE(field, frame.controls.end());
    EXPECT_EQ(field->label, "\u2022\u2022\u2022\u2022");
    EXPECT_FALSE(field->disabled);
    EXPECT_TRUE(field->focused);
    // The caret is a byte offset into the label: four bullets of three UTF-8 bytes each put it at
    // 12.
    EXPECT_EQ(field->caret, field->label.size());
    const auto next = std::find_if(frame.controls.begin(), frame.controls.end(), [](const FrontControl& c) {
        return c.label == strings::text("continue");
    });
    ASSERT_NE(next, frame.controls.end());
    EXPECT_FALSE(next->disabled);
    EXPECT_TRUE(std::any_of(frame.texts.begin(), frame.texts.end(),
                            [](const FrontText& t) { return t.text == strings::text("passkey_pin"); }));
    for (const FrontText& t : frame.texts) EXPECT_FALSE(holds(t.text, "9731")) << t.text;
    for (const FrontControl& c : frame.controls) EXPECT_FALSE(holds(c.label, "9731")) << c.label;

    auto captured = renderer().capture_rgba({std::cref(frame)});
    ASSERT_TRUE(captured.has_value()) << captured.error();
    front::testing::write_review_png(*captured, "pin_sheet");

    // The bullets are ink inside the field.
    const Rect r = field->rect;
    // The reference colour is taken 4 pixels in from the right edge at mid-height, where four
    // bullets do not reach.
    const auto ground = pixel_at(*captured, std::uint32_t(r[0] + r[2] - 4), std::uint32_t(r[1] + r[3] / 2));
    int most = 0;
    // The 2 pixel margin keeps the field's edge out of the scan, which would otherwise count as
    // ink. Only the left half is searched, where the bullets begin.
    for (float y = r[1] + 2; y < r[1] + r[3] - 2; y += 1) {
        for (float x = r[0] + 2; x < r[0] + r[2] / 2; x += 1) {
            const auto p = pixel_at(*captured, std::uint32_t(x), std::uint32_t(y));
            // The largest difference in red, green or blue is kept; alpha is left out.
            for (int i = 0; i < 3; ++i) most = std::max(most, std::abs(int(p[i]) - int(ground[i])));
        }
    }
    EXPECT_GE(most, 80);

    // Another PIN of the same length gives the very same pixels.
    for (int i = 0; i < 4; ++i) one.front.on_key(ControlEvent{settings::Control::keyboard_backspace});
    for (char c : std::string_view("1111")) {
        one.front.on_key(ControlEvent{settings::Control::keyboard_text, std::string(1, c)});
    }
    const FrontFrame other_frame = one.front.frame();
    auto other_capture = renderer().capture_rgba({std::cref(other_frame)});
    ASSERT_TRUE(other_capture.has_value()) << other_capture.error();
    // The whole pictures are compared, so a trace of the digits anywhere, and not just in the
    // field, would fail.
    EXPECT_TRUE(captured->pixels == other_capture->pixels);

    // Continue hands the key the PIN typed last and leaves the field empty.
    one.front.on_key(ControlEvent{settings::Control::keyboard_enter});
    // try_receive does not wait, so the answer must already have been sent while the Enter key was
    // handled.
    auto pin = one.answer.try_receive();
    ASSERT_TRUE(pin);
    EXPECT_EQ(std::string_view(pin->c_str()), "1111");
    EXPECT_FALSE(pin_prompt_open(one.front));
    for (const FrontControl& c : one.front.frame().controls) EXPECT_NE(c.kind, kStyleTextField);

    // Both PINs are searched for, since the first was typed and erased and the second was sent.
    for (const std::string& line : h.lines) {
        EXPECT_FALSE(holds(line, "9731")) << line;
        EXPECT_FALSE(holds(line, "1111")) << line;
    }
}

}  // namespace
}  // namespace qm::front::layout
