// test-labels: sign_in_actions
#include "qm_client/front/actions.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/settings/settings_file.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::front {
namespace {

using namespace std::chrono_literals;
using sign_in_value::SignInProof;
using testing::cancels;
using testing::exchanges;
using testing::Harness;
using testing::token;
using K = ActionKind;
using LR = sign_in_value::LoginRequest;
using R = sign_in_value::LoginResponse;
using strings::text;

FrontAction plain(K kind) { return FrontAction::plain(kind); }

std::string field_required(std::string_view field) {
    return strings::text_with("field_required", {{"field", text(field)}});
}

// Sets the signed-in state directly, without a worker. With lasts at 0 the session expires in the
// current second, which the front already treats as expired.
void sign_in(Harness& h, Front& f, std::uint64_t lasts = 3600) {
    f.signed_in = true;
    f.session = Front::Session{"session-S", h.unix_now + lasts};
    f.account_number = 7;
}

// The front at code entry of a started flow of `method`.
Front at_code_entry(Harness& h, sign_in_value::SignInKind method) {
    Front f = h.make_online();
    f.open_sign_in();
    f.current_method = method;
    f.pending_flow = PendingFlow{"flow-1", "", method};
    f.step = SignInStep::CodeEntry;
    // Throws away whatever opening the screen sent, so that a test sees only its own jobs.
    h.jobs();
    return f;
}

// The one start or add-method request sent since the last look.
template <typename Request>
std::optional<Request> sent(Harness& h, std::uint8_t* fresh = nullptr) {
    // Reading the jobs uses them up, so a second call sees only newer ones. No exchange, more than
    // one, or one of another type all give nothing, which makes a single success prove that
    // exactly one request went out.
    const auto out = exchanges(h.jobs());
    if (out.size() != 1) return std::nullopt;
    if (fresh) *fresh = out[0].fresh;
    const auto* request = std::get_if<Request>(&out[0].request.value);
    if (!request) return std::nullopt;
    return *request;
}

// Checks the gate at the top of activate for both of the reasons that close it.
TEST(FrontActions, AJobInFlightOrThePasskeySheetHoldsAllButSettingsBackAndReturnTitle) {
    Harness h;
    for (const bool sheet : {false, true}) {
        SCOPED_TRACE(sheet ? "passkey sheet" : "job in flight");
        Front f = h.make_online();
        f.open_sign_in();
        f.entry_fields[kEmailField].text = "ada@example.org";
        if (sheet) {
            f.pending_platform_request = Front::PendingPlatformRequest{9, kPasskeySheetRequest};
        } else {
            // The harness sends no answer by itself, so the job stays in flight for the rest of
            // the pass.
            f.send_job(LR{LR::SkipPasskey{}});
        }
        h.jobs();
        // The mix covers actions that would send a job, change a setting, leave the step or quit.
        // Each has a check below that would notice it getting through.
        for (const FrontAction& a : {plain(K::Continue), FrontAction::method_button(sign_in_value::kPasskey),
                                     plain(K::Theme), FrontAction::setting_toggle(1), plain(K::Quit),
                                     plain(K::StaySignedIn), plain(K::Start), plain(K::AnotherWay)}) {
            f.activate(a);
        }
        EXPECT_TRUE(h.jobs().empty());
        EXPECT_EQ(f.step, SignInStep::Entry);
        EXPECT_EQ(f.settings.theme, settings::Theme::system);
        EXPECT_TRUE(f.settings.plate_players);
        EXPECT_FALSE(f.quit_request);
        EXPECT_TRUE(f.keep_signed_in);
        EXPECT_TRUE(f.device_token_changes.empty());
        EXPECT_EQ(f.screen, FrontScreen::SignIn);

        // From here on come the three kinds that pass in spite of the job or the sheet.
        f.activate(plain(K::OpenSettings));
        EXPECT_EQ(f.screen, FrontScreen::Settings);
        EXPECT_EQ(f.return_screen, FrontScreen::SignIn);
        f.activate(plain(K::Back));
        EXPECT_EQ(f.screen, FrontScreen::SignIn);
        f.show(FrontScreen::LocalScene);
        // Set after show, which clears it. The return to the title has to clear it again.
        f.over_the_world = true;
        f.activate(plain(K::ReturnTitle));
        EXPECT_EQ(f.screen, FrontScreen::Title);
        EXPECT_FALSE(f.over_the_world);
    }
}

// Each row types one code and presses Continue. It expects either a message with everything else
// unchanged or a finish request with the code as typed.
TEST(FrontActions, ContinueAtCodeEntryChecksTheCodeBeforeFinishing) {
    struct Case {
        sign_in_value::SignInKind method;
        std::string code;
        std::string message;  // empty: the flow finishes
    };
    const std::string invalid = text("invalid_email_code");
    const Case cases[] = {
        {sign_in_value::kEmailCode, "12345", invalid},
        {sign_in_value::kEmailCode, "12a456", invalid},
        {sign_in_value::kEmailCode, "1234567", invalid},
        {sign_in_value::kEmailCode, "", invalid},
        {sign_in_value::kEmailCode, "123456", ""},
        {sign_in_value::kTextCode, "", field_required("field_code")},
        {sign_in_value::kTextCode, "12a", ""},  // the server judges a text code
    };
    Harness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method.as_str()) + " [" + c.code + "]");
        // A new front for each row keeps a job or message of one row from reaching the next.
        Front f = at_code_entry(h, c.method);
        f.entry_fields[kCodeField].text = c.code;
        f.entry_fields[kCodeField].caret = c.code.size();
        f.activate(plain(K::Continue));
        // Read before the branch, so that a refused code is also shown to have sent nothing.
        const auto jobs = exchanges(h.jobs());
        if (!c.message.empty()) {
            EXPECT_EQ(f.sign_in_message, c.message);
            EXPECT_EQ(f.step, SignInStep::CodeEntry);
            EXPECT_EQ(f.entry_fields[kCodeField].text, c.code) << "the code stays to be mended";
            EXPECT_TRUE(jobs.empty());
            continue;
        }
        ASSERT_EQ(jobs.size(), 1u);
        const auto* finish = std::get_if<LR::Finish>(&jobs[0].request.value);
        ASSERT_NE(finish, nullptr);
        EXPECT_EQ(finish->flow_id, "flow-1");
        const auto* typed = std::get_if<SignInProof::Code>(&finish->proof.value);
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->code, c.code);
        // A finish on a new connection would reach a server that knows nothing of the flow.
        EXPECT_EQ(jobs[0].fresh, 0) << "on the connection of the start";
        EXPECT_EQ(f.step, SignInStep::Completing);
        EXPECT_EQ(f.sign_in_message, text("completing"));
        EXPECT_TRUE(f.entry_fields[kCodeField].text.empty());
        // The flow is used up on sending, not when the answer comes.
        EXPECT_FALSE(f.pending_flow);
        EXPECT_TRUE(f.job_in_flight);
    }

    // Without a pending flow the code has nothing to finish.
    Front lost = at_code_entry(h, sign_in_value::kTextCode);
    // Drops the flow but stays at code entry. The code is not empty and is no e-mail code, so it
    // passes the checks and the failure comes from finish_flow.
    lost.pending_flow.reset();
    lost.entry_fields[kCodeField].text = "4242";
    lost.activate(plain(K::Continue));
    EXPECT_EQ(lost.step, SignInStep::Expired);
    EXPECT_EQ(lost.sign_in_message, text("expired"));
    EXPECT_TRUE(exchanges(h.jobs()).empty());
}

