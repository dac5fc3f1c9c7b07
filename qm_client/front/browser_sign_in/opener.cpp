#include "qm_client/front/browser_sign_in/opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "qm_client/front/browser_sign_in/address.hpp"
#include "qm_core/spawn.hpp"

extern char** environ;

namespace qm::browser_sign_in {

namespace {

constexpr std::string_view kPortKey = "&port=";

// Whether the address is a sign-in address with its port, exactly as `url_with_port` writes it.
bool completed_address(std::string_view address) {
    const std::size_t at = address.rfind(kPortKey);
    if (at == std::string_view::npos) return false;
    const std::string_view digits = address.substr(at + kPortKey.size());
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    const auto rebuilt = url_with_port(address.substr(0, at), port);
    return rebuilt && *rebuilt == address;
}

}  // namespace

bool open_system_browser(std::string_view address) {
    if (!completed_address(address)) return false;
    std::string program = "xdg-open";
    std::string argument(address);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // Without a reaper thread the child stays a zombie until the program ends; the browser
    // opened all the same.
    (void)try_spawn_detached([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    });
    return true;
}

}  // namespace qm::browser_sign_in
