#pragma once

// A publisher for tests: an Ed25519 key pair made at run time, which signs executables as
// the release publisher does.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "qm_client/update/verify.hpp"

namespace qm::update::testing {

class ReleaseSigner {
  public:
    ReleaseSigner();
    ~ReleaseSigner();
    ReleaseSigner(const ReleaseSigner&) = delete;
    ReleaseSigner& operator=(const ReleaseSigner&) = delete;

    const PublisherKey& key() const { return key_; }

    // The signature file's text for `executable_bytes` with the version a.b.c.d.
    std::string signature_for(std::string_view executable_bytes, std::array<std::uint16_t, 4> version) const;

    // Writes `bytes` at `path` and its signature file beside it, version 0.0.0.`release`.
    void write_release(const std::filesystem::path& path, std::string_view bytes, std::uint16_t release) const;

  private:
    void* private_key_ = nullptr;  // gnutls_privkey_t
    PublisherKey key_{};
};

}  // namespace qm::update::testing