// Covers the choice between address and number, the trimming of the entry and the contact that is
// sent.
TEST(FrontActions, ContinueAtEntryStartsTheMethodTheTypedTextNames) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    h.jobs();
    f.entry_fields[kEmailField].text = " a@b.c ";
    f.entry_fields[kEmailField].caret = 1;
    f.activate(plain(K::Continue));
    // Starts at 0, so the 1 expected below can only have come from the request.
    std::uint8_t fresh = 0;
    const auto start = sent<LR::Start>(h, &fresh);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->method, sign_in_value::kEmailCode);
    EXPECT_EQ(start->address, std::optional<std::string>("a@b.c"));
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(f.entry_fields[kEmailField], (EntryField{"a@b.c", 5, false}));
    EXPECT_EQ(f.step, SignInStep::Starting);
    EXPECT_EQ(f.sign_in_message, text("starting"));
    EXPECT_EQ(f.current_method, sign_in_value::kEmailCode);

    // Ten digits in the e-mail tab are a phone number: copied to the phone field and sent
    // normalised.
    Front g = h.make_online();
    g.open_sign_in();
    h.jobs();
    g.entry_fields[kEmailField].text = "555 123 4567 ";
    g.activate(plain(K::Continue));
    const auto text_start = sent<LR::Start>(h);
    ASSERT_TRUE(text_start);
    EXPECT_EQ(text_start->method, sign_in_value::kTextCode);
    EXPECT_EQ(text_start->address, std::optional<std::string>("+15551234567"));
    // The field holds the trimmed text with its spaces. Only the request carries the normalised
    // number.
    EXPECT_EQ(g.entry_fields[kPhoneField].text, "555 123 4567");

    // Blank, or not a number.
    Front blank = h.make_online();
    blank.open_sign_in();
    blank.entry_fields[kEmailField].text = " \t";
    blank.activate(plain(K::Continue));
    EXPECT_EQ(blank.sign_in_message, field_required("field_phone_or_email"));
    blank.entry_fields[kEmailField].text = "555-12";
    blank.activate(plain(K::Continue));
    EXPECT_EQ(blank.sign_in_message, text("invalid_phone"));
    // Both refusals leave the entry form in place, ready to be corrected.
    EXPECT_EQ(blank.step, SignInStep::Entry);
    EXPECT_TRUE(exchanges(h.jobs()).empty());
}

