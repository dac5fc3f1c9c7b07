#pragma once

// A throw-away PKI for tests, made with certtool in a private temporary folder and removed
// with the object: roots A and B, a root nobody pins, and server leaves.

#include <filesystem>
#include <memory>
#include <string>

#include "qm_core/result.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/failure.hpp"
#include "qm_net/tls/pem.hpp"

namespace qm::net::testing {

inline constexpr std::string_view kServerName = "quic.test";
inline constexpr std::string_view kWrongServerName = "other.test";

struct LeafFiles {
    std::filesystem::path chain;  // PEM certificate
    std::filesystem::path key;    // PEM private key
};

struct TestPki {
    std::unique_ptr<qm::testing::TempFolder> folder;
    std::filesystem::path dir;  // the folder's path
    std::filesystem::path root_a;  // PEM certificate files
    std::filesystem::path root_b;
    std::filesystem::path root_unpinned;
    std::filesystem::path root_a_key;  // a private key section, for PEM tests
    LeafFiles leaf_a;             // kServerName, issued by root A
    LeafFiles leaf_b;             // kServerName, issued by root B
    LeafFiles leaf_a_wrong_name;  // kWrongServerName, issued by root A
    LeafFiles leaf_unpinned;      // kServerName, issued by the unpinned root
    LeafFiles leaf_localhost;     // "localhost" and 127.0.0.1, issued by root A: web servers

    static Result<TestPki> create();

    TestPki() = default;
    TestPki(TestPki&&) noexcept = default;
    TestPki& operator=(TestPki&&) = delete;
};

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, std::string_view text);

// The certificate of a root's PEM file, which holds exactly one.
inline Certificate only_certificate(const std::filesystem::path& path) {
    auto list = read_pem_certificates(path);
    qm::check(list.has_value() && list->size() == 1, "test root must hold one certificate");
    return (*list)[0];
}

}  // namespace qm::net::testing
