#pragma once

// The world's side of the own character for online walk tests: the same movement step on the
// same pack, one tick for every input the client sends, answered with the full own state at
// the input's tick.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_core/move_state.hpp"
#include "qm_core/tiles.hpp"

namespace qm::session_testing {

class MovePeer {
  public:
    // Standing at `spawn` on the pack's collision world, at tick `first_tick`, in a world whose
    // time scale is `scale_units` / 4096.
    MovePeer(const std::filesystem::path& pack, const Position& spawn, std::uint32_t first_tick,
             std::uint16_t scale_units = 4096);

    // The snapshot that starts the walk.
    std::vector<std::uint8_t> first_snapshot();
    // The snapshot answering a datagram of inputs; none for a datagram without a newer tick.
    std::vector<std::vector<std::uint8_t>> answer(std::span<const std::uint8_t> datagram);

    std::size_t answered() const { return answered_; }
    std::uint32_t tick() const { return tick_; }

  private:
    std::vector<std::uint8_t> snapshot(std::uint32_t tick);

    SessionRig rig_;
    MoveState state_;
    std::atomic<std::uint32_t> tick_;
    std::uint16_t scale_units_;
    std::uint16_t sequence_ = 0;
    std::atomic<std::size_t> answered_ = 0;
};

}  // namespace qm::session_testing