// Calls start_method directly, past the checks that Continue makes, to show that it makes its own.
TEST(FrontActions, StartMethodChecksItsContactAndTheRefusalWait) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    h.jobs();
    // The two messages name the missing field, unlike the one Continue shows when it cannot tell
    // which was meant.
    f.start_method(sign_in_value::kEmailCode);
    EXPECT_EQ(f.sign_in_message, field_required("field_email"));
    f.start_method(sign_in_value::kTextCode);
    EXPECT_EQ(f.sign_in_message, field_required("field_phone"));
    // Neither Apple sign-in is offered here: nothing happens.
    f.start_method(sign_in_value::kApple);
    EXPECT_EQ(f.step, SignInStep::Entry);
    EXPECT_TRUE(exchanges(h.jobs()).empty());

    // While a refusal's wait runs nothing starts.
    f.entry_fields[kPhoneField].text = "+44 7700 900123";
    // The wait begins now and lasts 5 seconds. Advanced by exactly that much, nothing is left and
    // the next start goes through.
    f.refusal_wait = Front::RefusalWait{h.now, 5};
    f.start_method(sign_in_value::kTextCode);
    EXPECT_TRUE(exchanges(h.jobs()).empty());
    h.advance(5s);
    // A phone number asked for after a phone refusal rides the kept connection.
    f.phone_required_deadline = h.now + 60s;
    // Leftovers of an earlier flow, put here so that the start can be seen to clear them.
    f.attempts_left = 2;
    f.not_allowed_code = "Q";
    f.start_method(sign_in_value::kTextCode);
    // Begins as 1 so that the 0 below must have been read from the request.
    std::uint8_t fresh = 1;
    const auto start = sent<LR::Start>(h, &fresh);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->address, std::optional<std::string>("+447700900123"));
    EXPECT_EQ(fresh, 0);
    EXPECT_TRUE(f.phone_required_deadline) << "the deadline stays";
    EXPECT_FALSE(f.attempts_left) << "the previous flow's leftovers go";
    EXPECT_FALSE(f.not_allowed_code);

    // Any other start drops the deadline and connects afresh.
    f.forget_job();
    // A passkey start has no contact and cannot use the connection kept for the phone number, so
    // the deadline goes although it has not yet passed.
    f.start_method(sign_in_value::kPasskey);
    const auto passkey = sent<LR::Start>(h, &fresh);
    ASSERT_TRUE(passkey);
    EXPECT_EQ(passkey->address, std::nullopt);
    EXPECT_EQ(fresh, 1);
    EXPECT_FALSE(f.phone_required_deadline);

    // With the browser's Apple sign-in on, "apple" starts it.
    f.forget_job();
    f.apple_web = true;
    // The name that is sent and the one in current_method both become the browser's variant,
    // though "apple" was asked for.
    f.start_method(sign_in_value::kApple);
    const auto web = sent<LR::Start>(h);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->method, sign_in_value::kAppleWeb);
    EXPECT_EQ(f.current_method, sign_in_value::kAppleWeb);
}

// One kind of button, three results: the passkey button opens its choice, the code buttons change
// the tab, and the passkey button pressed from that choice starts a flow.
TEST(FrontActions, MethodButtonsSwitchTheTabOpenThePasskeyChoiceOrStart) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    h.jobs();
    // Any focus other than 0 will do; it shows that the new step moves it to the top.
    f.focus_index = 3;
    f.activate(FrontAction::method_button(sign_in_value::kPasskey));
    EXPECT_EQ(f.step, SignInStep::PasskeyChoice);
    EXPECT_EQ(f.sign_in_message, text("passkey_choice"));
    EXPECT_EQ(f.focus_index, 0u);
    EXPECT_TRUE(exchanges(h.jobs()).empty());

    // The same action as before, but the step is now PasskeyChoice, so it sends the start.
    f.activate(FrontAction::method_button(sign_in_value::kPasskey));
    const auto start = sent<LR::Start>(h);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->method, sign_in_value::kPasskey);

    f.forget_job();
    // Set by hand, so that the switch back to the entry form can be seen to clear it.
    f.per_screen_flag = true;
    f.activate(FrontAction::method_button(sign_in_value::kTextCode));
    EXPECT_EQ(f.method_tab, kPhoneField);
    EXPECT_EQ(f.step, SignInStep::Entry);
    EXPECT_EQ(f.sign_in_message, text("sign_in_intro"));
    EXPECT_FALSE(f.per_screen_flag);
    f.activate(FrontAction::method_button(sign_in_value::kEmailCode));
    EXPECT_EQ(f.method_tab, kEmailField);
}

