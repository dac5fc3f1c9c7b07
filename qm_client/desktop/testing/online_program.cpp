#include "qm_client/desktop/testing/online_program.hpp"

#include <string>

namespace qm::desktop_testing {

std::string loopback_config_json(const std::string& server, const net::testing::TestPki& pki) {
    return R"({"server":")" + server + R"(","server_name":")" + std::string(net::testing::kServerName) +
           R"(","active_root":")" + pki.root_a.string() + R"(","backup_root":")" + pki.root_b.string() + R"("})";
}

}  // namespace qm::desktop_testing
