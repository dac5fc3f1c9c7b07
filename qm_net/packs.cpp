/*
 * Obtains a world ticket by bringing the packs folder in line with what the login server offers.
 * The entry points hand their request to run_sync, which asks for an offer only when the folder is
 * incomplete, downloads what is lacking, then requests a ticket with the hash of the manifest on
 * disk. A stale answer carries an offer of its own and sends control back to the download step,
 * for a limited number of passes.
 */
#include "qm_net/packs.hpp"

#include <utility>

#include "qm_formats/chunk_file.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_net/packs_local.hpp"
#include "qm_proto/wire/hello.hpp"

namespace qm::packs {
namespace {

using sign_in_value::LoginRequest;
using sign_in_value::LoginResponse;
using sign_in_value::SignInRefusal;

std::unexpected<TicketFailure> message(std::string text) {
    return std::unexpected(TicketFailure{TicketFailure::Message{std::move(text)}});
}

// A refusal that says something about the session itself, which the callers tell apart.
std::optional<TicketFailure> session_refusal(const LoginResponse& answer) {
    // Answers that are not rejections, and rejections for other reasons, give nullopt; run_sync
    // then falls back to its own general text.
    const auto* rejected = std::get_if<LoginResponse::Rejected>(&answer.value);
    if (rejected == nullptr) return std::nullopt;
    switch (rejected->reason) {
        case SignInRefusal::expired:
            return TicketFailure{TicketFailure::SessionEnded{}};
        case SignInRefusal::rate_limited:
            return TicketFailure{TicketFailure::RateLimited{}};
        case SignInRefusal::outdated:
            return TicketFailure{TicketFailure::Outdated{}};
        default:
            return std::nullopt;
    }
}

// Both limits are inclusive: a server_name of 253 bytes passes, one of 254 does not.
bool usable_world(const sign_in_value::WorldAddress& address) {
    return !address.server.empty() && address.server.size() <= kMaxWorldServerLength &&
           !address.server_name.empty() && address.server_name.size() <= kMaxWorldServerNameLength;
}

// The folder holds the offer's manifest and every chunk it lists.
bool holds_offer(const std::filesystem::path& folder, const PackOffer& offer) {
    // The hash is compared before parsing, so bytes that differ from the offer are not parsed
    // here. An unreadable manifest counts as not holding the offer, just as a missing chunk does.
    const auto bytes = read_manifest_bytes(folder);
    if (!bytes || formats::sha256(*bytes) != offer.manifest_hash) return false;
    const auto manifest = formats::read_manifest(*bytes);
    return manifest && missing_chunks(folder, *manifest).empty();
}

// Every class value handed to a coroutine is named: g++ 12 destroys a temporary made inside a
// co_await expression twice.
asio::awaitable<net::Result<LoginResponse>> sign_in(const ClientConfig& config, const LoginRequest& login,
                                                    const login_client::internal::Deadlines& deadlines) {
    const login_client::internal::Resolver resolve = login_client::internal::system_resolve;
    co_return co_await login_client::internal::sign_in_session(config, login, deadlines, resolve);
}

// The request is taken by value so that it lives in the coroutine frame: folder and report refer
// to it across each co_await.
asio::awaitable<TicketResult> run_sync(PackSyncRequest request, internal::SyncOptions options) {
    const auto report = [&](PackProgress progress) {
        if (request.progress && *request.progress) (*request.progress)(progress);
    };
    const std::filesystem::path& folder = request.packs_folder;

    report(PackProgress{PackProgress::Checking{}});

    // A complete folder skips the offer request even if the server has moved on; the ticket answer
    // then says so and brings the offer.
    bool complete = false;
    if (const auto local = read_local_manifest(folder)) complete = missing_chunks(folder, *local).empty();

    std::optional<PackOffer> offer;
    if (!complete) {
        const LoginRequest login{LoginRequest::Pack{request.session_token, request.world, wire::kSchema}};
        auto answer = co_await sign_in(request.config, login, options.login);
        if (!answer) co_return message(answer.error().full_text());
        if (auto* pack = std::get_if<LoginResponse::Pack>(&answer->value)) {
            offer = std::move(pack->pack);
        } else if (auto refusal = session_refusal(*answer)) {
            co_return std::unexpected(std::move(*refusal));
        } else {
            co_return message(std::string(kNoPackAnswer));
        }
    }

    for (std::uint32_t passes = 0;;) {
        // With the limit at 6, six ticket requests can go out. If the sixth is also answered as
        // stale, its offer is not fetched and the sync ends here.
        if (passes == kMaxPasses) co_return std::unexpected(TicketFailure{TicketFailure::StaleContent{}});
        ++passes;

        // An offer that the folder already holds goes straight to the ticket request.
        if (offer && !holds_offer(folder, *offer)) {
            auto got = co_await internal::download(folder, *offer, request.progress, options.download);
            if (!got) {
                std::string text = got.error().fmt();
                if (got.error().is_refusal()) report(PackProgress{PackProgress::Refused{text}});
                co_return message(std::move(text));
            }
            report(PackProgress{PackProgress::Downloaded{*got}});
        }

        // Read from disk after any download, so that the hash sent and the stamp returned come
        // from the same bytes.
        const auto bytes = read_manifest_bytes(folder);
        if (!bytes) co_return message(std::string(kNoLocalContent));
        const auto manifest = formats::read_manifest(*bytes);
        if (!manifest) co_return message(std::string(kDamagedContent));

        const LoginRequest login{LoginRequest::Ticket{request.session_token, formats::sha256(*bytes), request.world,
                                                         wire::kSchema}};
        auto answer = co_await sign_in(request.config, login, options.login);
        if (!answer) co_return message(answer.error().full_text());
        if (auto* ticket = std::get_if<LoginResponse::Ticket>(&answer->value)) {
            // An address that fails the check is left out of the progress reports, but the ticket
            // is still granted.
            if (ticket->world && usable_world(*ticket->world)) report(PackProgress{PackProgress::World{*ticket->world}});
            report(PackProgress{PackProgress::Verified{}});
            co_return TicketGrant{std::move(ticket->ticket), manifest->stamp};
        }
        if (auto* stale = std::get_if<LoginResponse::StaleContent>(&answer->value)) {
            offer = std::move(stale->pack);
            continue;
        }
        if (auto refusal = session_refusal(*answer)) co_return std::unexpected(std::move(*refusal));
        co_return message(std::string(kNoTicket));
    }
}

}  // namespace

// Not a coroutine itself: the request is copied into run_sync's parameter during this call, so the
// caller's object need not outlive it.
asio::awaitable<TicketResult> start_sync(const PackSyncRequest& request) { return run_sync(request, {}); }

asio::awaitable<TicketResult> start_sync_once(PackSyncRequest request) { return run_sync(std::move(request), {}); }

namespace internal {

asio::awaitable<TicketResult> start_sync(const PackSyncRequest& request, SyncOptions options) {
    return run_sync(request, std::move(options));
}

}  // namespace internal
}  // namespace qm::packs
