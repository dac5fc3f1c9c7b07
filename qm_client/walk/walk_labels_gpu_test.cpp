// test-labels: verification world_hud hud_draw walk_frame markers world_map gpu
// What the walk writes over the world among the sample's service points, on the validated
// software device: the labels of the spots and the resident's plate keep clear of the glance
// panel and the spots' labels of one another; a plate stands over the head of the body its
// character is drawn with and keeps clear of the state tiles; a door's label is picked only
// while it shows; the compass names only what the world has let the player discover.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <vector>

#include "qm_client/hud/parts/glance_draw.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/hud_view/build_view.hpp"
#include "qm_client/walk/hud_view/overlays.hpp"
#include "qm_client/walk/hud_view/world_labels.hpp"
#include "qm_client/walk/others/labels.hpp"
#include "qm_client/walk/others/markers.hpp"
#include "qm_client/walk/others/plates.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/pick/project.hpp"
#include "qm_client/walk/testing/service_walk.hpp"
#include "qm_client/walk/world_map/world_map.hpp"
#include "qm_proto/wire/discovery.hpp"
#include "qm_render/world/renderer.hpp"
#include "tools/packgen/sample_cast.hpp"
#include "tools/packgen/sample_pack.hpp"

// Named apart: the folder's test files are compiled in batches.
namespace qm::walk::labels_test {
namespace {

using namespace std::chrono_literals;

ui::Rect rect_of(const front::Rect& r) { return {r[0], r[1], r[2], r[3]}; }

bool near(float a, float b) { return std::fabs(a - b) < 1e-3f; }

// A spot's or door's label as drawn: its plate, the surface behind its name and second line.
struct DrawnLabel {
    std::string name;
    std::string second;
    ui::Rect plate;
};

// The labels of a frame: a name a spot or a door is labelled with, over a plate 50 units tall
// whose top is 4 units above it (the name's line is 26 units), with the second line under it.
std::vector<DrawnLabel> drawn_labels(const front::FrontFrame& frame) {
    const std::set<std::string> names{strings::text("service_flight"), strings::text("service_mailbox"),
                                      strings::text("service_auctioneer"), strings::text("service_shrine"),
                                      strings::game_text(61005), strings::text("door_name")};
    std::vector<DrawnLabel> out;
    for (std::size_t i = 0; i < frame.texts.size(); ++i) {
        const front::FrontText& t = frame.texts[i];
        if (!names.contains(t.text) || t.font != text::FontChoice::InterSemiBold) continue;
        const float unit = t.rect[3] / 26.0f;
        const ui::Rect plate{t.rect[0], t.rect[1] - 4 * unit, t.rect[2], 50 * unit};
        const bool backed = std::ranges::any_of(frame.surfaces, [&](const front::FrontSurface& s) {
            return near(s.rect[0], plate.x) && near(s.rect[1], plate.y) && near(s.rect[2], plate.width) &&
                   near(s.rect[3], plate.height);
        });
        if (!backed || i + 1 >= frame.texts.size()) continue;
        out.push_back({t.text, frame.texts[i + 1].text, plate});
    }
    return out;
}

bool inside(const front::Rect& in, const front::Rect& out) {
    constexpr float e = 1e-3f;
    return in[0] >= out[0] - e && in[1] >= out[1] - e && in[0] + in[2] <= out[0] + out[2] + e &&
           in[1] + in[3] <= out[1] + out[3] + e;
}

// What the overlays write over the world, piece by piece: a surface that lies in no other (a
// label's plate, a character's, a state tile, a pip) with the texts written in it.
struct Piece {
    ui::Rect rect;
    std::vector<std::string> texts;
};

// The pieces, and the texts that lie in none.
struct Pieces {
    std::vector<Piece> pieces;
    std::vector<std::string> loose;
};

Pieces pieces_of(const front::FrontFrame& f) {
    std::vector<std::size_t> outer;
    for (std::size_t i = 0; i < f.surfaces.size(); ++i) {
        const front::Rect& r = f.surfaces[i].rect;
        const bool held = std::ranges::any_of(std::views::iota(std::size_t{0}, f.surfaces.size()), [&](std::size_t j) {
            const front::Rect& o = f.surfaces[j].rect;
            return j != i && inside(r, o) && (!inside(o, r) || j < i);
        });
        if (!held) outer.push_back(i);
    }
    Pieces out;
    for (const std::size_t i : outer) out.pieces.push_back({rect_of(f.surfaces[i].rect), {}});
    for (const front::FrontText& t : f.texts) {
        const auto holder = std::ranges::find_if(out.pieces, [&](const Piece& p) {
            return inside(t.rect, {p.rect.x, p.rect.y, p.rect.width, p.rect.height});
        });
        if (holder == out.pieces.end()) {
            out.loose.push_back(t.text);
        } else {
            holder->texts.push_back(t.text);
        }
    }
    return out;
}

// No piece on another, no text on a piece but its own nor on a text of another piece.
void expect_apart(const front::FrontFrame& f) {
    const Pieces pieces = pieces_of(f);
    const std::vector<Piece>& p = pieces.pieces;
    const auto named = [](const Piece& piece) { return piece.texts.empty() ? std::string("(no text)") : piece.texts.front(); };
    for (std::size_t i = 0; i < p.size(); ++i) {
        for (std::size_t j = i + 1; j < p.size(); ++j) {
            EXPECT_FALSE(markers::overlaps_open(p[i].rect, p[j].rect)) << named(p[i]) << " on " << named(p[j]);
        }
    }
    const auto holder_of = [&](const front::FrontText& t) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (inside(t.rect, {p[i].rect.x, p[i].rect.y, p[i].rect.width, p[i].rect.height})) return i;
        }
        return std::nullopt;
    };
    for (std::size_t a = 0; a < f.texts.size(); ++a) {
        const front::FrontText& t = f.texts[a];
        const std::optional<std::size_t> own = holder_of(t);
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (own == i) continue;
            EXPECT_FALSE(markers::overlaps_open(rect_of(t.rect), p[i].rect)) << "\"" << t.text << "\" on " << named(p[i]);
        }
        for (std::size_t b = a + 1; b < f.texts.size(); ++b) {
            const front::FrontText& other = f.texts[b];
            if (own && own == holder_of(other)) continue;
            EXPECT_FALSE(markers::overlaps_open(rect_of(t.rect), rect_of(other.rect)))
                << "\"" << t.text << "\" on \"" << other.text << "\"";
        }
    }
}

