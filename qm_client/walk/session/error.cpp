/*
 * Turns a session's Error into a text or into the Stopped that the walk receives, depending on
 * which alternative it holds.
 */
#include "qm_client/walk/session/error.hpp"

#include "qm_core/overloaded.hpp"

namespace qm::session {

std::string long_form(const Error& error) {
    return std::visit(Overloaded{
                          [](const Failure& f) { return f.full_text(); },
                          [](const walk::Stopped& s) { return s.detail; },
                      },
                      error);
}

walk::Stopped stop_message(Error error) {
    // A Stopped keeps its own key and detail; a Failure gets the general key.
    if (auto* stopped = std::get_if<walk::Stopped>(&error)) return std::move(*stopped);
    return walk::Stopped{long_form(error), kWorldFailedKey};
}

}  // namespace qm::session
