// The two world events whose payload is one JSON record.

#include "qm_proto/wire/events.hpp"

namespace qm::wire {

// The welcome and environment records and the strict JSON reader are not in the tree yet;
// until they are, these kinds are refused with their own texts rather than misread.
Result<event::Welcome> read_welcome(std::span<const std::uint8_t>) { return std::unexpected(kInvalidWelcome); }

Result<event::Environment> read_environment(std::span<const std::uint8_t>) {
    return std::unexpected(kInvalidEnvironment);
}

}  // namespace qm::wire
