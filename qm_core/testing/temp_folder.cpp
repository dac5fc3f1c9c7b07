#include "qm_core/testing/temp_folder.hpp"

#include <stdlib.h>

#include <cstdlib>

#include "qm_core/result.hpp"

namespace qm::testing {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-test-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "could not make a test folder");
    path_ = pattern;
    if (const char* v = std::getenv("LOCALAPPDATA")) saved_local_ = v;
    ::setenv("LOCALAPPDATA", path_.c_str(), 1);
}

TempFolder::~TempFolder() {
    if (saved_local_)
        ::setenv("LOCALAPPDATA", saved_local_->c_str(), 1);
    else
        ::unsetenv("LOCALAPPDATA");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace qm::testing
