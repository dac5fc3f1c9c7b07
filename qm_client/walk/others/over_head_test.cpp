// test-labels: verification markers
#include "qm_client/walk/others/over_head.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "qm_render/scene/scene.hpp"

namespace qm::markers {
namespace {

using namespace std::chrono_literals;

// The pill test gives this id as the source of two effects, which is how a skill comes to be shown
// by its own name.
constexpr std::uint64_t kOwnId = 1;
constexpr std::uint16_t kWolf = 5;
constexpr std::uint16_t kBaker = 1;

// Bodies 1.8 m tall: model 0 for players, a wolf and a townsperson.
scene::Scene small_world() {
    scene::Scene s;
    s.bodies = std::vector<character::Body>(3);
    for (character::Body& b : *s.bodies) b.height = 1.8f;
    s.creatures[kWolf] = 1;
    s.creature_names[kWolf] = "Grey wolf";
    s.resident_bodies[kBaker] = 2;
    return s;
}

// The highlight is the flag a player needs for a plate: the first test clears it and expects none.
// The other two builders start from here and change one code each.
walk::WalkEntity player(std::string name, walk::DPoint at) {
    walk::WalkEntity e;
    e.name = std::move(name);
    e.shown_position = at;
    e.highlight = 1;
    return e;
}

// The name stays empty on purpose: the plate's text "Grey wolf" comes from the scene's creature
// names, looked up by this code.
walk::WalkEntity wolf(walk::DPoint at) {
    walk::WalkEntity e = player("", at);
    e.secondary_code = kWolf;
    return e;
}

// The primary code is what makes a townsperson, and it comes back in the talk button.
walk::WalkEntity baker(walk::DPoint at) {
    walk::WalkEntity e = player("", at);
    e.primary_code = kBaker;
    return e;
}

// The camera looks along +x from 1.6 m over the own character at the origin.
struct Rig {
    scene::Scene scene = small_world();
    walk::EntityTable entities;
    // It has neither a name nor a model, and the plate counts expected below include none for it.
    OwnPlateSource own{"", std::nullopt, kOwnId};
    PlateSettings settings;
    MarkerHud hud;
    // Carried from one draw to the next, since fades run from what the last frame left here. A
    // test that needs a plate without history passes a cache of its own.
    PlateCache cache;
    std::vector<ui::Rect> panels;  // what the plates keep clear of
    // Well past the clock's epoch, which is the value a default `PlateEntry::changed` holds, so
    // times set a few seconds before it are still ordinary ones.
    PlateClock::time_point t0 = PlateClock::time_point{} + 1000s;

    Rig() {
        hud.now = t0;
        hud.safe.size = {1920.0f, 1080.0f};
    }

