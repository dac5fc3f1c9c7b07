/*
 * Works out once a frame what the player can act on and turns it into the one prompt, the slot
 * markers and the breath meter the HUD shows. things_in_reach drives it: doors, spots and
 * neighbours are gathered into walk.acting.reach, prompt_for picks a prompt from them by fixed
 * precedence, add_modes lays work or a refusal over it, and hand_to_hud copies the result into the
 * HUD state. Distances are measured from the own character's last report and compared as squares.
 * The frame's time is passed in, so the timers here are judged against one instant.
 */
#include "qm_client/walk/pick/reach.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/townsfolk/walk_requests.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/input/targets.hpp"
#include "qm_client/walk/pick/actions.hpp"
#include "qm_proto/play/trade.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::pick {

namespace {

// The prompt record carries this key as its text, and add_modes and hand_to_hud recognise a plant
// prompt by comparing with it. The label itself is looked up by the number below, so the two must
// change together.
constexpr std::string_view kPlantPrompt = "game_61022";
constexpr std::uint32_t kPlantText = 61022;

bool in_world(const walk::Walk& walk) { return std::holds_alternative<walk::phase::InWorld>(walk.phase); }

// None until the own character has been reported; callers then treat nothing as near.
std::optional<DVec3> own_point(const walk::Walk& walk) {
    if (!walk.frame.own) return std::nullopt;
    const Position& p = walk.frame.own->state.position;
    return DVec3{p.x, p.y, p.z};
}

// Without a play state or a character the answer is no, so a missing snapshot doesn't bring up the
// downed prompt.
bool downed(const walk::Walk& walk) {
    return walk.play && walk.play->snapshot.character && walk.play->snapshot.character->hp < 1;
}

// The span is half open: with 3 s, a time 2.999 s old counts and one exactly 3 s old doesn't. No
// time at all, or one later than now, counts as outside. Clock can't be deduced from these
// parameters, so callers must name it.
template <typename Clock>
bool within(std::optional<typename Clock::time_point> at, typename Clock::time_point now, typename Clock::duration span) {
    return at && now >= *at && now - *at < span;
}

// The talk ends outside the world and follows the resident's distance inside it.
void keep_talk_in_range(walk::Walk& walk, walk::WalkClock::time_point now) {
    play::Play& p = *walk.play;
    townsfolk::TownsfolkState& t = p.townsfolk_requests;
    if (!t.talk) return;
    // Checked before any distance, because leaving the world ends the talk while mere distance
    // only changes its input mode.
    if (!in_world(walk)) {
        townsfolk::end_talk(t, p.press_counter, now);
        return;
    }
    // Stays false when the resident is no longer among the entities, has no point, or the own
    // position is unknown. The talk then stays open but out of range.
    bool in_range = false;
    const auto found = walk.entities.find(t.talk->entity);
    const std::optional<DVec3> own = own_point(walk);
    if (found != walk.entities.end() && own) {
        // 16.0 is 4 m squared, and exactly 4 m still counts as in range.
        if (const auto at = walk::entity_point(found->second)) in_range = squared_distance(*at, *own) <= 16.0;
    }
    townsfolk::set_input_mode(t, in_range);
}

// The townsfolk panel: what is in reach this frame, what the walk asked of it, and the talk's
// resident within 4 m, or the talk's end outside the world.
void follow_townsfolk(walk::Walk& walk, const walk::ReachState& r, walk::WalkClock::time_point now) {
    play::Play& p = *walk.play;
    townsfolk::Townsfolk& t = p.townsfolk;
    // The list and the nearest resident are rebuilt from nothing each frame, so what has gone out
    // of reach drops off the panel without further bookkeeping.
    t.services_in_reach.clear();
    for (const SpotKind k : chooser_order(r.spots)) t.services_in_reach.push_back(static_cast<std::uint8_t>(k));
    t.nearest_resident.reset();
    if (const std::optional<NearestResident> near = nearest_resident(walk)) {
        t.nearest_resident = townsfolk::NearestResident{near->id, near->code};
    }
    // Runs before the talk is looked at, so a change these requests make to it is judged in this
    // same frame.
    townsfolk::take_walk_requests(p, walk.action_stamp, now);
    if (!in_world(walk)) {
        townsfolk::end_talk(p, walk.action_stamp);
        return;
    }
    if (!t.talk) return;
    // The same 4 m rule as keep_talk_in_range, applied to the talk held in p.townsfolk; that
    // function looks after the separate one in p.townsfolk_requests.
    bool near = false;
    const auto found = walk.entities.find(t.talk->resident);
    const std::optional<DVec3> own = own_point(walk);
    if (found != walk.entities.end() && own) {
        if (const auto at = walk::entity_point(found->second)) near = squared_distance(*at, *own) <= 16.0;
    }
    townsfolk::set_reach(p, near, near);
}

// Work the world reported, and a request it never answered, are given up in time.
void time_out_work(play::Play& p, walk::WalkClock::time_point now) {
    // Counted from the moment the work was reported: with 3000 ms left then, it is dropped once
    // more than 8000 ms have passed. The request goes with it, or it would linger as unanswered.
    if (p.tree_work && now - p.tree_work_at > std::chrono::milliseconds(p.tree_work->left_ms) + kWorkLinger) {
        p.tree_work.reset();
        p.tree_work_pending.reset();
    }
    // A request is timed only while no work is reported. At exactly 5 s it is still kept.
    if (!p.tree_work && p.tree_work_pending && now - p.tree_work_since > kWorkRequestWait) {
        p.tree_work_pending.reset();
    }
}

// Mode 1 means outside the world, 2 a recent refusal, 3 work under way; otherwise the prompt keeps
// the mode it came with. work_label is set only for tree work the world has reported, which is how
// hand_to_hud knows there is a track to draw.
void add_modes(walk::Walk& walk, walk::PromptRecord& prompt, walk::WalkClock::time_point now,
               std::optional<std::string>& work_label) {
    // Comes first, so outside the world neither work nor a refusal is shown on the prompt.
    if (!in_world(walk)) {
        prompt.mode = 1;
        return;
    }
    if (!walk.play) return;
    const play::Play& p = *walk.play;
    // The refusal goes into sub_line as finished text, which hand_to_hud shows as it stands. The
    // downed prompt uses the same field for a string key.
    const auto notice = [&](const std::optional<play::TimedText>& t) {
        if (!t || !within<walk::WalkClock>(t->at, now, kNoticeShown)) return;
        prompt.mode = 2;
        prompt.sub_line = t->text;
    };
    if (prompt.text == kPlantPrompt) {
        // A harvest under way hides an earlier refusal, even one less than 3 s old.
        if (p.harvest_pending) {
            prompt.mode = 3;
            prompt.title = "hud_harvesting";
        } else {
            notice(p.harvest_refusal);
        }
    } else if (prompt.text == "hud_fell_tree" || prompt.text == "hud_cut_log") {
        if (p.tree_work) {
            // left_ms held when the report came, so the time since then is taken off. It turns
            // negative while finished work lingers.
            const double elapsed = std::chrono::duration<double, std::milli>(now - p.tree_work_at).count();
            const double left = static_cast<double>(p.tree_work->left_ms) - elapsed;
            prompt.mode = 3;
            prompt.title = p.tree_work->felling ? "hud_felling" : "hud_cutting";
            // With millis 3000, left_ms 3000 and 750 ms gone, 2250 ms remain and progress is 0.25.
            // The floor of 1 avoids dividing by zero, and the clamp holds overdue work at 1.
            prompt.progress =
                static_cast<float>(std::clamp(1.0 - left / std::max(static_cast<double>(p.tree_work->millis), 1.0), 0.0, 1.0));
            work_label = prompt.title;
        } else if (p.tree_work_pending) {
            prompt.mode = 3;
            prompt.title = "hud_cutting";
        } else {
            notice(p.tree_refusal);
        }
    }
}

// The breath runs from its last report while the character lives. The HUD's breath record is
// the meter while it runs, none once it is full or while the character is down.
void run_meter(play::Play& p, walk::WalkClock::time_point now) {
    if (!p.snapshot.breath || (p.snapshot.character && p.snapshot.character->hp <= 0)) {
        p.hud.breath.reset();
        return;
    }
    // A now earlier than the report counts as no time. A negative span would become a huge number
    // in the unsigned cast below.
    const auto since = now > p.breath_at ? now - p.breath_at : walk::WalkClock::duration::zero();
    const auto elapsed = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    const float full = breath_full_seconds(*p.snapshot.breath);
    const float value = breath_seconds(*p.snapshot.breath, elapsed);
    // Only a value below full is a running meter, so a refill that reaches full removes it in that
    // frame.
    if (value < full) {
        p.hud.breath = world_hud::Breath{value, full};
    } else {
        p.hud.breath.reset();
    }
}

// Whether a slot holds something to press: a macro, or the attack or an ability of the combat
// state.
bool holds_action(const play::Play& p, std::size_t slot) {
    if (p.hud.slot_macros[slot]) return true;
    // The combat state in the HUD wins over the snapshot's; with neither, only a macro can fill
    // the slot.
    const Combat* combat = p.hud.combat ? &p.hud.combat->combat : p.snapshot.combat ? &*p.snapshot.combat : nullptr;
    return combat != nullptr && !world_hud::slot_entry(*combat, slot).empty();
}

// The action-bar slot markers, from which every slot's state starts this frame: a press still
// waiting outside the world, the harvest on the gather slot, a refused slot for 3 s. With
// nothing to gather the gather slot is marked only while it holds nothing else: an ability or
// a macro on it stays usable away from plants.
void mark_slots(walk::Walk& walk, bool nothing_in_reach, walk::WalkClock::time_point now) {
    play::Play& p = *walk.play;
    const bool world = in_world(walk);
    // One time serves all the slots. Which slot was refused is known only from its own state, so
    // both are tested below.
    const bool recent = within<walk::WalkClock>(p.hud.slot_refused_at, now, kNoticeShown);
    std::array<std::uint8_t, 24>& marks = walk.acting.reach.slot_markers;
    const bool refusal =
        within<walk::WalkClock>(p.harvest_refusal ? std::optional(p.harvest_refusal->at) : std::nullopt, now, kNoticeShown);
    // A fresh harvest refusal wins over the unavailable mark, so it shows even when the plant has
    // since gone out of reach.
    const std::uint8_t gather = refusal                                           ? world_hud::kSlotRefused
                                : nothing_in_reach && !holds_action(p, kGatherSlot) ? world_hud::kSlotUnavailable
                                                                                    : world_hud::kSlotNormal;
    for (std::size_t s = 0; s < marks.size(); ++s) {
        const std::optional<std::uint32_t>& press = p.hud.slot_presses[s];
        const bool pending = press && walk.received.action_presses.contains({*press, false});
        world_hud::HudSlot& slot = p.hud.slots[s];
        // The cases run by precedence: a press waiting outside the world, then a pending harvest,
        // then a slot refusal, then the slot's resting mark.
        if (!world && pending) {
            marks[s] = world_hud::kSlotUnavailable;
        } else if (s == kGatherSlot && p.harvest_pending) {
            marks[s] = world_hud::kSlotLoading;
        } else if (recent && slot.state == world_hud::kSlotRefused) {
            marks[s] = world_hud::kSlotRefused;
        } else {
            marks[s] = s == kGatherSlot ? gather : world_hud::kSlotNormal;
        }
        // The state written here is what the refusal test reads next frame. It keeps a refused
        // slot marked until the 3 s are up, after which the slot falls back to its resting mark.
        slot.state = marks[s];
    }
}

}  // namespace

