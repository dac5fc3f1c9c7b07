// test-labels: world_hud hud_draw walk_input
// The walk's interaction prompt and cast as the world HUD draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "qm_client/hud/parts/frame_draw.hpp"
#include "qm_client/hud/parts/painter.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/pick/reach.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::pick {
namespace {

using namespace std::chrono_literals;
using hud_layout::Rect;

// A front rect is x, y, width, height. Half a pixel of slack on each side absorbs rounding in the
// layout.
bool within(const front::Rect& r, const Rect& box) {
    return r[0] >= box.x - 0.5f && r[1] >= box.y - 0.5f && r[0] + r[2] <= box.x + box.width + 0.5f &&
           r[1] + r[3] <= box.y + box.height + 0.5f;
}

// Drives the prompt from the walk to the drawn frame. A test fills the walk's reach state,
// hand_to_hud passes it to the play's HUD, and frame() refreshes and composes that HUD into texts
// and surfaces, which the helpers then search.
struct PromptHud : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    walk::WalkClock::time_point t0 = walk::WalkClock::now();
    MacroBook book;

    void SetUp() override {
        walk.play = play::Play::create({}, {});
        play::Play& p = *walk.play;
        p.walk_bindings = world_hud::walk_bindings().bindings;
        p.snapshot.character = Character{};
        p.snapshot.character->name = "Wrenna";
        // Any value above 0 keeps the character out of the downed card, which one test brings up
        // by setting 0.
        p.snapshot.character->hp = 50;
        p.panel_open = 0;
        // The same size that frame() composes for.
        play::note_window(p, 1920, 1080, 1.0);
        walk.phase = walk::phase::InWorld{};
        walk.frame.own = walk::OwnReport{};
    }

    play::Play& play() { return *walk.play; }

    // The HUD of this frame after the walk handed it the reach's prompt.
    front::FrontFrame frame(walk::WalkClock::time_point now) {
        // The refresh comes before the compose, which draws from the state left in the play.
        world_hud::refresh(play(), 0.0, SkyState{}, false, book, {}, now);
        std::optional<front::FrontFrame> f = world_hud::compose(play(), {1920, 1080}, 1.0f);
        // ASSERT_TRUE needs a void function, so a failed compose is recorded here and an empty
        // frame returned; the caller's own checks then fail without reading an empty optional.
        EXPECT_TRUE(f.has_value());
        return f ? std::move(*f) : front::FrontFrame{};
    }

    // Sets the prompt directly, without the search for things in reach. An age of 0.5 s lies past
    // the 80 ms fade, so the prompt is fully opaque.
    void reach(walk::PromptRecord record, bool work = false) {
        walk.acting.reach.prompt = std::move(record);
        walk.acting.reach.fade = walk::PromptFade{0.5f, true, t0};
        // Tests call this several times, so the label of earlier work has to be cleared.
        walk.acting.reach.work_label.reset();
        if (work) walk.acting.reach.work_label = "hud_felling";
        hand_to_hud(walk);
    }

    // Only valid once a frame with a prompt has been composed: neither the kept frame nor the pill
    // is checked here.
    const Rect& box() const { return *walk.play->hud.kept_frame->center_pill; }

    // Matches the whole text and returns the first hit. The pointer reaches into the frame, which
    // must outlive it.
    static const front::FrontText* text(const front::FrontFrame& f, std::string_view s) {
        const auto it = std::find_if(f.texts.begin(), f.texts.end(), [&](const front::FrontText& t) { return t.text == s; });
        return it == f.texts.end() ? nullptr : &*it;
    }
    // The surfaces drawn inside the prompt's box.
    std::vector<const front::FrontSurface*> inside(const front::FrontFrame& f) const {
        // Keeps the frame's order, so front() is the first surface listed in the box, which the
        // tests take as the row or the bubble.
        std::vector<const front::FrontSurface*> out;
        for (const front::FrontSurface& s : f.surfaces)
            if (within(s.rect, box())) out.push_back(&s);
        return out;
    }
};

