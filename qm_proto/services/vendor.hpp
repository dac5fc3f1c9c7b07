#pragma once

// A vendor resident's stock and the stacks the player sold there, as the market answer
// carries them. Only ever read by the client; unknown keys are skipped.

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "qm_proto/json/record.hpp"

namespace qm {

// One good; prices are copper per unit.
struct VendorGood {
    std::uint32_t code = 0;              // item code
    std::optional<std::int64_t> pays{};  // none: the vendor does not buy it
    std::optional<std::int64_t> asks{};  // none: not for sale
    friend bool operator==(const VendorGood&, const VendorGood&) = default;
};

// A stack the player sold to the vendor and may buy back.
struct BuybackEntry {
    std::uint32_t entry = 0;  // what the buy-back request names
    std::uint32_t code = 0;   // item code
    std::int64_t quantity = 0;
    std::int64_t price = 0;  // copper per unit
    friend bool operator==(const BuybackEntry&, const BuybackEntry&) = default;
};

struct VendorList {
    std::uint64_t resident = 0;
    std::vector<VendorGood> goods{};
    std::vector<BuybackEntry> buyback{};
    friend bool operator==(const VendorList&, const VendorList&) = default;
};

}  // namespace qm

template <>
struct qm::json::Record<qm::VendorGood> {
    using T = qm::VendorGood;
    static constexpr std::string_view name = "VendorGood";
    // The array form holds all three values, null for a missing price.
    static constexpr auto fields =
        std::tuple{field("code", &T::code), field("pays", &T::pays), field("asks", &T::asks)};
};

template <>
struct qm::json::Record<qm::BuybackEntry> {
    using T = qm::BuybackEntry;
    static constexpr std::string_view name = "BuybackEntry";
    static constexpr auto fields =
        std::tuple{field("entry", &T::entry), field("code", &T::code),
                   field("quantity", &T::quantity), field("price", &T::price)};
};

template <>
struct qm::json::Record<qm::VendorList> {
    using T = qm::VendorList;
    static constexpr std::string_view name = "VendorList";
    static constexpr auto fields =
        std::tuple{field("resident", &T::resident), field("goods", &T::goods),
                   field("buyback", &T::buyback, kDefault)};
};
