// test-labels: walk
#include "qm_client/walk/account/controls_edits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using settings_sync::Operation;
namespace cmd = world_client::command;
namespace event = controls::page_event;

// Starts each test with a walk whose controls sheet is open. The tests put events on the page by
// hand, run a whole frame and then look at the walk and at the commands left on the host link.
class ControlsEdits : public ::testing::Test {
  protected:
    void SetUp() override {
        // The first test reads the saved copy back under this same number.
        walk_.account_number = 77;
        // The fixture's folder holds no item tables; the edits do not need them.
        walk_.loading_failure.reset();
        // The sender is kept in a member so that the walk's event channel still has one while
        // frames run.
        auto [tx, rx] = channel::unbounded<WorldEvent>();
        tx_ = std::move(tx);
        walk_.events_rx.emplace(std::move(rx));
        walk_.controls = controls::open_page({controls::DeviceKind::keyboard_mouse},
                                                   controls::DeviceKind::keyboard_mouse, {}, {}, {});
    }
    // A failed ASSERT here leaves only this function; the calling test goes on.
    void run_frame() {
        FrameIo io;
        io.out = err_;
        io.err = err_;
        ASSERT_TRUE(frame(walk_, false, io));
    }
    // The section writes sent since the last call, as (section, text).
    std::vector<std::pair<std::string, std::string>> writes() {
        std::vector<std::pair<std::string, std::string>> out;
        auto link = walk_.host_link->lock();
        for (auto& command : link->commands) {
            // `std::get` throws for any other kind of command, so a frame that sends one fails the
            // test. Settings operations that are not section writes are passed over.
            const Operation& op = std::get<cmd::SettingsSync>(command).request.operation;
            if (const auto* w = std::get_if<Operation::WriteSection>(&op.value)) {
                out.emplace_back(w->section, std::string(w->value.begin(), w->value.end()));
            }
        }
        // Emptied so that the next call reports only what was sent after this one.
        link->commands.clear();
        return out;
    }

    testing::TempFolder folder_;
    testing::TempFolder user_{testing::LocalAppData::here};
    // Built from `folder_`, which therefore has to be declared before it.
    Walk walk_ = walk_testing::make_walk(folder_.path());
    WorldEventSender tx_;
    std::FILE* err_ = std::tmpfile();
};

// The context keeps its default, which is written out as "any".
settings::Binding action_row(settings::Control control, std::uint32_t action) {
    settings::Binding row;
    row.control = control;
    row.target = settings::target::Action{action};
    return row;
}

TEST_F(ControlsEdits, SavedBindingsGoOutAsTheirSectionAndOnlyTheLastOneWaits) {
    // Two saves of one section in a single frame, the second without any rows.
    walk_.controls->events = {
        event::SaveBindings{"bindings.keyboard_mouse", {action_row(settings::Control::keyboard_w, 21)}},
        event::SaveBindings{"bindings.keyboard_mouse", {}},
    };
    run_frame();
    const auto sent = writes();
    // Both writes are sent, in the order of the events, but the copy keeps one pending operation
    // for the section: the later "[]" has replaced the first.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{"bindings.keyboard_mouse",
                                                            R"([{"control":"keyboard_w","context":"any","action":21}])"}));
    EXPECT_EQ(sent[1].second, "[]");
    ASSERT_EQ(walk_.account_copy.pending.size(), 1u);
    EXPECT_EQ(std::get<Operation::WriteSection>(walk_.account_copy.pending[0].value).value, walk_testing::bytes_of("[]"));
    // Saved as well.
    EXPECT_EQ(settings::AccountCopy::deserialize(*settings::file_path(77)).pending, walk_.account_copy.pending);
    EXPECT_TRUE(walk_.controls->events.empty());
}

