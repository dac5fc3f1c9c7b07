/*
 * Makes, fills and deletes a test's own folder: the constructor creates it, write puts files under
 * it, and the destructor removes it.
 */
#include "qm_formats/testing/temp_folder.hpp"

#include <stdlib.h>

#include <fstream>
#include <string>
#include <system_error>

#include "qm_core/result.hpp"

namespace qm::formats::testing {

TempFolder::TempFolder() {
    const char* base = std::getenv("TEST_TMPDIR");
    std::string pattern =
        (base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
        "qm-formats-XXXXXX";
    // mkdtemp replaces the six X in place, so the path is kept only after this call.
    check(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(std::string_view relative,
                                        std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream false too, so this also reports it.
    check(static_cast<bool>(out), "cannot write a test file");
    return file;
}

}  // namespace qm::formats::testing