// Goes through the settings rows one kind at a time and reads the file back to see that the
// changes were written.
TEST(FrontActions, TheScaleStepsThemeAndTogglesSaveTheSettings) {
    qm::testing::TempFolder folder;
    const auto path = folder.path() / "front-settings.json";
    Harness h;
    Front f = h.make(FrontOptions{testing::test_config(), std::nullopt, path, 1});
    f.show(FrontScreen::Settings);

    struct Step {
        K kind;
        float from;
        float to;
    };
    // The ends hold: 1.5 is 6 quarters, and 6 + 1 is cut back to 6, while 0.75 is 3 quarters, and
    // 3 - 1 is raised to 3. From 1.25 one step down gives 5 - 1 = 4 quarters, or 1.0.
    for (const Step& s : {Step{K::HudLarger, 1.1f, 1.25f}, Step{K::HudSmaller, 1.1f, 1.0f}, Step{K::HudLarger, 1.5f, 1.5f},
                          Step{K::HudSmaller, 0.75f, 0.75f}, Step{K::HudSmaller, 1.25f, 1.0f}}) {
        SCOPED_TRACE(s.from);
        f.settings.hud_scale = s.from;
        f.activate(plain(s.kind));
        EXPECT_FLOAT_EQ(f.settings.hud_scale, s.to);
    }
    // 1.9 + 0.25 is 2.15 and is cut to 2.0, and 0.8 - 0.25 is 0.55 and is raised to 0.75. The row
    // from 1.1 to 1.35 shows that text steps do not snap to quarters.
    for (const Step& s : {Step{K::TextLarger, 1.9f, 2.0f}, Step{K::TextLarger, 1.1f, 1.35f},
                          Step{K::TextSmaller, 0.8f, 0.75f}, Step{K::TextSmaller, 1.0f, 0.75f}}) {
        SCOPED_TRACE(s.from);
        f.settings.text_scale = s.from;
        f.activate(plain(s.kind));
        EXPECT_FLOAT_EQ(f.settings.text_scale, s.to);
    }
    // The last row above ended at 0.75, and that is what the file must hold.
    EXPECT_FLOAT_EQ(settings::read_settings_file(path).text_scale, 0.75f) << "every change is written";

    // Three presses take the theme and then the chat fade all the way round, so at the end the
    // whole settings must equal this copy.
    const settings::Settings before = f.settings;
    std::vector<settings::Theme> themes;
    for (int i = 0; i < 3; ++i) {
        f.activate(plain(K::Theme));
        themes.push_back(f.settings.theme);
        EXPECT_EQ(settings::read_settings_file(path).theme, f.settings.theme);
    }
    EXPECT_EQ(themes, (std::vector<settings::Theme>{settings::Theme::day, settings::Theme::night, settings::Theme::system}));
    std::vector<settings::ChatFade> fades;
    for (int i = 0; i < 3; ++i) {
        f.activate(FrontAction::setting_toggle(6));
        fades.push_back(f.settings.chat_fade);
    }
    EXPECT_EQ(fades, (std::vector<settings::ChatFade>{settings::ChatFade::thirty, settings::ChatFade::never,
                                                      settings::ChatFade::fifteen}));
    EXPECT_EQ(f.settings, before);

    // The theme the world draws in is kept beside the choice.
    f.activate(plain(K::Theme));
    // Day gives true and night gives false, whatever the system says. On the third press the
    // choice is system again and automatic_night decides.
    EXPECT_TRUE(f.settings.day_theme);
    f.activate(plain(K::Theme));
    EXPECT_FALSE(f.settings.day_theme);
    f.activate(plain(K::Theme));
    EXPECT_FALSE(f.settings.day_theme) << "system: night while the system is dark";
    f.automatic_night = false;
    // The press is on another row. That day_theme still follows the system's change shows that
    // each save works it out anew.
    f.activate(plain(K::ReduceFlashing));
    EXPECT_TRUE(f.settings.day_theme);
    EXPECT_TRUE(settings::read_settings_file(path).reduce_flashing);

    struct Toggle {
        std::uint8_t index;
        // Names the flag that the index must flip. Index 6 has no row, as it is the chat fade
        // checked above.
        bool settings::Settings::*flag;
    };
    for (const Toggle& t : {Toggle{0, &settings::Settings::plate_own}, Toggle{1, &settings::Settings::plate_players},
                            Toggle{2, &settings::Settings::plate_residents},
                            Toggle{3, &settings::Settings::plate_creatures},
                            Toggle{4, &settings::Settings::minimap_turns}, Toggle{5, &settings::Settings::clock_12_hour},
                            Toggle{7, &settings::Settings::dock_stacked},
                            Toggle{8, &settings::Settings::sequence_fixed_icon},
                            Toggle{9, &settings::Settings::cues_on_change}}) {
        SCOPED_TRACE(static_cast<int>(t.index));
        // Comparing with the value before the press makes the check independent of each flag's
        // default.
        const bool was = f.settings.*t.flag;
        f.activate(FrontAction::setting_toggle(t.index));
        EXPECT_NE(f.settings.*t.flag, was);
        EXPECT_EQ(settings::read_settings_file(path).*t.flag, !was);
    }

    // The window mode is the shell's to store, and flips only while offered.
    f.activate(plain(K::Windowed));
    // The preference is still 2 here, and the press must not turn it into a choice.
    EXPECT_EQ(f.windowed_preference, 2);
    f.windowed_preference = 0;
    f.activate(plain(K::Windowed));
    EXPECT_EQ(f.windowed_preference, 1);
    f.activate(plain(K::Windowed));
    EXPECT_EQ(f.windowed_preference, 0);
}

// Covers an offer that came too late, one taken up and one skipped.
TEST(FrontActions, APasskeyIsOfferedUntilItsExpiry) {
    // Puts a front at the offer step directly, with only the expiry to vary.
    const auto offered = [](Harness& h, std::uint64_t expiry) {
        Front f = h.make_online();
        f.open_sign_in();
        f.step = SignInStep::PasskeyOffer;
        f.passkey_offer = true;
        f.passkey_offer_expiry = expiry;
        return f;
    };
    Harness late_h;
    Front late = offered(late_h, late_h.unix_now);  // an expiry equal to the current second has passed
    late.activate(plain(K::AddPasskey));
    EXPECT_EQ(late.step, SignInStep::Expired);
    EXPECT_EQ(late.sign_in_message, text("offer_expired"));

    Harness h;
    Front f = offered(h, h.unix_now + 30);
    h.jobs();
    f.activate(plain(K::AddPasskey));
    // An empty request type is enough here, as enrolling takes no contact.
    ASSERT_TRUE(sent<LR::EnrollPasskey>(h));
    EXPECT_FALSE(f.passkey_offer);
    EXPECT_EQ(f.current_method, sign_in_value::kPasskeyCreate);
    EXPECT_EQ(f.step, SignInStep::Starting);
    EXPECT_EQ(f.sign_in_message, text("starting"));

    Front skip = h.make_online();
    skip.passkey_offer = true;
    // A mark that must survive, since Skip sends its job without touching the message.
    skip.sign_in_message = "kept";
    h.jobs();
    skip.activate(plain(K::Skip));
    ASSERT_TRUE(sent<LR::SkipPasskey>(h));
    EXPECT_FALSE(skip.passkey_offer);
    EXPECT_EQ(skip.sign_in_message, "kept");
}

