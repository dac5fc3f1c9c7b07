#pragma once

// The GnuTLS parts of the configurations, seen by the transport's sources only.

#include <gnutls/gnutls.h>

#include "qm_net/quic/config.hpp"

namespace qm::net::internal {

struct ClientTls {
    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_priority_t priority = nullptr;
    ~ClientTls();
};

struct ServerTls {
    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_priority_t priority = nullptr;
    ~ServerTls();
};

inline std::string tls_error_text(int code) { return gnutls_strerror(code); }

}  // namespace qm::net::internal