// The state tiles of a frame of overlays: the squares the HUD unit makes 26 units wide.
std::vector<ui::Rect> tiles_of(const front::FrontFrame& f, float unit) {
    std::vector<ui::Rect> tiles;
    for (const front::FrontSurface& s : f.surfaces) {
        if (near(s.rect[2], 26 * unit) && near(s.rect[3], 26 * unit)) tiles.push_back(rect_of(s.rect));
    }
    return tiles;
}

// The walk among the sample's services with the sample's resident, as the offline world places
// her: 2 m ahead of the spawn.
class WorldLabelsGpu : public walk_testing::ServiceWalkGpu {
protected:
    void SetUp() override {
        ServiceWalkGpu::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        namespace we = world_event;
        ASSERT_TRUE(tx_.send(WorldEvent{we::Welcome{20, 0, 8, 0}}));
        tick_ = 1200;
        ASSERT_TRUE(tx_.send(WorldEvent{we::SnapshotTick{now() - 10s, 1000}}));
        ASSERT_TRUE(tx_.send(WorldEvent{we::TownsfolkCode{packgen::kSampleResident, packgen::kSampleResidentCode}}));
        wire::ChangedSlot slot;
        slot.entity_id = packgen::kSampleResident;
        slot.tick = 1100;
        slot.record.x = static_cast<std::int32_t>(packgen::kSampleResidentAhead * 64);
        slot.record.y = static_cast<std::int32_t>(kGround * 64);
        slot.record.z = static_cast<std::int32_t>(packgen::kSampleSpawnZ * 64);
        ASSERT_TRUE(tx_.send(WorldEvent{we::Movements{{slot}}}));
        // The world has found her in sight.
        ASSERT_TRUE(tx_.send(WorldEvent{we::SightResults{{{packgen::kSampleResident, true}}}}));
    }

