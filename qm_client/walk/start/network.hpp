#pragma once

// The world network thread: it checks that the two root files hold the two pinned roots,
// then runs the world client on a runtime of its own until the client returns.

#include <functional>
#include <optional>

#include "qm_net/client_config.hpp"
#include "qm_net/failure.hpp"
#include "qm_net/tls/pem.hpp"
#include "qm_net/world_client/world_client.hpp"

namespace qm::network {

using world_client::CommandReceiver;
using world_client::EventSender;
using world_client::TicketSource;

struct WorldThreadStart {
    EventSender events;
    net::ClientConfig config;
    TicketSource ticket_source;
    CommandReceiver commands;
    // Set: the hello asks for 150 characters within 160 metres; clear: 60 within 120, reduced.
    bool hello_choice = false;
};

world_client::HelloValues hello_values(bool hello_choice);

// The thread's body; the walk runs it on a thread of its own.
void thread_main(WorldThreadStart start);

namespace internal {

using ReadCertificates = world_client::ReadCertificates;

struct Options {
    std::optional<world_client::PinnedRoots> pins = world_client::built_in_pins();
    ReadCertificates read_certificates = net::read_pem_certificates;
    world_client::internal::Options client;  // its pins are replaced by the ones above
};

void thread_main(WorldThreadStart start, Options options);

}  // namespace internal
}  // namespace qm::network
