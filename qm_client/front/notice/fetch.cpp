/*
 * Turns one login exchange into the notice and stop that the slot stores. The public fetch passes
 * the steady clock to the internal one, which sends the request, picks the notice alternative out
 * of the answer and hands it to the conversion. The conversion makes the stop's remaining seconds
 * an instant on that clock.
 */
#include "qm_client/front/notice/fetch.hpp"

#include <chrono>
#include <utility>
#include <variant>

#include "qm_net/login_client.hpp"

namespace qm::notice {

EntryNotice entry_notice_from(const sign_in_value::LoginResponse::Notice& answer, front::Instant now) {
    EntryNotice out;
    out.notice = answer.notice;
    if (answer.stop) {
        out.stop = PendingStop{answer.stop->text, saturating_add(now, std::chrono::seconds(answer.stop->seconds_left)),
                               answer.stop->reason};
    }
    return out;
}

asio::awaitable<std::optional<EntryNotice>> fetch_entry_notice(const net::ClientConfig& config) {
    co_return co_await internal::fetch_entry_notice(config, [] { return std::chrono::steady_clock::now(); });
}

namespace internal {

asio::awaitable<std::optional<EntryNotice>> fetch_entry_notice(const net::ClientConfig& config,
                                                               std::function<front::Instant()> clock) {
    const sign_in_value::LoginRequest request{sign_in_value::LoginRequest::Notice{config.world}};
    auto answer = co_await login_client::sign_in_session(config, request);
    if (!answer) co_return std::nullopt;
    const auto* notice = std::get_if<sign_in_value::LoginResponse::Notice>(&answer->value);
    if (notice == nullptr) co_return std::nullopt;
    // The clock is read only once the answer is in, so the exchange's own duration is not taken
    // off the deadline: 300 seconds left, received at t = 2 s, gives 302 s.
    co_return entry_notice_from(*notice, clock());
}

}  // namespace internal
}  // namespace qm::notice
