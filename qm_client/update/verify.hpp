#pragma once

// Proof that an executable is a release of this game: a detached signature file beside it
// ("<executable>.sig") states its release version and SHA-256 and is signed with Ed25519 by
// a publisher key that the build pins. The same checks run on every copy of a release before
// it may replace or run as the installed game.
//
// The signature file, four lines each ending in "\n", the signature covering the first three:
//   quillmoor release signature 1
//   version 0.0.0.<release>
//   sha256 <64 lower-case hexadecimal digits>
//   ed25519 <128 lower-case hexadecimal digits>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/update/folder.hpp"

namespace qm::update {

inline constexpr std::string_view kSignatureRefused = "refused the executable signature";
inline constexpr std::string_view kSignatureMissing = "no signature file";
inline constexpr std::string_view kSignatureMalformed = "malformed signature file";
inline constexpr std::string_view kNoPinnedKeyVerifies = "no pinned publisher key verifies it";
inline constexpr std::string_view kExecutableDiffers = "the executable differs from its signature";
inline constexpr std::string_view kVersionNot000N = "file version must be 0.0.0.N";
inline constexpr std::string_view kReleaseNotNewer = "release must be newer than the installed game";
inline constexpr std::string_view kReleaseDiffersFromOffer = "signed release number differs from offer";
inline constexpr std::string_view kPublisherDiffers = "update publisher differs from the installed game";
inline constexpr std::string_view kRunningReleaseDiffers = "running release number differs";
inline constexpr std::string_view kGameExecutableName = "game executable name";
inline constexpr std::string_view kNotElfExecutable = "the release's program is not an ELF executable";
inline constexpr std::string_view kOtherArchitecture = "the release's program is built for another machine architecture";

inline constexpr std::string_view kSignatureSuffix = ".sig";
inline constexpr std::string_view kSignatureHeader = "quillmoor release signature 1\n";
inline constexpr std::array<std::string_view, 2> kGameExecutableNames{"calunde", "quillmoor"};

// An Ed25519 public key: the publisher of a release.
using PublisherKey = std::array<std::uint8_t, 32>;

// The publisher keys this build trusts, from its configuration; empty when the build was
// configured without one, and then no release passes.
std::span<const PublisherKey> builtin_publisher_keys();

// Keys written as 64 hexadecimal digits each, separated by commas; none for any other text.
std::optional<std::vector<PublisherKey>> parse_publisher_keys(std::string_view text);

// The release's signature file: `executable` with ".sig" appended.
std::filesystem::path signature_path(const std::filesystem::path& executable);

// The text that the signature covers for an executable of this release version and digest.
std::string signed_statement(std::array<std::uint16_t, 4> version, std::span<const std::uint8_t, 32> sha256);

// The publisher key that signed the executable, after checking its signature file against
// the pinned keys and the executable's bytes against the signed digest.
Outcome<PublisherKey> signer_subject(const std::filesystem::path& executable,
                                     std::span<const PublisherKey> pinned = builtin_publisher_keys());

// N of the signed version 0.0.0.N; a file without a valid signature never has a version.
Outcome<std::uint32_t> file_version_number(const std::filesystem::path& executable,
                                           std::span<const PublisherKey> pinned = builtin_publisher_keys());

// The candidate names exactly release `number`, the installed game an older release, and
// both are signed by the same publisher.
Outcome<void> check_release_file(const std::filesystem::path& candidate, const std::filesystem::path& installed,
                                 std::uint32_t number,
                                 std::span<const PublisherKey> pinned = builtin_publisher_keys());

// The executable is the signed build of this program's own release.
Outcome<void> check_running_release(const std::filesystem::path& executable,
                                    std::span<const PublisherKey> pinned = builtin_publisher_keys());

// The file is an ELF executable (a program or a position-independent one) of this machine's
// class, byte order and architecture: a release built for another system never replaces the
// game.
Outcome<void> check_program_kind(const std::filesystem::path& program);

// Whether a file can be made, renamed and removed beside the installed executable; a probe
// that fails is removed as far as it can be.
bool installation_is_writable(const std::filesystem::path& installed);

// Whether a file name is one of the game's executables, ignoring ASCII case.
bool is_game_executable_name(std::string_view name);

// The running executable's canonical path, which must carry one of the game's names.
Outcome<std::filesystem::path> game_executable_path();

}  // namespace qm::update
