// test-labels: verification unfed_state world_hud hud_input chat
// The action bar's tooltip and the chat box's clock, as the window's events reach the world
// through the desktop's consumers and the HUD view and the walk frame's timers take them up:
// a pointer resting on a slot shows its tooltip after the wait, a press held on a slot shows
// that slot's at once, and the box that a click shows counts its clock from that click.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "qm_client/desktop/app.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/hud_view/build_view.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;

CombatAbility ability(std::string name, std::string text) {
    CombatAbility a;
    a.name = std::move(name);
    a.icon = "strike";
    a.text = std::move(text);
    return a;
}

using Tip = std::optional<std::string>;

struct HudPointer : ::testing::Test {
    front::testing::Harness harness;
    std::optional<DesktopApp> app;
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    ActiveLoop loop{[this] { return harness.now; }};
    walk_hud::HudViewInput input{.surface = {1280, 720}};

    void SetUp() override {
        auto made = front::Front::create({}, harness.hooks());
        ASSERT_TRUE(made.has_value());
        app.emplace(DesktopApp{.front = std::move(*made), .clock = [this] { return harness.now; }});
        play::Play& p = walk.play.emplace(play::Play::create({}, {}));
        // The controller notice went long ago on the clock the input is given.
        p.notice_changed_at = harness.now - 1s;
        p.walk_bindings = walk.entry.walk_bindings;
        Character ada;
        ada.id = 7;
        ada.name = "Ada";
        p.snapshot.character = ada;
        p.panel_open = 0;
        play::note_window(p, 1280, 720, 1.0);
    }

    play::Play& play() { return *walk.play; }

    front::FrontFrame view() {
        std::optional<walk_hud::HudView> v = walk_hud::build_view(walk, input, play(), walk::frame_now(walk.frame));
        if (!v) {
            ADD_FAILURE() << "no HUD view";
            return {};
        }
        return std::move(v->frame);
    }

    void send(const WindowEvent& event) { app->world_input_event(loop, walk, event); }
    void point_at(const hud_layout::Rect& r) {
        send(window_event::PointerMoved{r.x + r.width / 2, r.y + r.height / 2});
    }
    void left(bool pressed) { send(window_event::Button{MouseButton::left, pressed}); }

    hud_layout::Rect slot_cell(std::uint64_t slot) {
        const auto& kept = play().hud.kept_frame;
        if (!kept) return {};
        const auto found = std::ranges::find(kept->slots, slot, &hud_layout::SlotCell::slot);
        EXPECT_NE(found, kept->slots.end()) << "slot " << slot << " is not on the bar";
        return found == kept->slots.end() ? hud_layout::Rect{} : found->rect;
    }
};

TEST_F(HudPointer, ARestingPointerWaitsForASlotsTooltipAndAHeldPressShowsItsSlotsAtOnce) {
    // Without a resource slots 1, 2 and 3 hold the first three abilities.
    Combat combat;
    combat.abilities = {ability("Strike", "Cuts once."), ability("Parry", "Turns a blow aside."),
                        ability("Lunge", "Reaches far.")};
    play().hud.combat = world_hud::TimedCombat{combat, world_hud::HudClock::now()};
    view();
    // The body of the tooltip the frame draws, if any.
    const auto tooltip_drawn = [&]() -> Tip {
        const front::FrontFrame frame = view();
        for (const CombatAbility& a : combat.abilities) {
            if (std::ranges::any_of(frame.texts, [&](const front::FrontText& t) { return t.text == a.text; })) {
                return a.text;
            }
        }
        return std::nullopt;
    };
    const auto wait_out_the_hover = [&] {
        ASSERT_TRUE(play().hud.hover_since);
        *play().hud.hover_since -= world_hud::kTooltipDelay;
    };

    point_at(slot_cell(1));
    EXPECT_EQ(tooltip_drawn(), Tip()) << "before the wait";
    wait_out_the_hover();
    EXPECT_EQ(tooltip_drawn(), Tip("Cuts once."));

    point_at(slot_cell(2));
    EXPECT_EQ(tooltip_drawn(), Tip()) << "another slot waits again";
    left(true);
    EXPECT_EQ(tooltip_drawn(), Tip("Turns a blow aside.")) << "a press on the slot shows it at once";
    // Held and dragged over the next slot, the press still decides.
    point_at(slot_cell(3));
    EXPECT_EQ(tooltip_drawn(), Tip("Turns a blow aside."));
    left(false);
    EXPECT_FALSE(play().hud.remembered);
    EXPECT_TRUE(play().hud.pending_use.empty()) << "let go over another slot, nothing is used";
    EXPECT_EQ(tooltip_drawn(), Tip()) << "the resting pointer waits again";
    wait_out_the_hover();
    EXPECT_EQ(tooltip_drawn(), Tip("Reaches far."));
}