    // Built anew for each draw, so a change to `panels` takes effect on the next one. It points at
    // the rig's scene and must not outlive the rig. The own position stays at its default, the
    // origin.
    MarkerView view() const {
        MarkerView v;
        v.scene = &scene;
        v.camera.eye = {0.0, 1.6, 0.0};
        v.width = 1920;
        v.height = 1080;
        v.panels = panels;
        return v;
    }
    // Time does not move here: a test advances `hud.now` itself, and two draws without that fall
    // on the same instant.
    MarkerStats draw(front::FrontFrame& out, std::vector<MarkerButton>* buttons = nullptr) {
        MarkerStats stats;
        std::vector<MarkerButton> b = draw_markers(out, stats, entities, own, settings, hud, view(), cache);
        if (buttons != nullptr) *buttons = std::move(b);
        return stats;
    }
    // The frame is thrown away, but the cache is still updated, so this also serves to start a
    // fade.
    MarkerStats draw() {
        front::FrontFrame out;
        return draw(out);
    }
    // The alpha of the first text of a plate drawn once the fade-in is over.
    float settled_alpha(const std::string& name) {
        // The first draw only puts the plate in the cache at opacity 0. The 200 ms step is longer
        // than the 80 ms fade, so the alpha read from the second draw is the distance fade alone.
        draw();
        hud.now += 200ms;
        front::FrontFrame out;
        draw(out);
        for (const front::FrontText& t : out.texts) {
            if (t.text == name) return t.colour[3];
        }
        // No real alpha is negative, so a missing plate fails the comparison instead of passing
        // for a faded one.
        return -1.0f;
    }
};

TEST(OverHeadPlates, TheTargetShowsWhateverItsSettingAndDistance) {
    struct Case {
        const char* what;
        walk::WalkEntity e;
        bool players;
        bool target;
        std::size_t plates;
    } cases[] = {
        {"a flagged player", player("Mira", {10, 0, 0}), true, false, 1},
        {"with player plates off", player("Mira", {10, 0, 0}), false, false, 0},
        {"off, but the current target", player("Mira", {10, 0, 0}), false, true, 1},
        {"a player without a flag", [] { auto e = player("Mira", {10, 0, 0}); e.highlight = 0; return e; }(), true,
         false, 0},
        {"a nameless player", player("", {10, 0, 0}), true, false, 0},
        {"40 m off", player("Mira", {40, 0, 0}), true, false, 0},
        {"a target 60 m off", player("Mira", {60, 0, 0}), true, true, 1},
        {"a target behind the camera", player("Mira", {-10, 0, 0}), true, true, 1},
        {"a NaN position", player("Mira", {NAN, 0, 0}), true, true, 0},
    };
    // Each case gets a new rig, so no plate cached by one can fade out in the next and be counted
    // there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.entities[7] = c.e;
        rig.settings.players = c.players;
        if (c.target) rig.hud.target = 7;
        EXPECT_EQ(rig.draw().plates, c.plates);
    }
}

TEST(OverHeadPlates, ARiderPlateStandsOverItsMount) {
    // The name's top edge on screen for a wolf 10 m ahead, standing or riding a mount whose
    // body is twice as tall.
    const auto name_top = [](bool riding) {
        Rig rig;
        // The scene starts with bodies 0 to 2, so the one added here has index 3, which the mount
        // entry below refers to.
        rig.scene.bodies->push_back(character::Body{});
        rig.scene.bodies->back().height = 3.6f;
        rig.scene.mounts[9].body = 3;
        walk::WalkEntity e = wolf({10, 0, 0});
        // Without a sample there is no mount code, and the wolf stands on its own body of 1.8 m.
        // With one, the newest sample's mount decides the body, here 3.6 m tall.
        if (riding) {
            walk::TrackSample sample;
            sample.movement.mount_code = 9;
            e.track.push_back(sample);
        }
        rig.entities[7] = e;
        front::FrontFrame out;
        rig.draw(out);
        for (const front::FrontText& t : out.texts) {
            if (t.text == "Grey wolf") return t.rect[1];
        }
        ADD_FAILURE() << "no plate";
        // 0 would pass as a very high plate in the comparison below, so it is the recorded failure
        // that makes a missing plate count.
        return 0.0f;
    };
    const float standing = name_top(false);
    const float riding = name_top(true);
    // Screen y grows downward, so the higher plate has the smaller top edge.
    EXPECT_LT(riding, standing - 50.0f) << "1.8 m higher at 10 m is far more than 50 pixels";
}

TEST(OverHeadPlates, PlatesFadeOverTheirLastFiveMetres) {
    struct Case {
        const char* what;
        walk::WalkEntity e;
        bool target;
        std::string name;
        float alpha;
    } cases[] = {
        {"near", player("Mira", {20, 0, 0}), false, "Mira", 1.0f},
        {"at 37.5 m", player("Mira", {37.5, 0, 0}), false, "Mira", 0.5f},
        {"a creature target 60 m off", wolf({60, 0, 0}), true, "Grey wolf", 1.0f},
        {"a player target 38 m off", player("Mira", {38, 0, 0}), true, "Mira", 0.4f},
    };
    // The fade is (40 - distance) / 5, measured from the own position and not from the eye: 37.5 m
    // gives 2.5 / 5 = 0.5, where the eye 1.6 m up would give about 0.493. Being the target spares
    // the creature at 60 m the fade, but the player at 38 m still gets 2 / 5 = 0.4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.entities[7] = c.e;
        if (c.target) rig.hud.target = 7;
        EXPECT_NEAR(rig.settled_alpha(c.name), c.alpha, 1e-4f);
    }
}

