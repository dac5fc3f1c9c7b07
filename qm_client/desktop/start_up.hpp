#pragma once

// The desktop game's start-up up to its window or headless loop: options, the resource
// defaults beside the executable, the configurations, the user's files, and the decisions
// that the front, the update check and the window are made from.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_client/desktop/options.hpp"
#include "qm_client/front/pack_threads.hpp"
#include "qm_client/program/error.hpp"
#include "qm_net/client_config.hpp"

namespace qm::desktop {

inline constexpr std::string_view kWorldNeedsSignIn = "--world-config needs --login-config";
inline constexpr std::string_view kNoPacksFolder = "name a pack folder with --packs";
inline constexpr std::string_view kBadScreen = "screen must be title, signin, or settings";

// The folder of read-only resources for an executable: its folder joined with
// "../Resources", as it stands.
std::filesystem::path resource_folder(const std::filesystem::path& executable);

// Fills the configuration paths and the tile that the command line left out from the
// resource folder (and "signin.json" beside the executable). Without an executable path, or
// one without a folder, nothing is filled.
std::expected<void, Error> apply_resource_defaults(
    DesktopOptions& options, const std::optional<std::filesystem::path>& executable);

using LocalTileRequest = front::LocalTileSource;

// What the front is built from, and what is copied into it before its first frame.
struct FrontStart {
    std::optional<net::ClientConfig> signin;
    std::optional<LocalTileRequest> local_tile;
    std::optional<std::filesystem::path> settings_path;
    std::uint8_t host_kind = 1;
    bool tv_tier = false;
    // Set only when the option asks; otherwise the front keeps its own.
    bool single_pass = false;
    bool reduce_flashing = false;
    // Finite and within 0.75..2.0; none leaves the front's scale as it is.
    std::optional<float> text_scale;
};

// The configuration that a world is entered with, and where its packs are kept.
struct WorldEntry {
    net::ClientConfig config;
    std::filesystem::path packs;
    std::uint8_t packs_flag = 0;  // 1: `packs` was named on the command line
};

// What the start-up does to the built front, in order.
namespace front_step {
struct SetWorldEntry {
    WorldEntry entry;
};
// The settings page, remembering the screen shown before as the one to return to.
struct ShowSettings {};
struct OpenSignIn {};
// The status screen "update_checking", remembering the screen shown before.
struct ShowUpdateCheck {};
struct SignInWithDeviceToken {
    std::string token;
};
}  // namespace front_step

using FrontStep =
    std::variant<front_step::SetWorldEntry, front_step::ShowSettings, front_step::OpenSignIn,
                 front_step::ShowUpdateCheck, front_step::SignInWithDeviceToken>;

struct StartUp {
    DesktopOptions options;
    FrontStart front;
    std::vector<FrontStep> front_steps;
    // Start the update-check thread with the sign-in configuration and the settings path.
    bool update_check = false;
    // A device token held back until the update check has finished.
    std::optional<std::string> pending_device_token;
    // Where the window preference is read and saved; none without a settings path.
    std::optional<std::filesystem::path> window_preference;
    bool windowed = false;
};

// Everything from parsing the options (the arguments after the program path) to reading
// the window preference. Option refusals come before any file is looked at.
std::expected<StartUp, Error> start_up(std::span<const std::string> args,
                                       const std::optional<std::filesystem::path>& executable);

}  // namespace qm::desktop
