/*
 * Holds the built-in movement scripts as compile-time tables of acts and hands one out by name.
 * Small constexpr helpers fill in the act fields, and the lookup copies the matching table into a
 * Scenario that the caller owns. What the numbers in an act mean depends on its kind: seconds and
 * push for walks, offsets from the start for facing and moving, metres for rides.
 */
#include "qm_client/walk/script/scenario.hpp"

#include <array>
#include <span>

namespace qm::script {
namespace {

constexpr ScenarioAct go(std::uint8_t kind, float a = 0.0f, float b = 0.0f) { return {kind, 0, a, b, {}}; }
constexpr ScenarioAct mark(std::uint8_t kind, std::string_view label) { return {kind, 0, 0.0f, 0.0f, label}; }
// Flag 1 asks for a roll pressed just before touchdown and expects the body to land rolling; 0
// expects a landing without a roll.
constexpr ScenarioAct landing(std::uint8_t flag) { return {act::kLanding, flag, 0.0f, 0.0f, {}}; }
constexpr ScenarioAct label(std::string_view text) { return mark(act::kLabel, text); }

using namespace act;

constexpr std::array kScriptFly{label("start"),       go(kFlyToggle),      go(kVertical, 31, 1), label("ceiling"),
                          go(kVertical, 6, -1), go(kFace, -21, -87), go(kWalk, 8, 1),      label("no_fly_edge"),
                          go(kVertical, 40, -1), label("landed")};
// kMoveTo recomputes the heading from the last few centimetres, so kFace aims at a far point
// before the walk off the edge.
constexpr std::array kScriptRollLanding{label("start"), go(kMoveTo, 0, -26), go(kFace, 0, -100), go(kWalkOff),
                                  landing(1),     mark(kRollCheck, "landing"), label("finished")};
// The second kRoll directly follows the first check, while the cooldown still runs, and must be
// rejected. Each later roll waits for kWaitForRoll first. The move to x -4 leaves about 2.4 to the
// wall face (124 against 121.6), and the edge roll ends in a fall, which the closing landing act
// takes over.
constexpr std::array kScriptRoll{label("start"),        go(kRoll),          mark(kRollCheck, "level"), go(kRoll),
                           go(kCooldownCheck),    go(kWaitForRoll),   go(kMoveTo, -4, 0),        go(kRoll),
                           mark(kRollCheck, "wall"), go(kWaitForRoll), go(kMoveTo, 0, -26),     go(kFace, 0, -100),
                           go(kRoll),             mark(kRollCheck, "edge"), landing(0),          label("finished")};
// The nearest f32 to π / 6.
constexpr float kThirtyDegrees = 0.5235988f;
// Steps on after the departure is seen, so the deck is already moving. The second wait catches the
// return trip, and kArrive ends it within 5.8 of the start.
constexpr std::array kScriptFerryMoving{go(kWalk, 0.4f, 1),        label("waiting_on_pier"), go(kWaitForDeparture),
                                  go(kTurn, kThirtyDegrees), go(kWalk, 0.6f, 1),       label("on_moving_deck"),
                                  go(kRide, 60),             go(kWaitForDeparture),    go(kArrive, 5.8f),
                                  go(kFace, 0, 0),           go(kWalk, 0.25f, 1),      label("off_moving_deck"),
                                  go(kWait, 1),              label("pier")};
// The first ride brings the body to the upper stop; it then walks off, turns back toward the start
// and boards again once the lift has begun to leave.
constexpr std::array kScriptLiftMoving{go(kBoard),         go(kWalk, 0.9f, 1),   go(kRide, 11),
                                 go(kWalk, 1.3f, 1), go(kFace, 0, 0),      go(kWalk, 0.75f, 1),
                                 label("waiting_on_gangway"), go(kWaitForDeparture), go(kWait, 0.2f),
                                 go(kWalk, 0.5f, 1), go(kWait, 0.8f),      label("on_moving_deck"),
                                 go(kWait, 5.2f),    go(kWalk, 0.5f, 1),   label("off_moving_deck"),
                                 go(kWait, 1),       label("landed")};
// The last walk uses a push of -1, backing off the deck without a turn.
constexpr std::array kScriptFerry{label("start"),      go(kBoard),         go(kWalk, 1, 1),   label("on_deck"),
                            go(kRide, 60),       label("far_stop"),  go(kWait, 7),      go(kWalk, 0.4f, 1),
                            label("walked_on_moving_deck"), go(kRide, 60), label("near_stop"),
                            go(kWalk, 1.6f, -1), label("pier")};
constexpr std::array kScriptLift{label("start"), go(kBoard),         go(kWalk, 0.9f, 1), label("on_deck"),
                           go(kRide, 11),  label("upper_stop"), go(kWalk, 1.3f, 1), label("bank_top")};
constexpr std::array kScriptLadder{label("start"), go(kWalk, 2.4f, 1), label("top"), go(kWalk, 2.6f, -1),
                             label("bottom")};
constexpr std::array kScriptDoorWalk{go(kWalk, 1, 1), label("walked")};
constexpr std::array kScriptDoorUse{go(kWalk, 0.4f, 1), go(kUse), go(kWait, 1.5f), label("used")};
// The first three uses are followed by a 1.5 second wait before the next walk. After the last one
// the body walks on for 0.3 seconds before it waits.
constexpr std::array kScriptDoor{label("start"),   go(kWalk, 2, 1),     label("blocked_outside"), go(kUse),
                           go(kWait, 1.5f),  go(kWalk, 0.25f, 1), label("inside"),          go(kUse),
                           go(kWait, 1.5f),  go(kWalk, 1, -1),    label("blocked_inside"),  go(kUse),
                           go(kWait, 1.5f),  go(kWalk, 1, -1),    label("outside"),         go(kWalk, 0.6f, 1),
                           go(kUse),         go(kWalk, 0.3f, 1),  go(kWait, 1.5f),          label("moved_out_of_doorway")};

// Both members are views into constants with static lifetime, so the table copies no acts.
struct Builtin {
    std::string_view name;
    std::span<const ScenarioAct> acts;
};

// Keep the array size in step with the entries: a larger number leaves an entry with an empty name
// and no acts, which an empty lookup name would match.
constexpr std::array<Builtin, 11> kBuiltins{{{"fly", kScriptFly},
                                             {"roll_landing", kScriptRollLanding},
                                             {"roll", kScriptRoll},
                                             {"ferry_moving", kScriptFerryMoving},
                                             {"lift_moving", kScriptLiftMoving},
                                             {"ferry", kScriptFerry},
                                             {"lift", kScriptLift},
                                             {"ladder", kScriptLadder},
                                             {"door_walk", kScriptDoorWalk},
                                             {"door_use", kScriptDoorUse},
                                             {"door", kScriptDoor}}};

}  // namespace

// Names must match exactly, case included, and an unknown one gives nullopt. count is set from the
// copied acts and is what the runner uses as its end, so it must not exceed their number.
std::optional<Scenario> builtin_scenario(std::string_view name) {
    for (const Builtin& builtin : kBuiltins) {
        if (builtin.name != name) continue;
        Scenario out;
        out.name = std::string(name);
        out.acts.assign(builtin.acts.begin(), builtin.acts.end());
        out.count = out.acts.size();
        return out;
    }
    return std::nullopt;
}

}  // namespace qm::script