TEST(OverHeadPlates, TheFartherOfTwoOnOneSpotShowsItsPipUnlessSelected) {
    for (const bool select : {false, true}) {
        SCOPED_TRACE(select);
        Rig rig;
        rig.entities[7] = player("Near", {10, 0, 0});
        // Only 0.2 m behind the first, so the two plates want nearly the same place on screen. The
        // nearer one keeps it and this one shrinks to a pip, unless it is selected; then both are
        // full plates.
        rig.entities[8] = player("Far", {10.2, 0, 0});
        if (select) rig.hud.selected = 8;
        const MarkerStats stats = rig.draw();
        EXPECT_EQ(stats.plates, select ? 2u : 1u);
        EXPECT_EQ(stats.pips, select ? 0u : 1u);
    }
}

TEST(OverHeadPlates, TownsfolkWithinReachGetATalkButton) {
    struct Case {
        double x;
        bool button;
    } cases[] = {{3.9, true}, {4.1, false}};
    // The two distances lie on either side of the 4 m reach. Only the button depends on it: the
    // plate is expected in both cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Rig rig;
        rig.hud.ui_scale = 1.5f;
        rig.entities[7] = baker({c.x, 0, 0});
        std::vector<MarkerButton> buttons;
        front::FrontFrame out;
        const MarkerStats stats = rig.draw(out, &buttons);
        EXPECT_EQ(stats.plates, 1u);
        ASSERT_EQ(buttons.size(), c.button ? 1u : 0u);
        if (c.button) {
            EXPECT_EQ(buttons[0].entity, 7u);
            EXPECT_EQ(buttons[0].primary_code, kBaker);
            // At an interface scale of 1.5 this is 44 units a side, so the button has to grow with
            // the scale.
            EXPECT_GE(buttons[0].rect.width, 66.0f);
            EXPECT_GE(buttons[0].rect.height, 66.0f);
        }
    }
}

TEST(OverHeadPlates, AGonePlateFadesOutAndAReturningOneResumesItsFade) {
    Rig rig;
    rig.entities[7] = player("Mira", {10, 0, 0});
    rig.draw();
    rig.hud.now += 200ms;
    rig.draw();
    const auto alpha = [&] {
        front::FrontFrame out;
        rig.draw(out);
        // Only one plate exists in this test, so the first text is its name; -1 stands for nothing
        // drawn at all.
        return out.texts.empty() ? -1.0f : out.texts.front().colour[3];
    };
    // The draws above have finished the fade-in, so the way out starts from full opacity.
    rig.entities.clear();
    EXPECT_NEAR(alpha(), 1.0f, 1e-4f);  // the fade starts on the first frame without it
    rig.hud.now += 40ms;                // half way: k = 0.5, 1 - k^3 = 0.875 of the way out
    EXPECT_NEAR(alpha(), 0.125f, 1e-4f);
    // Back within the fade: it starts again from there.
    rig.entities[7] = player("Mira", {10, 0, 0});
    // The frame on which it returns shows no jump: the opacity reached so far becomes the start of
    // the new fade.
    EXPECT_NEAR(alpha(), 0.125f, 1e-4f);
    rig.hud.now += 40ms;
    // From 0.125 there is 0.875 left to go, and half the fade time covers 0.875 of that: 0.125 +
    // 0.765625 = 0.890625.
    EXPECT_NEAR(alpha(), 0.125f + 0.875f * 0.875f, 1e-4f);
    rig.entities.clear();
    // This draw is needed before time moves on, because the fade-out counts from the first frame
    // without the character.
    alpha();
    rig.hud.now += 80ms;
    // At exactly 80 ms the fade is over: nothing is drawn and the entry leaves the cache.
    EXPECT_EQ(alpha(), -1.0f);
    EXPECT_TRUE(rig.cache.plates.empty());
}