    // The resident moves to (x, z), facing along `heading` (ten bits to a turn).
    void place_resident(float x, float z, std::uint16_t heading = 0) {
        wire::ChangedSlot slot;
        slot.entity_id = packgen::kSampleResident;
        slot.tick = ++resident_tick_;
        slot.record.x = static_cast<std::int32_t>(x * 64);
        slot.record.y = static_cast<std::int32_t>(kGround * 64);
        slot.record.z = static_cast<std::int32_t>(z * 64);
        slot.record.heading = heading;
        ASSERT_TRUE(tx_.send(WorldEvent{world_event::Movements{{slot}}}));
    }

    // Another player, named and seen by the world, standing at (x, z) drawn with the body its
    // build code gives.
    void place_player(std::uint64_t id, const std::string& name, std::uint16_t build, float x, float z) {
        namespace we = world_event;
        ASSERT_TRUE(tx_.send(WorldEvent{we::BuildCode{id, build}}));
        ASSERT_TRUE(tx_.send(WorldEvent{we::Name{id, name}}));
        wire::ChangedSlot slot;
        slot.entity_id = id;
        slot.tick = 1100;
        slot.record.x = static_cast<std::int32_t>(x * 64);
        slot.record.y = static_cast<std::int32_t>(kGround * 64);
        slot.record.z = static_cast<std::int32_t>(z * 64);
        ASSERT_TRUE(tx_.send(WorldEvent{we::Movements{{slot}}}));
        ASSERT_TRUE(tx_.send(WorldEvent{we::SightResults{{{id, true}}}}));
    }

    // The resident's name as her plate writes it.
    std::string resident_name() {
        if (walk_->world_renderer->continent() == nullptr) return {};
        const scene::Scene& scene = walk_->world_renderer->continent()->scene;
        const std::size_t index = packgen::kSampleResidentCode - 1u;
        if (index >= scene.townsfolk.residents.size()) return {};
        return strings::try_text(scene.townsfolk.residents[index].name_key).value_or(strings::text("townsfolk_label"));
    }

    // What the world's overlays of the frame just drawn write, on a frame of their own, laid as
    // the HUD view lays them: clear of the HUD's boxes and of `glance`.
    front::FrontFrame overlays(std::optional<ui::Rect> glance) {
        front::FrontFrame out;
        out.day = walk_->play->hud.day;
        walk_->acting.marker_buttons.clear();
        walk_hud::world_overlays(*walk_, *walk_->play, out, &*walk_->play->hud.kept_frame, glance, walk::FrameClock::now());
        return out;
    }

    std::uint32_t resident_tick_ = 1100;

    // The HUD view of the frame just drawn at (x, z), built as the walk frame builds it.
    walk_hud::HudView hud_view(float x, float z) {
        walk_hud::HudViewInput input;
        input.surface = {kWidth, kHeight};
        input.camera_yaw = walk_->input.camera_yaw;
        input.player = {x, z};
        input.minimap_picture = last_hud_line().find(" minimap=1") != std::string::npos;
        input.minimap_centre = {x, z};
        walk_->acting.marker_buttons.clear();
        std::optional<walk_hud::HudView> view = walk_hud::build_view(*walk_, input, *walk_->play, walk::frame_now(walk_->frame));
        EXPECT_TRUE(view.has_value());
        return view ? std::move(*view) : walk_hud::HudView{};
    }
};