TEST_F(ControlsEdits, CameraValuesChangeTheLiveSettingsAndASectionWithinItsLimits) {
    // Another device stored a text scale past what the check takes.
    settings::Settings elsewhere;
    // 2.5 is above the largest text scale and 1.25 is an allowed HUD scale, so only the first may
    // change when the stored settings are brought into range.
    elsewhere.text_scale = 2.5f;
    elsewhere.hud_scale = 1.25f;
    struct Case {
        const char* name;
        float sensitivity;
        bool stored_out_of_range;
        bool sent;
    };
    // Sensitivities 2.5 and 2.0 are accepted, 9.0 is too high and 0.1 too low. The last two rows
    // repeat the question over a bad stored scale: it must not block a good edit, nor may the
    // correction of stored values hide a bad one.
    for (const Case& c : {Case{"within", 2.5f, false, true}, Case{"over the limit", 9.0f, false, false},
                          Case{"over a stored scale out of range", 2.0f, true, true},
                          Case{"over the limit and a stored scale", 0.1f, true, false}}) {
        SCOPED_TRACE(c.name);
        walk_.account_copy.pending.clear();
        // Without a stored section the edit is laid over the walk's own interface settings.
        walk_.account_copy.sections.clear();
        if (c.stored_out_of_range) walk_.account_copy.sections["interface"] = settings_sync::Copy{3, walk_testing::bytes_of(elsewhere.serialize())};
        // Set back so that each row has to turn it on again.
        walk_.input.invert_pitch = false;
        walk_.controls->events = {event::SaveCamera{c.sensitivity, 0.3f, true}};
        run_frame();
        EXPECT_FLOAT_EQ(walk_.interface.camera_sensitivity, c.sensitivity);
        EXPECT_FLOAT_EQ(walk_.interface.gamepad_deadzone, 0.3f);
        EXPECT_TRUE(walk_.interface.invert_y);
        // The page and the drags agree, taken or refused.
        EXPECT_FLOAT_EQ(walk_.input.camera_sensitivity, c.sensitivity);
        EXPECT_TRUE(walk_.input.invert_pitch);
        const auto sent = writes();
        // A refused section sends nothing at all, although the live values above have changed.
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(sent[0].first, "interface");
            const auto stored = settings::Settings::deserialize(sent[0].second);
            ASSERT_TRUE(stored);
            EXPECT_FLOAT_EQ(stored->camera_sensitivity, c.sensitivity);
            EXPECT_TRUE(stored->invert_y);
            // The other stored values stay as they were, within the ranges.
            EXPECT_FLOAT_EQ(stored->text_scale, c.stored_out_of_range ? 2.0f : 1.0f);
            EXPECT_FLOAT_EQ(stored->hud_scale, c.stored_out_of_range ? 1.25f : 1.0f);
        }
    }
}

TEST_F(ControlsEdits, CloseDropsTheSheetAndItsClock) {
    // The close comes first on purpose: tick_controls only notes it and drops the sheet after the
    // last event, so the save behind it is not lost.
    walk_.controls->events = {event::Close{}, event::SaveCamera{2.0f, 0.2f, false}};
    run_frame();
    EXPECT_FALSE(walk_.controls.has_value());
    EXPECT_FALSE(walk_.controls_clock.has_value());
    // What the sheet queued with its close is still saved.
    EXPECT_EQ(writes().size(), 1u);
    EXPECT_FLOAT_EQ(walk_.interface.camera_sensitivity, 2.0f);
    // A frame without a sheet leaves the clock empty, so the time spent closed is not counted
    // against a key capture when the sheet opens again.
    run_frame();
    EXPECT_FALSE(walk_.controls_clock.has_value());
}

