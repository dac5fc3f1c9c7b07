#pragma once

// How a session fails: with a text (and its causes), or with a Stopped that already names the
// strings-table key the front shows, as the world's end reasons do.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "qm_client/walk/receive/world_event.hpp"
#include "qm_core/failure.hpp"

namespace qm::session {

// The key of a session that failed for any reason but an end the world gave.
inline constexpr std::string_view kWorldFailedKey = "world_failed";

using Error = std::variant<Failure, walk::Stopped>;

template <typename T = void>
using Outcome = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string_view text) {
    return std::unexpected(Error{Failure::of(text)});
}
inline std::unexpected<Error> fail(Failure failure) { return std::unexpected(Error{std::move(failure)}); }

// The text with every cause after ": "; a Stopped gives its detail.
std::string long_form(const Error& error);

// What the walk is told when the session ends with `error`.
walk::Stopped stop_message(Error error);

}  // namespace qm::session