TEST_F(WorldLabelsGpu, LabelsAndPlatesKeepClearOfTheGlancePanelAndTheLabelsOfEachOther) {
    Walk& walk = *walk_;
    const std::string mailbox = strings::text("service_mailbox");
    const std::string bank = strings::game_text(61005);
    struct Case {
        const char* where;
        float x, z;
        std::set<std::string> drawn;  // the labels that stay
        std::optional<bool> resident;  // her plate is drawn
    };
    // The glance panel hangs under the compass at the top of the window's middle, where the
    // labels of the spots straight ahead and the resident's plate would go.
    const Case cases[] = {
        // The resident stands 2 m ahead, the camera 6 m behind the player: her plate would fall
        // on the panel, and is left out. No spot is in range.
        {"at the start", 0.0f, packgen::kSampleSpawnZ, {}, false},
        // The mailbox's label and the auctioneer's fall on the panel; the bank's, to the right,
        // stays.
        {"short of the mailbox", 5.7f, 26.5f, {bank}},
        {"4 m from the mailbox", 8.0f, 24.0f, {bank}},
        {"at the mailbox", 9.5f, 24.5f, {bank}},
        // To the right of the panel the auctioneer's label, behind the mailbox, falls on the
        // mailbox's, which is nearer; the bank's is under the HUD's buttons.
        {"8 m short of the mailbox, beside the panel", 6.0f, 30.0f, {mailbox}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        settle_at(c.x, c.z);
        ASSERT_FALSE(HasFatalFailure());
        const walk_hud::HudView view = hud_view(c.x, c.z);
        const front::FrontFrame& frame = view.frame;
        ASSERT_TRUE(walk.play->hud.kept_frame.has_value());
        const hud_layout::HudFrame& kept = *walk.play->hud.kept_frame;
        const std::optional<hud_layout::GlancePopup> placed = parts::place_glance(kept);
        ASSERT_TRUE(placed.has_value());
        const ui::Rect glance = placed->frame;
        // The panel is drawn where the rule places it.
        ASSERT_TRUE(std::ranges::any_of(frame.surfaces, [&](const front::FrontSurface& s) {
            return s.rect == front::Rect{glance.x, glance.y, glance.width, glance.height};
        }));

        // The only texts on the panel are its own, with or without its picture.
        std::vector<front::FrontText> own;
        const parts::GlanceData data{walk.play->hud.season_text, walk.play->hud.season_day, walk.play->hud.weather,
                                     walk.play->hud.moonlight, walk.play->hud.sky_status};
        for (const bool picture : {true, false}) {
            front::FrontFrame alone;
            alone.day = frame.day;
            parts::MinimapData map;
            map.has_picture = picture;
            map.unit = kept.unit;
            ASSERT_TRUE(parts::draw_glance(alone, kept, data, map));
            own.insert(own.end(), alone.texts.begin(), alone.texts.end());
        }
        for (const front::FrontText& t : frame.texts) {
            if (!markers::overlaps_open(rect_of(t.rect), glance)) continue;
            EXPECT_TRUE(std::ranges::any_of(own, [&](const front::FrontText& g) { return g.text == t.text && g.rect == t.rect; }))
                << "\"" << t.text << "\" written over the glance panel";
        }

        // The labels that stay: none on the panel, none on another.
        const std::vector<DrawnLabel> labels = drawn_labels(frame);
        std::set<std::string> names;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            names.insert(labels[i].name);
            EXPECT_FALSE(markers::overlaps_open(labels[i].plate, glance)) << labels[i].name;
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                EXPECT_FALSE(markers::overlaps_open(labels[i].plate, labels[j].plate))
                    << labels[i].name << " on " << labels[j].name;
            }
        }
        EXPECT_EQ(names, c.drawn);
        EXPECT_EQ(names.size(), labels.size());
        if (c.resident) {
            const std::string resident = resident_name();
            EXPECT_EQ(std::ranges::any_of(frame.texts, [&](const front::FrontText& t) { return t.text == resident; }),
                      *c.resident);
        }
    }

    // Wherever the panel hangs, the state tiles keep clear of it: over their first place, they
    // take the next.
    world_hud::note_health(*walk.play, "Play Here", 80, now());
    settle_at(0.0f, packgen::kSampleSpawnZ);
    ASSERT_FALSE(HasFatalFailure());
    hud_view(0.0f, packgen::kSampleSpawnZ);
    const float unit = walk.play->hud.kept_frame->unit;
    const std::vector<ui::Rect> first = tiles_of(overlays(std::nullopt), unit);
    ASSERT_EQ(first.size(), walk_hud::kStateTiles);
    const ui::Rect row{first.front().x, first.front().y, first.back().x + first.back().width - first.front().x,
                       first.front().height};
    const std::vector<ui::Rect> moved = tiles_of(overlays(row), unit);
    ASSERT_EQ(moved.size(), walk_hud::kStateTiles);
    for (const ui::Rect& t : moved) EXPECT_FALSE(markers::overlaps_open(t, row));
}

