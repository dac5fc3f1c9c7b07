#pragma once

// Stacks of items, where they lie, and auction listings, as the world's answers and play
// events carry them.

#include <cstdint>
#include <optional>
#include <tuple>

#include "qm_proto/json/record.hpp"

namespace qm {

// Where a stack lies: a container number and a slot in it, counted from 0.
struct Place {
    std::int16_t container = 0;
    std::int16_t slot = 0;
    friend bool operator==(const Place&, const Place&) = default;
};

// One stack. Requests name it by id and version as the answers last reported them.
struct Item {
    std::int64_t id = 0;
    std::uint32_t kind = 0;  // item code
    std::int64_t quantity = 0;
    std::int64_t version = 0;
    Place place;
    friend bool operator==(const Item&, const Item&) = default;
};

// One auction-house listing; prices in copper.
struct Listing {
    std::int64_t id = 0;
    std::int64_t version = 0;
    std::uint32_t code = 0;  // item code
    std::int64_t quantity = 0;
    std::int64_t start = 0;
    std::optional<std::int64_t> buyout;
    std::optional<std::int64_t> current;  // none while nobody has bid
    std::uint8_t time_left = 0;           // 0 short, 1 medium, 2 long, 3 and above very long
    friend bool operator==(const Listing&, const Listing&) = default;
};

}  // namespace qm

template <>
struct qm::json::Record<qm::Place> {
    static constexpr std::string_view name = "Place";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("container", &Place::container), field("slot", &Place::slot)};
};

template <>
struct qm::json::Record<qm::Item> {
    static constexpr std::string_view name = "Item";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        field("id", &Item::id), field("kind", &Item::kind), field("quantity", &Item::quantity),
        field("version", &Item::version), field("place", &Item::place)};
};

// In the array form all eight values stand, null for a missing price.
template <>
struct qm::json::Record<qm::Listing> {
    static constexpr std::string_view name = "Listing";
    static constexpr auto fields =
        std::tuple{field("id", &Listing::id),           field("version", &Listing::version),
                   field("code", &Listing::code),       field("quantity", &Listing::quantity),
                   field("start", &Listing::start),     field("buyout", &Listing::buyout),
                   field("current", &Listing::current), field("time_left", &Listing::time_left)};
};
