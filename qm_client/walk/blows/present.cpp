/*
 * Turns queued combat lines into what the player sees and hears: clip requests, sounds, flashes,
 * floating texts, log lines and the health byte shown for each character. A call first plays out
 * cues and impacts scheduled earlier, then ends what has expired, and then handles the new lines,
 * which mostly schedule more work for later calls. Swings are predicted with an impact time, and
 * the blow line that follows is matched to the prediction, so sound, number and health change land
 * together. Character positions come from blows.posed, which the motion update rewrites; blows,
 * facing turns, aim pitches and pending strikes go back to it through the same state.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/blows/contact.hpp"
#include "qm_client/walk/session/lines.hpp"
#include "qm_render/character/pose.hpp"

namespace qm::blows {

namespace {

using std::chrono::seconds;
using Ms = std::chrono::milliseconds;

// These four strike times, in seconds, are used only when a clip exists on the body but carries no
// strike time of its own.
inline constexpr float kSkillStrike = 0.16666667f;
inline constexpr float kAttackStrike = 0.26666668f;
inline constexpr float kHeavyStrike = 0.5f;
inline constexpr float kReactionStrike = 0.1f;
// Caps durations taken from lines, so the conversion to clock ticks cannot overflow.
inline constexpr float kLongestSeconds = 3600.0f;
inline constexpr std::size_t kMaxRequests = 8;

// Kept outside Presenter, which lives for one call only, so the drop traces carry on from call to
// call.
session::DropTrace cast_drops("casts", kMaxCasts);
session::DropTrace effect_drops("effects", kMaxEffectCharacters * kMaxEffectsPerCharacter);

// A blow's time of flight, and what it leaves held, in the world's tolerances.
inline constexpr auto kPredictionTimeout = Ms(1500);
// A plain weapon swing this soon after an ability plays no clip of its own, so it does not cut the
// ability's clip short.
inline constexpr auto kWeaponAfterAbility = Ms(450);
// Extra time for casts in slot 0 only; expiry() adds it to their end.
inline constexpr auto kCastLinger = Ms(600);
inline constexpr auto kHeldClipTime = Ms(800);
// Ground marks outlive their end by this much, which leaves time to fade them out.
inline constexpr auto kMarkFade = Ms(350);
inline constexpr auto kFlashTime = Ms(80);
// Stricter than the release speed in the motion update: an attacker moving at 0.5 gets a pending
// strike here, which the motion update may still accept.
inline constexpr double kStandingSpeed = 0.15;
inline constexpr double kLargestPitch = 0.6108652949333191;  // 35 degrees

// NaN becomes 0 first, because clamp would let it through and converting it to an integer is
// undefined. Negative values become 0 and infinity becomes 3600 s.
Clock::duration duration_of(float s) {
    if (std::isnan(s)) s = 0.0f;
    const double held = std::clamp(static_cast<double>(s), 0.0, static_cast<double>(kLongestSeconds));
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(held));
}

// An argument word packs an ability flag in its low half and an ability index in its high half:
// 0x00050001 is flag 1, index 5.
std::uint16_t low(std::uint32_t word) { return static_cast<std::uint16_t>(word & 0xFFFFu); }
std::uint16_t high(std::uint32_t word) { return static_cast<std::uint16_t>(word >> 16); }

// Two words match when both are entirely zero, or when both have the low half 1 and equal high
// halves. Other words match nothing, not even themselves.
bool same_source(std::uint32_t a, std::uint32_t b) {
    const bool plain = low(a) == 0 && high(a) == 0 && low(b) == 0 && high(b) == 0;
    const bool same_ability = low(a) == 1 && low(b) == 1 && high(a) == high(b);
    return plain || same_ability;
}

struct ClipChoice {
    std::string_view clip;  // empty: no clip
    float strike = 0.0f;
    bool held = false;  // the act holds a looping clip instead of swinging
};

// Built for one call and then discarded; what must last goes into state. Members are initialised
// in the order they are declared, so state and view have to stay ahead of b and now. A single now
// keeps all comparisons within a call consistent.
struct Presenter {
    CombatState& state;
    const PresentView& view;
    Blows& b = state.blows;
    Instant now = view.now;
    // Clips to let go of, gathered by expiry() and the line handlers and handed over by
    // apply_releases() after the last line.
    std::vector<std::pair<Actor, std::string_view>> releases;

    bool own(std::uint64_t id) const { return view.own_id && *view.own_id == id; }
    // The id is kept for the own character too; the tag decides whether lookups go to the own gait
    // or the entity table.
    Actor actor(std::uint64_t id) const { return Actor{own(id) ? kOwnTag : kOtherTag, id}; }

    // Null for the own character and for the none tag, so callers treat null as an ordinary
    // answer. The pointer leads into the caller's table.
    walk::WalkEntity* entity(const Actor& a) const {
        if (a.tag != kOtherTag || view.entities == nullptr) return nullptr;
        const auto it = view.entities->find(a.id);
        return it == view.entities->end() ? nullptr : &it->second;
    }
    gait::GaitState* gait_of(const Actor& a) const {
        if (a.tag == kOwnTag) return view.own_gait;
        walk::WalkEntity* e = entity(a);
        return e == nullptr ? nullptr : &e->gait;
    }
    // The own character is never a creature here, because entity() gives null for it.
    bool creature(const Actor& a) const {
        const walk::WalkEntity* e = entity(a);
        return e != nullptr && e->secondary_code != 0;
    }
    const character::Body* body(const Actor& a) const { return view.body_of ? view.body_of(a) : nullptr; }
    StrikeMark mark(const Actor& a, std::string_view clip) const { return strike_mark_time(body(a), clip); }

    // The shown position of another character, else the listener.
    audio::SoundPlacement placement(const Actor& a) const {
        const walk::WalkEntity* e = entity(a);
        if (e == nullptr || !e->shown_position) return audio::Unplaced{};
        const walk::DPoint& p = *e->shown_position;
        return audio::World{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    }
    void play(std::string_view name, const audio::SoundPlacement& at) const {
        if (view.play) view.play(name, at);
    }

    // Asks the gait directly, within this call. A character without a gait, or with eight requests
    // waiting, silently loses the request.
    void request(const Actor& a, std::string_view clip) const {
        gait::GaitState* g = gait_of(a);
        if (g != nullptr && g->requests.size() < kMaxRequests) g->requests.emplace_back(clip);
    }
    // Cues are read at the start of a call, before the lines are handled, so even one that is due
    // now reaches the gait in the next call at the earliest.
    void cue(const Actor& a, Instant due, std::string_view clip) { state.cues.push_back({a, due, clip}); }

    // A full list loses its oldest text. The start may lie in the future, as blow() passes the
    // impact time. The sideways slot follows the running total and not the list's length, so
    // neighbouring texts keep alternating when old ones are dropped.
    void add_floater(const Actor& a, std::string text, Instant start, FloaterStyle style) {
        if (state.floaters.size() >= kMaxFloaters) state.floaters.pop_front();
        ++state.floaters_added;
        Floater f;
        f.character = a;
        f.text = std::move(text);
        f.start = start;
        f.lateral = kLateralSlots[state.floaters_added % kLateralSlots.size()];
        f.style = style;
        state.floaters.push_back(std::move(f));
    }

    // 1. Cues that have come due: the swing sound, then the clip.
    void due_cues() {
        // The list is moved out and split, so cues that are not yet due return to state in their
        // old order. A cue due exactly now counts as due.
        std::vector<PendingCue> cues = std::move(state.cues);
        state.cues.clear();
        std::vector<PendingCue> due;
        for (PendingCue& c : cues) (c.due > now ? state.cues : due).push_back(c);
        for (const PendingCue& c : due) {
            if (is_attack_clip(c.clip)) {
                // The own swing is heard without a place in the world; another character without a
                // shown position swings silently, but its clip is still requested below.
                if (c.actor.tag == kOwnTag) {
                    play("swing.blade", audio::Unplaced{});
                } else if (const walk::WalkEntity* e = entity(c.actor); e != nullptr && e->shown_position) {
                    play(e->secondary_code != 0 ? "swing.bite" : "swing.blade", placement(c.actor));
                }
            }
            request(c.actor, c.clip);
        }
    }

    // 2. Impacts that have come due: flash, sound and hit-stop.
    void due_impacts() {
        ImpactEffects& fx = state.impacts;
        // Last frame's impacts have been drawn, and a flash lasts 0.08 s.
        fx.this_frame.clear();
        std::erase_if(fx.flashes, [&](const Flash& f) { return now - f.start >= kFlashTime; });
        std::vector<ScheduledImpact> all = std::move(fx.scheduled);
        fx.scheduled.clear();
        std::vector<ScheduledImpact> due;
        // The same split as for cues: an impact at exactly now is played in this call.
        for (ScheduledImpact& i : all) (i.at > now ? fx.scheduled : due).push_back(i);
        for (const ScheduledImpact& i : due) {
            // Heals arrive as the cast kind and never flash.
            if (i.kind != impact_kind::kCast && state.flash_suppression == 0) {
                fx.flashes.push_back({i.target, now});
                // True when the own character deals the hit, or takes it from another character.
                const bool own_involved =
                    i.attacker.tag == kOwnTag || (i.attacker.tag == kOtherTag && i.target.tag == kOwnTag);
                // Holds one impact only, so the last heavy one handled in a call wins.
                if (i.kind == impact_kind::kHeavy && state.impact_kick != 0 && own_involved) fx.awaited = i;
            }
            fx.this_frame.push_back(i);
            const audio::SoundPlacement at = placement(i.target);
            if (i.kind == impact_kind::kCast) {
                play("cast.release", at);
            } else {
                // A creature's hit sounds like a bite even when it is heavy; only other attackers
                // tell heavy from light.
                const bool bite = creature(i.attacker);
                const bool hide = creature(i.target);
                std::string_view cue;
                if (bite) {
                    cue = hide ? "land.bite.hide" : "land.bite.flesh";
                } else if (i.kind == impact_kind::kHeavy) {
                    cue = hide ? "land.heavy.hide" : "land.heavy.flesh";
                } else {
                    cue = hide ? "land.blade.hide" : "land.blade.flesh";
                }
                play(cue, at);
                if (hide) play("voice.hurt", at);
            }
            // Seconds of hit-stop for both sides. NaN stands for no stop set yet and must be
            // tested apart, since max(NaN, 0.075) would stay NaN. Otherwise the longer stop wins:
            // 0.035 then 0.075 leaves 0.075.
            const double stop = i.kind == impact_kind::kHeavy ? 0.075 : i.kind == impact_kind::kLight ? 0.035 : 0.0;
            for (const Actor& a : {i.attacker, i.target}) {
                if (gait::GaitState* g = gait_of(a)) g->hit_stop = std::isnan(g->hit_stop) ? stop : std::max(g->hit_stop, stop);
            }
        }
    }

    // 3. The own combat record: casting, its glow and the guard.
    void own_combat() {
        // Clearing the seen values here makes a guard that is up when the record returns count as
        // newly raised.
        if (!view.play_present || !view.own_combat) {
            if (view.own_gait != nullptr) view.own_gait->casting = false;
            state.impacts.glow = false;
            state.casting_seen = 0;
            state.guard_seen = 0;
            return;
        }
        const std::uint32_t c = view.own_combat->casting;
        const std::uint8_t casting = static_cast<std::uint8_t>(c & 0xFFu);
        if (view.own_gait != nullptr) view.own_gait->casting = casting != 0;
        state.impacts.glow = casting != 0;
        if (c != 0 && state.casting_seen == 0) play("cast.start", audio::Unplaced{});
        state.casting_seen = casting;
        const bool guard = view.own_combat->guard != 0;
        // Requested only on the change from down to up; asking on every call would restart the
        // clip for as long as the guard is held.
        if (guard && state.guard_seen == 0) request(Actor{kOwnTag, view.own_id.value_or(0)}, "brace");
        state.guard_seen = guard ? 1 : 0;
    }

    // 4. The skill names, rebuilt when the list changes.
    void skill_names() {
        // The copy of the list compared here is unset at first, so even an empty list is built
        // once. Later calls with an equal list stop here.
        if (b.skills_built_from && std::ranges::equal(*b.skills_built_from, view.skills)) return;
        b.skill_names.clear();
        for (const CombatSkill& s : view.skills) {
            // Names are interned because cues, blows and casts keep string views to them, which
            // must not point into a list the caller may replace.
            b.skill_names.push_back(
                {intern_name(s.clip), intern_name(s.clip_release), intern_name(s.clip_alt), intern_name(s.name)});
        }
        // Keeps an own copy of the skills, as the view's span need not outlive the call.
        b.skills_built_from.emplace(view.skills.begin(), view.skills.end());
    }

    // Needs own_prediction to hold a value. The clip is copied into the request before the
    // prediction is cleared.
    void release_own_prediction() {
        if (view.own_gait != nullptr) view.own_gait->release_request = std::string(b.own_prediction->clip);
        b.own_prediction.reset();
    }

    // 5. A refused or forgotten own ability press.
    void refusal() {
        if (view.refused) {
            play("refuse", audio::Unplaced{});
            // The refusal sound plays for any refused press, but the prediction is dropped only if
            // it belongs to that press; a late refusal of an older press leaves a newer one
            // running.
            if (b.own_prediction && b.own_prediction->press == *view.refused) release_own_prediction();
        }
        // A prediction without a press time never runs out this way. At exactly 1.5 s it is still
        // kept.
        if (b.own_prediction && b.own_prediction->pressed && now - *b.own_prediction->pressed > kPredictionTimeout) {
            release_own_prediction();
        }
    }

    // 6. Casts, held clips, effects, ground marks and timed states that have run out.
    void expiry() {
        for (auto it = b.casts.begin(); it != b.casts.end();) {
            // A slot 0 cast ending at 2.0 s is kept until 2.6 s, unless a finish, an interrupt or
            // a swing ends it sooner.
            const Instant end = it->second.slot == 0 ? it->second.end + kCastLinger : it->second.end;
            if (now >= end) {
                // The clip view is copied into releases before the cast is erased.
                if (!it->second.clip.empty()) releases.emplace_back(actor(it->first), it->second.clip);
                it = b.casts.erase(it);
            } else {
                ++it;
            }
        }
        // The predicate also records the release; this works because it is run exactly once for
        // each element.
        std::erase_if(b.held_clips, [&](const HeldClip& h) {
            if (now < h.end) return false;
            releases.emplace_back(actor(h.character), h.clip);
            return true;
        });
        for (auto it = b.effects.begin(); it != b.effects.end();) {
            std::erase_if(it->second, [&](const TimedEffect& e) { return e.end <= now; });
            // Characters without effects are removed, so the map's size counts only those that
            // take up room under kMaxEffectCharacters.
            it = it->second.empty() ? b.effects.erase(it) : std::next(it);
        }
        std::erase_if(b.ground_marks, [&](const GroundMark& m) { return now >= m.end + kMarkFade; });
        std::erase_if(b.timed_states, [&](const auto& entry) { return now >= entry.second.end; });
        std::erase_if(b.vaults, [&](const auto& entry) { return now >= entry.second; });
    }

    // Ends a cast ahead of its time and queues its clip for release. The result says whether a
    // cast was running, which cast_finish() needs to pick a clip.
    bool end_cast(std::uint64_t id) {
        const auto it = b.casts.find(id);
        if (it == b.casts.end()) return false;
        if (!it->second.clip.empty()) releases.emplace_back(actor(id), it->second.clip);
        b.casts.erase(it);
        return true;
    }

    // The attack clip of an act, with its strike time; `kind` 0 advances the counters.
    ClipChoice choose_swing(std::uint64_t id, std::uint8_t kind, std::uint16_t ability_flag,
                            std::uint16_t ability_index) {
        const Actor a = actor(id);
        std::string_view chosen;
        float chosen_strike = kSkillStrike;
        std::string_view fallback = "attack";
        float fallback_strike = kAttackStrike;
        if (ability_flag != 0) {
            // Only the own character falls back to the heavy attack; others use the plain one even
            // for abilities.
            if (a.tag == kOwnTag) {
                fallback = "attack_heavy";
                fallback_strike = kHeavyStrike;
            }
            if (ability_index < b.skill_names.size()) {
                const SkillNames& s = b.skill_names[ability_index];
                std::uint32_t parity = 0;
                if (kind == line_kind::kSwing) {
                    // The count is read before it is raised, so the first swing gets 0 and the
                    // main clip, the second 1 and the alternative. It moves only for abilities
                    // that have an alternative, and is shared by all such abilities of one
                    // character.
                    if (!s.clip_alt.empty()) parity = b.ability_swings[a.tag == kOwnTag ? kOwnCounterId : id]++;
                } else if (const auto c = b.counters.find(id); c != b.counters.end()) {
                    parity = c->second.swings;
                }
                // On odd counts the alternative is taken if there is one; otherwise the release
                // clip, and failing that the base clip.
                chosen = !s.clip_alt.empty() && parity % 2 == 1 ? s.clip_alt
                         : !s.clip_release.empty()              ? s.clip_release
                                                                : s.clip;
            }
            // A looping clip has no single strike moment, so the choice carries no clip and
            // swing() takes the impact time from the line instead.
            if (!chosen.empty() && character::is_looping_clip(chosen)) return ClipChoice{{}, 0.0f, true};
        } else {
            WeaponCounters counters;
            // A swing line works from the counters as they were and then advances the stored ones.
            // A blow line only reads, so a swing and its blow do not count twice, and an unknown
            // character gets no new entry.
            if (kind == line_kind::kSwing) {
                WeaponCounters& kept = b.counters[id];
                counters = kept;
                ++kept.swings;
            } else if (const auto c = b.counters.find(id); c != b.counters.end()) {
                counters = c->second;
            }
            switch (counters.weapon_class) {
                // Only these two classes alternate: counts 0, 2, 4 give the first clip and 1, 3, 5
                // the second.
                case 8:
                case 9:
                    chosen = counters.swings % 2 == 0 ? "melee_1h_swing_a" : "melee_1h_swing_b";
                    chosen_strike = kSkillStrike;
                    break;
                case 10:
                    chosen = "bow_quick_shot";
                    chosen_strike = kSkillStrike;
                    break;
                case 11:
                    chosen = "melee_2h_swing";
                    chosen_strike = kAttackStrike;
                    break;
                default:
                    chosen = "attack";
                    chosen_strike = kAttackStrike;
                    break;
            }
        }
        if (!chosen.empty()) {
            const StrikeMark m = mark(a, chosen);
            // A clip is chosen only if it is found on this body, and a strike time set in the clip
            // goes before the constant.
            if (m.found) return ClipChoice{chosen, m.seconds.value_or(chosen_strike), false};
        }
        const StrikeMark m = mark(a, fallback);
        if (m.found) return ClipChoice{fallback, m.seconds.value_or(fallback_strike), false};
        // Neither clip exists on the body, so the caller goes on without an animation.
        return {};
    }

    // The first predicted swing of this actor at this target with the same ability word.
    std::deque<PredictedSwing>::iterator find_swing(std::uint64_t attacker, std::uint64_t target,
                                                    std::uint16_t ability_flag, std::uint16_t ability_index) {
        // Swings are stored in order of arrival, so the oldest match wins. Flag 1 requires the
        // same ability index; any other flag matches any swing that is not an ability. The
        // iterator holds only until the list is next changed.
        return std::ranges::find_if(b.predicted_swings, [&](const PredictedSwing& s) {
            if (s.actor_id != attacker || s.target_id != target) return false;
            if (ability_flag == 1) return low(s.argument) == 1 && high(s.argument) == ability_index;
            return low(s.argument) != 1;
        });
    }

    void swing(const CombatLine& line) {
        const Actor a = actor(line.actor);
        const std::uint16_t ability_flag = low(line.argument);
        const std::uint16_t ability_index = high(line.argument);
        // Runs before the clip is chosen, so a swing lets go of a cast clip even if it plays none
        // itself.
        end_cast(line.actor);
        std::string_view clip;
        float strike = 0.0f;
        bool requested = true;
        Instant start = now;
        // The own ability was already shown when the key was pressed. Its clip is therefore not
        // requested again, and the prediction's start goes back to the press.
        if (view.own_id && a.tag == kOwnTag && ability_flag != 0 && b.own_prediction &&
            b.own_prediction->ability_index == ability_index) {
            const OwnPrediction p = *std::exchange(b.own_prediction, std::nullopt);
            b.last_ability[line.actor] = now;
            requested = false;
            start = p.pressed.value_or(now);
            // If the clip is not on the body, clip stays empty and the strike time comes from the
            // line further down.
            if (const StrikeMark m = mark(a, p.clip); m.found) {
                clip = p.clip;
                strike = m.seconds.value_or(kSkillStrike);
                b.strike_timing = StrikeTiming{clip, now + seconds_to_delay(strike)};
            }
        } else {
            // Called even when the clip will be held back below, because the swing counters have
            // to advance either way.
            const ClipChoice choice = choose_swing(line.actor, line_kind::kSwing, ability_flag, ability_index);
            if (ability_flag != 0) {
                b.last_ability[line.actor] = now;
            } else if (const auto last = b.last_ability.find(line.actor);
                       last != b.last_ability.end() && (last->second > now || now - last->second < kWeaponAfterAbility)) {
                requested = false;
            }
            clip = choice.clip;
            strike = choice.strike;
        }
        if (clip.empty()) strike = line.seconds;
        const Instant impact = now + seconds_to_delay(strike);
        // Without a clip the actor is tagged as none, but actor_id keeps the real id, so
        // find_swing() can still match the blow that follows.
        b.predicted_swings.push_back(PredictedSwing{clip.empty() ? Actor{kNoneTag, line.actor} : a, clip, start,
                                                    impact, line.actor, line.target, line.argument});
        if (b.predicted_swings.size() > kMaxPredictedSwings) b.predicted_swings.pop_front();
        // A newer swing replaces a strike still waiting from the same attacker.
        std::erase_if(b.pending_strikes, [&](const PendingStrike& s) { return s.attacker == line.actor; });
        if (!clip.empty()) {
            // One turn per attacker; the motion update takes the first it finds, so an old one
            // left in would win.
            std::erase_if(b.facing_turns, [&](const FacingTurn& t) { return t.attacker == line.actor; });
            b.facing_turns.push_back({now, line.actor, line.target, impact});
            aim_pitch(line.actor, line.target);
            const auto attacker = b.posed.find(line.actor);
            // An attacker that is not drawn or is moving waits as a pending strike, with its
            // impact time unchanged. A standing one is resolved right here.
            if (attacker == b.posed.end() || attacker->second.speed >= kStandingSpeed) {
                b.pending_strikes.push_back({clip, line.actor, line.target, strike, impact});
            } else if (const auto target = b.posed.find(line.target); view.scene_ready && target != b.posed.end()) {
                if (const auto offset =
                        contact_offset(view.bodies, attacker->second.draw, target->second.draw, clip, strike)) {
                    // The old blow is removed only once a new contact offset exists; at most one
                    // blow per attacker then adds to its slide.
                    std::erase_if(b.blows, [&](const Blow& blow) { return blow.attacker == line.actor; });
                    b.blows.push_back(Blow{now, impact, std::nullopt, 0.0, clip, line.actor, line.target, *offset, strike});
                }
            }
            if (requested) cue(a, start, clip);
        }
        if (b.strike_timing) {
            // Taken out in one step, so a timing is handed to the gait once and not again with the
            // next swing.
            const StrikeTiming timing = *std::exchange(b.strike_timing, std::nullopt);
            if (view.own_gait != nullptr && timing.impact) {
                // The gait gets the seconds left rather than a clock time; an impact already past
                // gives 0 and not a negative number.
                const double left = *timing.impact > now ? std::chrono::duration<double>(*timing.impact - now).count() : 0.0;
                view.own_gait->strike_request = std::pair{std::string(timing.clip), left};
            }
        }
    }

    // The upper-body pitch that points the attacker's strike at the target's chest.
    void aim_pitch(std::uint64_t attacker, std::uint64_t target) {
        if (!view.scene_ready) return;
        const auto a = b.posed.find(attacker);
        const auto t = b.posed.find(target);
        if (a == b.posed.end() || t == b.posed.end()) return;
        const auto body_at = [&](const character::CharacterDraw& d) -> const character::Body* {
            // The body index of a draw may lie outside the list, so it is checked before use.
            return d.body < view.bodies.size() ? &view.bodies[d.body] : nullptr;
        };
        const character::Body* ab = body_at(a->second.draw);
        const character::Body* tb = body_at(t->second.draw);
        if (ab == nullptr || tb == nullptr) return;
        const auto height = [](const character::Body& body, std::string_view name) -> std::optional<float> {
            const auto it = std::ranges::find(body.skeleton, name, &character::Bone::name);
            if (it == body.skeleton.end()) return std::nullopt;
            return it->pivot.y;
        };
        const std::optional<float> chest = height(*ab, "chest");
        const std::optional<float> target_chest = height(*tb, "chest");
        std::optional<float> strike;
        // A body with a right hand strikes from a fixed height of 0.75; one without uses the
        // height of its jaw, else of its head.
        if (height(*ab, "hand_r")) {
            strike = 0.75f;
        } else if (const auto jaw = height(*ab, "jaw")) {
            strike = jaw;
        } else {
            strike = height(*ab, "head");
        }
        if (!chest || !target_chest || !strike) return;
        const auto& pa = a->second.draw.position;
        const auto& pt = t->second.draw.position;
        const double c_a = *chest;
        // Puts the target's chest into the attacker's frame, so a target standing higher raises
        // the aim.
        const double c_t = *target_chest + pt[1] - pa[1];
        // The floor of 0.3 keeps the angles from turning almost vertical when the two stand inside
        // each other.
        const double d = std::max(std::hypot(pt[0] - pa[0], pt[2] - pa[2]), 0.3);
        // The angle to the target's chest minus the angle of the strike point, both seen from the
        // attacker's chest. With both chests at 1.2, the strike at 0.75 and distance 1, this is 0
        // - atan2(-0.45, 1), about 0.42 rad. At distance 0.3 it would be 0.98 and is clamped to
        // 0.61.
        const double pitch = std::clamp(std::atan2(c_t - c_a, d) - std::atan2(*strike - c_a, d), -kLargestPitch,
                                        kLargestPitch);
        // Replaces an earlier aim of this attacker. The motion update sets the draw's pitch from
        // it until the two seconds are over.
        b.aim_pitches[attacker] = AimPitch{static_cast<float>(pitch), now + seconds(2)};
    }

    void blow(const CombatLine& line) {
        const Actor attacker = actor(line.actor);
        const Actor target = actor(line.target);
        const bool heal = (line.flags & kHeal) != 0;
        const bool missed = (line.flags & kMissed) != 0;
        const bool killing = (line.flags & kKillingBlow) != 0;
        // Heals keep this value and show at once; they are not matched against swings.
        Instant impact = now;
        if (!heal) {
            const auto found = find_swing(line.actor, line.target, line.ability_flag, line.ability_index);
            if (found != b.predicted_swings.end()) {
                // A blow line that comes early waits for the predicted impact; one that comes late
                // lands now. The swing is erased, so a second blow needs a second swing.
                impact = std::max(now, found->impact);
                b.predicted_swings.erase(found);
            } else {
                // No swing announced this blow, so the clip starts now and the impact is put off
                // by its strike time. Without a clip the impact stays at now.
                const ClipChoice choice = choose_swing(line.actor, line_kind::kBlow, line.ability_flag, line.ability_index);
                if (!choice.clip.empty()) {
                    impact = now + seconds_to_delay(choice.strike);
                    cue(attacker, now, choice.clip);
                }
            }
        }
        if (!heal && !killing && !missed) {
            const auto counters = b.counters.find(line.target);
            const std::uint32_t weapon = counters == b.counters.end() ? 0 : counters->second.weapon_class;
            // The armed reaction needs both a weapon class from 8 to 11 and the clip on the
            // target's body.
            const bool armed = weapon >= 8 && weapon <= 11 && mark(target, "hit_react").found;
            const std::string_view reaction = armed ? "hit_react" : "hit";
            const float r = mark(target, reaction).seconds.value_or(kReactionStrike);
            // The reaction starts early enough that its own mark falls on the impact: with an
            // impact in 0.5 s and a mark at 0.1 s it is due in 0.4 s. If that moment has passed,
            // it starts now.
            const Instant due = impact - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(r));
            cue(target, std::max(now, due), reaction);
        }
        if (!missed) {
            if (heal) {
                // The target stands in for the attacker, so the healer's gait is not touched when
                // the impact plays.
                state.impacts.scheduled.push_back({target, target, impact, impact_kind::kCast});
            } else {
                // Only the low byte of the flag decides between heavy and light.
                const std::uint8_t kind = (line.ability_flag & 0xFFu) != 0 ? impact_kind::kHeavy : impact_kind::kLight;
                state.impacts.scheduled.push_back({attacker, target, impact, kind});
            }
        }
        // What floats over the target, and the marks that hold its health back.
        std::string text;
        FloaterStyle style = FloaterStyle::amount_other;
        if (heal) {
            text = "+" + std::to_string(line.amount);
            style = FloaterStyle::heal;
        } else if (missed) {
            // Bit 0 of the flag word tells a dodge from a plain miss.
            text = strings::text((line.flag_word & 1) != 0 ? "combat_dodged_float" : "combat_miss_float");
            style = FloaterStyle::notice;
        } else {
            text = std::to_string(line.amount);
            style = target.tag == kOwnTag ? FloaterStyle::amount_own : FloaterStyle::amount_other;
        }
        if (!heal) {
            // The new health byte is queued for the impact time, so health_overrides() does not
            // show it before the hit lands. Misses are queued as well.
            b.hit_marks[line.target].queue.push_back({impact, 1, line.state});
            b.displayed[line.target].queue.push_back(impact);
        }
        add_floater(target, std::move(text), impact, style);
        combat_log(line, heal, missed, killing);
    }

    // The name the log gives the other party: the own target's, else its creature kind's.
    std::string log_name(std::uint64_t other) const {
        // The own target's given name goes first, then the name for the entity's secondary code,
        // then a general label, so the log always has something to print.
        if (view.own_target && view.own_target->first == other) return view.own_target->second;
        if (view.entities != nullptr && view.creature_names != nullptr) {
            if (const auto e = view.entities->find(other); e != view.entities->end()) {
                if (const auto name = view.creature_names->find(e->second.secondary_code);
                    name != view.creature_names->end()) {
                    return name->second;
                }
            }
        }
        return strings::text("creature_label");
    }

    // Blows the own character deals or takes, as lines of the chat's combat log.
    void combat_log(const CombatLine& line, bool heal, bool missed, bool killing) const {
        if (!view.log || !view.own_id) return;
        const bool own_attacker = own(line.actor);
        const bool own_target = own(line.target);
        // Fights between other characters are not logged.
        if (!own_attacker && !own_target) return;
        const std::string name = log_name(own_attacker ? line.target : line.actor);
        // The index is checked against the list, so an unknown ability is logged as a plain
        // attack.
        std::string ability = (line.ability_flag & 1) != 0 && line.ability_index < view.skills.size()
                                  ? view.skills[line.ability_index].name
                                  : strings::text("hud_attack");
        const std::string_view key = heal           ? "combat_healed"
                                     : own_attacker ? (missed ? "combat_you_miss" : "combat_you_hit")
                                                    : (missed ? "combat_misses_you" : "combat_hits_you");
        view.log(strings::text_with(key, {{"name", name}, {"ability", ability}, {"amount", std::to_string(line.amount)}}));
        if (killing) {
            // If the own character is the one that fell, that line is used even when it also dealt
            // the blow.
            view.log(own_target ? strings::text("combat_you_fall") : strings::text_with("combat_dies", {{"name", name}}));
        }
    }

    void cancel(const CombatLine& line) {
        const auto found = find_swing(line.actor, line.target, low(line.argument), high(line.argument));
        if (found == b.predicted_swings.end()) return;
        // Copied before the erase below makes the iterator invalid.
        const Instant swing_impact = found->impact;
        b.predicted_swings.erase(found);
        // If the impact has already passed, the release is dated back to it, so the fall that has
        // begun goes on without a jump.
        const Instant t = std::min(swing_impact, now);
        for (Blow& blow : b.blows) {
            // swing() gives the prediction and the blow the very same impact time, so equality
            // picks out the blow of this swing and leaves a newer one alone.
            if (blow.attacker != line.actor || blow.impact != swing_impact || blow.released) continue;
            // The weight has to be read while the blow still counts as unreleased; it is the level
            // the fall starts from.
            blow.weight_at_release = blow_weight(blow, t);
            blow.released = t;
        }
    }

    void effect(const CombatLine& line) {
        const Instant end = now + duration_of(line.seconds);
        if (!b.effects.contains(line.target) && b.effects.size() >= kMaxEffectCharacters) {
            // When the table is full, the character whose latest effect is the oldest makes room.
            // A character with an empty list counts as older still.
            const auto newest = [](const auto& e) { return e.second.empty() ? Instant{} : e.second.back().start; };
            b.effects.erase(std::ranges::min_element(b.effects, {}, newest));
            effect_drops.dropped();
        }
        std::vector<TimedEffect>& list = b.effects[line.target];
        // An effect in the same slot from the same source is renewed, not stacked; a different
        // source in that slot is kept beside it.
        std::erase_if(list, [&](const TimedEffect& e) { return e.slot == line.state && same_source(e.source, line.argument); });
        list.push_back({now, end, line.actor, line.argument, line.flag_word, line.state});
        if (list.size() > kMaxEffectsPerCharacter) {
            list.erase(list.begin());
            effect_drops.dropped();
        }
        // An ability's effect also sets how long its held clip runs: a clip held for 0.8 s whose
        // effect lasts 6 s loops for those 6 s.
        if (low(line.argument) != 1) return;
        for (HeldClip& h : b.held_clips) {
            if (h.character == line.target && h.ability_flag != 0 && h.ability_index == high(line.argument)) h.end = end;
        }
    }

    void effect_removed(const CombatLine& line) {
        // Here the affected character is in line.actor, whereas effect() finds it in line.target.
        const auto it = b.effects.find(line.actor);
        if (it == b.effects.end()) return;
        // The removal line names only a slot, so the sources are collected from the erased effects
        // to find the held clips that belong to them.
        std::vector<std::uint32_t> sources;
        std::erase_if(it->second, [&](const TimedEffect& e) {
            if (e.slot != line.state) return false;
            sources.push_back(e.source);
            return true;
        });
        if (it->second.empty()) b.effects.erase(it);
        if (sources.empty()) return;
        for (HeldClip& h : b.held_clips) {
            if (h.character != line.actor) continue;
            const bool ends = std::ranges::any_of(sources, [&](std::uint32_t s) {
                // A clip held for an ability ends with that ability's effect; one held without a
                // flag ends with an effect whose source word is zero.
                return h.ability_flag != 0 ? low(s) == 1 && high(s) == h.ability_index : low(s) == 0 && high(s) == 0;
            });
            // Only the end time moves. The clip is released by expiry() in the next call, since
            // that step has already run in this one.
            if (ends) h.end = now;
        }
    }

    void amount(const CombatLine& line) {
        const Actor target = actor(line.target);
        // Bit 0 marks a gain, which only floats a number and leaves the health marks alone.
        if ((line.flag_word & 1) != 0) {
            add_floater(target, "+" + std::to_string(line.amount), now, FloaterStyle::heal);
            return;
        }
        add_floater(target, std::to_string(line.amount), now,
                    target.tag == kOwnTag ? FloaterStyle::amount_own : FloaterStyle::amount_other);
        // Due at once, so health_overrides(), which runs after the lines, picks it up in this same
        // call.
        b.hit_marks[line.target].queue.push_back({now, 1, line.state});
    }

    void cast_start(const CombatLine& line) {
        const Actor a = actor(line.actor);
        const std::uint16_t index = high(line.argument);
        std::string_view clip = (low(line.argument) & 1) != 0 && index < b.skill_names.size()
                                    ? b.skill_names[index].clip
                                    : std::string_view("cast");
        // Falls back to the general cast clip, and to none if the body lacks that too; the cast is
        // still recorded, with an empty clip that needs no release.
        if (!mark(a, clip).found) clip = mark(a, "cast").found ? std::string_view("cast") : std::string_view();
        if (!clip.empty()) cue(a, now, clip);
        // Counts as an ability, so a weapon swing within the next 450 ms plays no clip over the
        // cast.
        b.last_ability[line.actor] = now;
        if (!b.casts.contains(line.actor) && b.casts.size() >= kMaxCasts) {
            // A full table gives up the cast that started first.
            b.casts.erase(std::ranges::min_element(b.casts, {}, [](const auto& c) { return c.second.start; }));
            cast_drops.dropped();
        }
        b.casts[line.actor] = CastState{now, now + duration_of(line.seconds), clip, line.state};
    }

    void cast_finish(const CombatLine& line) {
        // Runs before the checks below, so the cast ends and its clip is let go even when there is
        // nothing more to play.
        const bool ended = end_cast(line.actor);
        const std::uint16_t index = low(line.amount);
        if ((line.flag_word & 1) == 0 || index >= b.skill_names.size()) return;
        std::string_view clip = b.skill_names[index].clip_release;
        // An ability that had no cast running has not shown its base clip yet, so that one is
        // played in place of a missing release clip.
        if (clip.empty() && !ended) clip = b.skill_names[index].clip;
        if (clip.empty()) return;
        const Actor a = actor(line.actor);
        if (clip == "vault_back") {
            // The walk plays it in the own roll's place, as long as the clip runs.
            if (const character::Body* vaulter = body(a)) {
                const auto it = std::ranges::find(vaulter->clips, clip, &character::Clip::name);
                if (it != vaulter->clips.end()) {
                    // A clip of N frames spans N - 1 steps: 13 frames at a rate of 24 last 0.5 s.
                    // Empty clips give 0, and a rate of 0 is taken as 1 to avoid dividing by zero.
                    const double frames = it->frames.empty() ? 0.0 : static_cast<double>(it->frames.size() - 1);
                    const double rate = it->frame_rate == 0 ? 1.0 : it->frame_rate;
                    b.vaults[line.actor] = now + seconds_to_delay(static_cast<float>(frames / rate) + 0.004f);
                }
            }
            return;
        }
        // Stealth clips are not played from here, nor are clips the body lacks.
        if (clip.starts_with("stealth_") || !mark(a, clip).found) return;
        b.last_ability[line.actor] = now;
        cue(a, now, clip);
        // A looping clip would not end by itself, so it is given an end 0.8 s from now, which
        // effect() may move. An earlier entry for the same clip is removed first, so the clip is
        // not released twice.
        if (character::is_looping_clip(clip)) {
            std::erase_if(b.held_clips, [&](const HeldClip& h) { return h.character == line.actor && h.clip == clip; });
            b.held_clips.push_back({clip, line.actor, 1, index, now + kHeldClipTime});
        }
    }

    void ground_mark(const CombatLine& line) {
        GroundMark m;
        m.start = now;
        m.end = now + duration_of(line.seconds);
        m.extra = line.extra;
        m.shape = line.shape;
        // The upper three bytes of the flags in rising order: 0x04030200 gives 2, 3, 4.
        m.flag_bytes = {static_cast<std::uint8_t>(line.flags >> 8), static_cast<std::uint8_t>(line.flags >> 16),
                        static_cast<std::uint8_t>(line.flags >> 24)};
        // Zero, negative and NaN durations all give 0 here.
        m.lasting = line.seconds > 0.0f ? 1 : 0;
        b.ground_marks.push_back(m);
        if (b.ground_marks.size() > kMaxGroundMarks) b.ground_marks.pop_front();
    }

    void handle(const CombatLine& line) {
        switch (line.kind) {
            case line_kind::kSwing: swing(line); break;
            case line_kind::kBlow: blow(line); break;
            case line_kind::kCancel: cancel(line); break;
            case line_kind::kEffect: effect(line); break;
            case line_kind::kEffectRemoved: effect_removed(line); break;
            case line_kind::kAmount: amount(line); break;
            case line_kind::kCastStart: cast_start(line); break;
            case line_kind::kCastInterrupt: end_cast(line.actor); break;
            case line_kind::kCastFinish: cast_finish(line); break;
            case line_kind::kGroundMark: ground_mark(line); break;
            // A new timed state replaces the character's earlier one, even if that would have
            // lasted longer.
            case line_kind::kTimedState: b.timed_states[line.target] = {now, now + duration_of(line.seconds)}; break;
            case line_kind::kAlert: add_floater(actor(line.actor), "!", now, FloaterStyle::notice); break;
            // Lines of an unknown kind are dropped without effect.
            default: break;
        }
    }

    void apply_releases() {
        for (const auto& [a, clip] : releases) {
            // The gait has room for one release, so if a character has several in one call, the
            // last one stands.
            if (gait::GaitState* g = gait_of(a)) g->release_request = std::string(clip);
        }
    }

    // 10. The health byte each character is shown with, and its weapon class.
    void health_overrides() {
        if (view.entities == nullptr) return;
        for (auto& [id, e] : *view.entities) {
            // Read after the lines are handled, so a changed weapon affects swings from the next
            // call on.
            b.counters[id].weapon_class = e.look[walk::kLookSlots - 1];
            // Without any movement there is no health byte to compare with, so no override is
            // shown.
            if (e.track.empty()) {
                e.health_override.reset();
                continue;
            }
            const std::uint8_t s = e.track.back().movement.aux_a;
            const std::uint64_t key = id;
            // A predicted swing holds the target's health from the moment it is queued until one
            // second past its impact, in case the health drops before the blow line arrives.
            bool attacked = std::ranges::any_of(b.predicted_swings, [&](const PredictedSwing& p) {
                return p.target_id == key && p.impact + seconds(1) > now;
            });
            HitMarks& marks = b.hit_marks[id];
            // Applies the marks that are due and stops at the first later one. Say 80 is shown and
            // a mark of 60 is due in 0.3 s: 80 stays until then, even if the track already says
            // 60.
            while (!marks.queue.empty()) {
                const HitMark m = marks.queue.front();
                if (m.at > now) {
                    attacked = true;
                    break;
                }
                marks.queue.pop_front();
                marks.until = m.at + seconds(1);
                marks.shown = m.health;
                marks.frozen = m.health;
                marks.frozen_flag = 1;
            }
            std::uint8_t shown = s;
            // While a hit is still to land, the value frozen earlier is shown; if none was frozen
            // yet, the present one is.
            if (attacked) {
                if (marks.frozen_flag != 0) {
                    shown = marks.frozen;
                } else {
                    marks.frozen = s;
                    marks.frozen_flag = 1;
                }
            } else if (marks.until && marks.shown != s && now < *marks.until) {
                shown = marks.shown;
            } else {
                // Track and display agree or the time is up, so the track's value becomes the one
                // to freeze when the next attack begins.
                marks.until.reset();
                marks.frozen = s;
                marks.frozen_flag = 1;
            }
            e.health_override = shown;
        }
    }

    // Characters that left the entity table take their counters, marks and values with
    // them, or a long session keeps every id it ever saw.
    void forget_gone() {
        const auto gone = [this](std::uint64_t id) {
            // The own character may be absent from the entity table and must not lose its counters
            // for that.
            if (own(id)) return false;
            return view.entities == nullptr || !view.entities->contains(id);
        };
        const auto drop = [&](auto& map) { std::erase_if(map, [&](const auto& entry) { return gone(entry.first); }); };
        drop(b.counters);
        drop(b.last_ability);
        drop(b.hit_marks);
        drop(b.displayed);
        // The own character's ability count sits under kOwnCounterId, which is not looked up as an
        // entity and so has to be exempted by name.
        std::erase_if(b.ability_swings, [&](const auto& entry) { return entry.first != kOwnCounterId && gone(entry.first); });
    }

    // The order of steps matters. Expiry comes before the lines, so a new cast does not meet one
    // that has already run out, and releases come after them, so casts ended by a line are let go
    // in the same call. Health comes last because the lines queue its marks.
    void run() {
        due_cues();
        due_impacts();
        own_combat();
        // Without a character in the world nothing is presented, and nothing piles up.
        if (!view.play_present) {
            state.lines.clear();
            forget_gone();
            return;
        }
        skill_names();
        refusal();
        expiry();
        while (!state.lines.empty()) {
            // Copied, because the front element is destroyed by the pop before the line is
            // handled.
            const CombatLine line = state.lines.front();
            state.lines.pop_front();
            handle(line);
        }
        apply_releases();
        health_overrides();
        forget_gone();
    }
};

}  // namespace

void present_blows(CombatState& state, const PresentView& view) { Presenter{state, view}.run(); }

// Serves characters that health_overrides() does not reach, as it sets the class only for those in
// the entity table. Creates the entry if needed and keeps the swing count; an id that is neither
// the own one nor in the table is dropped by the next forget_gone().
void set_weapon_class(Blows& blows, std::uint64_t id, std::uint32_t weapon_class) {
    blows.counters[id].weapon_class = weapon_class;
}

}  // namespace qm::blows