// The pointer picks a door by its label only while the label shows: left out where it would
// fall on the glance panel, the label is no button for the pick the pointer uses.
TEST_F(WorldLabelsGpu, ADoorIsPickedByItsLabelOnlyWhileTheLabelShows) {
    Walk& walk = *walk_;
    constexpr std::uint64_t kDoor = 0xD00D;  // no shape of the sample's
    const float x = 0.0f;
    const float z = packgen::kSampleSpawnZ;
    const DVec3 door{9.0, kGround, z - 3.0};  // ahead, clear of the resident and the trees
    settle_at(x, z);
    ASSERT_FALSE(HasFatalFailure());
    walk.doors = {pick::DoorState{kDoor, door, 0, 0}};
    for (const bool glance : {false, true}) {
        SCOPED_TRACE(glance ? "under the glance panel" : "in the open");
        walk.play->hud.glance_popup = glance;
        stand_at(x, z);
        ASSERT_FALSE(HasFatalFailure());
        // The pointer in the middle of the label's button, 4 m over the door.
        const std::optional<CameraView> camera = frame_camera(walk.frame);
        ASSERT_TRUE(camera.has_value());
        const auto anchor = pick::project_point(*camera, kWidth, kHeight, {door[0], door[1] + 4.0, door[2]});
        ASSERT_TRUE(anchor.has_value());
        const double px = (*anchor)[0];
        const double py = std::max(double{(*anchor)[1]} - 58.0, 8.0) + 25.0;
        const std::optional<pick::PickHit> hit = pick::pick_at(walk, px, py, now());
        const bool picked = hit && hit->target && std::holds_alternative<pick::target::Door>(*hit->target);
        EXPECT_EQ(picked, !glance);

        // The label as the frame lays it: drawn in the open, left out on the panel.
        const walk_hud::HudView view = hud_view(x, z);
        const std::vector<DrawnLabel> labels = drawn_labels(view.frame);
        const bool drawn =
            std::ranges::any_of(labels, [](const DrawnLabel& l) { return l.name == strings::text("door_name"); });
        EXPECT_EQ(drawn, !glance);
    }
}

