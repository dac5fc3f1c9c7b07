#pragma once

// A fresh folder for one test, removed with everything in it when the test ends, with
// LOCALAPPDATA pointing at it so that nothing reaches the user's real folder.

#include <filesystem>
#include <optional>
#include <string>

namespace qm::testing {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::optional<std::string> saved_local_;
};

}  // namespace qm::testing
