#pragma once

// The desktop's side of the self-update: the update thread's messages, the release handed to
// the apply-update helper, and what the relaunched game tells that helper after its first
// presented frame. The update thread, the helper's start and the hand-off watcher come in
// through `UpdateServices`; the steps that drive them run inside the front frame.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qm_client/program/error.hpp"
#include "qm_core/channel.hpp"
#include "qm_net/client_config.hpp"

namespace qm::desktop {

inline constexpr std::string_view kUpdateCouldNotStart = "update could not start: ";

// A verified release ready in the update folder's "stage" folder.
struct UpdateStaged {
    std::filesystem::path installed;
    std::filesystem::path staged;
    std::filesystem::path folder;  // the update folder
    std::shared_ptr<void> lock;    // the update folder's lock: closed when the last handle goes
    std::uint32_t release = 0;
};

namespace update_progress {
struct Percent {
    std::uint8_t percent = 0;
};
struct MoveRequired {};
struct NoUpdate {};
struct Failed {
    std::optional<std::uint32_t> release;
};
}  // namespace update_progress

using UpdateProgress = std::variant<update_progress::Percent, update_progress::MoveRequired,
                                    update_progress::NoUpdate, update_progress::Failed, UpdateStaged>;

struct UpdateServices {
    // Starts the update-check thread; none when the program has none to start.
    std::function<std::optional<channel::Receiver<UpdateProgress>>(const std::filesystem::path& settings,
                                                                   const net::ClientConfig& config)>
        spawn_update_thread;
    // Checks the staged release, starts the helper with it ("signin" as the screen to return
    // to when asked) and registers the helper's process id in the update folder's "handoff".
    std::function<std::expected<void, Error>(const UpdateStaged& staged, bool signin)> start_helper;
    // The helper's process id in the update folder's "handoff"; none when absent.
    std::function<std::expected<std::optional<std::uint32_t>, std::string>(const std::filesystem::path& folder)>
        read_handoff;
    // Starts the thread that waits for the helper and cleans the update folder; false when
    // the thread could not start.
    std::function<bool(std::uint32_t helper, const std::filesystem::path& folder)> spawn_handoff_thread;
};

// The helper's process id as the relaunched game receives it: decimal digits of a u32, a
// leading "+" accepted.
std::optional<std::uint32_t> parse_helper_id(std::string_view text);

// The contents of "handoff" in the update folder: none when the file is absent, its process
// id, or the reason it could not be read or parsed.
std::expected<std::optional<std::uint32_t>, std::string> read_handoff_file(const std::filesystem::path& folder);

}  // namespace qm::desktop
