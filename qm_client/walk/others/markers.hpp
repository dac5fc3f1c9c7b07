#pragma once

// What the character draws share between the walk, the combat presentation and picking: the
// model a look code stands for, where a replicated character stands at a tick, and the
// frame's draws of the other characters, played back from their tracks a little in the past
// so that two samples always bracket the shown moment.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "qm_client/walk/others/entity.hpp"
#include "qm_client/walk/own/flight_heading.hpp"
#include "qm_client/walk/own/gait.hpp"
#include "qm_render/character/draw.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::markers {

// A look code holds 1 + (people - 1) + 6 × (body - 1) in its high byte and the variant in its
// low byte. The model is the scene's people build for it; 0 for codes below 256 or above 3327.
std::uint64_t model_for_look(const scene::Scene& scene, std::uint16_t code);

// The model of an entity: a townsperson's body, else a creature's, else its look's; none when
// the scene lacks the townsperson's or the creature's.
std::optional<std::uint64_t> model_for_entity(const scene::Scene& scene, const walk::WalkEntity& entity);

// What places a replicated character: its flight, when it flies one, and the moving
// platforms it may ride.
struct PlacingContext {
    const flight::RidingRoutes* flights = nullptr;
    std::uint64_t character = 0;
    std::uint32_t tick_rate = 0;
    const std::map<std::uint64_t, walk::DPoint>* platform_positions = nullptr;
    const std::map<std::uint64_t, std::uint16_t>* platform_headings = nullptr;  // 65536 to a turn
};

// Metres: on the character's flight route at the tick when it flies that route, else its
// sample position, turned and moved by the platform it rides when the platform is known.
walk::DPoint flight_position(const PlacingContext& context, const wire::MoveRecord& state, std::uint32_t tick);

// The layers, base clip and facing of a chosen pose, as a draw at the origin.
character::CharacterDraw pose_draw(const gait::GaitPose& pose);

// A servitor's tint by its tint code; 0 is none.
std::array<float, 4> servitor_tint(std::uint8_t value);

// The shown world tick: what the world ticks of the tracks are measured against.
struct ClockSync {
    std::chrono::steady_clock::time_point at;
    std::uint32_t base_tick = 0;
};

struct PoseInputs {
    std::optional<ClockSync> clock_sync;
    std::uint32_t tick_rate = 0;
    std::uint8_t roll_length = 0;  // ticks
    const std::map<std::uint64_t, walk::DPoint>* platform_positions = nullptr;
    const std::map<std::uint64_t, std::uint16_t>* platform_headings = nullptr;
    const scene::Scene* scene = nullptr;
    float walk_clock = 0.0f;  // seconds
    const flight::RidingRoutes* flights = nullptr;
    std::chrono::steady_clock::time_point now;
    double frame_step = 0.0;      // seconds
    float animation_rate = 1.0f;  // multiplies the step the clips advance by
};

// Appends a draw for every entity with samples, in id order (a player's mount after it), and
// records the tick each is shown at. Tracks lose the samples no longer needed; the shown
// position, the clips, the dead flag and the current look move on. Nothing without a clock
// sync; townsfolk and creatures of codes the scene lacks are left out.
void character_poses(std::vector<character::CharacterDraw>& out, std::map<std::uint64_t, std::uint32_t>& shown_ticks,
                     walk::EntityTable& entities, const PoseInputs& inputs);

}  // namespace qm::markers