TEST_F(WorldLabelsGpu, PlatesAndStateTilesKeepClearOfTheLabelsPlacedBeforeThem) {
    // The own health shows the tiles; the resident stands at the mailbox, the camera pitched
    // down, the mailbox and the bank ahead to the right of the glance panel.
    world_hud::note_health(*walk_->play, "Play Here", 80, now());
    place_resident(12.0f, 24.6f);
    walk_->input.camera_pitch = -0.5;
    const std::string mailbox = strings::text("service_mailbox");
    const std::string bank = strings::game_text(61005);
    struct Case {
        const char* where;
        float x, z;
        bool resident;  // her plate is drawn
    };
    const Case cases[] = {
        {"13 m short of the mailbox: her plate under its label", 0.0f, 30.6f, true},
        {"18 m short: her plate would fall on its label", -4.0f, 32.6f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        settle_at(c.x, c.z);
        ASSERT_FALSE(HasFatalFailure());
        const walk_hud::HudView view = hud_view(c.x, c.z);
        const hud_layout::HudFrame& kept = *walk_->play->hud.kept_frame;
        const std::optional<hud_layout::GlancePopup> glance = parts::place_glance(kept);
        ASSERT_TRUE(glance.has_value());
        const front::FrontFrame alone = overlays(glance->frame);
        const std::string resident = resident_name();
        ASSERT_FALSE(resident.empty());
        // The same overlays as the frame's.
        for (const front::FrontText& t : alone.texts) {
            EXPECT_TRUE(std::ranges::any_of(view.frame.texts, [&](const front::FrontText& o) {
                return o.text == t.text && o.rect == t.rect;
            })) << t.text;
        }
        expect_apart(alone);
        // What collides with nothing stays.
        std::set<std::string> labels;
        for (const DrawnLabel& l : drawn_labels(alone)) labels.insert(l.name);
        EXPECT_EQ(labels, (std::set<std::string>{mailbox, bank}));
        EXPECT_EQ(tiles_of(alone, kept.unit).size(), walk_hud::kStateTiles);
        EXPECT_EQ(std::ranges::any_of(alone.texts, [&](const front::FrontText& t) { return t.text == resident; }),
                  c.resident);
    }
}

// A plate's name line of 15 units stands 3 units into a box 28 units tall, whose bottom is 6
// units over the anchor: the anchor of the plate that writes `name`.
std::optional<std::array<float, 2>> plate_anchor(const front::FrontFrame& f, const std::string& name) {
    for (const front::FrontText& t : f.texts) {
        if (t.text != name) continue;
        const float unit = t.size / 15.0f;
        return std::array<float, 2>{t.rect[0] + t.rect[2] / 2, t.rect[1] + 31 * unit};
    }
    return std::nullopt;
}

TEST_F(WorldLabelsGpu, APlateStandsOverTheHeadOfTheBodyItsCharacterIsDrawnWith) {
    Walk& walk = *walk_;
    // The resident goes out of the way.
    place_resident(-60.0f, packgen::kSampleSpawnZ);
    stand_at(0.0f, packgen::kSampleSpawnZ);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(walk.world_renderer->continent(), nullptr);
    const scene::Scene& scene = walk.world_renderer->continent()->scene;
    ASSERT_TRUE(scene.bodies.has_value());
    const auto height_of = [&](std::uint16_t build) { return (*scene.bodies)[markers::model_for_look(scene, build)].height; };
    // The shortest and the tallest of the people's bodies.
    std::uint16_t short_build = 0;
    std::uint16_t tall_build = 0;
    for (std::uint16_t folk = 0; folk < 12; ++folk) {
        for (std::uint16_t variant = 1; variant <= packgen::kSamplePeopleBodies; ++variant) {
            const auto build = static_cast<std::uint16_t>(((folk + 1) << 8) | variant);
            if (short_build == 0 || height_of(build) < height_of(short_build)) short_build = build;
            if (tall_build == 0 || height_of(build) > height_of(tall_build)) tall_build = build;
        }
    }
    ASSERT_GT(height_of(tall_build) - height_of(short_build), 0.2f);
    struct Player {
        std::uint64_t id;
        std::string name;
        std::uint16_t build;
        float z;
    };
    const Player players[] = {{2001, "Wren", short_build, packgen::kSampleSpawnZ - 2.0f},
                              {2002, "Lofty", tall_build, packgen::kSampleSpawnZ + 2.0f}};
    for (const Player& p : players) place_player(p.id, p.name, p.build, 8.0f, p.z);
    settle_at(0.0f, packgen::kSampleSpawnZ);
    ASSERT_FALSE(HasFatalFailure());
    hud_view(0.0f, packgen::kSampleSpawnZ);
    const front::FrontFrame frame = overlays(std::nullopt);
    const std::optional<CameraView> camera = frame_camera(walk.frame);
    ASSERT_TRUE(camera.has_value());
    for (const Player& p : players) {
        SCOPED_TRACE(p.name);
        const auto found = walk.entities.find(p.id);
        ASSERT_NE(found, walk.entities.end());
        ASSERT_TRUE(found->second.shown_position.has_value());
        DPoint head = *found->second.shown_position;
        head[1] += height_of(p.build) + plates::kHeadroom;
        const auto expected = pick::project_point(*camera, kWidth, kHeight, head);
        ASSERT_TRUE(expected.has_value());
        const std::optional<std::array<float, 2>> anchor = plate_anchor(frame, p.name);
        ASSERT_TRUE(anchor.has_value()) << "no plate";
        EXPECT_NEAR((*anchor)[0], (*expected)[0], 0.5f);
        EXPECT_NEAR((*anchor)[1], (*expected)[1], 0.5f);
    }
}

TEST_F(WorldLabelsGpu, APlateKeepsClearOfTheStateTiles) {
    Walk& walk = *walk_;
    // The resident passes just before the camera, where her plate comes down to the row the
    // tiles take beside the player.
    const float x = -4.75f;
    const float z = packgen::kSampleSpawnZ - 0.75f;
    place_resident(x, z);
    settle_at(0.0f, packgen::kSampleSpawnZ);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<DPoint>& shown = walk.entities[packgen::kSampleResident].shown_position;
    ASSERT_TRUE(shown.has_value());
    ASSERT_LT(std::hypot((*shown)[0] - x, (*shown)[2] - z), 1e-3);
    const std::string resident = resident_name();
    const auto frame_with_health = [&](std::uint32_t health) {
        world_hud::note_health(*walk.play, "Play Here", health, now());
        stand_at(0.0f, packgen::kSampleSpawnZ);
        hud_view(0.0f, packgen::kSampleSpawnZ);
        return overlays(std::nullopt);
    };
    // Down, the player has no tiles and her plate stands where they would go.
    const front::FrontFrame down = frame_with_health(0);
    const front::FrontFrame up = frame_with_health(80);
    const float unit = walk.play->hud.kept_frame->unit;
    ASSERT_TRUE(tiles_of(down, unit).empty());
    const std::vector<ui::Rect> tiles = tiles_of(up, unit);
    ASSERT_EQ(tiles.size(), walk_hud::kStateTiles);
    const auto name = std::ranges::find_if(down.texts, [&](const front::FrontText& t) { return t.text == resident; });
    ASSERT_NE(name, down.texts.end());
    // A resident's plate: 45 units tall, its name 3 units in.
    const float u = name->size / 15.0f;
    const ui::Rect plate{name->rect[0], name->rect[1] - 3 * u, name->rect[2], 45 * u};
    ASSERT_TRUE(std::ranges::any_of(tiles, [&](const ui::Rect& t) { return markers::overlaps_open(plate, t); }));
    // With the tiles drawn, nothing else lies on them: her plate is left out.
    expect_apart(up);
    EXPECT_FALSE(std::ranges::any_of(up.texts, [&](const front::FrontText& t) { return t.text == resident; }));
}

// A grid whose cells run from (-1, -1) over 6 x 5 cells of 64 m, all discovered but the one
// holding the shrine, (-1, 0): bit 6.
wire::DiscoveryGrid grid_without_the_shrine() {
    std::vector<std::uint8_t> bits{0xBF, 0xFF, 0xFF, 0x3F};
    std::optional<wire::DiscoveryGrid> grid =
        wire::DiscoveryGrid::create(static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), 6, 5, std::move(bits));
    EXPECT_TRUE(grid.has_value());
    return grid.value_or(wire::DiscoveryGrid{});
}