TEST_F(HudPointer, TheChatBoxATapShowsCountsItsClockFromThatTap) {
    // A touch device, whose tap on the recent lines opens the box: the tap reaches the world
    // as pointer events over the frame that the touch laid out.
    play().post_chat_notice("The gate opens at dawn.");
    hud_input::switch_input_kind(walk, hud_layout::kTouch);
    view();
    ASSERT_TRUE(play().hud.kept_frame);
    const hud_layout::Rect recent = play().hud.kept_frame->recent_box;
    ASSERT_GT(recent.width, 0.0f);
    const play::ChatPanel& chat = play().hud.chat;
    ASSERT_FALSE(chat.shown);

    // The tap's moment is the app's, which the frames then count from.
    const auto tapped = harness.now;
    point_at(recent);
    left(true);
    left(false);
    ASSERT_TRUE(chat.shown) << "the tap missed the recent lines";
    const auto clock_at = [&](world_hud::HudClock::time_point now) {
        walk::tell_player(walk, now);
        return chat.clock;
    };
    EXPECT_FLOAT_EQ(clock_at(tapped + 2s), 2.0f);

    // A click on the box already shown opens nothing new: the clock runs on.
    view();
    const hud_layout::Rect lines = play().hud.kept_frame->chat_lines;
    const std::optional<world_hud::HudAction> on_lines =
        world_hud::hit_at(play(), lines.x + lines.width / 2, lines.y + lines.height / 2);
    ASSERT_TRUE(on_lines);
    ASSERT_EQ(on_lines->kind, 10u) << "the middle of the lines is the chat area";
    harness.now += 1s;
    point_at(lines);
    left(true);
    left(false);
    EXPECT_FLOAT_EQ(clock_at(tapped + 3s), 3.0f);
}

// Scrolled back by the wheel, the chat box shows its "New messages" pill; a click on it takes
// the view back to the newest line and the pill goes.
TEST_F(HudPointer, TheNewestPillJumpsBackToTheNewestLine) {
    for (int i = 1; i <= 30; ++i) play().post_chat_notice("line " + std::to_string(i));
    play().hud.chat.shown = true;
    view();
    ASSERT_TRUE(play().hud.chat.rect);
    const auto drawn = [](const front::FrontFrame& f, const std::string& text) {
        return std::ranges::any_of(f.texts, [&](const front::FrontText& t) { return t.text == text; });
    };
    const std::string newest = "line 30";
    const std::string pill_text = strings::text("hud_chat_newest");
    ASSERT_TRUE(drawn(view(), newest));
    EXPECT_FALSE(drawn(view(), pill_text));

    const ui::Rect box = *play().hud.chat.rect;
    send(window_event::PointerMoved{box.x + box.width / 2, box.y + box.height / 2});
    send(window_event::Wheel{-3.0f, std::nullopt});
    ASSERT_GT(play().hud.chat.scroll_back, 0u) << "the wheel did not scroll the chat";
    const front::FrontFrame back = view();
    EXPECT_FALSE(drawn(back, newest));
    ASSERT_TRUE(drawn(back, pill_text));

    const std::optional<hud_layout::Rect> pill = play().hud.kept_frame->new_messages_button;
    ASSERT_TRUE(pill);
    point_at(*pill);
    left(true);
    left(false);
    EXPECT_EQ(play().hud.chat.scroll_back, 0u);
    const front::FrontFrame after = view();
    EXPECT_TRUE(drawn(after, newest));
    EXPECT_FALSE(drawn(after, pill_text));
}

// On a touch screen the chat line has a Send button: a tap on it sends the typed line, as
// Enter does, and the line waits for its answer.
TEST_F(HudPointer, TheSendButtonSendsTheTypedLine) {
    play().hud.touch_input = true;  // laid out for touch whatever the last click switched to
    view();
    const std::optional<hud_layout::Rect> rail_chat = play().hud.kept_frame->rail_chat;
    ASSERT_TRUE(rail_chat);
    point_at(*rail_chat);
    left(true);
    left(false);
    ASSERT_TRUE(world_hud::keyboard_panel_open(play())) << "the tap did not open the chat line";
    play().edit_text = "Well met";  // typed on the screen's keyboard
    view();
    const std::optional<hud_layout::Rect> send_button = play().hud.kept_frame->send_button;
    ASSERT_TRUE(send_button);
    const std::size_t before = play().pending_actions.size();
    point_at(*send_button);
    left(true);
    left(false);
    ASSERT_EQ(play().pending_actions.size(), before + 1);
    const auto* say = std::get_if<play_intent::Say>(&play().pending_actions.back().action);
    ASSERT_NE(say, nullptr);
    EXPECT_EQ(say->text, "Well met");
    EXPECT_EQ(play().pending_text, "Well met");
    EXPECT_EQ(play().hud.chat.send_state, play::kChatAwaitingAnswer);
    EXPECT_TRUE(play().edit_text.empty());
}

}  // namespace
}  // namespace qm::desktop
