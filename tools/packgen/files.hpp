#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qm::packgen {

// The program's own atomic write: a temporary file beside `path`, synced and renamed into place.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes);

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path);

}  // namespace qm::packgen
