/*
 * Builds four variants of one collision block, lists the scripted scenarios that run in them, and
 * steps a character through a script one tick at a time. Worlds::build must succeed first; run
 * then takes a scenario, those worlds and the tuning, feeds each step's state into the next and
 * mixes its hash into the fold. report turns the result into text that callers print or compare
 * byte for byte, so names, order, numbers and format are all part of the expected output.
 */
#include "tools/movesim/scenarios.hpp"

#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include "qm_core/result.hpp"
#include "qm_move/build.hpp"
#include "qm_move/loading.hpp"
#include "qm_move/platforms.hpp"
#include "qm_move/step.hpp"
#include "qm_move/text.hpp"
#include "qm_proto/wire/movement.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::movesim {
namespace {

namespace pg = packgen;

// Indices of the block's tiles, z major from (-1, -1).
constexpr std::size_t kCentreTile = 4;
constexpr std::size_t kPondTile = 7;


// The library's error becomes text here, so that Worlds::build can put the name of the failing
// world in front of it.
std::expected<CollisionWorld, std::string> build_world(const pg::CollisionBlock& block) {
    auto built = move::build(block.tiles, block.continent, std::nullopt);
    if (!built) return std::unexpected(std::string(error_text(built.error())));
    return std::move(*built);
}

// Commands, read as the step reads them.
InputCommand idle() { return InputCommand{0, 0, 0, 0, 0}; }
// Full forward is the default. Pitch and vertical stay zero, so scripts that need either write out
// an InputCommand or use fly.
InputCommand walk(std::uint16_t heading, std::int8_t forward = 127, std::int8_t side = 0) {
    return InputCommand{heading, 0, forward, side, 0};
}
InputCommand jump(std::uint16_t heading) {
    InputCommand c = walk(heading);
    c.jump = true;
    return c;
}
InputCommand roll(std::uint16_t heading, std::int8_t forward = 127) {
    InputCommand c = walk(heading, forward);
    c.roll = true;
    return c;
}
InputCommand climb(std::uint16_t heading, std::int8_t forward) {
    InputCommand c = walk(heading, forward);
    c.flag_a = true;
    return c;
}
InputCommand fly(std::uint16_t heading, std::int16_t pitch, std::int8_t forward,
                 std::int8_t vertical = 0) {
    InputCommand c{heading, pitch, forward, 0, vertical};
    c.flag_b = true;
    return c;
}

// Headings split a full turn into 65536 parts, going from +x toward +z. So 8192 points halfway
// between east and south, and kSouth - 4096 = 12288 is 22.5 degrees off south on the east side.
constexpr std::uint16_t kEast = 0;       // +x
constexpr std::uint16_t kSouth = 16384;  // +z
constexpr std::uint16_t kWest = 32768;   // -x
constexpr std::uint16_t kNorth = 49152;  // -z

// Grounded and mode are set as a pair, here and in falling_at, so that the first step starts from
// a state that agrees with itself.
MoveState standing_at(float x, float y, float z) {
    MoveState s;
    s.position = Position{x, y, z};
    s.grounded = true;
    s.mode = MoveMode::Walk;
    return s;
}

MoveState falling_at(float x, float y, float z) {
    MoveState s;
    s.position = Position{x, y, z};
    s.grounded = false;
    s.mode = MoveMode::Fall;
    return s;
}

// Takes the word's bytes lowest first by shifting, so the result doesn't depend on the host's byte
// order: 0x01020304 goes in as 04, 03, 02, 01. The order of words matters too, so equal states
// reached in another order give another fold.
std::uint64_t fnv(std::uint64_t h, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        h ^= (word >> (8 * i)) & 0xffu;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// Each variant starts from its own block, so a change for one world can't leak into another. The
// first failure ends the build and names its world, as in "tank: ...", and no partly filled Worlds
// is returned.
std::expected<Worlds, std::string> Worlds::build() {
    using tile::ColliderKind;
    const float g = pg::kGroundHeight;
    Worlds out;

    const pg::CollisionBlock block = pg::collision_block();
    auto plain = build_world(block);
    if (!plain) return std::unexpected("block: " + plain.error());
    out.block = std::move(*plain);

    pg::CollisionBlock tank = block;
    // A reference into the copy's centre tile: the four prisms below land in tank alone, and block
    // stays as it was for the dry copy.
    auto& prisms = tank.tiles[kCentreTile].prisms;
    // The box arguments are x and z of the low corner, x and z of the high corner, then bottom and
    // top. This water spans 150 to 156 in x and z and stands 2.5 above the ground.
    prisms.push_back(pg::box_prism(60, ColliderKind::water_volume, 150.0f, 150.0f, 156.0f, 156.0f, g, g + 2.5f));
    // The step's top is 0.25 above the ground and its base is sunk 0.5 below it. "off the low
    // step" starts on the middle of that top, at (102, 122).
    prisms.push_back(pg::box_prism(61, ColliderKind::solid, 100.0f, 120.0f, 104.0f, 124.0f, g - 0.5f, g + 0.25f));
    // The climbable face is 0.5 thick and ends at z = 200.5, exactly where the solid tower behind
    // it begins. Both reach g + 4, so the climb ends level with the tower's top; move one and the
    // other has to follow.
    prisms.push_back(pg::box_prism(62, ColliderKind::climb_surface, 180.0f, 200.0f, 184.0f, 200.5f, g, g + 4.0f));
    prisms.push_back(pg::box_prism(63, ColliderKind::solid, 180.0f, 200.5f, 184.0f, 204.0f, g - 1.0f, g + 4.0f));
    auto tanked = build_world(tank);
    if (!tanked) return std::unexpected("tank: " + tanked.error());
    out.tank = std::move(*tanked);

    pg::CollisionBlock dry = block;
    // Water, platforms and switch links go, but the prisms and cylinders themselves stay, so dry
    // ground keeps the shapes of the plain block.
    dry.tiles[kPondTile].water.reset();
    dry.continent.platforms.clear();
    for (tile::ServerTile& t : dry.tiles) {
        for (tile::Prism& p : t.prisms) p.switch_id.reset();
        for (tile::Cylinder& c : t.cylinders) c.switch_id.reset();
    }
    auto dried = build_world(dry);
    if (!dried) return std::unexpected("dry: " + dried.error());
    out.dry = std::move(*dried);

    // The tree pass turns the empty site's trunk and log off, as a pack load does.
    const pg::CollisionBlock felled = pg::collision_block({.tree_stage = std::nullopt});
    auto cut = build_world(felled);
    if (!cut) return std::unexpected("felled: " + cut.error());
    // The world is moved in and comes back inside the started result. The callback ignores the
    // coordinates it is given and answers each request with the centre's client tile.
    auto started = session::start_world(
        std::move(*cut), [&](std::int32_t, std::int32_t) -> std::expected<formats::ClientTile, Failure> {
            return felled.centre_client;
        });
    if (!started) return std::unexpected("felled: " + started.error().text);
    out.felled = std::move(started->world);
    return out;
}

// The reference points into this Worlds and is valid only as long as it lives. The switch has no
// default label, so a compiler can warn when a new WorldKind isn't handled; the check below is
// reached only by a value outside the enum.
const CollisionWorld& Worlds::of(WorldKind kind) const {
    switch (kind) {
        case WorldKind::Block:
            return block;
        case WorldKind::Tank:
            return tank;
        case WorldKind::Dry:
            return dry;
        case WorldKind::Felled:
            return felled;
    }
    check(false, "a known world");
    return block;
}

// Every scenario shares this mover, so changing one number here can alter the fold of many
// scenarios at once. The values are fixed, which is why a refusal by make_tuning is a failed check
// and not an error handed to the caller.
MoveTuning scenario_tuning() {
    Mover m;
    m.body = {0.4f, 1.8f, 0.5f, 0.3f, 0.2f, 0.7f, 20.0f, 6.0f, 1.0f};
    m.speeds = {5.0f, 2.0f, 3.0f, 2.0f, 8.0f};
    m.may_fly = true;
    m.roll = RollParameters{3.0f, 6, 10, 4};
    auto t = move::make_tuning(m, 20, 4096);
    check(t.has_value(), "the scenario mover is valid");
    return *t;
}

// Callers print the reports in this order, and trace finds a scenario by its exact name, so
// reordering or renaming an entry changes visible output. Each script is a list of tick counts
// with the command sent on each of those ticks.
std::vector<Scenario> scenarios() {
    const float g = pg::kGroundHeight;
    using W = WorldKind;
    std::vector<Scenario> out;
    out.push_back({"standing", W::Block, standing_at(100.0f, g, 100.0f), {{20, idle()}}});
    // Start and script equal those of "walking" below; only the world differs. If one fold changes
    // and the other doesn't, the cause lies in what the Dry world lacks.
    out.push_back({"walking on dry ground",
                   W::Dry,
                   standing_at(100.0f, g, 100.0f),
                   {{30, walk(kEast)}, {20, walk(8192, 127, 127)}, {10, walk(kEast, -127)}}});
    out.push_back({"walking",
                   W::Block,
                   standing_at(100.0f, g, 100.0f),
                   {{30, walk(kEast)}, {20, walk(8192, 127, 127)}, {10, walk(kEast, -127)}}});
    out.push_back({"up the ledge's ramp and back",
                   W::Block,
                   standing_at(-57.0f, g, 200.0f),
                   {{30, walk(kWest)}, {10, idle()}, {30, walk(kEast)}}});
    // The middle segment turns 22.5 degrees from south toward east, so the character still presses
    // on the wall while part of its motion runs along it.
    out.push_back({"into the wall and along it",
                   W::Tank,
                   standing_at(205.0f, g, 297.0f),
                   {{20, walk(kSouth)}, {30, walk(kSouth - 4096)}, {10, walk(kSouth)}}});
    out.push_back({"into the steep slope",
                   W::Tank,
                   standing_at(630.0f, g, 200.0f),
                   {{30, walk(kEast)}, {20, walk(4096)}, {10, jump(kEast)}, {20, idle()}}});
    out.push_back({"onto the steep slope from above",
                   W::Tank,
                   falling_at(650.0f, 32.0f, 200.0f),
                   {{120, idle()}}});
    out.push_back({"off the low step",
                   W::Tank,
                   standing_at(102.0f, g + 0.25f, 122.0f),
                   {{20, walk(kEast)}}});
    out.push_back({"off the wall's top",
                   W::Tank,
                   standing_at(205.0f, g + 4.0f, 300.5f),
                   {{30, walk(kSouth)}}});
    // The second segment is written out as an InputCommand because it needs a pitch of 16000 along
    // with full forward, which walk can't give.
    out.push_back({"into the pond",
                   W::Block,
                   standing_at(120.0f, g, 700.0f),
                   {{40, walk(kEast)}, {20, InputCommand{kEast, 16000, 127, 0, 0}}, {30, idle()}}});
    // Starts 5 short of the tank's west side at x = 150, in the middle of its z range. The second
    // segment sends vertical input alone, with no forward.
    out.push_back({"into the tank",
                   W::Tank,
                   standing_at(145.0f, g, 153.0f),
                   {{30, walk(kEast)}, {10, InputCommand{kEast, 0, 0, 0, 127}}, {20, idle()}}});
    // Starts 0.2 in front of the climbable face at z = 200. The last ten ticks walk the same way
    // without flag_a, to leave the climb over the top.
    out.push_back({"up the tower and over its top",
                   W::Tank,
                   standing_at(182.0f, g, 199.8f),
                   {{45, climb(kSouth, 127)}, {10, walk(kSouth)}}});
    // The way down keeps the heading and only reverses forward, so the character goes on facing
    // the ladder.
    out.push_back({"down the ladder",
                   W::Block,
                   standing_at(222.0f, g, 299.8f),
                   {{20, climb(kSouth, 127)}, {30, climb(kSouth, -127)}, {5, idle()}}});
    // The final true makes run advance the platforms before each step. The script walks for 8
    // ticks, stands for 100 and walks off southward.
    out.push_back({"riding the platform",
                   W::Block,
                   standing_at(295.0f, g, 300.0f),
                   {{8, walk(kEast)}, {100, idle()}, {8, walk(kSouth)}},
                   true});
    // The second roll is sent on 1 + 3 = 4 ticks running, so the script covers a roll flag that
    // stays set as well as the single press at the start.
    out.push_back({"rolling on level ground",
                   W::Block,
                   standing_at(100.0f, g, 100.0f),
                   {{1, roll(kEast, 0)}, {20, idle()}, {1, roll(kSouth)}, {3, roll(kSouth)}, {20, idle()}}});
    out.push_back({"rolling into the wall",
                   W::Tank,
                   standing_at(205.0f, g, 298.0f),
                   {{1, roll(kSouth)}, {20, idle()}}});
    out.push_back({"rolling off the wall's top",
                   W::Tank,
                   standing_at(205.0f, g + 4.0f, 300.5f),
                   {{1, roll(kSouth)}, {30, idle()}}});
    out.push_back({"a roll pressed while falling",
                   W::Block,
                   falling_at(100.0f, g + 1.0f, 100.0f),
                   {{3, idle()}, {1, roll(kEast)}, {12, idle()}}});
    out.push_back({"flying to the ceiling",
                   W::Block,
                   standing_at(100.0f, g, 100.0f),
                   {{760, fly(kEast, 0, 0, 127)}, {20, fly(kEast, 8000, 127)}, {10, idle()}}});
    // Rises for 5 ticks, then heads north from z = -280. The next scenario starts at z = -350
    // instead, so entering the area and taking off within it are stepped separately.
    out.push_back({"flying into the no-fly area",
                   W::Block,
                   standing_at(150.0f, g, -280.0f),
                   {{5, fly(kNorth, 0, 0, 127)}, {70, fly(kNorth, 0, 127)}}});
    out.push_back({"taking off inside the no-fly area",
                   W::Block,
                   standing_at(150.0f, g, -350.0f),
                   {{10, fly(kEast, 0, 127, 127)}}});
    // idle and walk both leave flag_b unset, so the flag is dropped twice: for ten ticks in the
    // middle and again for the last forty.
    out.push_back({"flying up, letting go and landing",
                   W::Tank,
                   standing_at(100.0f, g, 100.0f),
                   {{10, fly(kEast, 0, 0, 127)}, {30, fly(kEast, -16000, 127)}, {10, idle()},
                    {10, fly(kEast, 0, 0, 127)}, {40, walk(kEast)}}});
    out.push_back({"flying into the pond",
                   W::Block,
                   standing_at(124.0f, g, 700.0f),
                   {{10, fly(kEast, 0, 0, 127)}, {40, fly(kEast, -8000, 127)}, {10, idle()}}});
    out.push_back({"flying into the tank",
                   W::Tank,
                   standing_at(140.0f, g, 153.0f),
                   {{5, fly(kEast, 0, 0, 127)}, {30, fly(kEast, -4000, 127)}, {10, idle()}}});
    // The sample tree's trunk stands at (260, 260): the walk ends against it where it stands
    // and passes the spot where an empty site's trunk stood.
    out.push_back({"into the standing tree", W::Block, standing_at(254.0f, g, 260.0f),
                   {{40, walk(kEast)}}});
    out.push_back({"through the empty tree site", W::Felled, standing_at(254.0f, g, 260.0f),
                   {{40, walk(kEast)}}});
    return out;
}

// Without ride_platforms the shared world is used directly and only read. An empty script returns
// the start state, zero ticks and the fold's initial value.
ScenarioRun run(const Scenario& scenario, const Worlds& worlds, const MoveTuning& tuning,
                const StepWatch* watch) {
    std::optional<CollisionWorld> own;
    // advance_platforms changes the world it is given, so riding needs a private copy. That keeps
    // Worlds const, lets threads share it, and starts each run with the platforms in the same
    // place.
    if (scenario.ride_platforms) own.emplace(worlds.of(scenario.world));
    const CollisionWorld& world = own ? *own : worlds.of(scenario.world);
    std::set<std::uint64_t> applied;
    const dynamic::SwitchSchedule no_switches;
    const dynamic::PredictedTrees no_trees;

    ScenarioRun out;
    out.fold = 1469598103934665603ull;
    MoveState state = scenario.start;
    for (const Segment& segment : scenario.script) {
        for (std::uint32_t i = 0; i < segment.ticks; ++i) {
            if (own) {
                // out.ticks still counts the finished steps here, so the first call gets tick 0
                // and time 0. Widening it before the multiplication keeps the product from
                // wrapping at 32 bits. The applied set lives outside the loop and is handed to
                // each call.
                const auto advanced = dynamic::advance_platforms(
                    *own, no_switches, applied, out.ticks,
                    std::uint64_t{out.ticks} * continent::kTickFraction, 1.0f, no_trees);
                check(advanced.has_value(), "the block's platforms advance");
            }
            // The two hooks enclose move::step and nothing else: advancing platforms and hashing
            // fall outside, so a watch that counts allocations doesn't see theirs.
            if (watch && watch->before) watch->before(watch->context);
            const StepOutcome step = move::step(world, state, segment.command, tuning);
            if (watch && watch->after) watch->after(watch->context, step);
            state = step.state;
            // Hashes the state after the step, so the start state itself never enters the fold.
            out.fold = fnv(out.fold, replica::state_hash(state, 0));
            out.ticks = out.ticks + 1;
        }
    }
    out.final_state = state;
    return out;
}

// The name is appended as a string of any length; only the bounded part goes through the buffer.
// At most 7 + 10 + 6 + 16 + 1 = 40 characters are printed, which fits in 64 with the terminator.
std::string report(const Scenario& scenario, const ScenarioRun& run) {
    char head[64];
    std::snprintf(head, sizeof head, " ticks=%u fold=%016llx\n", run.ticks,
                  static_cast<unsigned long long>(run.fold));
    std::string out(scenario.name);
    out += head;
    out += "  ";
    out += move::to_string(run.final_state);
    out += "\n";
    return out;
}

}  // namespace qm::movesim
