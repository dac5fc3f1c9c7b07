// test-labels: service_points world_hud pick hud_draw walk_frame townsfolk gpu verification
// The sample's service points in a walk on the sample pack, on the validated software device:
// the walk reads the pack's "services.bin" and its spots are those points; the compass and the
// minimap find them, the prompt and the interact key follow the spots under the player, the
// pick finds a spot under the pointer. The ring under the target follows the theme, and the
// townsfolk panel's overline lasts as long as the talk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/play/list_sheet/list_sheet.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/townsfolk/testing/fixture.hpp"
#include "qm_client/play/townsfolk_requests.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/blows/ground_arcs.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/pick/actions.hpp"
#include "qm_client/walk/pick/hover.hpp"
#include "qm_client/walk/pick/project.hpp"
#include "qm_client/walk/pick/reach.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/service_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/front/text_chars.hpp"
#include "qm_render/world/renderer.hpp"
#include "tools/packgen/sample_pack.hpp"
#include "tools/packgen/services_writer.hpp"

// Named apart: the folder's test files are compiled in batches.
namespace qm::walk::services_test {
namespace {

using namespace std::chrono_literals;

// The sample's mailbox is the fourth of its service points.
constexpr std::uint64_t kMailbox = 3;
// Another player's entity, no resident.
constexpr std::uint64_t kOtherPlayer = 41;

class ServiceSpotsGpu : public walk_testing::ServiceWalkGpu {
protected:
    // Where the top of the mailbox's spot stands in the window, seen from the walk's camera.
    std::optional<std::array<float, 2>> mailbox_on_screen() const {
        const std::optional<CameraView> camera = frame_camera(walk_->frame);
        if (!camera || !walk_->spots) return std::nullopt;
        const pick::InteractionSpot& mailbox = (*walk_->spots)[kMailbox];
        return pick::project_point(*camera, kWidth, kHeight, DVec3{mailbox.x, mailbox.y + 2.0, mailbox.z});
    }
};

TEST_F(ServiceSpotsGpu, TheSampleServicesAreTheSpotsTheCompassNamesAndTheMinimapMarks) {
    Walk& walk = *walk_;
    ASSERT_FALSE(walk.spots.has_value());
    stand_at(0.0f, packgen::kSampleSpawnZ);
    ASSERT_TRUE(walk.frame.services.has_value());

    // The spots are the pack's points, in its order, kind for kind.
    std::vector<pick::InteractionSpot> expected;
    for (const formats::ServicePoint& p : packgen::sample_services().points) {
        expected.push_back({p.position.x, p.position.y, p.position.z, p.radius, static_cast<std::uint8_t>(p.kind)});
    }
    ASSERT_TRUE(walk.spots.has_value());
    EXPECT_EQ(*walk.spots, expected);
    EXPECT_EQ((*walk.spots)[kMailbox].kind, static_cast<std::uint8_t>(pick::SpotKind::mailbox));

    // From the start the shrine, 64 m away toward -x and -z, is the nearest marker of the map.
    const world_hud::WorldHudState& hud = walk.play->hud;
    ASSERT_TRUE(hud.place.has_value());
    EXPECT_EQ(hud.place->label, strings::text("map_shrine"));
    EXPECT_NEAR(hud.place->distance, std::hypot(50.0, 40.0), 1e-3);
    // Its bearing from -z is 308.7 degrees; the compass counts from +z.
    EXPECT_NEAR(hud.place->bearing, 540.0 - (360.0 + std::atan2(-50.0, 40.0) * 180.0 / std::numbers::pi), 1e-3);
    const std::string first = last_hud_line();
    EXPECT_NE(first.find(" place=" + strings::text("map_shrine")), std::string::npos) << first;

    // By the mailbox the compass names it, and the minimap marks the spots around.
    stand_at(9.5f, 24.5f);
    ASSERT_TRUE(hud.place.has_value());
    EXPECT_EQ(hud.place->label, strings::text("map_mailbox"));
    walk.frame.diagnostic_mark = now() - 3s;
    stand_at(9.5f, 24.5f);
    const std::string line = last_hud_line();
    const std::size_t markers = line.find(" minimap_markers=");
    ASSERT_NE(markers, std::string::npos) << line;
    // The bank, the mailbox, the auctioneer, the first flight point and the shrine lie within
    // the nearest zoom's 80 m; the second flight point does not.
    EXPECT_GE(std::stoul(line.substr(markers + 17)), 3u) << line;
    EXPECT_TRUE(line.ends_with(" place=" + strings::text("map_mailbox"))) << line;
}

// What the interact key does where the player stands.
enum class Interacts : std::uint8_t { request, chooser, shrine };

TEST_F(ServiceSpotsGpu, TheSpotsUnderThePlayerChooseThePromptAndWhatTheInteractKeyDoes) {
    Walk& walk = *walk_;
    stand_at(0.0f, packgen::kSampleSpawnZ);
    ASSERT_TRUE(walk.spots.has_value());
    ASSERT_TRUE(tx_.send(WorldEvent{world_event::TownsfolkCode{packgen::kSampleResident, packgen::kSampleResidentCode}}));
    std::uint32_t resident_tick = 100;
    struct Case {
        const char* where;
        float x, z;
        std::optional<std::string> prompt;
        std::vector<std::uint8_t> in_reach;  // the townsfolk panel's services, in its order
        Interacts interacts;
        std::array<float, 2> resident{0.0f, -200.0f};  // where the sample's resident stands
        std::array<float, 2> player{0.0f, -220.0f};    // where another player stands
    };
    const std::vector<Case> cases{
        {"away from every spot", 12.0f, 32.0f, std::nullopt, {}, Interacts::request},
        {"by the mailbox alone", 9.5f, 24.5f, "service_use_mailbox", {2}, Interacts::request},
        {"between the mailbox and the auctioneer", 14.0f, 24.0f, "townsfolk_services", {2, 3}, Interacts::chooser},
        {"between the bank and the mailbox", 11.0f, 22.0f, "townsfolk_services", {0, 2}, Interacts::chooser},
        {"by the bank alone", 8.0f, 18.0f, "service_use_bank", {0}, Interacts::request},
        {"by the first flight point", 40.0f, -6.0f, "service_use_flight", {1}, Interacts::request},
        {"by the shrine", -50.0f, 62.0f, "service_use_shrine", {4}, Interacts::shrine},
        // The resident's services come with a lone spot's: the key offers the choice, and so
        // does the prompt.
        {"by the mailbox, the resident 3 m off", 9.5f, 24.5f, "townsfolk_services", {2}, Interacts::chooser,
         {9.5f, 27.5f}},
        {"by the mailbox, the resident 4.5 m off", 9.5f, 24.5f, "service_use_mailbox", {2}, Interacts::request,
         {9.5f, 29.0f}},
        // Another player beside a lone spot: the prompt offers the services, and the key opens
        // them, with no resident to talk to.
        {"by the mailbox, another player 3 m off", 9.5f, 24.5f, "townsfolk_services", {2}, Interacts::chooser,
         {0.0f, -200.0f}, {9.5f, 27.5f}},
        {"by the shrine, another player 3 m off", -50.0f, 62.0f, "townsfolk_services", {4}, Interacts::chooser,
         {0.0f, -200.0f}, {-50.0f, 65.0f}},
        {"by the mailbox, another player 4.5 m off", 9.5f, 24.5f, "service_use_mailbox", {2}, Interacts::request,
         {0.0f, -200.0f}, {9.5f, 29.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        wire::ChangedSlot slot;
        slot.entity_id = packgen::kSampleResident;
        slot.tick = ++resident_tick;
        slot.record.x = static_cast<std::int32_t>(c.resident[0] * 64);
        slot.record.y = static_cast<std::int32_t>(kGround * 64);
        slot.record.z = static_cast<std::int32_t>(c.resident[1] * 64);
        wire::ChangedSlot other = slot;
        other.entity_id = kOtherPlayer;
        other.record.x = static_cast<std::int32_t>(c.player[0] * 64);
        other.record.z = static_cast<std::int32_t>(c.player[1] * 64);
        ASSERT_TRUE(tx_.send(WorldEvent{world_event::Movements{{slot, other}}}));
        stand_at(c.x, c.z);
        const std::optional<PromptRecord>& prompt = walk.acting.reach.prompt;
        EXPECT_EQ(prompt ? std::optional(prompt->text) : std::nullopt, c.prompt);
        EXPECT_EQ(walk.play->townsfolk.services_in_reach, c.in_reach);

        // The interact key, in the next frame.
        townsfolk::TownsfolkState& asked = walk.play->townsfolk_requests;
        walk.play->hud.pending_use.emplace_back(3, 0);
        stand_at(c.x, c.z);
        const bool requested = std::exchange(walk.host_link->lock()->toggle, 0) == 1;
        EXPECT_EQ(requested, c.interacts == Interacts::request);
        EXPECT_EQ(asked.chooser.has_value(), c.interacts == Interacts::chooser);
        if (asked.chooser) {
            EXPECT_EQ(asked.chooser->kinds, c.in_reach);
            EXPECT_EQ(asked.chooser->resident_found, std::hypot(c.resident[0] - c.x, c.resident[1] - c.z) <= 4.0f);
        }
        const bool shrine = std::ranges::any_of(
            asked.requests, [](const townsfolk::Request& r) { return std::holds_alternative<townsfolk::request::Service>(r); });
        EXPECT_EQ(shrine, c.interacts == Interacts::shrine);
        // The next place starts with nothing asked.
        asked.chooser.reset();
        asked.requests.clear();
    }
}

TEST_F(ServiceSpotsGpu, ThePickFindsTheMailboxUnderThePointerAndActsOnItOrWalksThere) {
    Walk& walk = *walk_;
    struct Case {
        const char* where;
        float x, z;
        bool in_reach;
    };
    for (const Case& c : {Case{"in its reach", 9.5f, 24.5f, true}, Case{"12 m short of it", 0.0f, 24.0f, false}}) {
        SCOPED_TRACE(c.where);
        // Through the jump the view looks on along +x: the camera never turns round to face
        // the character from where its eye stood before.
        for (int i = 0; i < 600; ++i) {
            stand_at(c.x, c.z);
            const std::optional<CameraView> view = frame_camera(walk.frame);
            ASSERT_TRUE(view.has_value());
            EXPECT_LT(std::abs(view->yaw), 0.5) << "frame " << i;
            const std::optional<PlaybackFrame>& shown = walk.frame.shown;
            if (shown && std::hypot(shown->position[0] - c.x, shown->position[2] - c.z) < 1e-3) break;
        }
        // The pointer aims from where the camera comes to rest.
        settle_at(c.x, c.z);
        ASSERT_TRUE(walk.spots.has_value());
        const std::optional<std::array<float, 2>> at = mailbox_on_screen();
        ASSERT_TRUE(at.has_value());
        const std::optional<pick::PickHit> hit = pick::pick_at(walk, (*at)[0], (*at)[1], now());
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->player_in_spot, c.in_reach);
        ASSERT_TRUE(hit->target.has_value());
        const auto* spot = std::get_if<pick::target::Spot>(&*hit->target);
        ASSERT_NE(spot, nullptr);
        EXPECT_EQ(*spot, (pick::target::Spot{kMailbox, static_cast<std::uint8_t>(pick::SpotKind::mailbox), c.in_reach}));

        // The pointer resting there in the next frame takes the mailbox's badge, and the shape
        // that says whether it is in reach. (A pointer kept still reuses its last pick a while.)
        walk.acting.pointer.cache.reset();
        walk.pointer.cursor = std::array<double, 2>{(*at)[0], (*at)[1]};
        walk.pointer_inside = true;
        stand_at(c.x, c.z);
        ASSERT_TRUE(walk.acting.pointer.glyph.has_value());
        EXPECT_EQ(walk.acting.pointer.glyph->shape, c.in_reach ? 1 : 0);
        walk.pointer.cursor.reset();

        const pick::PointerAction action = pick::action_for(*hit->target, hit->player_in_spot);
        pick::perform(walk, action, now());
        if (c.in_reach) {
            EXPECT_TRUE(std::holds_alternative<pick::pointer_action::Interact>(action));
            EXPECT_EQ(std::exchange(walk.host_link->lock()->toggle, 0), 1);
        } else {
            EXPECT_EQ(action, pick::PointerAction{pick::pointer_action::WalkTo{pick::walk_target::Spot{kMailbox}}});
            ASSERT_TRUE(walk.walk_to.has_value());
            EXPECT_EQ(walk.walk_to->target, pick::WalkTarget{pick::walk_target::Spot{kMailbox}});
            EXPECT_EQ(walk.host_link->lock()->toggle, 0);
        }
    }
}

// The pick's wait after the townsfolk sheet closes runs on the frames' clock, however far the
// machine's clock stands from it: an hour ahead here.
TEST_F(ServiceSpotsGpu, ThePointerPicksAgainOnceTheSheetHasSettledByTheFramesClock) {
    Walk& walk = *walk_;
    settle_at(9.5f, 24.5f);
    const std::optional<std::array<float, 2>> at = mailbox_on_screen();
    ASSERT_TRUE(at.has_value());
    walk.reduced_motion = 0;  // the wait is skipped with reduced motion
    walk.frame.clock = [steps = walk.frame.clock] { return steps() + 1h; };
    walk.pointer.cursor = std::array<double, 2>{(*at)[0], (*at)[1]};
    walk.pointer_inside = true;
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "closed 0.1 s ago" : "just closed");
        walk.play->townsfolk_requests.closed_at = frame_now(walk.frame) - (settled ? 100ms : 0ms);
        walk.acting.pointer.cache.reset();
        stand_at(9.5f, 24.5f);
        ASSERT_TRUE(walk.acting.pointer.glyph.has_value());
        // In reach, the mailbox gives the pointer its shape; picked nothing, the plain pointer.
        EXPECT_EQ(walk.acting.pointer.glyph->shape, settled ? 1 : kGlyphPointer);
    }
}

TEST_F(ServiceSpotsGpu, TheRingUnderTheTargetTakesTheThemesColoursAndIsNotDrawnUnderTheDead) {
    Walk& walk = *walk_;
    namespace we = world_event;
    // Another character 3 m ahead, long due at its newest sample.
    ASSERT_TRUE(tx_.send(WorldEvent{we::Welcome{20, 0, 8, 0}}));
    tick_ = 1200;
    ASSERT_TRUE(tx_.send(WorldEvent{we::SnapshotTick{now() - 10s, 1000}}));
    wire::ChangedSlot slot;
    slot.entity_id = 7;
    slot.tick = 1100;
    slot.record.x = 3 * 64;
    slot.record.y = static_cast<std::int32_t>(kGround * 64);
    slot.record.z = static_cast<std::int32_t>(packgen::kSampleSpawnZ * 64);
    ASSERT_TRUE(tx_.send(WorldEvent{we::Movements{{slot}}}));
    Combat combat;
    combat.max_hp = 100;
    combat.target = CombatTarget{7, "Boar", 30, 50, 0, {}, {}, 0};
    walk.play->snapshot.combat = combat;

    // The ring's three arcs stand where the target is drawn.
    const auto ring = [&]() {
        std::vector<world::GroundArc> out;
        const auto& drawn = walk.world_renderer->characters();
        const auto target = std::ranges::find(drawn, std::uint64_t{7}, &character::CharacterDraw::entity_key);
        if (target == drawn.end()) return out;
        for (const world::GroundArc& a : walk.world_renderer->ground_arcs()) {
            if (a.position == target->position) out.push_back(a);
        }
        return out;
    };
    struct Case {
        const char* what;
        bool day;
        std::uint8_t state;
        std::optional<std::uint8_t> palette;  // none: no ring
    };
    for (const Case& c : {Case{"by night", false, 0, 0}, Case{"by day", true, 0, 1},
                          Case{"dead, by day", true, kTargetDead, std::nullopt}}) {
        SCOPED_TRACE(c.what);
        walk.interface.day_theme = c.day;
        walk.play->snapshot.combat->target->state = c.state;
        stand_at(0.0f, packgen::kSampleSpawnZ);
        ASSERT_EQ(std::ranges::count(walk.world_renderer->characters(), std::uint64_t{7},
                                     &character::CharacterDraw::entity_key),
                  1);
        const std::vector<world::GroundArc> arcs = ring();
        if (!c.palette) {
            EXPECT_TRUE(arcs.empty());
            continue;
        }
        ASSERT_EQ(arcs.size(), 3u);
        const std::array<world::GroundArc, 3> theme = markers::target_ground_ring({}, 0.0f, *c.palette);
        for (const world::GroundArc& a : arcs) EXPECT_EQ(a.colour, theme[0].colour);
        // The day's ring is not the night's.
        EXPECT_NE(theme[0].colour, markers::target_ground_ring({}, 0.0f, *c.palette == 0 ? 1 : 0)[0].colour);
    }
}

WalkEntity resident_at(double x, double z, std::uint16_t code) {
    WalkEntity e;
    TrackSample s;
    s.movement.x = static_cast<std::int32_t>(std::lround(x * 64));
    s.movement.z = static_cast<std::int32_t>(std::lround(z * 64));
    e.track.push_back(s);
    e.primary_code = code;
    return e;
}

const front::FrontText* text_of(const front::FrontFrame& frame, const std::string& text) {
    const auto found = std::ranges::find(frame.texts, text, &front::FrontText::text);
    return found == frame.texts.end() ? nullptr : &*found;
}

TEST(TalkOverline, TheTalksHeaderCarriesItsOverlineAndTheMailSheetAfterTheTalkDoesNot) {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    const WalkClock::time_point t0 = WalkClock::now();
    walk.play = townsfolk::testing::talk_play();
    play::Play& p = *walk.play;
    p.snapshot.character = Character{};
    p.snapshot.character->hp = 50;
    walk.phase = phase::InWorld{};
    walk.frame.own = OwnReport{};
    walk.entities.emplace(5, resident_at(0.0, 3.0, 1));
    walk.entities.emplace(6, resident_at(3.0, 0.0, 2));
    const std::string overline = text::upper_case(strings::text("townsfolk_label"));

    // A click on the resident begins the talk; the walk's next reach step opens its panel.
    pick::perform(walk, pick::pointer_action::Talk{5, 1}, t0);
    pick::things_in_reach(walk, t0);
    ASSERT_TRUE(p.townsfolk.talk.has_value());
    ASSERT_TRUE(p.townsfolk.panel_open);
    {
        const front::FrontFrame panel = townsfolk::draw_panel(p, {1920, 1080}, 1.0f);
        const front::FrontText* line = text_of(panel, overline);
        const front::FrontText* title = text_of(panel, p.townsfolk.talk->name);
        ASSERT_NE(line, nullptr);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(line->rect[0], title->rect[0]);
        EXPECT_LT(line->rect[1] + line->rect[3], title->rect[1]) << "the overline stands over the title";
        EXPECT_GT(line->letter_spacing, 0.0f);
    }

    // Another resident's talk ends this one and keeps the overline for itself.
    pick::perform(walk, pick::pointer_action::Talk{6, 2}, t0);
    pick::things_in_reach(walk, t0);
    ASSERT_TRUE(p.townsfolk.talk.has_value());
    EXPECT_EQ(p.townsfolk.talk->resident, 6u);
    EXPECT_NE(text_of(townsfolk::draw_panel(p, {1920, 1080}, 1.0f), overline), nullptr);

    // Goodbye ends the talk, and the mailbox the world opens afterwards has no overline.
    townsfolk::apply_command(p, townsfolk::TownsfolkCommand::of(townsfolk::command_kind::Goodbye), 0, 1);
    pick::things_in_reach(walk, t0);
    EXPECT_FALSE(p.townsfolk.talk.has_value());
    EXPECT_TRUE(p.overline.empty());
    auto [tx, rx] = channel::unbounded<WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    ServicePanel mail;
    mail.kind = 1;
    ASSERT_TRUE(tx.send(WorldEvent{world_event::ServicePanel{mail}}));
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(receive::apply_world_events(walk, out, out).has_value());
    std::fclose(out);
    ASSERT_EQ(p.panel_open, 1);
    ASSERT_TRUE(std::holds_alternative<play::panel_kind::Market>(p.panel));
    const list_sheet::ListSheetLayout sheet = list_sheet::layout_fitted(p, {1920, 1080}, 1.0f);
    EXPECT_EQ(sheet.title, strings::text("service_mailbox"));
    EXPECT_FALSE(sheet.overline.has_value());
}

}  // namespace
}  // namespace qm::walk::services_test