// Any kind other than 0 to 3 gets the shrine key, so a newly added kind would read as a shrine
// until it has its own case.
std::string_view spot_prompt_key(std::uint8_t kind) {
    switch (kind) {
        case 0: return "service_use_bank";
        case 1: return "service_use_flight";
        case 2: return "service_use_mailbox";
        case 3: return "service_use_auctioneer";
        default: return "service_use_shrine";
    }
}

walk::NearestCharacter nearest_character(const walk::Walk& walk) {
    walk::NearestCharacter near;
    const std::optional<DVec3> own = own_point(walk);
    if (!own) return near;
    double best = 0.0;
    for (const auto& [id, e] : walk.entities) {
        const auto at = walk::entity_point(e);
        if (!at) continue;
        const double d2 = squared_distance(*at, *own);
        // Written as a negated test so that a distance that is not a number is left out too.
        if (!(d2 <= kNeighbourReach * kNeighbourReach)) continue;
        ++near.count;
        // The strict comparison keeps the first one visited when two are equally far.
        if (!near.found || d2 < best) {
            // The whole record is replaced, so the running count is carried over by hand; without
            // it the count would be lost whenever a nearer character turned up.
            near = {true, id, near.count};
            best = d2;
        }
    }
    return near;
}

std::optional<walk::PromptRecord> prompt_for(const walk::Walk& walk, const std::vector<PlantEntry>& plants,
                                             const std::vector<TreeEntry>& trees, const walk::NearestCharacter& near) {
    using walk::PromptRecord;
    // Tested before the position, so the downed prompt appears even when the own character has no
    // report.
    if (downed(walk)) return PromptRecord{"hud_downed", 0, std::nullopt, "hud_wake_sanctuary"};
    const std::optional<DVec3> own = own_point(walk);
    if (!own) return std::nullopt;
    if (walk.spots) {
        if (const auto spot = spot_at(*walk.spots, *own)) {
            // Counts every spot whose reach holds the player, with a spot's radius raised to
            // kSpotReach when it is smaller.
            const std::size_t holding = std::ranges::count_if(*walk.spots, [&](const InteractionSpot& s) {
                const double r = std::max(double{s.radius}, double{kSpotReach});
                return squared_distance({s.x, s.y, s.z}, *own) <= r * r;
            });
            // A single spot is named only when it is the sole choice. A second spot, or any
            // character within 4 m, player or resident, gives the general services prompt instead.
            if (holding < 2 && !near.found) return PromptRecord{std::string(spot_prompt_key((*walk.spots)[*spot].kind))};
            return PromptRecord{"townsfolk_services"};
        }
    }
    // Takes the first near door in list order, which need not be the nearest one.
    const auto door = std::ranges::find_if(walk.doors, [](const DoorState& d) { return d.near != 0; });
    if (door != walk.doors.end()) return PromptRecord{door->open != 0 ? "door_use_close" : "door_use_open"};
    const std::optional<HoverTarget> hovered = hover_target(walk, plants, trees);
    if (!hovered) return std::nullopt;
    // The visitor needs a case for every alternative of HoverTarget; a new one without a case here
    // fails to compile.
    return std::visit(Overloaded{
                          [](const hover::Plant&) { return PromptRecord{std::string(kPlantPrompt)}; },
                          [](const hover::Tree& t) {
                              return PromptRecord{t.tree.standing != 0 ? "hud_fell_tree" : "hud_cut_log"};
                          },
                          [](const hover::Resident&) { return PromptRecord{"townsfolk_greet"}; },
                      },
                      *hovered);
}

