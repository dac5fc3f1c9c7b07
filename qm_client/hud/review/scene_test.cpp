// test-labels: hud_review verification
#include "qm_client/hud/review/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "qm_client/hud/announcement_cards.hpp"
#include "qm_client/hud/review/cases.hpp"
#include "qm_client/hud/review/frame.hpp"

namespace qm::review {
namespace {

using world_hud::WorldHudState;

// The common starting metrics: a 1920 by 1080 surface with the chat open and neither glanced at
// nor pinned. The flag order is open, glance, pinned. The input kind stays as fresh_metrics leaves
// it, and the tests rely on it giving keyboard labels such as "Q".
hud_layout::HudMetrics desktop() {
    hud_layout::HudMetrics m = fresh_metrics();
    m.size = {1920, 1080};
    set_chat_flags(m, {true, false, false});
    return m;
}

// What a picture of the state shows: its texts in drawing order and its shape count.
struct Drawn {
    std::vector<std::string> texts;
    std::size_t surfaces = 0;
    // Equality takes the texts in order, duplicates included, and the number of surfaces. A
    // surface that merely moves or changes colour leaves two pictures equal.
    bool operator==(const Drawn&) const = default;
};

// The state must come from metrics like the ones drawn with, or layout and content disagree. The
// default argument is built anew on each call, so no caller can alter another's metrics.
Drawn draw(const WorldHudState& s, hud_layout::HudMetrics m = desktop()) {
    const front::FrontFrame frame = scene_frame(m, true, s);
    Drawn d;
    for (const auto& t : frame.texts) d.texts.push_back(t.text);
    d.surfaces = frame.surfaces.size();
    return d;
}

// Matches a whole text run, not a part: "G" is not found inside a longer text, which lets the
// prompt tests look for a bare key label.
bool shows(const Drawn& d, std::string_view text) {
    return std::find(d.texts.begin(), d.texts.end(), text) != d.texts.end();
}

TEST(ReviewScenes, TheSampleFollowsTheInputKindAndChatFlags) {
    hud_layout::HudMetrics m = desktop();
    WorldHudState keys = sample_scene(m);
    EXPECT_EQ(keys.slots[4].key.label, "Q");
    EXPECT_EQ(keys.slots[13].key.label, "E");
    // The outer parentheses keep the macro from splitting its argument at the comma inside the
    // braces. Equality covers the glyph as well as the label.
    EXPECT_EQ(keys.interact_key, (world_hud::KeyHint{"G", 0}));
    EXPECT_EQ(keys.roll_hint, "Alt · Roll");
    EXPECT_EQ(keys.chat.lines.size(), 3u);
    EXPECT_TRUE(keys.chat.open);
    EXPECT_EQ(keys.slots[8].name, "Camp");
    EXPECT_EQ(keys.slots[0].label, "Brand");
    // Changing the metrics leaves the state already built untouched, so the sample has to be taken
    // again for the gamepad.
    m.input_kind = hud_layout::kGamepad;
    set_chat_flags(m, {false, true, false});
    const WorldHudState pad = sample_scene(m);
    EXPECT_EQ(pad.slots[7].key.label, "DpadLeft");
    EXPECT_EQ(pad.interact_key, (world_hud::KeyHint{"X", 1}));
    EXPECT_TRUE(pad.roll_hint.empty());
    EXPECT_FALSE(pad.chat.open);
    EXPECT_TRUE(pad.chat.shown);
    m.input_kind = hud_layout::kRemote;
    EXPECT_EQ(sample_scene(m).focus_key, (world_hud::KeyHint{"Play/Pause", 4}));
}

TEST(ReviewScenes, PairsOutsideTheVocabularyChangeNothing) {
    const WorldHudState base = sample_scene(desktop());
    const Drawn plain = draw(base);
    // The first entry spells out std::pair so that the list has a deducible element type; the
    // plain braced entries then convert to it. "Vital" and "Rain" are there for their capitals, as
    // matching is case-sensitive.
    for (const auto& [key, value] : {std::pair{"chat", "open"}, {"vital", "rest"}, {"sky", "Rain"}, {"Vital", "low"},
                                     {"prompt", "nothing"}}) {
        SCOPED_TRACE(std::string(key) + "=" + value);
        WorldHudState s = base;
        apply_scene_value(s, key, value);
        // The states are compared through their pictures, since WorldHudState defines no equality
        // of its own.
        EXPECT_EQ(draw(s), plain);
    }
}

TEST(ReviewScenes, NamedChangesReachTheirParts) {
    struct Case {
        std::string_view key, value;
        std::string_view shown;  // a text the picture then holds, when any
    };
    const Case cases[] = {
        {"alert", "warning", "Warning · Sign-in is slow at the moment."},
        {"alert", "urgent", "Restart in 00:42 — Harbour lighting fix"},
        {"alert", "countdown", "Restart in 14:59 — Back about 21:00"},
        {"vital", "loading", "Loading character"},
        {"slot", "toast", "You cannot mount indoors."},
        {"level", "gain", "+10 XP"},
    };
    const WorldHudState base = sample_scene(desktop());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + std::string(c.value));
        WorldHudState s = base;
        apply_scene_value(s, c.key, c.value);
        const Drawn d = draw(s);
        EXPECT_TRUE(shows(d, c.shown)) << ::testing::PrintToString(d.texts);
        // The unchanged sample must lack the text, otherwise finding it after the change would
        // prove nothing.
        EXPECT_FALSE(shows(draw(base), c.shown));
    }
}

