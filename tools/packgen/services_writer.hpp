#pragma once

#include <cstdint>
#include <vector>

#include "qm_formats/services.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

// A whole "services.bin"; the registry codes only from version 2.
std::vector<std::uint8_t> write_services(const formats::ServiceTable& table, std::uint16_t version);

// One point of every kind (version 4): a bank, flight points 1 and 2, a mailbox, an auctioneer
// and shrine 3.
formats::ServiceTable sample_services();

}  // namespace qm::packgen
