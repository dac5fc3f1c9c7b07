// The two world events whose payload is one JSON record.

#include <memory>
#include <string_view>

#include "qm_proto/json/record.hpp"
#include "qm_proto/wire/events.hpp"
#include "qm_proto/play/world_records.hpp"

namespace qm::wire {
namespace {

std::string_view payload_text(std::span<const std::uint8_t> payload) {
    return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

}  // namespace

// The JSON layer's own wording of a fault is never passed on; the event's text stands.
Result<event::Welcome> read_welcome(std::span<const std::uint8_t> payload) {
    auto record = json::read<qm::Welcome>(payload_text(payload));
    if (!record) return std::unexpected(kInvalidWelcome);
    return event::Welcome{std::make_shared<const qm::Welcome>(std::move(*record))};
}

Result<event::Environment> read_environment(std::span<const std::uint8_t> payload) {
    auto record = json::read<qm::Environment>(payload_text(payload));
    if (!record) return std::unexpected(kInvalidEnvironment);
    return event::Environment{std::make_shared<const qm::Environment>(std::move(*record))};
}

}  // namespace qm::wire
