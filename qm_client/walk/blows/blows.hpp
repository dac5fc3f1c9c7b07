#pragma once

// qm_client/walk/blows holds the combat presentation: the world's combat lines as timed blows,
// sounds, floaters, casts, effects, blow motion and ground marks.
//
// The combat the world reports, turned into what the player sees and hears: attack clips and
// hit reactions timed so that the strike, the reaction, the landing sound and the hit flash
// fall on one instant; the sounds of swings, landings and casts; hit-stops; floating texts;
// casts, effects, held clips, ground marks and timed states; and the held-back health values
// that drop when a blow is seen to land. Everything here runs on the walk's thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_audio/mixer.hpp"
#include "qm_client/walk/others/entity.hpp"
#include "qm_client/walk/own/gait.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_proto/play/abilities.hpp"
#include "qm_render/character/draw.hpp"
#include "qm_render/world/frame_inputs.hpp"

namespace qm::blows {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// Who a record names: the own character, another character by id, or nobody.
inline constexpr std::uint64_t kOwnTag = 0;
inline constexpr std::uint64_t kOtherTag = 1;
inline constexpr std::uint64_t kNoneTag = 2;
struct Actor {
    std::uint64_t tag = kNoneTag;
    std::uint64_t id = 0;
    friend bool operator==(const Actor&, const Actor&) = default;
};

// Line kinds.
namespace line_kind {
inline constexpr std::uint8_t kSwing = 0;
inline constexpr std::uint8_t kBlow = 1;
inline constexpr std::uint8_t kCancel = 2;
inline constexpr std::uint8_t kEffect = 3;
inline constexpr std::uint8_t kEffectRemoved = 4;
inline constexpr std::uint8_t kAmount = 5;
inline constexpr std::uint8_t kCastStart = 6;
inline constexpr std::uint8_t kCastInterrupt = 7;
inline constexpr std::uint8_t kCastFinish = 8;
inline constexpr std::uint8_t kGroundMark = 9;
inline constexpr std::uint8_t kTimedState = 10;
inline constexpr std::uint8_t kNone = 11;
inline constexpr std::uint8_t kAlert = 12;
}  // namespace line_kind

// Blow result flags.
inline constexpr std::uint32_t kMissed = 1u << 0;
inline constexpr std::uint32_t kHeal = 1u << 8;
inline constexpr std::uint32_t kKillingBlow = 1u << 16;

// The shape of a ground mark.
struct MarkShape {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;  // metres
    float length = 0.0f;  // metres; above 0 for a straight band
    std::uint16_t direction = 0;  // 65536 to a turn
    std::uint16_t sweep = 0;      // degrees; 360 or more a whole circle
    std::uint8_t whole_ring = 0;
    friend bool operator==(const MarkShape&, const MarkShape&) = default;
};

// One combat event as the walk queues it. `value` is seconds for kinds 0, 3, 6, 9 and 10, an
// amount for kind 5 and a skill index in its low half for kind 8; `argument` is the amount of
// a blow result, and for kinds 0, 2, 3 and 6 the ability flag (low half) and index (high).
struct CombatLine {
    std::uint8_t kind = 0;
    std::uint8_t state = 0;
    std::uint16_t flag_word = 0;
    float seconds = 0.0f;
    std::uint32_t amount = 0;
    std::uint64_t actor = 0;
    std::uint64_t target = 0;
    std::uint32_t argument = 0;
    std::uint16_t ability_flag = 0;
    std::uint16_t ability_index = 0;
    std::uint32_t flags = 0;
    std::array<float, 2> extra{};
    MarkShape shape;  // kind 9
    friend bool operator==(const CombatLine&, const CombatLine&) = default;
};

// A clip to request of a character at an instant.
struct PendingCue {
    Actor actor;
    Instant due;
    std::string_view clip;
};

namespace impact_kind {
inline constexpr std::uint8_t kLight = 0;
inline constexpr std::uint8_t kHeavy = 1;
inline constexpr std::uint8_t kCast = 2;
}  // namespace impact_kind

struct ScheduledImpact {
    Actor attacker;
    Actor target;
    Instant at;
    std::uint8_t kind = impact_kind::kLight;
    friend bool operator==(const ScheduledImpact&, const ScheduledImpact&) = default;
};

struct Flash {
    Actor target;
    Instant start;
};

// A small spinning tetrahedron of a burst or of the cast glow.
struct ImpactParticle {
    Instant spawn;
    std::array<double, 3> origin{};
    std::array<float, 3> velocity{};  // metres per second
    float size = 0.0f;                // metres
    float spin = 0.0f;                // radians at spawn; grows by 9 × spin a second
    float life = 0.0f;                // seconds
    float gravity = 0.0f;
    std::array<float, 3> colour{};
};

// What the impact effects take from the blows, and keep between frames.
struct ImpactEffects {
    std::vector<ScheduledImpact> scheduled;  // not yet due
    std::vector<ScheduledImpact> this_frame;
    std::vector<Flash> flashes;
    std::optional<ScheduledImpact> awaited;
    bool glow = false;
    std::vector<ImpactParticle> particles;
    std::optional<Instant> kick_start;
    std::array<double, 2> kick_direction{};
    std::optional<Instant> last_glow;
    // The latest frame's.
    std::uint64_t particles_drawn = 0;
    std::uint64_t trail_triangles = 0;
    double kick_size = 0.0;
    std::array<double, 2> kick{};  // metres, horizontal
    std::uint32_t counter = 0;     // the seed of every random draw, wrapping
};

inline constexpr std::size_t kMaxPredictedSwings = 64;

struct PredictedSwing {
    Actor actor;  // tag kNoneTag when no clip was found
    std::string_view clip;
    Instant start;
    Instant impact;
    std::uint64_t actor_id = 0;
    std::uint64_t target_id = 0;
    std::uint32_t argument = 0;  // ability flag (low half), ability index (high)
};

struct Blow {
    Instant start;
    Instant impact;
    std::optional<Instant> released;
    double weight_at_release = 0.0;
    std::string_view clip;
    std::uint64_t attacker = 0;
    std::uint64_t target = 0;
    std::array<double, 2> contact_offset{};  // x, z metres
    float strike_time = 0.0f;
};

struct PendingStrike {
    std::string_view clip;
    std::uint64_t attacker = 0;
    std::uint64_t target = 0;
    float strike_time = 0.0f;
    Instant impact;
};

struct FacingTurn {
    Instant start;
    std::uint64_t attacker = 0;
    std::uint64_t target = 0;
    Instant impact;
};

struct AimPitch {
    float pitch = 0.0f;
    Instant until;
};

// The own ability press, until the world confirms, refuses or forgets it.
struct OwnPrediction {
    std::optional<Instant> pressed;
    std::uint32_t press = 0;
    std::uint16_t ability_index = 0;
    std::string_view clip;
};

struct StrikeTiming {
    std::string_view clip;
    std::optional<Instant> impact;
};

// A skill's clip names and its name, interned.
struct SkillNames {
    std::string_view clip;
    std::string_view clip_release;
    std::string_view clip_alt;
    std::string_view name;
};

struct CastState {
    Instant start;
    Instant end;
    std::string_view clip;  // empty: none
    std::uint8_t slot = 0;
};

inline constexpr std::uint8_t kStealthSlot = 14;

// Casts and effects end with their timers, which may run an hour; these bounds hold them
// when the world names ever more characters. A new cast past kMaxCasts lets the cast that
// began first go; a character's effect past kMaxEffectsPerCharacter lets its earliest go;
// a new character past kMaxEffectCharacters lets the one whose newest effect is oldest go.
inline constexpr std::size_t kMaxCasts = 4'096;
inline constexpr std::size_t kMaxEffectsPerCharacter = 64;
inline constexpr std::size_t kMaxEffectCharacters = 4'096;

struct TimedEffect {
    Instant start;
    Instant end;
    std::uint64_t actor = 0;   // who applied it
    std::uint32_t source = 0;  // ability flag (low half), ability index (high)
    std::uint16_t flag_word = 0;
    std::uint8_t slot = 0;
};

struct HeldClip {
    std::string_view clip;
    std::uint64_t character = 0;
    std::uint16_t ability_flag = 0;
    std::uint16_t ability_index = 0;
    Instant end;
};

inline constexpr std::size_t kMaxGroundMarks = 32;

struct GroundMark {
    Instant start;
    Instant end;
    std::array<float, 2> extra{};
    MarkShape shape;
    std::array<std::uint8_t, 3> flag_bytes{};  // the line's other flag bytes
    std::uint8_t lasting = 0;
};

struct TimedState {
    Instant start;
    Instant end;
};

struct WeaponCounters {
    std::uint32_t weapon_class = 0;
    std::uint32_t swings = 0;
};

struct PosedCharacter {
    character::CharacterDraw draw;
    double speed = 0.0;  // horizontal metres per second
};

struct HitMark {
    Instant at;
    std::uint8_t flag = 1;
    std::uint8_t health = 0;
};

struct HitMarks {
    std::deque<HitMark> queue;
    std::uint8_t shown = 0;
    std::optional<Instant> until;
    std::uint8_t frozen_flag = 0;
    std::uint8_t frozen = 0;
};

struct DisplayedValue {
    std::optional<std::int64_t> current;
    std::deque<Instant> queue;
};

// The own character's ability swing counter is kept under this id.
inline constexpr std::uint64_t kOwnCounterId = ~std::uint64_t{0};

struct Blows {
    std::deque<PredictedSwing> predicted_swings;
    std::vector<Blow> blows;
    std::vector<PendingStrike> pending_strikes;
    std::vector<FacingTurn> facing_turns;
    std::vector<SkillNames> skill_names;
    std::optional<std::vector<CombatSkill>> skills_built_from;
    std::vector<HeldClip> held_clips;
    std::deque<GroundMark> ground_marks;
    std::map<std::uint64_t, CastState> casts;
    std::map<std::uint64_t, std::vector<TimedEffect>> effects;
    std::map<std::uint64_t, TimedState> timed_states;
    std::optional<OwnPrediction> own_prediction;
    std::optional<StrikeTiming> strike_timing;
    std::map<std::uint64_t, AimPitch> aim_pitches;
    std::map<std::uint64_t, WeaponCounters> counters;
    std::map<std::uint64_t, std::uint32_t> ability_swings;
    std::map<std::uint64_t, Instant> last_ability;
    std::map<std::uint64_t, PosedCharacter> posed;
    std::map<std::uint64_t, HitMarks> hit_marks;
    std::map<std::uint64_t, DisplayedValue> displayed;
    // Characters vaulting back, until the end of the clip.
    std::map<std::uint64_t, Instant> vaults;
};

enum class FloaterStyle : std::uint8_t { amount_other = 0, amount_own = 1, heal = 2, notice = 3 };

inline constexpr std::size_t kMaxFloaters = 24;
inline constexpr std::array<float, 3> kLateralSlots{0.0f, -1.0f, 1.0f};

struct Floater {
    Actor character;
    std::optional<std::array<float, 2>> anchor;  // the HUD's
    std::string text;
    Instant start;
    float scale = 1.0f;
    float lateral = 0.0f;
    FloaterStyle style = FloaterStyle::amount_other;
};

// What the walk keeps for the combat presentation.
struct CombatState {
    std::deque<CombatLine> lines;
    std::vector<PendingCue> cues;
    std::deque<Floater> floaters;
    std::uint32_t floaters_added = 0;
    Blows blows;
    ImpactEffects impacts;
    std::uint8_t casting_seen = 0;
    std::uint8_t guard_seen = 0;
    std::uint8_t flash_suppression = 0;
    std::uint8_t impact_kick = 0;
};

// A world restart forgets every line, cue, blow and impact; floaters fade on their own.
void reset(CombatState& state);

// The duration of max(seconds - 0.004, 0); NaN counts as 0, and anything past an hour is
// held to an hour.
Clock::duration seconds_to_delay(float seconds);

// 0..1: rising over the approach to the impact, falling within 0.25 s of the impact or of
// the release.
double blow_weight(const Blow& blow, Instant now);

// The value to show for a character whose actual value is `actual`: held while a blow at it
// is on its way or a predicted swing at it landed less than a second ago.
std::int64_t displayed_value(Blows& blows, std::uint64_t id, std::int64_t actual, Instant now);

// A text that lives as long as the program; at most 512 distinct ones, then the empty text.
std::string_view intern_name(std::string_view text);

// A clip's strike: missing (no body or no such clip), found without a mark, or found with
// the time of its "land" mark (else its "release" mark).
struct StrikeMark {
    bool found = false;
    std::optional<float> seconds;
};
StrikeMark strike_mark_time(const character::Body* body, std::string_view clip);

// Whether a clip is one of the attack clips (its blow lands at a strike).
bool is_attack_clip(std::string_view name);

// What the presentation reads and steers in the walk beyond its own state.
struct PresentView {
    Instant now;
    std::optional<std::uint64_t> own_id;  // none: every character counts as another
    gait::GaitState* own_gait = nullptr;
    walk::EntityTable* entities = nullptr;
    // The body a character is drawn with; empty or null: none known.
    std::function<const character::Body*(const Actor&)> body_of;
    // Plays a sound cue at a placement; empty: the walk is silent.
    std::function<void(std::string_view, const audio::SoundPlacement&)> play;
    // The bodies of the character pack and whether the scene and pack are ready.
    std::span<const character::Body> bodies;
    bool scene_ready = false;
    // The play state: absent while no character is in the world.
    bool play_present = false;
    // The own combat record, when the play state has one.
    struct OwnCombat {
        std::uint32_t casting = 0;
        std::uint32_t guard = 0;
    };
    std::optional<OwnCombat> own_combat;
    // The press number of the play action the world last refused, taken from the play state
    // for this frame alone: "refuse" is heard once for it.
    std::optional<std::uint32_t> refused;
    std::span<const CombatSkill> skills;
    // The own target as the play state names it, the scene's creature names, and where the
    // combat log's lines go; empty: no log.
    std::optional<std::pair<std::uint64_t, std::string>> own_target;
    const std::map<std::uint16_t, std::string>* creature_names = nullptr;
    std::function<void(std::string)> log;
};

// Once a walk frame: drains the line queue and moves every cue, impact, cast, effect, mark
// and floater on to `view.now`.
void present_blows(CombatState& state, const PresentView& view);

// The weapon class a character's swings are chosen by; a new entry starts its swings at 0.
void set_weapon_class(Blows& blows, std::uint64_t id, std::uint32_t weapon_class);

// Once a walk frame, after the draws are built: slides each attacker toward its target so
// that its strike connects and back after it, turns other attackers to face their targets,
// applies the aim pitches, and records every draw as it was built, with its speed, for the
// next frame. Only the draws change. `bodies` is none until the character pack is loaded.
void update_blow_motion(Blows& blows, std::optional<std::uint64_t> own_id, character::CharacterDraw* own_draw,
                        std::vector<character::CharacterDraw>& others, double dt, Instant now,
                        std::optional<std::span<const character::Body>> bodies);

// Once a walk frame after the blow motion: the bursts of the impacts of the frame, the own
// hand's cast glow, the hit flashes (as tints of the draws), the particles and the weapon
// trails as world triangles, cut to `budget`. A heavy impact the own character awaited starts
// the camera kick; the draws change in their tint only.
std::vector<world::WorldTriangle> impact_bursts(ImpactEffects& effects, Instant now, character::CharacterDraw* own_draw,
                                                std::vector<character::CharacterDraw>& others,
                                                std::optional<std::span<const character::Body>> bodies,
                                                const std::array<double, 3>& camera, float effects_distance,
                                                std::uint64_t budget);

// The draw of the solids budget per frame.
inline constexpr std::uint64_t kSolidsBudget = 256;

}  // namespace qm::blows