// Tries a reply with the wrong number, the right one, each failure, and a reply to a request of
// another kind.
TEST(FrontActions, APasskeyReplyCountsOnlyForTheOpenSheet) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    f.current_method = sign_in_value::kPasskey;
    f.pending_flow = PendingFlow{"flow-9", "", sign_in_value::kPasskey};
    f.step = SignInStep::PasskeySheet;
    f.pending_platform_request = Front::PendingPlatformRequest{4, kPasskeySheetRequest};
    h.jobs();

    // Each part is a different byte, so a proof whose parts were swapped on the way would show in
    // the checks of the first and fourth below.
    const SignInProof proof{SignInProof::Passkey{{1}, {2}, {3}, {4}, {}}};
    // The open request is number 4. A reply numbered 5 must leave the step, the request and the
    // flow untouched.
    f.on_passkey_reply(5, PasskeyReply{5, proof});
    EXPECT_EQ(f.step, SignInStep::PasskeySheet);
    EXPECT_EQ(f.pending_platform_request.kind, kPasskeySheetRequest);
    EXPECT_TRUE(f.pending_flow);
    EXPECT_TRUE(h.jobs().empty());

    f.on_passkey_reply(4, PasskeyReply{4, proof});
    EXPECT_EQ(f.pending_platform_request.kind, kNoPlatformRequest);
    const auto finish = sent<LR::Finish>(h);
    ASSERT_TRUE(finish);
    EXPECT_EQ(finish->flow_id, "flow-9");
    const auto* assertion = std::get_if<SignInProof::Passkey>(&finish->proof.value);
    ASSERT_NE(assertion, nullptr);
    EXPECT_EQ(assertion->credential_id, sign_in_value::Bytes{1});
    EXPECT_EQ(assertion->signature, sign_in_value::Bytes{4});
    EXPECT_EQ(f.step, SignInStep::Completing);

    // Each failure with the step and message it must lead to. Unavailable and Unsupported share a
    // step, so only the message tells them apart.
    struct Failure {
        PasskeyFailure failure;
        SignInStep step;
        std::string_view key;
    };
    for (const Failure& c : {Failure{PasskeyFailure::Cancelled, SignInStep::Cancelled, "cancelled"},
                             Failure{PasskeyFailure::Unavailable, SignInStep::Failed, "unavailable"},
                             Failure{PasskeyFailure::Unsupported, SignInStep::Failed, "unsupported"}}) {
        SCOPED_TRACE(c.key);
        Front g = h.make_online();
        g.pending_platform_request = Front::PendingPlatformRequest{2, kPasskeySheetRequest};
        // No flow is pending in these fronts. A failure needs none, because it goes straight to
        // fail.
        g.on_passkey_reply(2, PasskeyReply{2, c.failure});
        EXPECT_EQ(g.step, c.step);
        EXPECT_EQ(g.sign_in_message, text(c.key));
    }
    // A text entry request under the same number is not a sheet.
    Front typing = h.make_online();
    typing.pending_platform_request = Front::PendingPlatformRequest{2, kCodeField};
    // The number matches, so only the kind of the request can turn this reply away.
    typing.on_passkey_reply(2, PasskeyReply{2, PasskeyFailure::Cancelled});
    EXPECT_EQ(typing.step, SignInStep::Entry);
    EXPECT_EQ(typing.pending_platform_request.kind, kCodeField);
}

// The switch writes a change for the stored token each time, and which one depends on whether a
// token is held.
TEST(FrontActions, StaySignedInStoresOrDeletesTheToken) {
    Harness h;
    Front f = h.make_online();
    sign_in(h, f);
    f.device_token = token('a');
    // Switching off deletes the stored copy but keeps the token in memory and the player signed
    // in. That is why the second press can store it again.
    f.activate(plain(K::StaySignedIn));
    EXPECT_FALSE(f.keep_signed_in);
    ASSERT_EQ(f.device_token_changes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<DeviceTokenChange::Delete>(f.device_token_changes.back().value));
    EXPECT_TRUE(f.signed_in);
    f.activate(plain(K::StaySignedIn));
    ASSERT_EQ(f.device_token_changes.size(), 2u);
    const auto* store = std::get_if<DeviceTokenChange::Store>(&f.device_token_changes.back().value);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->token, token('a'));

    // With no token held, the two presses go off and on again. The switch ends on, yet the change
    // recorded last is still a delete.
    f.device_token.reset();
    f.activate(plain(K::StaySignedIn));
    f.activate(plain(K::StaySignedIn));
    EXPECT_TRUE(f.keep_signed_in);
    EXPECT_TRUE(std::holds_alternative<DeviceTokenChange::Delete>(f.device_token_changes.back().value))
        << "on without a token deletes too";
}

