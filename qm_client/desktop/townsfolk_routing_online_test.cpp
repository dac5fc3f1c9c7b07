// test-labels: townsfolk walk_input world_client gpu unfed_state verification
// The controls of a talk as the walk routes them, over an online walk on the software device:
// keys through the in-world dispatcher with the desktop's consumers, pad buttons through the
// walk's pad step. With the Talk tab's text field focused, a key bound to a macro types into
// the field and plays no macro, and the pad's shoulders turn the panel's tabs; once the talk
// is over, the same key plays its macro, whose line the world reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "qm_client/desktop/testing/driven_walk.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/walk/input/gamepad_step.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/macros.hpp"
#include "qm_proto/play/play_request.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::desktop {
namespace {

namespace k = townsfolk::command_kind;
using settings::Control;

constexpr std::uint32_t kMacro = 7;

class TownsfolkRouting : public desktop_testing::TownsfolkGpuWalk {
  protected:
    // The player's book holds a macro that says "hello", bound to the 7 key alone.
    void bind_macro_key() {
        const auto record = macros::decode_record(walk_testing::macro_copy("greet").value);
        ASSERT_TRUE(record.has_value());
        walk_->macro_book.records.insert_or_assign(kMacro, *record);
        settings::BindingList& rows = walk_->input.bindings;
        std::erase_if(rows, [](const settings::Binding& b) { return b.control == Control::keyboard_digit7; });
        rows.push_back({Control::keyboard_digit7, settings::BindingContext::any, 0, settings::target::Macro{kMacro}});
    }

    // The pad's button pressed and let go, as the walk's pad step reads them from its layer.
    void pad_button(std::uint8_t button) {
        const std::array<gamepads::GamepadEvent, 2> events{gamepads::event::Button{0, button, true},
                                                           gamepads::event::Button{0, button, false}};
        walk::gamepad_events(*walk_, events, walk::WalkClock::now(), 1.0 / 60.0);
    }

    // Whether the walk has played the macro: its book notes every press it plays.
    bool played() const { return walk_->macro_book.last_press.contains(kMacro); }

    // The macro's steps the world has read, as play requests.
    static std::vector<PlayRequest> macro_steps(const net::testing::WorldServer& server) {
        std::vector<PlayRequest> out;
        std::ranges::copy_if(server.log().play_requests, std::back_inserter(out),
                             [](const PlayRequest& r) { return r.macro_id.has_value(); });
        return out;
    }
};

TEST_F(TownsfolkRouting, WithTheTalksFieldFocusedAMacroKeyTypesAndThePadsShouldersTurnTheTabs) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        if (!co_await talk_with_picks(server)) co_return;
        bind_macro_key();
        const auto field = region_of(townsfolk::TownsfolkCommand::of(k::FocusInput));
        EXPECT_TRUE(field.has_value());
        if (!field) co_return;
        click(*field);
        EXPECT_EQ(walk_->play->townsfolk.focus.kind, k::FocusInput);

        key("Digit7", "7");
        EXPECT_TRUE(co_await frames([&] { return true; }));
        EXPECT_FALSE(played()) << "the macro played during the talk";
        EXPECT_EQ(walk_->play->townsfolk.talk->input, "7") << "the key types into the focused field";

        // The right shoulder goes on from the last tab to the first, the left one back.
        const std::vector<townsfolk::TownsfolkTab> tabs = townsfolk::available_tabs(*walk_->play);
        EXPECT_EQ(walk_->play->townsfolk.tab, townsfolk::tab::Talk);
        pad_button(gamepads::button::right_shoulder);
        EXPECT_EQ(walk_->play->townsfolk.tab, tabs.front());
        pad_button(gamepads::button::left_shoulder);
        EXPECT_EQ(walk_->play->townsfolk.tab, townsfolk::tab::Talk);
        EXPECT_TRUE(walk_->play->townsfolk.panel_open);

        // Turning the tabs let go of the field: Escape ends the talk, and the key is the
        // world's again.
        EXPECT_EQ(walk_->play->editing, 0);
        key("Escape");
        EXPECT_TRUE(co_await frames([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 2; }));
        EXPECT_FALSE(walk_->play->townsfolk.panel_open);
        EXPECT_FALSE(played()) << "the macro played during the talk";
        key("Digit7");
        EXPECT_TRUE(co_await frames([&] { return !macro_steps(server).empty(); }));
        EXPECT_TRUE(played());
        const std::vector<PlayRequest> steps = macro_steps(server);
        EXPECT_EQ(steps.size(), 1u) << "the world read a macro step during the talk";
        if (steps.empty()) co_return;
        EXPECT_EQ(steps[0].macro_id, kMacro);
        EXPECT_EQ(steps[0].source, 3);
        EXPECT_EQ(steps[0].action, PlayIntent{play_intent::Say{"hello"}});

        const auto sent = sent_of(server, wire::kKindTownsfolkRequest);
        EXPECT_EQ(sent.size(), 2u) << "the shoulders greeted again";
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::desktop