TEST_F(WorldLabelsGpu, TheCompassNamesOnlyWhatTheDiscoveryGridUncovers) {
    Walk& walk = *walk_;
    const world_hud::WorldHudState& hud = walk.play->hud;
    struct Case {
        const char* what;
        std::optional<world_event::Discovery> sent;
        std::string place;
        double distance;
    };
    // From the start the shrine is 64 m off; the mailbox, the nearest after it, 76.9 m.
    const Case cases[] = {
        {"no grid, as offline: the shrine", std::nullopt, strings::text("map_shrine"), std::hypot(50.0, 40.0)},
        {"a grid that hides the shrine: the mailbox", world_event::Discovery{{}, grid_without_the_shrine()},
         strings::text("map_mailbox"), std::hypot(12.0, 76.0)},
        {"the shrine's cell discovered: the shrine again", world_event::Discovery{{6}, std::nullopt},
         strings::text("map_shrine"), std::hypot(50.0, 40.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sent) {
            ASSERT_TRUE(tx_.send(WorldEvent{*c.sent}));
        }
        stand_at(0.0f, packgen::kSampleSpawnZ);
        ASSERT_TRUE(hud.place.has_value());
        EXPECT_EQ(hud.place->label, c.place);
        EXPECT_NEAR(hud.place->distance, c.distance, 1e-3);
        // The map's own focus agrees: the shrine is a service it can step to only when shown.
        const std::optional<map::MapView> map = world_map::view_now(walk);
        ASSERT_TRUE(map.has_value());
        const std::size_t shrine = 5;
        ASSERT_LT(shrine, map->services.size());
        EXPECT_EQ(world_map::focus_visible(walk.world_map, *map, {map::kFocusService, shrine}, true),
                  c.place == strings::text("map_shrine"));
    }
}

}  // namespace
}  // namespace qm::walk::labels_test