// The whole way round an expired session: the first Continue renews it, the second adds the
// method, and the typed address is kept in between.
TEST(FrontActions, AddingAMethodWithAnExpiredSessionSignsInAgainWithoutEntering) {
    Harness h;
    Front f = h.make_online();
    f.world_config = testing::test_config();
    sign_in(h, f, 0);  // expires now
    f.device_token = token('b');
    f.show(FrontScreen::Settings);
    f.activate(FrontAction::add_method(sign_in_value::kEmailCode));
    EXPECT_EQ(f.screen, FrontScreen::SignIn);
    EXPECT_TRUE(f.add_method);
    EXPECT_EQ(f.method_tab, kEmailField);
    EXPECT_EQ(f.sign_in_message, text("add_method_intro"));
    // While a method is being added the form offers its own field, Continue and Back, and no
    // buttons for the other methods.
    EXPECT_EQ(layout::screen_actions(f),
              (std::vector<FrontAction>{FrontAction::text_field(1), plain(K::Continue), plain(K::Back)}));
    h.jobs();

    f.entry_fields[kEmailField].text = "ada@example.org";
    // Nothing can be added with the expired session, so this press sends the device token instead
    // of the address.
    f.activate(plain(K::Continue));
    EXPECT_EQ(f.step, SignInStep::Entry);
    EXPECT_EQ(f.sign_in_message, text("add_method_retry"));
    const auto device = sent<LR::Device>(h);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->device_token, token('b'));
    EXPECT_FALSE(f.enter_after_sign_in);

    // The answer takes effect at the next update. A world configuration is set, so an entry would
    // start here if one had been asked for.
    h.answer(f, R{R::Renewed{7, "session-T", h.unix_now + 3600, std::nullopt}});
    f.update(0);
    EXPECT_TRUE(f.signed_in);
    EXPECT_TRUE(h.entry_starts.empty()) << "no world entry";

    // With the renewed session the method is added.
    h.jobs();
    // The same press as before, now with a session that is good for an hour. The address is still
    // in its field and need not be typed again.
    f.activate(plain(K::Continue));
    std::uint8_t fresh = 0;
    const auto add = sent<LR::AddMethod>(h, &fresh);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->session_token, "session-T");
    EXPECT_EQ(add->method, sign_in_value::kEmailCode);
    EXPECT_EQ(add->address, std::optional<std::string>("ada@example.org"));
    EXPECT_EQ(fresh, 1);

    // Back leaves the add-method flow for the settings page.
    f.activate(plain(K::Back));
    // The add request is still unanswered, so leaving sends one cancel and also clears the flag
    // that would hold later actions.
    EXPECT_EQ(cancels(h.jobs()), 1u);
    EXPECT_FALSE(f.add_method);
    EXPECT_FALSE(f.job_in_flight);
    EXPECT_EQ(f.step, SignInStep::SignedIn);
    EXPECT_EQ(f.sign_in_message, text("signed_in"));
    EXPECT_EQ(f.screen, FrontScreen::Settings);

    // Adding a method needs a session; a passkey method starts at once.
    Front out = h.make_online();
    // This front is not signed in, so the call returns before it changes a thing.
    out.start_add_method(sign_in_value::kEmailCode);
    EXPECT_FALSE(out.add_method);
    sign_in(h, out);
    h.jobs();
    // No contact is needed, so the request goes out without a press on Continue.
    out.start_add_method(sign_in_value::kPasskeyCreate);
    const auto passkey = sent<LR::AddMethod>(h);
    ASSERT_TRUE(passkey);
    EXPECT_EQ(passkey->method, sign_in_value::kPasskeyCreate);
    EXPECT_EQ(passkey->address, std::nullopt);
}

// Takes the layers of back() in turn, from the on-screen keyboard to the whole attempt.
TEST(FrontActions, BackClosesTheKeyboardLeavesSettingsOrAbandonsEverything) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    f.step = SignInStep::CodeEntry;
    // An open field with a focus and a scroll, each of which the first press must reset while the
    // step stays.
    f.focused_text_field = 2;
    f.focus_index = 5;
    f.scroll_offset = 40;
    f.activate(plain(K::Back));
    EXPECT_FALSE(f.focused_text_field);
    EXPECT_EQ(f.focus_index, 0u);
    EXPECT_EQ(f.scroll_offset, 0);
    EXPECT_EQ(f.step, SignInStep::CodeEntry) << "only the keyboard closed";

    // With the keyboard closed, the same press now leaves code entry for the form but stays on the
    // sign-in screen.
    f.activate(plain(K::Back));
    EXPECT_EQ(f.step, SignInStep::Entry);
    EXPECT_EQ(f.screen, FrontScreen::SignIn);

    // Settings over the world, then over itself.
    f.show(FrontScreen::Loading);
    f.activate(plain(K::OpenSettings));
    // Set after the page is opened, because show clears it. Going back to the loading screen must
    // leave it cleared.
    f.over_the_world = true;
    f.activate(plain(K::Back));
    EXPECT_EQ(f.screen, FrontScreen::Loading);
    EXPECT_FALSE(f.over_the_world);
    f.show(FrontScreen::Settings);
    // Settings that return to themselves are the one case in which the flag has to survive the
    // show.
    f.return_screen = FrontScreen::Settings;
    f.over_the_world = true;
    f.activate(plain(K::Back));
    EXPECT_EQ(f.screen, FrontScreen::Settings);
    EXPECT_TRUE(f.over_the_world);

    // From the status screen everything is abandoned.
    Front g = h.make_online();
    sign_in(h, g);
    g.world_config = testing::test_config();
    g.activate(plain(K::Start));
    ASSERT_EQ(h.entry_starts.size(), 1u);
    // Sent but not yet read when back is pressed. The update at the end must not pick it up, and
    // the status key there proves it.
    h.entry_messages.send(EntryProgress{EntryProgress::Progress{"loading_packs_download", 0.5f}});
    // These two stand for work at later stages of an entry, which must go as well as the pack
    // check.
    g.local_scene_pending = true;
    g.world_entry_request = WorldEntryRequest{};
    h.jobs();
    g.activate(plain(K::Back));
    EXPECT_EQ(g.screen, FrontScreen::Title);
    EXPECT_EQ(cancels(h.jobs()), 1u);
    EXPECT_FALSE(g.entry_receiver);
    EXPECT_FALSE(g.world_entry_request);
    EXPECT_FALSE(g.local_scene_pending);
    g.update(0);
    EXPECT_EQ(g.status_key, "loading_packs_check") << "the check's messages are no longer read";
}

