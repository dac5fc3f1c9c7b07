#include "qm_net/quic/config.hpp"

#include <string>

#include "qm_core/result.hpp"
#include "qm_net/quic/tls_internal.hpp"

namespace qm::net {
namespace internal {

ClientTls::~ClientTls() {
    if (priority != nullptr) gnutls_priority_deinit(priority);
    if (credentials != nullptr) gnutls_certificate_free_credentials(credentials);
}

ServerTls::~ServerTls() {
    if (priority != nullptr) gnutls_priority_deinit(priority);
    if (credentials != nullptr) gnutls_certificate_free_credentials(credentials);
}

}  // namespace internal

namespace {

Result<gnutls_priority_t> make_priority() {
    gnutls_priority_t priority = nullptr;
    const std::string text(kTlsPriority);
    const int rv = gnutls_priority_init2(&priority, text.c_str(), nullptr, 0);
    if (rv != GNUTLS_E_SUCCESS) return std::unexpected(Failure::of(internal::tls_error_text(rv)));
    return priority;
}

}  // namespace

Result<ClientConfigRef> make_client_config(const std::vector<Certificate>& roots,
                                           std::string_view alpn, const TransportSettings& transport) {
    auto tls = std::make_shared<internal::ClientTls>();
    int rv = gnutls_certificate_allocate_credentials(&tls->credentials);
    if (rv != GNUTLS_E_SUCCESS) return std::unexpected(Failure::of(internal::tls_error_text(rv)));
    // An otherwise empty store: the system's roots never take part.
    for (const Certificate& root : roots) {
        const gnutls_datum_t der{const_cast<unsigned char*>(root.data()),
                                 static_cast<unsigned int>(root.size())};
        rv = gnutls_certificate_set_x509_trust_mem(tls->credentials, &der, GNUTLS_X509_FMT_DER);
        if (rv < 0) return std::unexpected(Failure::of(internal::tls_error_text(rv)));
        if (rv == 0) return std::unexpected(Failure::of("root certificate not accepted as a trust anchor"));
    }
    QM_TRY_LET(priority, make_priority());
    tls->priority = *priority;
    auto config = std::make_shared<QuicClientConfig>();
    config->tls = std::move(tls);
    config->alpn = std::string(alpn);
    config->transport = transport;
    return config;
}

Result<ServerConfigRef> make_server_config(const std::filesystem::path& chain_pem,
                                           const std::filesystem::path& key_pem, std::string_view alpn,
                                           bool alpn_required, const TransportSettings& transport) {
    auto tls = std::make_shared<internal::ServerTls>();
    int rv = gnutls_certificate_allocate_credentials(&tls->credentials);
    if (rv != GNUTLS_E_SUCCESS) return std::unexpected(Failure::of(internal::tls_error_text(rv)));
    rv = gnutls_certificate_set_x509_key_file(tls->credentials, chain_pem.c_str(), key_pem.c_str(),
                                              GNUTLS_X509_FMT_PEM);
    if (rv < 0) return std::unexpected(Failure::of(internal::tls_error_text(rv)));
    QM_TRY_LET(priority, make_priority());
    tls->priority = *priority;
    auto config = std::make_shared<QuicServerConfig>();
    config->tls = std::move(tls);
    config->alpn = std::string(alpn);
    config->alpn_required = alpn_required;
    config->transport = transport;
    return config;
}

}  // namespace qm::net
