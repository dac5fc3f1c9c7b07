#pragma once

// The device token that keeps this computer signed in: 64 lower-case hexadecimal characters
// in the file "device-token" of the user folder, nothing else in it. It is a secret: written
// owner-only, never printed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::device_token {

inline constexpr std::string_view kNotKept = "quillmoor could not keep this device signed in";

// Exactly 64 characters of 0-9 and a-f.
bool is_token(std::string_view text);

// None without a user folder.
std::optional<std::filesystem::path> path();

// The stored token; none when there is no file, it cannot be read, or it holds anything but
// a token (a trailing line end included).
std::optional<std::string> read();

// Stores the token, owner-only in an owner-only folder (a wider one is narrowed); false when
// the text is not a token (checked before the disk is touched), there is no user folder, or
// the folder or the write fails. The old file stays until the new one is complete.
bool write(std::string_view token);

// Removes the stored token; every failure, a missing file included, is ignored.
void remove();

}  // namespace qm::device_token
