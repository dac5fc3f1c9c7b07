#pragma once

#include "qm_core/spawn.hpp"

// The render worker threads: plain detached threads without names, each owning its channel ends
// and the data moved into it, never joined.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "qm_render/character/pack_loader.hpp"

namespace qm::gpu {

// The body of the continent drop thread: the old continent's GPU objects, its build channels
// and with them its build worker go when it does.
template <typename Continent>
void drop_continent_gpu(Continent old) {
    [[maybe_unused]] Continent dropped = std::move(old);
}

}  // namespace qm::gpu

namespace qm::workers {

inline constexpr std::size_t kWorkerStackBytes = std::size_t{2} << 20;

// Runs `body` on a new detached thread with a 2 MiB stack; a thread that cannot be started stops
// the program with "failed to spawn thread".
inline void spawn_detached(std::move_only_function<void()> body) {
    qm::spawn_detached(std::move(body), kWorkerStackBytes);
}

// A new walk's loader: the slot's packs are dropped and marked not loaded, its receiver replaced
// by the new loader's, whose thread reads `folder`. A loader still running for an earlier walk
// finds its receiver gone and ends without effect.
void spawn_pack_loader(character::PackSlot& slot, std::filesystem::path folder);

// Drops a replaced continent on a thread of its own, so the frame that installs the new one does
// not pay for it; `then`, when given, runs on that thread once the continent is gone.
template <typename Continent>
void spawn_continent_drop(Continent old, std::move_only_function<void()> then = {}) {
    spawn_detached([old = std::move(old), then = std::move(then)]() mutable {
        gpu::drop_continent_gpu(std::move(old));
        if (then) then();
    });
}

}  // namespace qm::workers