TEST(ReviewScenes, LevelUpShowsTheGainAndTheBanner) {
    WorldHudState s = sample_scene(desktop());
    // The gain goes first so that the level-up has a side text to replace: "+10 XP" must give way
    // to "+300 XP".
    apply_scene_value(s, "level", "gain");
    apply_scene_value(s, "level", "up");
    // Asserted rather than expected, because the lines below dereference the optional.
    ASSERT_TRUE(s.level_row);
    EXPECT_EQ(s.level_row->side_text, "+300 XP");
    EXPECT_EQ(s.level_row->level, 5);
    EXPECT_EQ(s.level_row->experience, 40u);
    EXPECT_EQ(s.level_row->needed, 5000u);
    EXPECT_EQ(s.banners[2].text, "Level 5");
    const Drawn d = draw(s);
    EXPECT_TRUE(shows(d, "+300 XP"));
    EXPECT_GE(std::count(d.texts.begin(), d.texts.end(), "Level 5"), 2) << "the row and the banner";
}

TEST(ReviewScenes, DownedWithoutAPromptOnlyEndsTheHealth) {
    WorldHudState s = sample_scene(desktop());
    // The cast takes the prompt away, which sets up the state where being downed has nothing to
    // turn into a card.
    apply_scene_value(s, "fight", "cast");
    EXPECT_FALSE(s.prompt);
    const Drawn before = draw(s);
    apply_scene_value(s, "breath", "downed");
    EXPECT_EQ(s.health.health, 0u);
    EXPECT_FALSE(s.prompt);
    // Health falling to 0 alters neither a text nor the surface count, so the picture stays equal
    // although the state changed.
    EXPECT_EQ(draw(s), before);
    // With the prompt it offers the sanctuary instead.
    WorldHudState with = sample_scene(desktop());
    apply_scene_value(with, "breath", "downed");
    ASSERT_TRUE(with.prompt);
    EXPECT_EQ(with.prompt->action_label, "Wake at the sanctuary");
    EXPECT_TRUE(with.prompt->target_name.empty());
}

