#pragma once

// The desktop game's command line: every argument after the program path, parsed into one
// record before any file is looked at, then checked as a whole once the resource defaults
// are in.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm_client/program/decimal.hpp"

namespace qm::desktop {

inline constexpr std::string_view kUnknownArgument = "unknown desktop argument";
inline constexpr std::string_view kSeeHelp = "see --help";
inline constexpr std::string_view kEmptyFloat = "cannot parse float from empty string";
inline constexpr std::string_view kInvalidFloat = "invalid float literal";
inline constexpr std::string_view kBadSha256 = "SHA-256 must be 64 hexadecimal digits";

inline constexpr std::string_view kWindowTooSmall = "window size too small";
inline constexpr std::string_view kTimeoutRange = "measurement timeout must be 1–3600 seconds";
inline constexpr std::string_view kFrameCountRange = "measurement frame count must be 1–1000000";
inline constexpr std::string_view kHeadlessWindowOptions =
    "headless measurement cannot select a loading transition or present window frames";
inline constexpr std::string_view kHeadlessBoth =
    "choose headless measurement or capture-only mode";
inline constexpr std::string_view kHeadlessOffline =
    "headless measurement cannot start an offline walk";
inline constexpr std::string_view kHeadlessCaptureNeeds =
    "headless capture-only mode requires a capture path and no measurement frame count";
inline constexpr std::string_view kCaptureOnNeeds =
    "capture-on requires a capture path and loading or loading-complete";
// The live world frame, world and HUD together.
inline constexpr std::string_view kCaptureOnWorld = "world";
inline constexpr std::string_view kWorldCaptureFailed = "quillmoor world capture failed: ";
inline constexpr std::string_view kCaptureJson = "capture path must not end in .json";

inline constexpr std::string_view kScenarioNeedsOffline = "--movement-scenario needs --offline";
inline constexpr std::string_view kStepsNeedOffline = "--scripted-steps needs --offline";
inline constexpr std::string_view kUnknownScenario = "--movement-scenario: no built-in scenario is named ";
inline constexpr std::string_view kDoorScenario = "--movement-scenario: only a world switches the door for ";
inline constexpr std::string_view kStepCount = "--scripted-steps: ";
inline constexpr std::string_view kStepCountRange = "--scripted-steps: the step count must be 1–4294967295";

inline constexpr std::uint64_t kHeadlessFrames = 600;

struct DesktopOptions {
    std::optional<std::uint64_t> exit_after_frames;
    std::optional<std::uint64_t> measure_frames;
    std::optional<std::filesystem::path> signin_config;
    std::optional<std::filesystem::path> world_config;
    std::optional<std::filesystem::path> packs;
    std::optional<std::filesystem::path> tile;
    std::optional<std::filesystem::path> settings;
    // Raw argument bytes, only ever compared with fixed words.
    std::optional<std::string> screen;
    std::optional<std::filesystem::path> capture;
    std::optional<std::string> capture_on;
    // Infinity and NaN are kept here; the start-up ignores them.
    std::optional<float> text_scale;
    std::uint64_t timeout_seconds = 180;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::optional<std::array<std::uint8_t, 32>> tile_sha256;
    bool tv_tier = false;
    bool windowed = false;
    bool single_pass = false;
    bool reduce_flashing = false;
    bool no_auto_fallback = false;
    bool measure_backdrop = false;
    bool headless_measure = false;
    bool headless_capture = false;
    // A walk on the built-in content without any server.
    bool offline = false;
    // A built-in movement scenario and a scripted step count for an offline walk.
    std::optional<std::string> movement_scenario;
    std::optional<std::uint32_t> scripted_steps;

    bool headless() const { return headless_measure || headless_capture; }

    // The arguments after the program path, in order. Options are whole, case-sensitive
    // words; a valued option takes the next argument whatever it is; later ones win.
    static std::expected<DesktopOptions, std::string> parse(std::span<const std::string> args);

    // The combination checks, once the resource defaults have been applied; gives headless
    // measurement its 600-frame default.
    std::expected<void, std::string> check();
};

// What --help prints: the modes, then every option with its value, one line each.
std::string help_text();

// A decimal floating-point text ("1.5", ".5", "2.", "1e3", "inf", "NaN", with an optional
// sign), rounded to the nearest float; out of range gives an infinity or zero.
std::expected<float, std::string_view> parse_float(std::string_view text);

// 64 hexadecimal digits of either case as 32 bytes.
std::expected<std::array<std::uint8_t, 32>, std::string> parse_sha256_arg(std::string_view text);

}  // namespace qm::desktop
