#include "qm_net/tls/tls_config.hpp"

#include <utility>
#include <vector>

namespace qm::net {
namespace {

Result<ClientConfigRef> pinned_config(Certificate active, Certificate backup, std::string_view alpn,
                                      const TransportSettings& transport) {
    // DER bytes, so one root wrapped two ways in PEM is still the same root.
    if (active == backup) return std::unexpected(Failure::of(kRootsMustDiffer));
    std::vector<Certificate> roots;
    roots.push_back(std::move(active));
    roots.push_back(std::move(backup));
    return make_client_config(roots, alpn, transport);
}

}  // namespace

Result<ClientConfigRef> login_tls_config(Certificate active, Certificate backup) {
    return pinned_config(std::move(active), std::move(backup), kLoginAlpn, kLoginTransport);
}

Result<ClientConfigRef> world_tls_config(Certificate active, Certificate backup) {
    return pinned_config(std::move(active), std::move(backup), kWorldAlpn, kWorldTransport);
}

}  // namespace qm::net
