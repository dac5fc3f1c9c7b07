#pragma once

// A fresh folder for one test, under TEST_TMPDIR when it is set, removed with everything in
// it when the test ends. On request LOCALAPPDATA points at it while it lives, so that nothing
// reaches the user's real folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::testing {

enum class LocalAppData : std::uint8_t { untouched, here };

class TempFolder {
  public:
    explicit TempFolder(LocalAppData local = LocalAppData::untouched);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` at `relative`, making the folders on the way.
    std::filesystem::path write(std::string_view relative,
                                std::span<const std::uint8_t> bytes) const;

  private:
    std::filesystem::path path_;
    bool redirected_ = false;
    std::optional<std::string> saved_local_;
};

}  // namespace qm::testing
