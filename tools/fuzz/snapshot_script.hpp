#pragma once

// The input of snapshot_fuzz: the slot bits, then steps that a world client takes on its
// replica, each a step byte and its operands. The seed writer writes the same form.

#include <cstdint>
#include <span>
#include <vector>

#include "qm_proto/wire/replica.hpp"

namespace qm::fuzz {

enum class SnapshotStep : std::uint8_t {
    datagram,     // u16 length, then the datagram
    slots,        // u32 tick, despawn count, spawn count, u16 slots, (u32 entity, u16 slot)s
    drain,        // u32 horizon
    acknowledge,  // numbers a client datagram, which records its report
};
inline constexpr std::uint8_t kSnapshotSteps = 4;

// The slot bits byte: 250 to 255 give 11 to 16 bits, any other value 1 + b % 10. A replica
// of 16 bits holds 65,535 slots, slow to make for every input, so the wide ones are rare.
inline std::uint8_t slot_bits_of(std::uint8_t b) {
    return static_cast<std::uint8_t>(b >= 250 ? 11 + (b - 250) : 1 + b % 10);
}
inline std::uint8_t slot_bits_byte(std::uint8_t slot_bits) {
    return static_cast<std::uint8_t>(slot_bits > 10 ? 250 + (slot_bits - 11) : slot_bits - 1);
}

class SnapshotScript {
  public:
    explicit SnapshotScript(std::uint8_t slot_bits) { out_.push_back(slot_bits_byte(slot_bits)); }

    void datagram(std::span<const std::uint8_t> bytes) {
        step(SnapshotStep::datagram);
        u16(static_cast<std::uint16_t>(bytes.size()));
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    void slots(std::uint32_t tick, std::span<const std::uint16_t> despawned,
               std::span<const replica::Spawn> spawned) {
        step(SnapshotStep::slots);
        u32(tick);
        out_.push_back(static_cast<std::uint8_t>(despawned.size()));
        out_.push_back(static_cast<std::uint8_t>(spawned.size()));
        for (const std::uint16_t slot : despawned) u16(slot);
        for (const replica::Spawn& spawn : spawned) {
            u32(static_cast<std::uint32_t>(spawn.entity_id));
            u16(spawn.slot);
        }
    }
    void drain(std::uint32_t horizon) {
        step(SnapshotStep::drain);
        u32(horizon);
    }
    void acknowledge() { step(SnapshotStep::acknowledge); }

    const std::vector<std::uint8_t>& bytes() const { return out_; }

  private:
    void step(SnapshotStep s) { out_.push_back(static_cast<std::uint8_t>(s)); }
    void u16(std::uint16_t v) {
        out_.push_back(static_cast<std::uint8_t>(v));
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    std::vector<std::uint8_t> out_;
};

}  // namespace qm::fuzz