TEST(ReviewScenes, PromptStatesTheCardAndTheCastPanelAreDrawn) {
    struct Case {
        const char* key;
        const char* value;
        std::vector<std::string> shown;   // texts the picture holds
        std::vector<std::string> hidden;  // texts of the rest picture it leaves out
    };
    // An empty list checks nothing on its side: the loading sky is tested just by the place label
    // vanishing. The working prompt also lists "Opening" as hidden, so its own label "Cutting"
    // must stand in for the one the loading prompt shows.
    const Case cases[] = {
        {"prompt", "rest", {"G", "Harvest", "Moonthorn"}, {}},
        {"prompt", "disabled", {"G", "Harvest", "Too far away"}, {}},
        {"prompt", "error", {"Your bags are full"}, {"Harvest", "G"}},
        {"prompt", "protected", {"This cannot be touched."}, {"Harvest", "G"}},
        {"prompt", "loading", {"Opening", "Moonthorn"}, {"G", "Harvest"}},
        {"prompt", "working", {"Cutting"}, {"G", "Opening", "Harvest"}},
        {"prompt", "unbound", {"No key set"}, {"Harvest", "Moonthorn"}},
        {"breath", "downed", {"Downed", "You are down.", "Wake at the sanctuary"}, {"Harvest", "G"}},
        {"fight", "prompt", {"Flare", "Harvest"}, {}},
        {"fight", "cast", {"Flare"}, {"Harvest"}},
        {"sky", "rest", {"Marrowgate"}, {}},
        {"sky", "loading", {}, {"Marrowgate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // A fresh sample for each case keeps one change from leaking into the next.
        WorldHudState s = sample_scene(desktop());
        apply_scene_value(s, c.key, c.value);
        const Drawn d = draw(s);
        for (const std::string& t : c.shown) EXPECT_TRUE(shows(d, t)) << t;
        for (const std::string& t : c.hidden) EXPECT_FALSE(shows(d, t)) << t;
    }
}

TEST(ReviewScenes, GhostAppendsTwoLinesAndChatChangesCloseTheBox) {
    WorldHudState s = sample_scene(desktop());
    apply_scene_value(s, "chat", "ghost");
    // Three sample lines plus two make five. The assertion stops the test before indexes 3 and 4
    // could run past the end.
    ASSERT_EQ(s.chat.lines.size(), 5u);
    EXPECT_EQ(s.chat.lines[0].text, "The path is clear.");
    EXPECT_EQ(s.chat.lines[3].channel, play::ChatChannel::System);
    // 0.5 is exact in binary, so comparing floats with plain equality is sound here.
    EXPECT_EQ(s.chat.lines[3].opacity, 0.5f);
    EXPECT_EQ(s.chat.lines[4].name, "Tobin");
    EXPECT_EQ(s.chat.unread, (std::array<std::uint64_t, 3>{0, 1, 0}));
    EXPECT_FALSE(s.chat.open);
    WorldHudState pinned = sample_scene(desktop());
    apply_scene_value(pinned, "chat", "pinned");
    EXPECT_FALSE(pinned.chat.open);
    EXPECT_TRUE(pinned.chat.shown);
    EXPECT_TRUE(pinned.chat.pinned);
    // The enlarged flag belongs to the HUD state, not to the chat panel that holds open, shown and
    // pinned.
    EXPECT_TRUE(pinned.chat_large);
}

TEST(ReviewScenes, SlotChangesAndEmptySlot) {
    WorldHudState s = sample_scene(desktop());
    apply_scene_value(s, "slot", "on");
    EXPECT_TRUE(s.slots[0].active);
    // "on" toggles instead of setting: the same pair applied a second time switches the slot off
    // again.
    apply_scene_value(s, "slot", "on");
    EXPECT_FALSE(s.slots[0].active);
    apply_scene_value(s, "slot", "error");
    // State 2 is kSlotRefused; the change also puts up the notice that explains the refusal.
    EXPECT_EQ(s.slots[0].state, 2);
    EXPECT_EQ(s.notice, "You cannot mount indoors.");
    apply_scene_value(s, "slot", "empty");
    // Emptying a slot keeps its key label, since the key still belongs to the position, while
    // label, macro mark and icon go.
    EXPECT_EQ(s.slots[0].key.label, "1");
    EXPECT_TRUE(s.slots[0].label.empty());
    EXPECT_FALSE(s.slots[0].bound_to_macro);
    EXPECT_EQ(s.slots[0].icon, world_hud::kNoIcon);
}

// The bar draws a slot's kind as its figure, whatever the slot holds.
TEST(ReviewScenes, EverySampleSlotShowsTheFigureOfItsKind) {
    for (const std::uint8_t input : {hud_layout::kKeyboardMouse, hud_layout::kGamepad}) {
        SCOPED_TRACE(int(input));
        hud_layout::HudMetrics m = desktop();
        m.input_kind = input;
        const front::FrontFrame frame = scene_frame(m, true, sample_scene(m));
        // Lays out the same metrics a second time to learn where the cells are; the drawn frame's
        // marks carry a position but are not matched to slots by number here.
        const hud_layout::HudFrame hud = hud_layout::hud_frame(m);
        // The four abilities and "Use" are kind 2, "Harvest" kind 1 and "Mount" kind 0; the
        // macros and the empty slots show no figure.
        const std::map<std::uint64_t, std::uint8_t> kinds{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 1}, {5, 2}, {14, 0}};
        std::size_t abilities = 0;
        for (const hud_layout::SlotCell& cell : hud.slots) {
            const auto [x, y, w, h] = cell.rect;
            std::vector<std::uint8_t> drawn;
            for (const front::FrontMark& mark : frame.marks) {
                // The position is taken as the mark's top left corner, so half the size leads to
                // its centre. A mark at 100 with size 40 has its centre at 120, inside a cell
                // running from 90 to 150.
                const float cx = mark.position[0] + mark.size / 2;
                const float cy = mark.position[1] + mark.size / 2;
                if (cx > x && cx < x + w && cy > y && cy < y + h) drawn.push_back(mark.kind);
            }
            const auto kind = kinds.find(cell.slot);
            // Comparing whole lists demands exactly one mark of the right kind in a listed slot
            // and none in any other, so a stray second figure fails too.
            EXPECT_EQ(drawn, kind == kinds.end() ? std::vector<std::uint8_t>{} : std::vector{kind->second})
                << "slot " << cell.slot;
            if (cell.slot < 4) ++abilities;
        }
        // Guards the loop above, which would pass without checking anything if the layout gave no
        // slots.
        EXPECT_EQ(abilities, 4u) << "the bar shows the four ability slots";
    }
}

TEST(AnnouncementCards, WarningAndCountdownTitles) {
    const world_hud::Announcement warning = announcements::warning_card("Roads closed");
    EXPECT_EQ(warning.title, "Warning · Roads closed");
    EXPECT_TRUE(warning.body.empty());
    EXPECT_FALSE(warning.urgent);
    // The time arrives as finished text and goes into the title unchanged; the last argument
    // becomes the urgent flag.
    const world_hud::Announcement countdown = announcements::countdown_card("01:05", "Back soon", true);
    EXPECT_EQ(countdown.title, "Restart in 01:05 — Back soon");
    EXPECT_TRUE(countdown.body.empty());
    EXPECT_TRUE(countdown.urgent);
}

}  // namespace
}  // namespace qm::review
