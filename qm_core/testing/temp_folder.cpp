/*
 * Makes a uniquely named folder for a test, writes files into it and deletes it on destruction,
 * putting LOCALAPPDATA back if it was redirected. That variable belongs to the whole process, so
 * redirecting instances must be destroyed in the reverse order of their creation.
 */
#include "qm_core/testing/temp_folder.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "qm_core/result.hpp"

namespace qm::testing {

TempFolder::TempFolder(LocalAppData local) {
    const char* base = std::getenv("TEST_TMPDIR");
    std::string pattern =
        ((base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
         "qm-test-XXXXXX")
            .string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name only
    // after this call.
    check(::mkdtemp(pattern.data()) != nullptr, "could not make a test folder");
    path_ = pattern;
    if (local == LocalAppData::here) {
        redirected_ = true;
        // An unset variable stays nullopt, distinct from an empty value, so the destructor knows
        // to unset it.
        if (const char* v = std::getenv("LOCALAPPDATA")) saved_local_ = v;
        ::setenv("LOCALAPPDATA", path_.c_str(), 1);
    }
}

TempFolder::~TempFolder() {
    if (redirected_) {
        if (saved_local_)
            ::setenv("LOCALAPPDATA", saved_local_->c_str(), 1);
        else
            ::unsetenv("LOCALAPPDATA");
    }
    // With an error code, a failed deletion is ignored instead of thrown from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempFolder::write(std::string_view relative,
                                        std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out), "could not write a test file");
    return file;
}

}  // namespace qm::testing
