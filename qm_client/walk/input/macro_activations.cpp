#include "qm_client/walk/input/macro_activations.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/input/targets.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_render/scene/scene.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk {

namespace {

constexpr double kTileMetres = 512.0;
// The input kind a macro's play action runs with.
constexpr auto kMacroControl = static_cast<settings::Control>(28);

bool indoors_at(const Walk& walk, const Position& at) {
    if (!walk.world_renderer) return false;
    const gpu::ContinentGpu* continent = walk.world_renderer->continent();
    if (continent == nullptr) return false;
    const std::int32_t tx = tile_of(at.x);
    const std::int32_t tz = tile_of(at.z);
    for (const scene::SceneTile& tile : continent->scene.tiles) {
        if (tile.key.x != tx || tile.key.z != tz) continue;
        return inside_storey(tile.client.storeys, at.x - kTileMetres * tx, at.y, at.z - kTileMetres * tz);
    }
    return false;
}

// A play action of the vocabulary, run as the panels run it; it leaves no registered action
// behind.
bool play_action(Walk& walk, std::uint32_t code, WalkClock::time_point now) {
    if (!walk.play || !world_hud::character_current(*walk.play)) return false;
    play::Play& play = *walk.play;
    const std::size_t kept = play.pending_actions.size();
    play.panel_command(code, std::nullopt, kMacroControl, walk.frame.snapshot_tick.value_or(0), now);
    if (play.pending_actions.size() > kept) play.pending_actions.resize(kept);
    return true;
}

// Used as the bar uses it: it may wait for the character to face its target first, and a
// ready melee blow swings at once.
bool ability(Walk& walk, std::uint8_t slot, WalkClock::time_point now) {
    if (!walk.play || !world_hud::character_current(*walk.play)) return false;
    return use_ability(walk, slot, false, now);
}

// The attack step faces the selected target, or picks the nearest one and starts on it, as
// the bar's attack slot does; it is done once the world names a target.
bool face_target(Walk& walk) {
    if (!walk.play) return false;
    basic_attack(walk);
    return selected_target(walk).has_value();
}

}  // namespace

std::int32_t tile_of(double metres) {
    const double t = std::floor(metres / kTileMetres);
    if (std::isnan(t)) return 0;
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(t);
}

bool inside_storey(std::span<const formats::StoreyVolume> storeys, double local_x, double y, double local_z) {
    for (const formats::StoreyVolume& storey : storeys) {
        if (!(storey.bottom <= y && y < storey.top)) continue;
        if (scene::point_in_polygon(storey.outline, local_x, local_z)) return true;
    }
    return false;
}

void run_macro_activations(Walk& walk, WalkClock::time_point now) {
    std::deque<QueuedMacro> queue = std::exchange(walk.input.macro_queue, {});
    for (const QueuedMacro& activation : queue) {
        if (!walk.frame.own) continue;
        const OwnReport& own = *walk.frame.own;
        const MoveState& state = own.state;
        const bool indoors = indoors_at(walk, state.position);
        MacroBook& book = walk.macro_book;
        book.touch(activation.macro, world_hud::macro_clock_ms());
        std::optional<MacroAction::Command> step =
            book.press(activation.macro, activation.modifiers, own.mount_code != 0, state.mode, indoors);
        if (!step) continue;
        if (const auto* action = std::get_if<MacroAction::Action>(&*step)) {
            book.finish(activation.macro, play_action(walk, action->code, now));
        } else if (std::holds_alternative<MacroAction::Attack>(*step)) {
            book.finish(activation.macro, face_target(walk));
        } else if (const auto* slot = std::get_if<MacroAction::Ability>(&*step)) {
            book.finish(activation.macro, ability(walk, slot->index, now));
        } else {
            const bool continuing = book.pending.contains(activation.macro);
            auto link = walk.host_link->lock();
            host::push_bounded(link->macro_steps, host::MacroStepHandoff{std::move(*step), activation.macro, continuing});
        }
    }
}

}  // namespace qm::walk