TEST_F(PromptHud, APlantInReachShowsItsKeyAndPickInThePill) {
    const PlantEntry plant{7, {2.0, 0.0, 0.0}, 4.0f, 1};
    reach(*prompt_for(walk, {plant}, {}, nearest_character(walk)));
    const front::FrontFrame f = frame(t0);
    // Has to stop the test on failure, since box() dereferences the pill.
    ASSERT_TRUE(play().hud.kept_frame->center_pill) << "the prompt box is placed";
    const front::FrontText* key = text(f, "G");
    const front::FrontText* label = text(f, "Pick");
    ASSERT_NE(key, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(within(key->rect, box()));
    EXPECT_TRUE(within(label->rect, box()));
    EXPECT_LT(key->rect[0], label->rect[0]) << "the key comes first";
    EXPECT_FLOAT_EQ(label->colour[3], 1.0f);
}

// Takes one walk through four states in turn: out of the world, refused, working and downed. Each
// block composes its own frame, and the changes made for one state carry over to the next unless
// they are undone.
TEST_F(PromptHud, ModesAndTheDownedCard) {
    // Not in the world: a dashed row without shadow, its label soft.
    walk.doors = {DoorState{3, {1.0, 0.0, 0.0}, 0, 1}};
    walk.phase = walk::phase::Reconnecting{};
    // Goes through the walk's own search for things in reach, where reach() would set the prompt
    // by hand.
    things_in_reach(walk, t0);
    ASSERT_TRUE(play().hud.prompt);
    EXPECT_EQ(play().hud.prompt->kind, 1);
    {
        const front::FrontFrame f = frame(t0);
        const auto surfaces = inside(f);
        ASSERT_FALSE(surfaces.empty());
        const front::FrontSurface& row = *surfaces.front();
        EXPECT_TRUE(row.dash.has_value());
        EXPECT_FALSE(row.shadow.has_value());
        ASSERT_NE(text(f, strings::text("door_use_open")), nullptr);
    }
    // Back in the world, so the later states aren't drawn as the dashed row.
    walk.phase = walk::phase::InWorld{};

    // A refusal notice: the bubble in the notice colours and nothing else.
    reach(walk::PromptRecord{"game_61022", 2, std::nullopt, std::string("Your bags are full")});
    {
        const front::FrontFrame f = frame(t0);
        const front::FrontText* notice = text(f, "Your bags are full");
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->colour, parts::hud_palette(false).notice_text);
        EXPECT_EQ(text(f, "Pick"), nullptr);
        EXPECT_EQ(text(f, "G"), nullptr);
        const auto surfaces = inside(f);
        ASSERT_FALSE(surfaces.empty());
        EXPECT_EQ(surfaces.front()->fill, parts::hud_palette(false).notice_fill);
    }

    // Felling at 0.4: the opening label in the warning colour and a track 40 % filled.
    reach(walk::PromptRecord{"hud_fell_tree", 3, std::string("hud_felling"), std::nullopt, 0.4f}, true);
    {
        const front::FrontFrame f = frame(t0);
        const front::FrontText* opening = text(f, strings::text("hud_felling"));
        ASSERT_NE(opening, nullptr);
        EXPECT_EQ(opening->colour, parts::night_theme().caution);
        EXPECT_EQ(text(f, "G"), nullptr) << "work under way shows no key";
        const Rect& p = box();
        const float u = play().hud.kept_frame->unit;
        // The track is 224 units wide but never wider than the pill. At unit 1 in a wide enough
        // pill, the 0.4 bar is 89.6 px.
        const float tw = std::min(224 * u, p.width);
        // Nothing names the track, so it is found by its shape: the expected width, with its lower
        // edge on the pill's. The bar is taken to be the surface right after it.
        const auto track = std::find_if(f.surfaces.begin(), f.surfaces.end(), [&](const front::FrontSurface& s) {
            return std::fabs(s.rect[2] - tw) < 0.01f && std::fabs(s.rect[1] + s.rect[3] - (p.y + p.height)) < 0.01f;
        });
        ASSERT_NE(track, f.surfaces.end());
        const auto bar = std::next(track);
        ASSERT_NE(bar, f.surfaces.end());
        EXPECT_NEAR(bar->rect[2], 0.4f * tw, 0.01f);
        EXPECT_EQ(bar->fill, parts::night_theme().caution);
    }

    // Downed: the card with its title, the description and the wake button.
    walk.play->snapshot.character->hp = 0;
    things_in_reach(walk, t0 + 1s);
    ASSERT_TRUE(play().hud.prompt);
    EXPECT_TRUE(play().hud.prompt->card);
    {
        const front::FrontFrame f = frame(t0 + 1s);
        EXPECT_NE(text(f, strings::text("hud_downed_label")), nullptr);
        EXPECT_NE(text(f, strings::text("hud_downed")), nullptr);
        const front::FrontText* wake = text(f, strings::text("hud_wake_sanctuary"));
        ASSERT_NE(wake, nullptr);
        EXPECT_EQ(wake->colour, parts::night_theme().surface);
    }
}