// One front for each path that Start can take, decided by the session, the world configuration and
// the token.
TEST(FrontActions, StartEntersSignsInOrOpensTheSignInScreen) {
    Harness h;
    // Signed in with a world configuration: the entry pack check.
    Front f = h.make_online();
    sign_in(h, f);
    f.world_config = testing::test_config();
    f.activate(plain(K::Start));
    EXPECT_EQ(h.entry_starts.size(), 1u);
    EXPECT_EQ(f.screen, FrontScreen::Loading);
    EXPECT_EQ(f.status_key, "loading_packs_check");
    EXPECT_FALSE(f.outcome);

    // Signed in without one: the local pack read after the next presented frame.
    Front local = h.make_online();
    sign_in(h, local);
    // Set so that the change to the loading screen can be seen to clear it.
    local.over_the_world = true;
    local.activate(plain(K::Start));
    EXPECT_EQ(local.screen, FrontScreen::Loading);
    EXPECT_EQ(local.status_key, "loading_read");
    EXPECT_FALSE(local.outcome);
    EXPECT_TRUE(local.local_read_requested);
    EXPECT_FALSE(local.over_the_world);

    // A session that has expired signs in again with the token.
    Front expired = h.make_online();
    // Still marked as signed in, but the session ends in this very second, which is enough to send
    // Start to the token.
    sign_in(h, expired, 0);
    expired.device_token = token('c');
    h.jobs();
    expired.activate(plain(K::Start));
    ASSERT_TRUE(sent<LR::Device>(h));
    EXPECT_TRUE(expired.enter_after_sign_in);
    // Signed out until the token's answer arrives.
    EXPECT_FALSE(expired.signed_in);

    // A token waiting to be retried on the title: the sign-in screen instead.
    Front waiting = h.make_online();
    waiting.device_token = token('d');
    // The next attempt is 8 seconds away. Start does not wait for it and does not send the token
    // early either.
    waiting.device_retry = h.now + 8s;
    waiting.activate(plain(K::Start));
    EXPECT_EQ(waiting.screen, FrontScreen::SignIn);
    EXPECT_FALSE(waiting.device_retry);
    EXPECT_EQ(waiting.device_token, token('d'));
    EXPECT_TRUE(exchanges(h.jobs()).empty());

    // No token at all.
    Front fresh = h.make_online();
    fresh.activate(plain(K::Start));
    EXPECT_EQ(fresh.screen, FrontScreen::SignIn);
}