void refresh_doors(walk::Walk& walk) {
    // Returns before the list is cleared, which is what keeps the earlier doors while there is no
    // view.
    if (!walk.frame.dynamic_view) return;
    const std::optional<DVec3> own = own_point(walk);
    walk.doors.clear();
    for (const walk::world_event::SwitchMemberView& m : walk.frame.dynamic_view->members) {
        const DVec3 at{m.x, m.y, m.z};
        // With no own position the doors are still listed, but none is near.
        const bool near = own && squared_distance(at, *own) <= kDoorReach * kDoorReach;
        walk.doors.push_back(DoorState{m.id, at, static_cast<std::uint8_t>(m.off ? 1 : 0),
                                       static_cast<std::uint8_t>(near ? 1 : 0)});
    }
}

// The prompt as the HUD's centre pill draws it: a mode's notice as a bubble, work under way
// with its opening label (and the tree work's track), the downed prompt as a card.
void hand_to_hud(walk::Walk& walk) {
    // Dereferences walk.play without a test, so the caller must make sure there is one, as
    // things_in_reach does.
    world_hud::WorldHudState& hud = walk.play->hud;
    const walk::ReachState& r = walk.acting.reach;
    const std::optional<walk::PromptRecord>& prompt = r.prompt;
    hud.prompt_age = r.fade.clock;
    // Every prompt field is cleared, or the HUD would go on drawing the last one.
    if (!prompt) {
        hud.prompt.reset();
        hud.prompt_shown = false;
        hud.centre_pill = false;
        hud.pill_action.reset();
        hud.work.reset();
        return;
    }
    world_hud::Prompt shown;
    if (prompt->text == "hud_downed") {
        shown.action_label = strings::text(prompt->sub_line.value_or("hud_wake_sanctuary"));
        shown.description = strings::text("hud_downed");
        shown.card = true;
    } else {
        shown.action_label = prompt->text == kPlantPrompt ? strings::game_text(kPlantText) : strings::text(prompt->text);
        switch (prompt->mode) {
            case 1: shown.kind = 1; break;
            case 2:
                shown.kind = 2;
                shown.description = prompt->sub_line.value_or("");
                break;
            case 3:
                shown.kind = 3;
                if (prompt->title) shown.opening_label = strings::text(*prompt->title);
                // Only reported tree work gets a track. A harvest or a request still waiting shows
                // its opening label alone.
                if (r.work_label) {
                    shown.progress = 1;
                    // Clamping lets a value that is not a number through, so that case is caught
                    // first and drawn as empty.
                    shown.fraction = std::isnan(prompt->progress) ? 0.0f : std::clamp(prompt->progress, 0.0f, 1.0f);
                }
                break;
            default: break;
        }
    }
    hud.prompt = std::move(shown);
    // During a fade-out the record is still handed over with present false, so the HUD has
    // something to draw while the centre pill is already off.
    hud.prompt_shown = prompt->present;
    hud.centre_pill = prompt->present;
    hud.pill_action = 0;
    if (prompt->mode == 3 && prompt->title) {
        hud.work = world_hud::WorkProgress{strings::text(*prompt->title), prompt->progress};
    } else {
        hud.work.reset();
    }
}

