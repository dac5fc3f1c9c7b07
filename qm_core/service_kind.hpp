#pragma once

#include <cstdint>

namespace qm {

// The five kinds of service point, in their stored order (1 to 5 in the services file); play
// requests write them as their lower-case names.
enum class ServiceKind : std::uint8_t { Bank, Flight, Mailbox, Auctioneer, Shrine };

}  // namespace qm
