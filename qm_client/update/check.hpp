#pragma once

// The update check: one thread asks the login server for the newest release, decides whether
// this installation should and can take it, and has it downloaded and staged. It reports on
// one channel: download percentages, then exactly one outcome. On a staged release the old
// game checks it once more and starts it as the update helper.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "qm_client/update/folder.hpp"
#include "qm_client/update/handoff.hpp"
#include "qm_client/update/process.hpp"
#include "qm_client/update/verify.hpp"
#include "qm_core/channel.hpp"
#include "qm_net/client_config.hpp"
#include "qm_proto/login/login_records.hpp"

namespace qm::update {

using desktop::UpdateProgress;
using desktop::UpdateStaged;
using sign_in_value::ReleaseOffer;

inline constexpr std::string_view kUpdateRuntime = "update runtime";
inline constexpr std::string_view kReleaseRequestRefused = "release request refused";
inline constexpr std::string_view kMissingInstallationFolder = "missing installation folder";
inline constexpr std::string_view kStartCheckedRelease = "start checked release";
inline constexpr std::string_view kUpdateUnavailableLine = "update unavailable: ";

struct UpdateInputs {
    net::ClientConfig config;
    std::filesystem::path settings_path;  // the update folder is made beside it
    std::set<std::uint32_t> skip_releases;
    channel::Sender<UpdateProgress> sender;
};

// The offer, unless it is missing, not newer than `running`, to be skipped or the release
// that was just rolled back.
std::optional<ReleaseOffer> keep_newer_release(std::optional<ReleaseOffer> offer, std::uint32_t running,
                                               const std::set<std::uint32_t>& skip, std::optional<std::uint32_t> rollback);

// An optional "+" and decimal digits, at most 4294967295; none for anything else.
std::optional<std::uint32_t> parse_release_number(std::optional<std::string_view> text);

// Sends whole download percentages, each only once.
struct DownloadReporter {
    channel::Sender<UpdateProgress> sender;
    std::shared_ptr<std::atomic<std::uint8_t>> last = std::make_shared<std::atomic<std::uint8_t>>(0);
};
void report_download_percent(const DownloadReporter& reporter, std::uint64_t total, std::uint64_t received);

// What the check takes from its surroundings; the defaults are the real ones.
struct CheckSetting {
    // The installed game's executable; none asks the system.
    std::optional<std::filesystem::path> executable;
    std::span<const PublisherKey> pinned = builtin_publisher_keys();
    // Downloads, proves and stages the offer; none: the release download.
    std::function<asio::awaitable<Outcome<std::filesystem::path>>(
        const std::filesystem::path& folder, const std::filesystem::path& installed, const ReleaseOffer& offer,
        const channel::Sender<UpdateProgress>& sender)>
        download;
};

// Starts the check's thread and returns the receiving end of its channel.
channel::Receiver<UpdateProgress> start(net::ClientConfig config, std::filesystem::path settings_path,
                                        std::set<std::uint32_t> skip_releases);

// The thread body: runs the check on a runtime of its own and sends its outcome.
void run(UpdateInputs inputs, const CheckSetting& setting = {});

// The whole job: the release request, then `take_offer` with its answer.
asio::awaitable<Outcome<UpdateProgress>> check_and_download(const UpdateInputs& inputs,
                                                            std::optional<std::uint32_t>& offered,
                                                            const CheckSetting& setting = {});

// The job after the answer: decides on the offer and, when it is to be taken, stages it.
// `offered` is set once the offer has passed the filter.
asio::awaitable<Outcome<UpdateProgress>> take_offer(std::optional<ReleaseOffer> offer, const UpdateInputs& inputs,
                                                    std::optional<std::uint32_t>& offered,
                                                    const CheckSetting& setting = {});

// The old game's step on a staged release: checks it, starts it as the helper with
// `return_screen` ("startup" or "signin") and this game's own `arguments`, and registers it
// in "handoff". A failure removes the stage.
Outcome<GameProcess> hand_off_to_helper(const UpdateStaged& staged, std::string_view return_screen,
                                        std::span<const std::string> arguments,
                                        std::span<const PublisherKey> pinned = builtin_publisher_keys());

// This program's own arguments after its path.
std::vector<std::string> own_arguments();

}  // namespace qm::update