TEST_F(ControlsEdits, OpeningTheSheetOffersTheDevicesOfTheScreenAndTakesBackASetAsideOne) {
    using controls::DeviceKind;
    // Drops the fixture's own sheet; otherwise its presence would say nothing about open_controls.
    walk_.controls.reset();
    open_controls(walk_);
    EXPECT_FALSE(walk_.controls) << "nothing without the play state";

    // The reference points into the optional and is used to the end of the test, so `walk_.play`
    // must not be assigned again.
    play::Play& play = walk_.play.emplace(play::Play::create({}, {}));
    walk_.interface.camera_sensitivity = 1.5f;
    walk_.interface.invert_y = true;
    struct Case {
        const char* name;
        std::uint8_t device_class;
        std::uint8_t input_kind;
        std::vector<DeviceKind> offered;
        DeviceKind shown;
    };
    // On a television the input kind asks for the keyboard page, but only the controller is
    // offered, so the controller page is shown. On a desktop both are offered and the input kind
    // alone picks the page.
    const std::vector<Case> cases{
        {"a desktop with the keyboard", hud_layout::kDesktop, hud_layout::kKeyboardMouse,
         {DeviceKind::keyboard_mouse, DeviceKind::controller}, DeviceKind::keyboard_mouse},
        {"a desktop with a pad", hud_layout::kDesktop, hud_layout::kGamepad,
         {DeviceKind::keyboard_mouse, DeviceKind::controller}, DeviceKind::controller},
        {"a television", hud_layout::kTv, hud_layout::kKeyboardMouse, {DeviceKind::controller}, DeviceKind::controller},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk_.controls.reset();
        // Something for open_controls to clear, so that the empty set below is its work.
        walk_.hud_state.hud_taken.insert(3);
        play.hud_metrics.device_class = c.device_class;
        play.hud_metrics.input_kind = c.input_kind;
        open_controls(walk_);
        ASSERT_TRUE(walk_.controls);
        EXPECT_EQ(walk_.controls->offered, c.offered);
        EXPECT_EQ(walk_.controls->shown, c.shown);
        EXPECT_EQ(walk_.controls->bindings, walk_.input.bindings);
        EXPECT_FLOAT_EQ(walk_.controls->sensitivity, 1.5f);
        EXPECT_TRUE(walk_.controls->invert);
        EXPECT_TRUE(walk_.hud_state.hud_taken.empty());
    }
    // A sheet set aside for the walk menu comes back as it was, to the same character only.
    struct Aside {
        const char* name;
        std::optional<std::int64_t> set_aside_by;  // the character in play when it went aside
        std::optional<std::int64_t> opened_by;
        bool kept;
    };
    const std::vector<Aside> asides{
        {"the same character", 41, 41, true},
        {"another character", 41, 42, false},
        {"no character when it went aside", std::nullopt, 41, false},
        {"no character when it opens", 41, std::nullopt, false},
    };
    // Puts a character with just this id in play, or none; the id is all that open_controls
    // compares.
    auto in_play = [&](std::optional<std::int64_t> id) {
        play.snapshot.character.reset();
        if (id) {
            play.snapshot.character = Character{};
            play.snapshot.character->id = *id;
        }
    };
    for (const Aside& c : asides) {
        SCOPED_TRACE(c.name);
        walk_.controls.reset();
        open_controls(walk_);
        ASSERT_TRUE(walk_.controls);
        // The notice marks this sheet: a newly opened page does not have it, so finding it again
        // proves that the same sheet came back.
        walk_.controls->notice = controls::StatusNotice{"kept", controls::kToneChanged};
        in_play(c.set_aside_by);
        // Takes the sheet off the walk and remembers the character in play at that moment, which
        // is why the character is set just before.
        hud_input::set_aside_sheets(walk_);
        EXPECT_FALSE(walk_.controls);
        in_play(c.opened_by);
        open_controls(walk_);
        ASSERT_TRUE(walk_.controls);
        EXPECT_EQ(walk_.controls->notice == (controls::StatusNotice{"kept", controls::kToneChanged}), c.kept);
        // The sheet is taken out of its place before the characters are compared, so one that was
        // turned down is gone and cannot come back at a later opening.
        EXPECT_FALSE(walk_.hud_state.set_aside_sheet);
    }
}

}  // namespace
}  // namespace qm::walk
