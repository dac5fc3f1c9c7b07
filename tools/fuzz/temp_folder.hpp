#pragma once

// A folder of the fuzz process's own, $TMPDIR/qm-fuzz-<process id> (/tmp without TMPDIR), for
// the targets that read their input from files. libFuzzer ends a run without running exit
// handlers, so each process first removes the folders of processes that are gone.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qm::fuzz {

inline const std::filesystem::path& temp_folder() {
    static const std::filesystem::path folder = [] {
        namespace fs = std::filesystem;
        const char* tmp = std::getenv("TMPDIR");
        const fs::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        constexpr std::string_view kPrefix = "qm-fuzz-";
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(base, ignored)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(kPrefix)) continue;
            const std::string digits = name.substr(kPrefix.size());
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const auto pid = static_cast<pid_t>(std::stol(digits));
            if (::kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ignored);
        }
        const fs::path own = base / (std::string(kPrefix) + std::to_string(::getpid()));
        fs::remove_all(own, ignored);
        if (!fs::create_directories(own, ignored)) std::abort();
        return own;
    }();
    return folder;
}

}  // namespace qm::fuzz
