#include "qm_client/walk/testing/online_walk.hpp"

#include <utility>

#include "qm_client/walk/start/network.hpp"
#include "qm_client/walk/start/start.hpp"

namespace qm::walk_testing {

void start_online(walk::Walk& walk, const net::ClientConfig& config,
                  std::shared_ptr<world_client::testing::TestTickets> tickets, const net::testing::TestPki& pki) {
    walk.entry.client_config = config;
    walk.entry.sign_in_factory =
        world_client::TicketSource(std::nullopt, world_client::testing::factory_of(std::move(tickets)));
    walk::internal::StartSeams seams;
    network::internal::Options network_options;
    network_options.pins = world_client::testing::test_pins(pki);
    network_options.client.timings = world_client::testing::fast_timings();
    seams.network_thread = [network_options](network::WorldThreadStart start) {
        network::internal::thread_main(std::move(start), network_options);
    };
    walk::internal::start(walk, nullptr, seams);
}

}  // namespace qm::walk_testing
