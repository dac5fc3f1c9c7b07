/*
 * Parses a tile from the command line, loads the collision world around it and prints a summary,
 * one line for each switch, and the load time. load_command checks the arguments before it touches
 * the folder and writes to out only after the load succeeded, so a failure leaves just its message
 * in err. The switch lines come from print_switches, where a slot number ties together a switch's
 * id, its on bit and its trunk entry.
 */
#include "tools/movesim/load.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qm_formats/plant.hpp"
#include "qm_move/loading.hpp"
#include "qm_move/primitives.hpp"

namespace qm::movesim {

namespace {

// The whole text must be the number: "12x" stops early, "" holds no digits and "2147483648"
// overflows an int32, and each gives nullopt.
template <typename T>
std::optional<T> parse_number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The shortest text that reads back as the same float.
std::string number(float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// Pads to 16 digits, so 7 prints as 0x0000000000000007. to_chars writes no terminator, hence the
// string is built from the range.
std::string hex_id(std::uint64_t id) {
    char buffer[17];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, id, 16);
    const std::string digits = error == std::errc{} ? std::string(buffer, end) : std::string();
    return "0x" + std::string(16 - digits.size(), '0') + digits;
}

bool is_on(const DynamicColliders& dynamic, std::uint32_t slot) { return move::internal::bit_set(dynamic.on, slot); }

void print_switches(const CollisionWorld& world, std::ostream& out) {
    const DynamicColliders& dynamic = world.dynamic;
    for (std::uint32_t slot = 0; slot < dynamic.ids.size(); ++slot) {
        const std::uint64_t id = dynamic.ids[slot];
        const char* state = is_on(dynamic, slot) ? "on" : "off";
        out << "switch " << hex_id(id);
        // The top 16 bits tell the kind: 0x8000000000000007 gives 0x8000, a trunk. Only the two
        // tree kinds are decoded into a site; other ids print just their state.
        const std::uint64_t kind = id >> 48;
        if (kind == 0x8000 || kind == 0xC000) {
            const plant::TreeSwitchSite site = plant::decode_tree_switch_id(id);
            out << (kind == 0x8000 ? " trunk" : " log") << " of client tile " << site.tile_x << " "
                << site.tile_z << " site " << site.grid_index;
        }
        out << " " << state;
        // Only slots with a trunk entry print a size.
        const auto trunk = dynamic.trunks.find(slot);
        if (trunk != dynamic.trunks.end()) {
            const Collider& c = world.colliders[trunk->second.collider];
            // A trunk that is off has no size, whatever its collider last held.
            const bool standing = is_on(dynamic, slot);
            // The height is measured from the trunk's ground: a top constant of 12 over ground 3
            // prints 9.
            out << " radius " << number(standing ? c.radius : 0.0f) << " height "
                << number(standing ? c.top.constant - trunk->second.ground : 0.0f);
        }
        out << "\n";
    }
}

}  // namespace

int load_command(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // The count is tested before the index, so too few or too many arguments end as nullopt and
    // reach the usage message.
    const auto x = args.size() == 3 ? parse_number<std::int32_t>(args[1]) : std::nullopt;
    const auto z = args.size() == 3 ? parse_number<std::int32_t>(args[2]) : std::nullopt;
    if (!x || !z) {
        err << "usage: movesim load DIR X Z (X and Z the centre tile, i32)\n";
        return 2;
    }
    session::ContinentLoadJob job;
    job.folder = args[0];
    job.tile_x = *x;
    job.tile_z = *z;
    const auto loaded = session::load_collision_world(job);
    if (!loaded) {
        err << "movesim: " << loaded.error().full_text() << "\n";
        return 1;
    }
    const CollisionWorld& world = loaded->world;
    // cells holds the cells of all tiles in one sequence, so dividing by the cells of one tile
    // gives the tile count.
    out << "tile " << *x << " " << *z << ": " << world.cells.size() / kTileCells
        << " server tiles, " << world.colliders.size() << " colliders, " << world.dynamic.ids.size()
        << " switches\n";
    print_switches(world, out);
    // The time differs between runs, so it stays on a last line of its own, which the test cuts
    // off.
    out << "loaded in " << loaded->load_ms << " ms\n";
    return 0;
}

}  // namespace qm::movesim
