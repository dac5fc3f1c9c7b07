#pragma once

// Unpacking a downloaded release package into the update folder's owner-only "stage". The
// package is a zip archive that holds the game's executable and its signature file and nothing
// else; what lands in the stage is checked again as a release of the installed game.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "qm_client/update/folder.hpp"
#include "qm_client/update/verify.hpp"

namespace qm::update {

inline constexpr std::string_view kStagingParent = "update staging parent";
inline constexpr std::string_view kAbsoluteStageRequired = "absolute update stage required";
inline constexpr std::string_view kCreatePrivateDirectory = "create private update directory";
inline constexpr std::string_view kOnlyTheGame = "Windows update must contain only the game";
inline constexpr std::string_view kOnlyRegularExecutable = "Windows update must contain only a regular game executable";
inline constexpr std::string_view kUnpackedSizeDiffers = "unpacked executable size differs";
inline constexpr std::string_view kSymlinkLeavesStaging = "unpacked symlink leaves staging";

inline constexpr std::size_t kUnpackBufferBytes = 8192;

// Unpacks the package at `zip` into `stage`, which must not exist yet, and checks the staged
// executable as release `number` of the game installed at `installed`. Returns the staged
// executable's path; after any failure past the stage's creation nothing of the stage remains.
Outcome<std::filesystem::path> unpack_release(const std::filesystem::path& zip, const std::filesystem::path& stage,
                                              const std::filesystem::path& installed, std::uint32_t number,
                                              std::span<const PublisherKey> pinned = builtin_publisher_keys());

// Makes a folder that only its owner may open (mode 0700); it must not exist yet.
Outcome<void> create_private_dir(const std::filesystem::path& path);

// Nothing at or under `path` leads outside `root`: a link's target must lie inside it, and no
// folder on the way may be a link.
Outcome<void> check_unpacked_links(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace qm::update