TEST(OverHeadPlates, APlateWithNoPlaceClearOfThePanelsGoesAtOnce) {
    // A plate and, on the same spot, a pip; then a panel over the whole window.
    Rig rig;
    rig.entities[7] = player("Near", {10, 0, 0});
    rig.entities[8] = player("Far", {10.2, 0, 0});
    rig.draw();
    rig.hud.now += 200ms;
    front::FrontFrame before;
    const MarkerStats shown = rig.draw(before);
    ASSERT_EQ(shown.plates, 1u);
    ASSERT_EQ(shown.pips, 1u);
    ASSERT_FALSE(before.texts.empty());
    rig.panels = {{0, 0, 1920, 1080}};
    // Well inside the 80 ms fade, so a plate that faded out in the usual way would still be
    // visible in the next frame.
    rig.hud.now += 10ms;
    front::FrontFrame after;
    const MarkerStats hidden = rig.draw(after);
    EXPECT_EQ(hidden.plates + hidden.pips, 0u);
    // Nothing of either fades out over the panel.
    EXPECT_TRUE(after.surfaces.empty());
    EXPECT_TRUE(after.texts.empty());
    EXPECT_TRUE(rig.cache.plates.empty());
    // Clear again, the plate comes back as a new one, fading in.
    rig.panels.clear();
    front::FrontFrame back;
    rig.draw(back);
    ASSERT_FALSE(back.texts.empty());
    EXPECT_EQ(back.texts.front().text, "Near");
    // No time has passed since the panel went, and the fade starts from 0 instead of resuming,
    // because the entry was dropped and not kept as for a character that leaves.
    EXPECT_NEAR(back.texts.front().colour[3], 0.0f, 1e-4f);
}

TEST(OverHeadPlates, ANewSafeAreaDropsEveryCachedPlate) {
    Rig rig;
    rig.entities[7] = player("Mira", {10, 0, 0});
    rig.entities[8] = wolf({12, 0, 3});
    rig.draw();
    EXPECT_EQ(rig.cache.plates.size(), 2u);
    // The clock stands still from here on, so a fade running out cannot be what empties the cache;
    // only the changed size can.
    rig.entities.clear();
    rig.hud.safe.size = {1280.0f, 720.0f};
    rig.draw();
    EXPECT_TRUE(rig.cache.plates.empty());
}

TEST(OverHeadPlates, EffectPillsNameTheOwnSkillOrTheEffectKind) {
    Rig rig;
    rig.entities[7] = wolf({10, 0, 0});
    blows::Blows b;
    b.skill_names.push_back({"", "", "", "Frost bite"});
    const auto at = rig.t0;
    // The entries are deliberately not in the order the pills are expected in.
    b.effects[7] = {
        {at, at + 5500ms, 99, 0, 0, 1},                          // "Harm", another's, 6 s left
        {at, at + 1200ms, kOwnId, (std::uint32_t{0} << 16) | 1, 0, 3},  // own skill, 1.2 s: tenths
        {at, at + 9s, kOwnId, 0, 0, 200},                         // no text for the kind: no pill
    };
    // `Rig::draw` leaves `blows` null, so the view is filled in by hand. It only points at `b`,
    // which must live through the draw.
    MarkerView v = rig.view();
    v.blows = &b;
    front::FrontFrame out;
    MarkerStats stats;
    // One draw is enough to read the texts: a new plate is appended to the frame even while its
    // opacity is still 0.
    draw_markers(out, stats, rig.entities, rig.own, rig.settings, rig.hud, v, rig.cache);
    std::vector<std::string> texts;
    for (const front::FrontText& t : out.texts) texts.push_back(t.text);
    // The own skill comes before "Harm", although it was listed after it. 5.5 s left reads as 6,
    // while 1.2 s keeps its tenth.
    EXPECT_EQ(texts, (std::vector<std::string>{"Grey wolf", "Frost bite 1.2", "Harm 6"}));
}

