// test-labels: walk
#include "qm_client/walk/account/controls_edits.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using settings_sync::Operation;
namespace cmd = world_client::command;
namespace event = controls::page_event;

class ControlsEdits : public ::testing::Test {
  protected:
    void SetUp() override {
        walk_.account_number = 77;
        // The fixture's folder holds no item tables; the edits do not need them.
        walk_.loading_failure.reset();
        auto [tx, rx] = channel::unbounded<WorldEvent>();
        tx_ = std::move(tx);
        walk_.events_rx.emplace(std::move(rx));
        walk_.controls = controls::open_page({controls::DeviceKind::keyboard_mouse},
                                                   controls::DeviceKind::keyboard_mouse, {}, {}, {});
    }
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
            const Operation& op = std::get<cmd::SettingsSync>(command).request.operation;
            if (const auto* w = std::get_if<Operation::WriteSection>(&op.value)) {
                out.emplace_back(w->section, std::string(w->value.begin(), w->value.end()));
            }
        }
        link->commands.clear();
        return out;
    }

    testing::TempFolder folder_;
    testing::TempFolder user_{testing::LocalAppData::here};
    Walk walk_ = walk_testing::make_walk(folder_.path());
    WorldEventSender tx_;
    std::FILE* err_ = std::tmpfile();
};

settings::Binding action_row(settings::Control control, std::uint32_t action) {
    settings::Binding row;
    row.control = control;
    row.target = settings::target::Action{action};
    return row;
}

TEST_F(ControlsEdits, SavedBindingsGoOutAsTheirSectionAndOnlyTheLastOneWaits) {
    walk_.controls->events = {
        event::SaveBindings{"bindings.keyboard_mouse", {action_row(settings::Control::keyboard_w, 21)}},
        event::SaveBindings{"bindings.keyboard_mouse", {}},
    };
    run_frame();
    const auto sent = writes();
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
    struct Case {
        const char* name;
        float sensitivity;
        bool sent;
    };
    for (const Case& c : {Case{"within", 2.5f, true}, Case{"over the limit", 9.0f, false}}) {
        SCOPED_TRACE(c.name);
        walk_.account_copy.pending.clear();
        walk_.controls->events = {event::SaveCamera{c.sensitivity, 0.3f, true}};
        run_frame();
        EXPECT_FLOAT_EQ(walk_.interface.camera_sensitivity, c.sensitivity);
        EXPECT_FLOAT_EQ(walk_.interface.gamepad_deadzone, 0.3f);
        EXPECT_TRUE(walk_.interface.invert_y);
        const auto sent = writes();
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(sent[0].first, "interface");
            const auto stored = settings::Settings::deserialize(sent[0].second);
            ASSERT_TRUE(stored);
            EXPECT_FLOAT_EQ(stored->camera_sensitivity, 2.5f);
            EXPECT_TRUE(stored->invert_y);
        }
    }
}

TEST_F(ControlsEdits, CloseDropsTheSheetAndItsClock) {
    walk_.controls->events = {event::Close{}, event::SaveCamera{2.0f, 0.2f, false}};
    run_frame();
    EXPECT_FALSE(walk_.controls.has_value());
    EXPECT_FALSE(walk_.controls_clock.has_value());
    // What the sheet queued with its close is still saved.
    EXPECT_EQ(writes().size(), 1u);
    EXPECT_FLOAT_EQ(walk_.interface.camera_sensitivity, 2.0f);
    run_frame();
    EXPECT_FALSE(walk_.controls_clock.has_value());
}

}  // namespace
}  // namespace qm::walk
