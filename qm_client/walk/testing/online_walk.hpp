#pragma once

// An online walk for tests: started against a loopback world with the test tickets, the test
// PKI's roots pinned and timings short enough for a test.

#include <memory>

#include "qm_client/walk/walk.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/client_config.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"

namespace qm::walk_testing {

// Starts the walk's session and world network thread towards the world at `config`.
void start_online(walk::Walk& walk, const net::ClientConfig& config,
                  std::shared_ptr<world_client::testing::TestTickets> tickets, const net::testing::TestPki& pki);

}  // namespace qm::walk_testing
