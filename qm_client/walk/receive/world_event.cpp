/*
 * Checks at compile time that the events it lists sit at the variant index the session and the
 * walk count on, and writes session phases and stops as text. One helper finds a type's index in
 * WorldEvent, and the assertions pin a number of those indices, so an event inserted or moved
 * ahead of a pinned one breaks the build. The two to_string functions share no state; the one for
 * stops quotes its strings through a second helper.
 */
#include "qm_client/walk/receive/world_event.hpp"

#include <type_traits>

#include "qm_core/overloaded.hpp"

namespace qm::walk {
namespace {

// The fold compares T with each alternative and keeps the index that matches; a type with no match
// leaves 0, which is also the first alternative's index.
template <typename T>
constexpr std::size_t place = [] {
    std::size_t found = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::is_same_v<std::variant_alternative_t<I, WorldEvent>, T> ? (found = I, 0) : 0), ...);
    }(std::make_index_sequence<std::variant_size_v<WorldEvent>>{});
    return found;
}();

// The places the session and the walk name the events by.
static_assert(place<world_event::SwitchChange> == 0);
static_assert(place<world_event::RequestFinished> == 1);
static_assert(place<world_event::Stopping> == 7);
static_assert(place<world_event::Play> == 9);
static_assert(place<world_event::ServicePanel> == 13);
static_assert(place<world_event::Welcome> == 14);
static_assert(place<world_event::OwnMovement> == 15);
static_assert(place<world_event::ContinentLoaded> == 16);
static_assert(place<world_event::DynamicView> == 18);
static_assert(place<world_event::Sky> == 20);
static_assert(place<world_event::Corrected> == 26);
static_assert(place<world_event::GroundCell> == 27);
static_assert(place<world_event::SnapshotTick> == 29);
static_assert(place<world_event::Movements> == 30);
static_assert(place<world_event::CombatItems> == 33);
static_assert(place<world_event::LaidAreas> == 34);
static_assert(place<world_event::Servitor> == 38);
static_assert(place<world_event::Progress> == 41);
static_assert(place<world_event::SightResults> == 42);
static_assert(place<world_event::SessionReset> == 43);
static_assert(place<world_event::Phase> == 44);
static_assert(place<world_event::NotSent> == 45);
// Stopped follows the 46 events at index 46, so an array with one entry per event kind has no
// entry for it.
static_assert(place<Stopped> == kWorldEventKinds);
static_assert(std::variant_size_v<WorldEvent> == kWorldEventKinds + 1);

// Escapes only quotes and backslashes, so a line break goes in as it is: a"b becomes "a\"b".
void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string to_string(const SessionPhase& phase) {
    // Each lambda has to return std::string, since a visit needs one result type; a new phase
    // without a lambda here does not compile.
    return std::visit(Overloaded{
                          [](const phase::Entering&) { return std::string("Entering"); },
                          [](const phase::Queued& q) { return "Queued(" + std::to_string(q.position) + ")"; },
                          [](const phase::InWorld&) { return std::string("InWorld"); },
                          [](const phase::Reconnecting&) { return std::string("Reconnecting"); },
                      },
                      phase);
}

std::string to_string(const Stopped& stopped) {
    std::string out = "Stopped { label: ";
    append_quoted(out, stopped.label);
    out += ", detail: ";
    append_quoted(out, stopped.detail);
    out += " }";
    return out;
}

}  // namespace qm::walk
