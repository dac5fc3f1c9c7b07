#pragma once

// One fetch of the entry notice: a "notice" request on a login connection of its own, which
// is closed ("finished") whatever the answer.

#include <functional>
#include <optional>

#include <asio/awaitable.hpp>

#include "qm_client/front/notice/slot.hpp"
#include "qm_net/client_config.hpp"
#include "qm_proto/login/login_response.hpp"

namespace qm::notice {

// None on every failure: no connection, a failed exchange, any answer but "notice".
asio::awaitable<std::optional<EntryNotice>> fetch_entry_notice(const net::ClientConfig& config);

// The notice answer as the slot keeps it: the stop's deadline is `now` plus its seconds left.
EntryNotice entry_notice_from(const sign_in_value::LoginResponse::Notice& answer, front::Instant now);

namespace internal {
// The same, reading the deadline's start from `clock`.
asio::awaitable<std::optional<EntryNotice>> fetch_entry_notice(const net::ClientConfig& config,
                                                               std::function<front::Instant()> clock);
}  // namespace internal

}  // namespace qm::notice
