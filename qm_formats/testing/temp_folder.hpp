#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace qm::formats::testing {

// A fresh folder under the test's temporary directory, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` at `relative`, making the folders on the way.
    std::filesystem::path write(std::string_view relative,
                                std::span<const std::uint8_t> bytes) const;

  private:
    std::filesystem::path path_;
};

}  // namespace qm::formats::testing