// The order matters: doors come before the prompt that reads them, the prompt before its modes,
// and the modes before the fade stores it. The step numbers don't follow the running order.
void things_in_reach(walk::Walk& walk, walk::WalkClock::time_point now) {
    walk::ReachState& r = walk.acting.reach;
    refresh_doors(walk);
    // 1. Spots and neighbours.
    r.spots = spots_under_player(walk);
    r.nearest = nearest_character(walk);
    // 2. An open talk.
    if (walk.play) {
        follow_townsfolk(walk, r, now);
        keep_talk_in_range(walk, now);
    }
    // 3. The reach lists.
    r.plants = plants_within(walk, kPlantReach);
    r.trees = trees_within(walk, kTreeReach);
    const bool door_in_reach = std::ranges::any_of(walk.doors, [](const DoorState& d) { return d.near != 0; });
    // 4. A gamepad aims at the nearest character when nothing else is at hand.
    r.gamepad_target.reset();
    // Needs every other kind of target to be absent. A single plant, tree, spot or near door
    // leaves the gamepad without a target.
    if (walk.play && walk.play->hud.input_kind == 1 && r.spots.empty() && !door_in_reach && r.plants.empty() &&
        r.trees.empty() && r.nearest.found) {
        r.gamepad_target = r.nearest.entity;
    }
    // 5. The prompt.
    std::optional<walk::PromptRecord> prompt = prompt_for(walk, r.plants, r.trees, r.nearest);
    // 8. Work timing and the prompt's modes.
    r.work_label.reset();
    // Runs before the modes are added, so work that expires in this frame no longer marks the
    // prompt.
    if (walk.play) time_out_work(*walk.play, now);
    if (prompt) add_modes(walk, *prompt, now, r.work_label);
    // 7. The timed meter.
    if (walk.play) run_meter(*walk.play, now);
    // 6. The fade: a prompt that just went away is kept a moment for its fade-out.
    walk::PromptFade& fade = r.fade;
    const bool present = prompt.has_value();
    if (present != fade.shown || !fade.changed_at) {
        // Stamped only when the prompt appears or vanishes. A change from one prompt to another
        // leaves the clock running.
        if (present != fade.shown) fade.changed_at = now;
        fade.shown = present;
    }
    // Infinity until the first prompt ever appears, so the age then reads as long past rather than
    // just begun.
    fade.clock = fade.changed_at ? static_cast<float>(std::chrono::duration<double>(now - *fade.changed_at).count())
                                 : std::numeric_limits<float>::infinity();
    const bool reduced = walk.reduced_motion != 0 || walk.interface.reduce_flashing;
    // A prompt lost at 10 ms is kept while less than 80 ms have passed: still there at 89 ms, gone
    // at 90 ms.
    const bool fading_out = !present && fade.changed_at && now - *fade.changed_at < kPromptFadeOut && !reduced;
    if (fading_out) {
        // Only the flag changes; the old text and mode stay, so the prompt fades out looking as it
        // last did.
        if (r.prompt) r.prompt->present = false;
    } else {
        r.prompt = std::move(prompt);
    }
    if (!walk.play) return;
    // 9, 10. The slot markers and the attack readout.
    mark_slots(walk, r.plants.empty() && r.trees.empty(), now);
    world_hud::attack_readout(*walk.play, now);
    hand_to_hud(walk);
}

}  // namespace qm::pick
