/*
 * Makes a fresh Ed25519 key pair with GnuTLS and uses it to sign executables for tests. The
 * constructor keeps the private key for later signing and copies out the raw public key for the
 * verifying side. write_release stores the executable and, beside it, the text from signature_for:
 * a statement of version and SHA-256 digest, followed by a line with its signature in hex.
 */
#include "qm_client/update/testing/release_signer.hpp"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <cstring>
#include <span>

#include "qm_core/files.hpp"
#include "qm_core/hex.hpp"
#include "qm_core/result.hpp"
#include "qm_formats/sha256.hpp"

namespace qm::update::testing {

ReleaseSigner::ReleaseSigner() {
    gnutls_privkey_t key = nullptr;
    check(gnutls_privkey_init(&key) >= 0, "test signing key");
    check(gnutls_privkey_generate2(key, GNUTLS_PK_EDDSA_ED25519, 256, 0, nullptr, 0) >= 0, "test signing key");
    private_key_ = key;
    gnutls_pubkey_t pub = nullptr;
    check(gnutls_pubkey_init(&pub) >= 0, "test publisher key");
    check(gnutls_pubkey_import_privkey(pub, key, 0, 0) >= 0, "test publisher key");
    gnutls_datum_t x{};
    // An Ed25519 public key is a single value, so no second coordinate is requested. The size must
    // match exactly, because the copy below reads key_.size() bytes.
    check(gnutls_pubkey_export_ecc_raw2(pub, nullptr, &x, nullptr, 0) >= 0 && x.size == key_.size(),
          "test publisher key");
    std::memcpy(key_.data(), x.data, key_.size());
    // GnuTLS allocated the exported bytes, so they are freed with its own function once copied.
    gnutls_free(x.data);
    gnutls_pubkey_deinit(pub);
}

ReleaseSigner::~ReleaseSigner() { gnutls_privkey_deinit(static_cast<gnutls_privkey_t>(private_key_)); }

std::string ReleaseSigner::signature_for(std::string_view executable_bytes,
                                         std::array<std::uint16_t, 4> version) const {
    const auto digest = formats::sha256(std::span(reinterpret_cast<const std::uint8_t*>(executable_bytes.data()),
                                                  executable_bytes.size()));
    const std::string statement = signed_statement(version, digest);
    // The datum type wants a mutable pointer, but signing only reads the statement.
    gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(statement.data())),
                        static_cast<unsigned>(statement.size())};
    gnutls_datum_t signature{};
    check(gnutls_privkey_sign_data2(static_cast<gnutls_privkey_t>(private_key_), GNUTLS_SIGN_EDDSA_ED25519, 0, &data,
                                    &signature) >= 0,
          "test signature");
    // The 64 signature bytes become 128 lowercase hex digits. The signature covers the statement
    // alone, not this line.
    const std::string line = "ed25519 " + hex::encode_lower(std::span(signature.data, signature.size)) + "\n";
    gnutls_free(signature.data);
    return statement + line;
}

void ReleaseSigner::write_release(const std::filesystem::path& path, std::string_view bytes,
                                  std::uint16_t release) const {
    check(files::write_file(path, bytes).has_value(), "test release written");
    check(files::write_file(signature_path(path), signature_for(bytes, {0, 0, 0, release})).has_value(),
          "test release signature written");
}

}  // namespace qm::update::testing
