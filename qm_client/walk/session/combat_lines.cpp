/*
 * Turns combat lines from the wire into items in the walk's units. combat_items takes the lines in
 * order, resolves both actors through the session's slots, moves the line into the item and then
 * has convert fill the time, distance, position or area that its detail carries. record_roll_lines
 * works apart from that path: it reads lines without taking them and writes the session's
 * server_roll.
 */
#include "qm_client/walk/session/combat_lines.hpp"

#include <algorithm>
#include <utility>

#include "qm_core/overloaded.hpp"

namespace qm::session {
namespace {

namespace cd = wire::combat_detail;
namespace we = walk::world_event;

// An actor without a slot on the wire is the own character, which the replica gives none.
bool is_own(const wire::CombatActor& actor) { return std::holds_alternative<wire::combat_actor::Absent>(actor); }

// Gives 0 for an actor that cannot be resolved, either unslotted or with a slot the session does
// not know.
std::uint64_t entity_of(const Session& s, const wire::CombatActor& actor) {
    return std::visit(Overloaded{
                          [&](const wire::combat_actor::Absent&) { return s.own_character; },
                          [&](const wire::combat_actor::Slot& slot) {
                              const auto it = s.slots.find(slot.slot);
                              return it == s.slots.end() ? std::uint64_t{0} : it->second;
                          },
                          [](const wire::combat_actor::Unslotted&) { return std::uint64_t{0}; },
                      },
                      actor);
}

// A tick rate of 0 counts as 1, so the division stays finite; 30 ticks at 20 a second give 1.5.
float seconds_of(std::uint32_t ticks, std::uint32_t tick_hz) {
    return static_cast<float>(ticks) / static_cast<float>(std::max<std::uint32_t>(tick_hz, 1));
}

float metres_of(std::int32_t sixty_fourths) { return static_cast<float>(sixty_fourths) / 64.0f; }

// Reads item.line.detail, so the line must already be in the item. A detail without a case of its
// own falls to the generic lambda and leaves the item as it was.
void convert(const Session& s, we::CombatItem& item) {
    const std::uint32_t hz = s.tick_hz;
    std::visit(Overloaded{
                   [&](const cd::Kind0& d) { item.seconds = seconds_of(d.byte, hz); },
                   [&](const cd::Kind4& d) { item.seconds = seconds_of(d.word_b, hz); },
                   [&](const cd::Kind7& d) { item.seconds = seconds_of(d.word16, hz); },
                   [&](const cd::Kind10& d) {
                       // byte_a and byte_b count quarters, so 10 gives 2.5, while word16 and angle
                       // pass through unscaled.
                       item.area = we::AreaEffect{seconds_of(d.byte_c, hz),
                                                  metres_of(d.point[0]),
                                                  metres_of(d.point[1]),
                                                  metres_of(d.point[2]),
                                                  static_cast<float>(d.byte_a) / 4.0f,
                                                  static_cast<float>(d.byte_b) / 4.0f,
                                                  d.word16,
                                                  d.angle,
                                                  d.flag};
                   },
                   [&](const cd::Kind11& d) {
                       item.seconds = seconds_of(d.byte_a, hz);
                       item.distance = static_cast<float>(d.byte_b) / 8.0f;
                   },
                   [&](const cd::Kind12& d) {
                       item.position = Position{metres_of(d.point[0]), metres_of(d.point[1]), metres_of(d.point[2])};
                   },
                   [](const auto&) {},
               },
               item.line.detail);
}

}  // namespace

// Without a matching line server_roll keeps its earlier value.
void record_roll_lines(Session& s, const wire::event::CombatLines& lines) {
    for (const wire::CombatLine& line : lines.lines) {
        const auto* roll = std::get_if<cd::Kind11>(&line.detail);
        if (roll == nullptr || !is_own(line.actor_b)) continue;
        // byte_b counts eighths, so 36 gives 4.5; a duration of 0 ticks is raised to 1.
        s.server_roll = ServerRoll{
            true, lines.stamp,
            RollParameters{static_cast<float>(roll->byte_b) / 8.0f, std::max<std::uint8_t>(roll->byte_a, 1), 0, 0}};
    }
}

std::vector<we::CombatItem> combat_items(const Session& s, std::vector<wire::CombatLine> lines) {
    std::vector<we::CombatItem> items;
    items.reserve(lines.size());
    for (wire::CombatLine& line : lines) {
        we::CombatItem item;
        const std::size_t kind = line.detail.index();
        // The variant's index picks the kind, and an index past the table gives 0 instead of
        // reading beyond it.
        item.kind = kind < std::size(kCombatItemKinds) ? kCombatItemKinds[kind] : 0;
        item.source = entity_of(s, line.actor_a);
        item.target = entity_of(s, line.actor_b);
        // Both actors are read before this move empties the line, and convert needs the line in
        // place after it.
        item.line = std::move(line);
        convert(s, item);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace qm::session
