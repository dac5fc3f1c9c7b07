#pragma once

#include <cstdint>

namespace qm {

// The five kinds of service point, in their stored order (1 to 5 in the services file).
enum class ServiceKind : std::uint8_t { bank, flight, mailbox, auctioneer, shrine };

}  // namespace qm
