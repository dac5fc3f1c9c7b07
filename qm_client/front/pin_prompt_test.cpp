// test-labels: passkey sign_in_actions
#include "qm_client/front/pin_prompt.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "qm_client/front/front.hpp"
#include "qm_client/front/input.hpp"
#include "qm_client/front/layout/labels.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/passkey/checks.hpp"
#include "qm_client/front/passkey/testing/fake_authenticator.hpp"
#include "qm_client/front/passkey/worker.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::front {
namespace {

using K = ActionKind;
using LR = sign_in_value::LoginRequest;
using sign_in_value::SignInProof;
using strings::text;
using testing::Harness;

constexpr std::uint64_t kSheet = 4;

// A front whose passkey sheet is open for request 4 of flow "flow-9".
Front at_sheet(Harness& h) {
    // Sets the fields by hand instead of walking through the sign-in, so a test begins exactly
    // where the sheet waits for the worker.
    Front f = h.make_online();
    f.open_sign_in();
    f.current_method = sign_in_value::kPasskey;
    f.pending_flow = PendingFlow{"flow-9", "", sign_in_value::kPasskey};
    f.step = SignInStep::PasskeySheet;
    // The number and the kind both matter later: a prompt is taken only for this request and only
    // while the sheet is open.
    f.pending_platform_request = Front::PendingPlatformRequest{kSheet, kPasskeySheetRequest};
    // Takes the jobs queued by the setup, so a later look at them shows what the test itself
    // caused.
    h.jobs();
    return f;
}

// The receiver stands in for the waiting worker: empty means that the question is still open,
// closed that its sender was dropped.
struct Asked {
    channel::Receiver<passkey::PinSecret> answer;
    PasskeyPrompt prompt;
};

Asked pin_question(std::uint64_t request, bool wrong = false) {
    auto [sender, receiver] = channel::oneshot<passkey::PinSecret>();
    return {std::move(receiver), PasskeyPrompt{request, PasskeyPrompt::Pin{3, wrong, std::move(sender)}}};
}

// Used on the harness's lines to show that a typed PIN did not end up in them.
bool contains(const std::vector<std::string>& lines, std::string_view secret) {
    for (const auto& line : lines) {
        if (line.find(secret) != std::string::npos) return true;
    }
    return false;
}

TEST(PinPrompt, ShowsBulletsOnlyAndContinueDeliversThePinAndEmptiesTheField) {
    Harness h;
    Front f = at_sheet(h);
    auto asked = pin_question(kSheet);
    f.on_passkey_prompt(std::move(asked.prompt));
    ASSERT_TRUE(f.pin_prompt);
    EXPECT_EQ(f.sign_in_message, text("passkey_pin"));

    // The field and Continue get through while the sheet holds every other element.
    f.activate(FrontAction::text_field(kPinField));
    // Another method's button does nothing here; the step below is unchanged.
    f.activate(FrontAction::method_button(sign_in_value::kEmailCode));
    EXPECT_EQ(f.step, SignInStep::PasskeySheet);

    // Typed keys reach the PIN, and nothing else.
    auto typed = [&](std::string text) { f.on_key(ControlEvent{settings::Control::keyboard_text, std::move(text)}); };
    typed("97");
    // The tab is dropped and the last two bytes are one character, so the field holds 9, 7, 3, 1
    // and an accented letter: five bullets for six bytes.
    typed("3\t1\xc3\xa9");
    EXPECT_EQ(f.pin_display(), "\u2022\u2022\u2022\u2022\u2022");
    // Removes both bytes of the accented letter, which leaves 9731.
    f.on_key(ControlEvent{settings::Control::keyboard_backspace});
    EXPECT_EQ(f.pin_display(), "\u2022\u2022\u2022\u2022");
    EXPECT_EQ(f.sign_in_message.find("9731"), std::string::npos);
    for (const EntryField& field : f.entry_fields) EXPECT_EQ(field.text, "");

    // Enter does the same as Continue while the field is open.
    f.on_key(ControlEvent{settings::Control::keyboard_enter});
    auto pin = asked.answer.try_receive();
    ASSERT_TRUE(pin);
    EXPECT_EQ(std::string_view(pin->c_str()), "9731");
    EXPECT_FALSE(f.pin_prompt);
    EXPECT_EQ(f.pin_display(), "");
    // The sheet goes back to its waiting message and the request stays pending, because the
    // ceremony goes on after the PIN.
    EXPECT_EQ(f.sign_in_message, text("system_sheet"));
    EXPECT_EQ(f.pending_platform_request.kind, kPasskeySheetRequest);
    EXPECT_FALSE(contains(h.lines, "9731"));
    // The PIN goes straight through the one-shot sender, so no job is queued for it.
    EXPECT_TRUE(h.jobs().empty());
}

TEST(PinPrompt, ContinueWaitsForFourCharactersAndAWrongPinAsksAgain) {
    Harness h;
    Front f = at_sheet(h);
    auto first = pin_question(kSheet);
    f.on_passkey_prompt(std::move(first.prompt));
    // Three characters are one too few for a PIN, so Continue must leave the sender unused and the
    // text in the field.
    f.type_pin("123");
    f.activate(FrontAction::plain(K::Continue));
    EXPECT_EQ(first.answer.try_receive().error(), channel::ReceiveError::empty);
    EXPECT_EQ(f.pin_display(), "\u2022\u2022\u2022");

    // The new question replaces the open one. Its predecessor's sender is dropped with it, so the
    // first receiver changes from empty to closed.
    auto again = pin_question(kSheet, true);
    f.on_passkey_prompt(std::move(again.prompt));
    EXPECT_EQ(f.sign_in_message, text("passkey_pin_wrong"));
    EXPECT_EQ(f.pin_display(), "");  // the new question starts empty
    EXPECT_EQ(first.answer.try_receive().error(), channel::ReceiveError::closed);

    // A touch prompt means that the key no longer asks for a PIN, so it closes the field in the
    // same way.
    f.on_passkey_prompt(PasskeyPrompt{kSheet, PasskeyPrompt::Touch{}});
    EXPECT_FALSE(f.pin_prompt);
    EXPECT_EQ(f.sign_in_message, text("passkey_touch"));
    EXPECT_EQ(again.answer.try_receive().error(), channel::ReceiveError::closed);
}

// Back does not end the sheet by itself. It only drops the sender, which the worker's wait takes
// as a cancel, and the step changes when the reply comes in.
TEST(PinPrompt, BackDropsTheSenderAndTheWorkerAnswersCancelled) {
    Harness h;
    Front f = at_sheet(h);
    auto asked = pin_question(kSheet);
    f.on_passkey_prompt(std::move(asked.prompt));
    f.type_pin("2468");
    f.activate(FrontAction::plain(K::Back));
    EXPECT_FALSE(f.pin_prompt);
    EXPECT_EQ(asked.answer.try_receive().error(), channel::ReceiveError::closed);
    // Still waiting for the worker's answer, which is Cancelled.
    EXPECT_EQ(f.step, SignInStep::PasskeySheet);
    // Sent by hand in place of the worker, which answers a closed PIN channel with this kind.
    f.on_passkey_reply(kSheet, PasskeyReply{kSheet, PasskeyFailure::Cancelled});
    EXPECT_EQ(f.step, SignInStep::Cancelled);
    EXPECT_EQ(f.sign_in_message, text("cancelled"));
}

TEST(PinPrompt, QuestionsForAnotherRequestOrAfterAResetAreDropped) {
    Harness h;
    Front f = at_sheet(h);
    // Request 5 while the sheet waits for request 4: the question is not shown, and its sender is
    // dropped so that the asker isn't left waiting.
    auto other = pin_question(kSheet + 1);
    f.on_passkey_prompt(std::move(other.prompt));
    EXPECT_FALSE(f.pin_prompt);
    EXPECT_EQ(other.answer.try_receive().error(), channel::ReceiveError::closed);

    struct Reset {
        const char* name;
        void (*apply)(Front&);
    };
    // Three ways to leave the sheet with a half-finished PIN question. Each must drop the prompt
    // along with its sender.
    for (const Reset& r : {Reset{"fail", [](Front& g) { g.fail(SignInStep::Failed, "unavailable"); }},
                           Reset{"open sign-in", [](Front& g) { g.open_sign_in(); }},
                           Reset{"reply", [](Front& g) {
                                     g.on_passkey_reply(kSheet, PasskeyReply{kSheet, PasskeyFailure::Unavailable});
                                 }}}) {
        SCOPED_TRACE(r.name);
        // A new front for each way, because the one before has left the sheet.
        Front g = at_sheet(h);
        auto asked = pin_question(kSheet);
        g.on_passkey_prompt(std::move(asked.prompt));
        g.type_pin("2468");
        r.apply(g);
        EXPECT_FALSE(g.pin_prompt);
        EXPECT_EQ(asked.answer.try_receive().error(), channel::ReceiveError::closed);
        // The sheet is closed: a late question is not taken.
        auto late = pin_question(kSheet);
        g.on_passkey_prompt(std::move(late.prompt));
        EXPECT_FALSE(g.pin_prompt);
    }
}

// The worker, a key with a PIN and the front: prompt, typed PIN, proof, finish request.
TEST(PinPrompt, AWorkerGetsThePinTypedInTheFront) {
    Harness h;
    Front f = at_sheet(h);
    auto key = std::make_shared<passkey::testing::FakeAuthenticator>();
    key->pin = "8642";
    auto [reply_sender, replies] = channel::unbounded<PasskeyReply>();
    auto [prompt_sender, prompts] = channel::unbounded<PasskeyPrompt>();
    const std::string domain(passkey::game_web_domain());
    // The returned handle is dropped at once, which leaves the worker running. The test keeps its
    // own share of the key to look at afterwards.
    passkey::start_ceremony(
        PasskeyRequest{{sign_in_value::SignInChallenge::Passkey{domain, "https://" + domain, passkey::Bytes(16, 1), {}}},
                       kSheet,
                       0},
        true, reply_sender, prompt_sender, key);

    bool typed = false;
    // Plays the front's loop on this thread while the worker runs on its own. It ends when the
    // reply has cleared the pending request.
    while (f.pending_platform_request.kind == kPasskeySheetRequest) {
        while (auto prompt = prompts.try_receive()) f.on_passkey_prompt(std::move(*prompt));
        // Answers just the first question, so the single entry in pins_seen also shows that the
        // first PIN was accepted.
        if (f.pin_prompt && !typed) {
            f.type_pin("8642");
            f.activate(FrontAction::plain(K::Continue));
            typed = true;
        }
        if (auto reply = replies.try_receive()) f.on_passkey_reply(reply->request, std::move(*reply));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(typed);
    // The proof was taken and the sign-in has moved on to its finishing step.
    EXPECT_EQ(f.step, SignInStep::Completing);
    EXPECT_EQ(key->pins_seen(), std::vector<std::string>{"8642"});
    EXPECT_EQ(key->live_results(), 0);
    EXPECT_FALSE(contains(h.lines, "8642"));
}

TEST(PinPrompt, TheSheetOffersTheMaskedFieldAndContinueWhileTheKeyAsks) {
    Harness h;
    using layout::screen_actions;
    const auto plain = [](K kind) { return FrontAction::plain(kind); };
    for (const bool adding : {false, true}) {
        SCOPED_TRACE(adding ? "adding a method" : "signing in");
        Front f = at_sheet(h);
        f.add_method = adding;
        std::vector<FrontAction> sheet{plain(K::Back)};
        // Signing in shows OpenSettings before Back; adding a method shows Back alone.
        if (!adding) sheet.insert(sheet.begin(), plain(K::OpenSettings));
        EXPECT_EQ(screen_actions(f), sheet);

        auto asked = pin_question(kSheet);
        // Moved off the first element on purpose, so the check for 0 below shows that the question
        // puts the focus on the PIN field.
        f.focus_index = 1;
        f.on_passkey_prompt(std::move(asked.prompt));
        std::vector<FrontAction> asking{FrontAction::text_field(kPinField), plain(K::Continue)};
        asking.insert(asking.end(), sheet.begin(), sheet.end());
        EXPECT_EQ(screen_actions(f), asking);
        EXPECT_EQ(f.focus_index, 0u);
        // An empty field shows its name, and the bullets take over with the first typed character.
        EXPECT_EQ(layout::element_label(f, asking[0]), text("pin"));
        // The code field's text never shows in the PIN's place.
        f.entry_fields[kCodeField].text = "123456";
        f.type_pin("55");
        EXPECT_EQ(layout::element_label(f, asking[0]), "\u2022\u2022");

        FrontFrame frame;
        std::vector<Rect> rects;
        for (std::size_t i = 0; i < asking.size(); ++i) {
            layout::push_control(f, frame, rects, asking[i], i, Rect{0, 0, 100, 40}, 16);
        }
        for (const FrontControl& c : frame.controls) EXPECT_FALSE(c.disabled) << c.label;
        // The caret is a byte offset into the drawn text: two bullets of three bytes each put it
        // at 6, although only two characters were typed.
        EXPECT_EQ(frame.controls[0].caret, std::optional<std::size_t>(6));
        EXPECT_FALSE(frame.controls[0].select_all);

        // A touch question takes the field away again.
        f.on_passkey_prompt(PasskeyPrompt{kSheet, PasskeyPrompt::Touch{}});
        EXPECT_EQ(screen_actions(f), sheet);
    }
}

TEST(SecretText, KeepsWholeCharactersWithinItsBuffer) {
    SecretText t;
    t.insert(std::string(62, '1'));
    t.insert("\xc3\xa9");  // two bytes do not fit after 62
    EXPECT_EQ(t.bytes(), 62u);
    // The 2 fills the last free byte and the x is dropped, so part of an insert can be kept.
    t.insert("2x");
    EXPECT_EQ(t.bytes(), 63u);
    t.clear();
    // Both control characters are dropped, which leaves two characters in three bytes. Erasing the
    // last one then removes two bytes.
    t.insert("a\xc3\xa9\x01\x7f");
    EXPECT_EQ(t.characters(), 2u);
    t.erase_back();
    EXPECT_EQ(t.bytes(), 1u);
    SecretText moved = std::move(t);
    EXPECT_EQ(t.bytes(), 0u);  // NOLINT: the moved-from text is wiped
    EXPECT_EQ(moved.masked(), "\u2022");
    // One character is too short for a PIN, but the failed attempt still wipes the text.
    EXPECT_FALSE(moved.take_pin());
    EXPECT_EQ(moved.bytes(), 0u);
}

}  // namespace
}  // namespace qm::front
