#pragma once

// The pack sync: the one routine that obtains world tickets. It brings the local packs in line
// with the login server's offer and asks for a ticket naming the local manifest's hash,
// following "stale_content" answers to the current offer a few times.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "qm_net/client_config.hpp"
#include "qm_net/login_client.hpp"
#include "qm_net/pack_download.hpp"
#include "qm_net/ticket.hpp"

namespace qm::packs {

using net::ClientConfig;
using net::TicketFailure;
using net::TicketGrant;

inline constexpr std::uint32_t kMaxPasses = 6;

inline constexpr std::string_view kNoPackAnswer = "login gave no pack answer";
inline constexpr std::string_view kNoTicket = "login gave no ticket";
inline constexpr std::string_view kNoLocalContent = "there is no local content";
inline constexpr std::string_view kDamagedContent = "the local content is damaged";

// A world address is passed on only within these lengths.
inline constexpr std::size_t kMaxWorldServerLength = 512;
inline constexpr std::size_t kMaxWorldServerNameLength = 253;

struct PackSyncRequest {
    ClientConfig config;
    std::string session_token;
    std::filesystem::path packs_folder;
    std::optional<std::string> world;
    SharedProgress progress;  // shared by every sync started from the request
    // 1 when the packs folder was named on the command line; the sync fetches the same either way.
    std::uint8_t packs_flag = 0;
};

using TicketResult = std::expected<TicketGrant, TicketFailure>;

// A new sync with its own copies of the request's fields; it does nothing until awaited, and
// a cancelled await ends it where it waits (chunks already stored stay).
asio::awaitable<TicketResult> start_sync(const PackSyncRequest& request);
asio::awaitable<TicketResult> start_sync_once(PackSyncRequest request);

namespace internal {

struct SyncOptions {
    login_client::internal::Deadlines login;
    DownloadOptions download;
};

asio::awaitable<TicketResult> start_sync(const PackSyncRequest& request, SyncOptions options);

}  // namespace internal
}  // namespace qm::packs