// A casting character's bar hangs 2 below its plate, as wide as the plate and 4 high, and fills
// with the share of the cast gone by: nothing before it starts, full once it is over.
TEST(OverHeadPlates, ACastBarUnderThePlateFillsWithTheCastsProgress) {
    struct Case {
        const char* name;
        std::chrono::milliseconds since_start;
        std::chrono::milliseconds length;
        float share;
    };
    const Case cases[] = {
        {"a quarter through", 500ms, 2000ms, 0.25f},
        {"not yet started", -300ms, 2000ms, 0.0f},
        {"over", 2500ms, 2000ms, 1.0f},
        {"of no length", 0ms, 0ms, 1.0f},
    };
    // The share is the time since the start over the length: 500 / 2000 = 0.25. A negative time
    // puts the start after `now`, and a length of 0 must give a full bar, not a division by zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.entities[7] = wolf({10, 0, 0});
        front::FrontFrame plain;
        MarkerStats stats;
        // Drawn without casts first, to learn the plate's rectangle and how many surfaces it takes
        // by itself.
        draw_markers(plain, stats, rig.entities, rig.own, rig.settings, rig.hud, rig.view(), rig.cache);
        ASSERT_FALSE(plain.surfaces.empty());
        const front::FrontSurface plate = plain.surfaces.front();

        blows::Blows b;
        b.casts[7] = blows::CastState{rig.t0 - c.since_start, rig.t0 - c.since_start + c.length, {}, 0};
        MarkerView v = rig.view();
        v.blows = &b;
        // A fresh cache gives this draw the same empty start as the plain one, so the cast is the
        // only difference between the two frames.
        PlateCache cache;
        front::FrontFrame out;
        draw_markers(out, stats, rig.entities, rig.own, rig.settings, rig.hud, v, cache);
        ASSERT_EQ(out.surfaces.size(), plain.surfaces.size() + 2) << "a track and its fill";
        EXPECT_EQ(out.surfaces.front().rect, plate.rect);
        // The bar's two surfaces come last in the frame, the track before its fill, so that the
        // fill lies on top.
        const front::FrontSurface& track = out.surfaces[out.surfaces.size() - 2];
        const front::FrontSurface& fill = out.surfaces.back();
        const float x = plate.rect[0], bottom = plate.rect[1] + plate.rect[3], width = plate.rect[2];
        EXPECT_FLOAT_EQ(track.rect[0], x);
        EXPECT_FLOAT_EQ(track.rect[1], bottom + 2.0f);
        EXPECT_FLOAT_EQ(track.rect[2], width);
        EXPECT_FLOAT_EQ(track.rect[3], 4.0f);
        EXPECT_FLOAT_EQ(track.radius, 2.0f);
        EXPECT_FLOAT_EQ(fill.rect[0], x);
        EXPECT_FLOAT_EQ(fill.rect[1], bottom + 2.0f);
        EXPECT_NEAR(fill.rect[2], c.share * width, 1e-3f);
        EXPECT_FLOAT_EQ(fill.rect[3], 4.0f);
        EXPECT_NE(fill.fill, track.fill) << "the fill takes its own colour";
    }
}

TEST(PlateUnit, TheHudScaleKeepsSmallTextReadable) {
    EXPECT_FLOAT_EQ(plate_unit(1.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(plate_unit(2.0f, 1.0f, 1.0f), 2.0f);
    // Halving the HUD scale takes the unit to 0.75 and not to 0.5. In the next case a text scale
    // of 0 still has to give a finite value.
    EXPECT_FLOAT_EQ(plate_unit(1.0f, 0.5f, 1.0f), 0.75f);
    EXPECT_FLOAT_EQ(plate_unit(1.0f, 1.0f, 0.0f), 75.0f);
}

TEST(MarkersLine, CountsSinceTheLastLine) {
    // All eight values differ, so two counts printed in each other's place would show.
    EXPECT_EQ(markers_line({3, 1, 2, 4, 5, 6, 7, 8}),
              "walk_markers plates=3 pips=1 talk=2 labels=4 floaters=5 particles=6 trails=7 log=8\n");
}

}  // namespace
}  // namespace qm::markers
