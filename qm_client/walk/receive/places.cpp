/*
 * Applies the world's messages about places to the walk's received state and names flight points
 * for the caller. Known points are added to the walk first, then each point of the message is
 * looked up in the service table and named by the nearest scene label. A discovery grid replaces
 * the old one before the cells of the same message set their bits. An index past the table or the
 * grid goes to `refuse`, and the rest of the message is still handled.
 */
#include "qm_client/walk/receive/places.hpp"

#include <algorithm>

#include "qm_render/world/renderer.hpp"

namespace qm::receive {

std::optional<std::pair<std::uint16_t, std::string>> next_slot_update(
    std::span<const std::uint16_t> points, std::size_t& at, const formats::ServiceTable* table,
    std::span<const places::Place> labels, const std::function<void(std::uint16_t)>& skipped) {
    while (at < points.size()) {
        // `at` moves on before any check, so a point that cannot be named is never tried twice and
        // the loop ends.
        const std::uint16_t i = points[at++];
        if (table == nullptr) continue;
        if (i >= table->points.size()) {
            if (skipped) skipped(i);
            continue;
        }
        const Position& p = table->points[i].position;
        if (auto nearest = places::nearest_place(labels, p.x, p.z)) return std::pair{i, std::move(nearest->name)};
    }
    return std::nullopt;
}

std::map<std::uint16_t, std::string> flight_point_names(std::span<const std::uint16_t> points,
                                                        const formats::ServiceTable* table,
                                                        std::span<const places::Place> labels,
                                                        const std::function<void(std::uint16_t)>& skipped) {
    std::map<std::uint16_t, std::string> names;
    std::size_t at = 0;
    while (auto named = next_slot_update(points, at, table, labels, skipped)) {
        names.insert_or_assign(named->first, std::move(named->second));
    }
    return names;
}

std::vector<places::Place> scene_places(const walk::Walk& walk) {
    std::vector<places::Place> out;
    const world::WorldRenderer* renderer = walk.world_renderer.get();
    if (renderer == nullptr || renderer->continent() == nullptr) return out;
    for (const formats::PlaceLabel& label : renderer->continent()->scene.places) {
        // The label's second coordinate is used as z, the one compared with a point's z.
        out.push_back(places::Place{label.name, label.position[0], label.position[1], false});
    }
    return out;
}

std::map<std::uint16_t, std::string> known_flight_points(walk::Walk& walk, std::span<const std::uint16_t> points,
                                                         std::FILE* err, Instant now) {
    std::vector<std::uint16_t>& known = walk.received.known_flight_points;
    for (const std::uint16_t i : points) {
        // Done before the table is looked at, so points are remembered even while no table is
        // loaded.
        if (std::find(known.begin(), known.end(), i) == known.end()) known.push_back(i);
    }
    const formats::ServiceTable* table = walk.frame.services ? &*walk.frame.services : nullptr;
    const std::vector<places::Place> labels = scene_places(walk);
    // Names only the points of this message, not all known ones. The callback may read `table`, as
    // it runs only after the null check in next_slot_update.
    return flight_point_names(points, table, labels, [&](std::uint16_t i) {
        refuse(walk, 2, "flight point " + std::to_string(i) + " past the service table of " +
                            std::to_string(table->points.size()),
               err, now);
    });
}

void special_events(walk::Walk& walk, std::vector<wire::SpecialEvent> events) {
    walk.received.special_events = std::move(events);
}

void discovery(walk::Walk& walk, walk::world_event::Discovery d, std::FILE* err, Instant now) {
    walk::ReceivedState& r = walk.received;
    if (d.grid) {
        r.discovery = std::move(*d.grid);
        r.discovery_changed = true;
    }
    if (!r.discovery || d.cells.empty()) return;
    wire::DiscoveryGrid& grid = *r.discovery;
    const std::uint32_t n = std::uint32_t{grid.width} * grid.height;
    for (const std::uint32_t c : d.cells) {
        // The decoder sizes the bytes to the grid; a short one is refused like a cell past it.
        if (c >= n || c / 8 >= grid.bits.size()) {
            refuse(walk, 4, "cell " + std::to_string(c) + " past the grid of " + std::to_string(n), err, now);
            continue;
        }
        // Eight cells share a byte, lowest bit first: cell 13 is bit 5 of byte 1, mask 0x20.
        const auto bit = static_cast<std::uint8_t>(1u << (c % 8));
        // A cell already set is passed over, so repeats do not mark the grid as changed.
        if ((grid.bits[c / 8] & bit) != 0) continue;
        grid.bits[c / 8] |= bit;
        r.discovery_changed = true;
    }
}

}  // namespace qm::receive
