#pragma once

// States that run for a while on the world server, as play events carry them: a trade under
// way, the breath held under water, and the felling of a tree. Their timers count from the
// arrival of the event that carried them.

#include <cstdint>
#include <tuple>
#include <vector>

#include "qm_proto/play/items.hpp"
#include "qm_proto/json/record.hpp"

namespace qm {

struct Trade {
    std::int64_t peer = 0;
    std::vector<std::int64_t> offered;  // own stacks, by item id
    std::vector<Item> incoming;         // what the partner puts in
    bool confirmed = false;
    friend bool operator==(const Trade&, const Trade&) = default;
};

// Breath in tenths of a second.
struct Breath {
    std::uint16_t left = 0;  // above full counts as full
    std::uint16_t full = 0;
    std::uint16_t refill = 0;  // empty to full; 0 counts as 1
    bool under = false;        // under water it runs down one second a second
    friend bool operator==(const Breath&, const Breath&) = default;
};

struct TreeWork {
    std::uint64_t tree = 0;
    bool felling = false;  // false: cutting logs
    std::uint32_t millis = 0;
    std::uint32_t left_ms = 0;
    friend bool operator==(const TreeWork&, const TreeWork&) = default;
};

// A kept tree work is dropped this long after its time has run out.
inline constexpr std::uint64_t kTreeWorkLingerMs = 5000;

// The breath in seconds `elapsed_ms` after its event arrived, 0 to the full breath.
float breath_seconds(const Breath& breath, std::uint64_t elapsed_ms);
// A full breath in seconds.
float breath_full_seconds(const Breath& breath);
// The gauge's readout: whole seconds, rounded up.
std::uint32_t breath_readout(float seconds);

// Progress of the work `elapsed_ms` after its event arrived, 0 to 1.
float tree_work_progress(const TreeWork& work, std::uint64_t elapsed_ms);
// Whether a kept tree work that nothing replaced is dropped by now.
bool tree_work_expired(const TreeWork& work, std::uint64_t elapsed_ms);

}  // namespace qm

template <>
struct qm::json::Record<qm::Trade> {
    static constexpr std::string_view name = "Trade";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("peer", &Trade::peer), field("offered", &Trade::offered),
                   field("incoming", &Trade::incoming), field("confirmed", &Trade::confirmed)};
};

template <>
struct qm::json::Record<qm::Breath> {
    static constexpr std::string_view name = "Breath";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("left", &Breath::left), field("full", &Breath::full),
                   field("refill", &Breath::refill), field("under", &Breath::under)};
};

template <>
struct qm::json::Record<qm::TreeWork> {
    static constexpr std::string_view name = "TreeWork";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("tree", &TreeWork::tree), field("felling", &TreeWork::felling),
                   field("millis", &TreeWork::millis), field("left_ms", &TreeWork::left_ms)};
};
