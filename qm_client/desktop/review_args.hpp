#pragma once

// The HUD review tool's arguments, the ones after "--hud-review".

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qm::review_args {

inline constexpr std::string_view kDirectoryRequired = "capture directory required";
inline constexpr std::string_view kUnexpected = "unexpected HUD review argument";
inline constexpr std::string_view kExpected =
    "expected --capture-dir PATH, or no arguments for interactive review";

// The five batch picture commands, each writing into a folder.
enum class Pictures { npc, shrine, alert, level, pose };

struct PictureCommand {
    Pictures pictures = Pictures::npc;
    std::filesystem::path folder;
};
struct Sweep {
    bool faults = false;
};
struct ListPoses {};
struct Interactive {};
struct CaptureDir {
    std::filesystem::path path;
};

using ReviewCommand = std::variant<PictureCommand, Sweep, ListPoses, Interactive, CaptureDir>;

// The arguments after "--hud-review", in order. Arguments after a picture command's folder
// are ignored; after the others nothing may follow.
std::expected<ReviewCommand, std::string_view> parse(std::span<const std::string> args);

}  // namespace qm::review_args
