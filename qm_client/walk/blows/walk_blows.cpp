/*
 * Carries one walk frame's combat from the received queue to the screen, the mixer and the HUD.
 * The queued items become lines in the combat state, the walk's characters, bodies and settings
 * are gathered into a PresentView, and the two-argument present_blows works on both. The health
 * shown is worked out last, because it depends on the blows as that call leaves them. The view and
 * its callbacks point into the walk and into locals, so they are built anew for a call and must
 * not be kept after it.
 */
#include "qm_client/walk/blows/walk_blows.hpp"

#include <algorithm>
#include <utility>

#include "qm_client/walk/blows/combat_line.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/others/markers.hpp"
#include "qm_client/walk/own/look.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::blows {

namespace {

// Null while there is no renderer or no continent. The scene is borrowed from the renderer, which
// keeps owning it.
const scene::Scene* scene_of(const walk::Walk& walk) {
    const world::WorldRenderer* renderer = walk.world_renderer.get();
    if (renderer == nullptr || renderer->continent() == nullptr) return nullptr;
    return &renderer->continent()->scene;
}

}  // namespace

void present_blows(walk::Walk& walk, Instant now) {
    walk::FrameState& f = walk.frame;
    CombatState& state = f.combat;
    while (!f.combat_lines.empty()) {
        // An item that gives no line is dropped, yet still popped, so the loop ends with an empty
        // queue and the lines keep their order of arrival.
        if (std::optional<CombatLine> line = combat_line(f.combat_lines.front())) state.lines.push_back(*line);
        f.combat_lines.pop_front();
    }

    PresentView view;
    view.now = now;
    // Id 0 counts as not known yet: own_id stays empty, and the own health below is then left
    // alone.
    if (f.own && f.own->own_character != 0) view.own_id = f.own->own_character;
    view.own_gait = &f.own_gait;
    view.entities = &walk.entities;

    const scene::Scene* scene = scene_of(walk);
    if (scene != nullptr && scene->bodies) {
        const std::vector<character::Body>& bodies = *scene->bodies;
        view.bodies = bodies;
        view.scene_ready = true;
        // An actor that is neither the own character nor a known entity gets no model, and so a
        // null body.
        view.body_of = [scene, &bodies, &walk](const Actor& a) -> const character::Body* {
            std::optional<std::uint64_t> model;
            if (a.tag == kOwnTag) {
                // Without the play state the own character has no look of its own: model 0's.
                model = walk.play ? walk::own_build(*scene, walk.play->snapshot.character) : markers::model_for_look(*scene, 0);
            } else if (const auto it = walk.entities.find(a.id); a.tag == kOtherTag && it != walk.entities.end()) {
                model = markers::model_for_entity(*scene, it->second);
            }
            // The model is an index into the bodies and is checked here: with three bodies, 2 is
            // the last one accepted and 3 gives null.
            return model && *model < bodies.size() ? &bodies[*model] : nullptr;
        };
    }

    walk::SoundLink& sound = f.sound;
    if (sound.mixer) {
        view.play = [&sound](std::string_view name, const audio::SoundPlacement& at) {
            // A name the library has no voice for is silent: nothing is sent to the mixer.
            if (std::optional<audio::PlaySound> voice = sound.library.voice(name, at)) {
                sound.mixer->send(audio::Play{std::move(*voice)});
            }
        };
    }

    if (walk.play) {
        view.play_present = true;
        // The world's last refusal of a play action is heard once, whoever made the press.
        if (const std::optional<play::Refused> refused = std::exchange(walk.play->last_refusal, std::nullopt)) {
            // Taking the refusal also cleared it, so the next frame does not hear it again. The
            // optional holds one at most, so two refusals before one frame give one cue.
            view.refused = refused->press;
        }
        const wire::PlayEvent& snapshot = walk.play->snapshot;
        if (snapshot.combat) {
            view.own_combat = PresentView::OwnCombat{snapshot.combat->cast ? 1u : 0u, snapshot.combat->guard_ms};
        }
        view.skills = snapshot.skills;
        if (snapshot.combat && snapshot.combat->target) {
            view.own_target = std::pair{snapshot.combat->target->entity, snapshot.combat->target->name};
        }
        play::Play& play = *walk.play;
        view.log = [&play, &f, now](std::string text) {
            play.hud.chat.push_line(play::ChatLine{.name = {}, .text = std::move(text), .channel = play::ChatChannel::System},
                                    false, now);
            ++f.marker_counts.log;
        };
    }
    if (scene != nullptr) view.creature_names = &scene->creature_names;
    // Reduced motion sets flash suppression and removes the kick, while the flashing option alone
    // leaves the kick on. Both are set before the call below so that it works with this frame's
    // settings.
    state.flash_suppression = walk.interface.reduce_flashing || walk.reduced_motion != 0 ? 1 : 0;
    state.impact_kick = walk.reduced_motion == 0 ? 1 : 0;
    blows::present_blows(state, view);

    // The own and the target's health as the blows are seen to land.
    if (walk.play && walk.play->snapshot.character) {
        play::Play& play = *walk.play;
        const wire::PlayEvent& snapshot = play.snapshot;
        if (snapshot.combat && snapshot.combat->target) {
            const CombatTarget& t = *snapshot.combat->target;
            const std::int64_t shown = displayed_value(state.blows, t.entity, t.hp, now);
            // The clamp comes before the cast because a negative value would wrap to a huge
            // unsigned one: -5 becomes 0, not 4294967291.
            play.hud.live_target = std::pair{t.entity, static_cast<std::uint32_t>(std::max<std::int64_t>(shown, 0))};
        } else {
            play.hud.live_target.reset();
        }
        if (view.own_id) {
            const Character& own = *snapshot.character;
            const std::int64_t shown = displayed_value(state.blows, *view.own_id, own.hp, now);
            play.hud.health_override = static_cast<std::uint32_t>(std::max<std::int64_t>(shown, 0));
            // Compares with the health itself, so the flag is 1 just while the two differ: health
            // 60 shown as 90 gives an override of 90 and a flag of 1.
            play.hud.health_changing = shown != own.hp ? 1 : 0;
            // This gets the health itself, clamped at 0, and not the lagging value shown.
            world_hud::note_target_health(play, own.name, static_cast<std::uint32_t>(std::max(own.hp, 0)), now);
        }
    }
}

}  // namespace qm::blows
