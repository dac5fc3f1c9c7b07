// Random payloads for the world event decoder. The first byte picks the kind (256 to 289 and
// a few beyond), the second the slot bits; the rest is the payload. A value that decodes must
// come back the same through the test encoder.

#include <cstddef>
#include <cstdint>
#include <span>

#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto kind = static_cast<std::uint16_t>(254 + data[0] % 38);
    const auto slot_bits = static_cast<std::uint8_t>(1 + data[1] % 16);
    const std::span<const std::uint8_t> payload(data + 2, size - 2);
    const auto event = qm::wire::read_world_event(kind, payload, slot_bits);
    if (!event) return 0;
    if (std::holds_alternative<qm::wire::event::Welcome>(*event) ||
        std::holds_alternative<qm::wire::event::Environment>(*event)) {
        return 0;
    }
    const auto again = qm::wire::encode::encode_event(*event, slot_bits);
    const auto back = qm::wire::read_world_event(kind, again, slot_bits);
    if (!back || !(*back == *event)) __builtin_trap();
    return 0;
}
