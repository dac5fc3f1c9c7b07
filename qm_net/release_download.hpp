#pragma once

// The release package that the login server offered, fetched into the update folder as
// "<sha256>.part", resumed across attempts and runs, proved by its size and SHA-256, renamed
// to "<sha256>.zip" and handed to the unpacking, which leaves the new executable in "stage".
// Both download names depend only on the digest, so a leftover is only ever taken for the
// release it belongs to.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <asio/awaitable.hpp>

#include "qm_net/failure.hpp"
#include "qm_net/http_client.hpp"
#include "qm_proto/login/login_records.hpp"

namespace qm::packs {

using sign_in_value::ReleaseOffer;

inline constexpr std::string_view kReleaseNotNewer = "release number is not newer";
inline constexpr std::string_view kReleaseEmpty = "release is empty";
inline constexpr std::string_view kReleaseNotHttps = "release address is not HTTPS or loopback";
inline constexpr std::string_view kReleaseNotLoopback = "plain HTTP release address is not loopback";
inline constexpr std::string_view kReleaseStatus = "release download status ";
inline constexpr std::string_view kReleaseBadRange = "release server gave an incorrect Content-Range";
inline constexpr std::string_view kReleaseSizeMismatch = "release size does not match";
inline constexpr std::string_view kReleaseTooLong = "release exceeds offered size";
inline constexpr std::string_view kReleaseIncomplete = "release download is incomplete";
inline constexpr std::string_view kReleaseHashMismatch = "release hash does not match";
inline constexpr std::string_view kReleaseFailed = "release download failed";

inline constexpr int kReleaseAttempts = 3;

// What the download needs of the update code above it.
struct ReleaseSteps {
    std::uint32_t running_release = 0;
    // Progress: `started` once at the start, then `report` with bytes received out of a total.
    std::function<void()> started;
    std::function<void(std::uint64_t total, std::uint64_t received)> report;
    // Removes a path and everything under it, never following a link; a missing one is fine.
    std::function<net::Result<void>(const std::filesystem::path&)> remove_path;
    // Unpacks the proven zip into the stage; returns the staged executable.
    std::function<net::Result<std::filesystem::path>(const std::filesystem::path& zip, const std::filesystem::path& stage,
                                                     const std::filesystem::path& installed, std::uint32_t number)>
        unpack;
    net::HttpSettings http;
    // The pause after the n-th failed attempt is n times this.
    std::chrono::milliseconds retry_step{300};
};

// Fetches, proves and unpacks the offer; returns the staged executable's path.
asio::awaitable<net::Result<std::filesystem::path>> download_release(std::filesystem::path update_folder,
                                                                     std::filesystem::path installed,
                                                                     ReleaseOffer offer, ReleaseSteps steps);

// "localhost", or an IPv4 address in 127.0.0.0/8, or ::1 (with or without brackets).
bool is_loopback_host(std::optional<std::string_view> host);

}  // namespace qm::packs