TEST_F(PromptHud, WithoutAnInteractionKeyTheRowWarns) {
    // Removes every binding of the interact action, not just the first, so that no key is left to
    // show. Bindings with another kind of target give a null get_if and stay.
    play().walk_bindings.erase(std::remove_if(play().walk_bindings.begin(), play().walk_bindings.end(),
                                              [](const settings::Binding& b) {
                                                  const auto* a = std::get_if<settings::target::Action>(&b.target);
                                                  return a && a->action == world_hud::kActionInteract;
                                              }),
                               play().walk_bindings.end());
    const PlantEntry plant{7, {2.0, 0.0, 0.0}, 4.0f, 1};
    reach(*prompt_for(walk, {plant}, {}, nearest_character(walk)));
    const front::FrontFrame f = frame(t0);
    const front::FrontText* warning = text(f, strings::text("hud_no_key"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->colour, parts::night_theme().caution);
    EXPECT_EQ(text(f, "Pick"), nullptr);
    // The dash takes the place of the key's name, beside the warning that replaces the label.
    EXPECT_NE(text(f, strings::text("hud_dash")), nullptr) << "an empty key cap";
    const bool icon = std::any_of(f.marks.begin(), f.marks.end(), [](const front::FrontMark& m) {
        return m.kind == static_cast<std::uint8_t>(icons::FigureKind::warning);
    });
    EXPECT_TRUE(icon);
}

TEST_F(PromptHud, ThePromptFadesInAndOutOverEightyMilliseconds) {
    struct Case {
        const char* name;
        bool present;
        float age;
        float alpha;
    };
    // Half of the 80 ms gives 1 - 0.5 * 0.5 * 0.5 = 0.875 on the way in and the rest, 0.125, on
    // the way out. An infinite age counts as a finished fade.
    for (const Case& c : {Case{"just shown", true, 0.04f, 0.875f}, Case{"just left", false, 0.04f, 0.125f},
                          Case{"long shown", true, 5.0f, 1.0f}, Case{"unknown age", true, INFINITY, 1.0f}}) {
        SCOPED_TRACE(c.name);
        walk::PromptRecord record{"game_61022"};
        record.present = c.present;
        walk.acting.reach.prompt = record;
        // Only the age is replaced; the direction of the fade comes from the record's present
        // flag.
        walk.acting.reach.fade.clock = c.age;
        hand_to_hud(walk);
        const front::FrontFrame f = frame(t0);
        const front::FrontText* label = text(f, "Pick");
        ASSERT_NE(label, nullptr);
        EXPECT_NEAR(label->colour[3], c.alpha, 1e-4f);
    }
    // With reduced motion the fade jumps to its end.
    walk.acting.reach.fade.clock = 0.01f;
    walk.acting.reach.prompt->present = true;
    hand_to_hud(walk);
    // Set on the HUD after the hand-over. By the curve above, an age of 0.01 s would otherwise
    // give an alpha of only about 0.33.
    play().hud.reduced_motion = true;
    const front::FrontFrame f = frame(t0);
    EXPECT_FLOAT_EQ(text(f, "Pick")->colour[3], 1.0f);
}

TEST_F(PromptHud, ARunningCastFillsTheProgressPanel) {
    Combat c;
    CombatAbility flare;
    flare.name = "Flare";
    c.abilities = {flare};
    // The 0 picks Flare from the abilities. The span is 1000 long with 600 left, so 400 of 1000
    // has passed and the fraction is 0.4.
    c.cast = std::pair<std::uint8_t, Span>{0, Span{1000, 600}};
    const auto now = world_hud::HudClock::now();
    play().hud.combat = world_hud::TimedCombat{c, now};
    // The same instant stamps the combat and the refresh, so no time passes between them to move
    // the fraction.
    world_hud::refresh(play(), 0.0, SkyState{}, false, book, {}, now);
    ASSERT_TRUE(play().hud.progress_panel);
    EXPECT_NEAR(play().hud.progress_panel->fraction, 0.4f, 1e-3f);
    const std::optional<front::FrontFrame> f = world_hud::compose(play(), {1920, 1080}, 1.0f);
    ASSERT_TRUE(f);
    // This panel has its own box, pill_label, apart from the prompt's center_pill.
    const std::optional<Rect>& panel = play().hud.kept_frame->pill_label;
    ASSERT_TRUE(panel) << "the panel's box is placed without a prompt";
    const front::FrontText* label = text(*f, "Flare");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(within(label->rect, *panel));
    // The track is the panel less 24 units, and at least one pixel wide.
    const float track = std::max(panel->width - 24 * play().hud.kept_frame->unit, 1.0f);
    // The bar is recognised by its accent fill inside the panel.
    const auto bar = std::find_if(f->surfaces.begin(), f->surfaces.end(), [&](const front::FrontSurface& s) {
        return s.fill == parts::night_theme().accent && within(s.rect, *panel);
    });
    ASSERT_NE(bar, f->surfaces.end());
    EXPECT_NEAR(bar->rect[2], 0.4f * track, 0.5f);

    // Work keeps to the prompt's own track: no panel for it.
    play().hud.combat.reset();
    reach(walk::PromptRecord{"hud_fell_tree", 3, std::string("hud_felling"), std::nullopt, 0.5f}, true);
    world_hud::refresh(play(), 0.0, SkyState{}, false, book, {}, now);
    EXPECT_FALSE(play().hud.progress_panel);

    // A cast of no length counts as one millisecond long; the panel stays at an empty track.
    c.cast = std::pair<std::uint8_t, Span>{0, Span{0, 600}};
    play().hud.combat = world_hud::TimedCombat{c, now};
    world_hud::refresh(play(), 0.0, SkyState{}, false, book, {}, now);
    ASSERT_TRUE(play().hud.progress_panel);
    // With 600 left of a 1 ms cast the plain fraction would be -599, so exactly 0 shows that it is
    // held at the lower end.
    EXPECT_EQ(play().hud.progress_panel->fraction, 0.0f);
}

}  // namespace
}  // namespace qm::pick
