/*
 * Ends a session's world connection by reducing each end reason to one strings-table key, with a
 * cause appended in parentheses for the less specific reasons. A server's refusal is first
 * rendered by to_string, and that text becomes the cause the player sees. The outcome depends on
 * the reason together with the session's stop flag, so the same reason can be a success or a
 * failure.
 */
#include "qm_client/walk/session/world_end.hpp"

#include <string_view>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/session/lines.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_move/text.hpp"

namespace qm::session {
namespace {

namespace reason = world_client::end_reason;

// The key travels beside the finished text, so a caller can tell endings apart by label whatever
// the wording is. The suffix is appended as given, without a lookup in the strings table.
walk::Stopped stopped(std::string_view key, std::string suffix = {}) {
    std::string text = strings::text(key);
    text += suffix;
    return walk::Stopped{std::move(text), key};
}

// The leading space belongs to the result, so it can follow a sentence directly: "Full { place: 7
// }" becomes " (Full { place: 7 })". Empty text still gives " ()".
std::string in_parentheses(std::string_view text) {
    std::string out = " (";
    out += text;
    out += ')';
    return out;
}

}  // namespace

// There is no catch-all handler, so a new refusal variant does not compile until it is named here.
// std::visit needs one return type from all handlers, which is why the bare names are wrapped in
// std::string.
std::string to_string(const wire::WorldRefusal& refusal) {
    return std::visit(Overloaded{
                          [](const wire::refusal::Malformed&) { return std::string("Malformed"); },
                          [](const wire::refusal::Framing&) { return std::string("Framing"); },
                          [](const wire::refusal::Schema&) { return std::string("Schema"); },
                          [](const wire::refusal::Ticket&) { return std::string("Ticket"); },
                          [](const wire::refusal::TicketUsed&) { return std::string("TicketUsed"); },
                          [](const wire::refusal::OtherWorld&) { return std::string("OtherWorld"); },
                          [](const wire::refusal::Stamp& s) {
                              return "Stamp { stamp: " + move::to_string(s.stamp) + " }";
                          },
                          [](const wire::refusal::Full& f) {
                              return "Full { place: " + std::to_string(f.place) + " }";
                          },
                          [](const wire::refusal::ResumeUnknown&) { return std::string("ResumeUnknown"); },
                          [](const wire::refusal::SessionEnded&) { return std::string("SessionEnded"); },
                          [](const wire::refusal::Unavailable&) { return std::string("Unavailable"); },
                      },
                      refusal);
}

Outcome<void> handle_ended(Session& s, const world_client::event::Ended& ended) {
    const auto& c = ended.counters;
    // Written before the reason is looked at, so an orderly end leaves the line too.
    write_line("m4_slices applied=" + std::to_string(c.applied) + " held=" + std::to_string(c.held) +
               " held_dropped=" + std::to_string(c.held_dropped) + " stale=" + std::to_string(c.stale) +
               " duplicate=" + std::to_string(c.duplicate) + " undecodable=" + std::to_string(c.undecodable));
    // Set ahead of both returns: the session counts as ended even when the result is a success.
    s.ended = true;
    const walk::Stopped failure = std::visit(
        Overloaded{
            [](const reason::Left&) { return stopped("world_left"); },
            [](const reason::Banned&) { return stopped("world_banned"); },
            [](const reason::Elsewhere&) { return stopped("world_elsewhere"); },
            [](const reason::SessionEnded&) { return stopped("world_session_ended"); },
            [](const reason::Protocol&) { return stopped("world_protocol"); },
            [](const reason::Replaced&) { return stopped("world_replaced"); },
            [](const reason::NotReading&) { return stopped("world_not_reading"); },
            [](const reason::TicketStaleContent&) { return stopped(kWorldFailedKey, " (content)"); },
            [](const reason::TicketSessionEnded&) { return stopped("world_session_ended"); },
            [](const reason::Refused& r) {
                // Framing and Schema select the outdated-game text; other refusals share the
                // general failure key and differ only in the parentheses. Schema gives
                // "game_outdated" with " (Schema)", Full{7} gives kWorldFailedKey with " (Full {
                // place: 7 })".
                const bool outdated = std::holds_alternative<wire::refusal::Framing>(r.refusal) ||
                                      std::holds_alternative<wire::refusal::Schema>(r.refusal);
                return stopped(outdated ? std::string_view("game_outdated") : kWorldFailedKey, in_parentheses(to_string(r.refusal)));
            },
            [](const reason::Failed& f) { return stopped(kWorldFailedKey, in_parentheses(f.text)); },
        },
        ended.reason);
    // Both conditions are needed: Left with the flag down is a "world_left" failure, and another
    // reason fails even with the flag up. A session without a stop flag is treated as one whose
    // flag is down; the pointer is tested before the load.
    if (std::holds_alternative<reason::Left>(ended.reason) && s.stop_flag && s.stop_flag->load()) return {};
    return std::unexpected(Error{failure});
}

}  // namespace qm::session