// Sets each step by hand and presses Again, since its effect depends on the step alone and on the
// two waits.
TEST(FrontActions, AgainAndAnotherWayByStep) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    f.step = SignInStep::PhoneRequired;
    f.phone_required_deadline = h.now + 60s;
    f.entry_fields[kEmailField].text = "ada@example.org";
    f.pending_flow = PendingFlow{"flow-1", "", sign_in_value::kEmailCode};
    f.activate(plain(K::Again));
    EXPECT_EQ(f.step, SignInStep::Entry);
    EXPECT_EQ(f.method_tab, kPhoneField);
    EXPECT_EQ(f.sign_in_message, text("phone_required"));
    EXPECT_TRUE(f.entry_fields[kEmailField].text.empty());
    EXPECT_FALSE(f.pending_flow);
    EXPECT_TRUE(f.phone_required_deadline) << "the number goes out on the kept connection";

    // Advanced to exactly the deadline, which already counts as passed.
    h.advance(60s);
    f.step = SignInStep::PhoneRequired;
    f.activate(plain(K::Again));
    EXPECT_EQ(f.sign_in_message, text("sign_in_intro")) << "past the deadline: a fresh sign-in screen";
    EXPECT_FALSE(f.phone_required_deadline);

    // At the code limit Again waits for the refusal's wait.
    f.step = SignInStep::CodeLimit;
    // Pressed at once, 10 seconds are left and nothing moves. After those 10 seconds the same
    // press opens the form.
    f.refusal_wait = Front::RefusalWait{h.now, 10};
    f.activate(plain(K::Again));
    EXPECT_EQ(f.step, SignInStep::CodeLimit);
    h.advance(10s);
    f.activate(plain(K::Again));
    EXPECT_EQ(f.step, SignInStep::Entry);

    // The browser: open the address again; when it cannot, the browser did not open.
    std::vector<std::string> opened;
    // Notes each address and reports success, so no real browser is started.
    f.browser_opener = [&](std::string_view address) {
        opened.emplace_back(address);
        return true;
    };
    // The sender stays in scope to the end, so the listener's channel is not closed while the
    // front waits on it.
    auto [sender, receiver] = channel::unbounded<BrowserReturn>();
    f.step = SignInStep::BrowserWaiting;
    f.browser_hand_off.emplace(
        BrowserSignIn{std::move(receiver), std::make_shared<std::atomic<bool>>(false), 4242, "https://a.test/?s=1&port=4242"},
        h.now + 60s);
    f.activate(plain(K::Again));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://a.test/?s=1&port=4242"}));
    EXPECT_EQ(f.step, SignInStep::BrowserWaiting);
    // The opener now reports failure. The hand-off is dropped with it, as there is no browser left
    // to return.
    f.browser_opener = [](std::string_view) { return false; };
    f.activate(plain(K::Again));
    EXPECT_EQ(f.step, SignInStep::BrowserUnopened);
    EXPECT_EQ(f.sign_in_message, text("browser_unopened"));
    EXPECT_FALSE(f.browser_hand_off);

    // Apple again from the start: not offered here, so the fresh screen stays.
    f.activate(plain(K::Again));
    // The sign-in screen was reset before Apple was tried, so its entry form is what remains.
    EXPECT_EQ(f.step, SignInStep::Entry);
    EXPECT_EQ(f.screen, FrontScreen::SignIn);

    f.step = SignInStep::WrongCode;
    f.activate(plain(K::AnotherWay));
    EXPECT_EQ(f.step, SignInStep::Entry);
}

// The single rows of the title and status screens, each on a front of its own where the earlier
// state would matter.
TEST(FrontActions, TheTitleAndStatusRows) {
    Harness h;
    Front f = h.make_online();
    f.device_token = token('e');
    f.activate(plain(K::TryAgain));
    ASSERT_TRUE(sent<LR::Device>(h));

    Front elsewhere = h.make_online();
    elsewhere.show_status("world_elsewhere");
    elsewhere.activate(plain(K::SignInHere));
    EXPECT_EQ(elsewhere.screen, FrontScreen::SignIn) << "no token: the sign-in screen";
    elsewhere.device_token = token('f');
    elsewhere.show_status("world_elsewhere");
    h.jobs();
    // With a token the same button shows the loading status at once, before the token's sign-in
    // has been answered.
    elsewhere.activate(plain(K::SignInHere));
    ASSERT_TRUE(sent<LR::Device>(h));
    EXPECT_EQ(elsewhere.screen, FrontScreen::Loading);
    EXPECT_EQ(elsewhere.status_key, "loading_packs_check");
    EXPECT_FALSE(elsewhere.outcome);
    EXPECT_TRUE(elsewhere.enter_after_sign_in);

    Front outdated = h.make_online();
    outdated.show_status("game_outdated");
    outdated.activate(plain(K::UpdateNow));
    EXPECT_TRUE(outdated.update_check_request);
    EXPECT_EQ(outdated.status_key, "update_checking");

    Front quit = h.make_online();
    quit.activate(plain(K::Quit));
    EXPECT_TRUE(quit.quit_request);
    quit.activate(plain(K::OpenTestflight));
    // The front only records the address.
    EXPECT_EQ(quit.address_to_open, std::optional<std::string>(std::string(kTestReleaseAppLink)));

    Front out = h.make_online();
    sign_in(h, out);
    h.jobs();
    out.activate(plain(K::SignOut));
    EXPECT_FALSE(out.signed_in);
    EXPECT_EQ(out.sign_in_message, text("signed_out"));
    // at(0) throws if nothing was sent, so a missing request fails the test and does not read past
    // the end.
    ASSERT_TRUE(std::holds_alternative<LR::Logout>(exchanges(h.jobs()).at(0).request.value));
}

// The same action is tried without and with a gamepad, as only the gamepad needs the on-screen
// keyboard.
TEST(FrontActions, AGamepadTextFieldOpensTheOnScreenKeyboard) {
    Harness h;
    Front f = h.make_online();
    f.open_sign_in();
    f.activate(FrontAction::text_field(1));
    EXPECT_FALSE(f.focused_text_field) << "keyboard input types into the field";
    f.gamepad_mode = true;
    // Any focus but the first, to show that opening the keyboard moves it to the top.
    f.focus_index = 1;
    f.activate(FrontAction::text_field(1));
    EXPECT_EQ(f.focused_text_field, std::optional<std::uint8_t>(1));
    EXPECT_EQ(f.focus_index, 0u);
    // The count is that of the screen with its keyboard open. It changes whenever a key or button
    // is added to that layout.
    EXPECT_EQ(layout::screen_actions(f).size(), 48u);
}

// Position does not matter and a lone "@" is enough. Whether the text is a usable address is not
// judged here.
TEST(HasAtSign, AnAtAnywhere) {
    EXPECT_TRUE(has_at_sign("a@b"));
    EXPECT_TRUE(has_at_sign("@"));
    EXPECT_FALSE(has_at_sign("555 1234"));
    EXPECT_FALSE(has_at_sign(""));
}

}  // namespace
}  // namespace qm::front
