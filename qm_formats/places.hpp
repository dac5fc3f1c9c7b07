/*
 * Defines a place label and the tables that tell the JSON reader how to fill it, so read_places
 * needs no parsing code of its own.
 */
#pragma once

// The labels of towns and regions ("places.json"), kept as read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "qm_proto/json/record.hpp"

namespace qm::formats {

enum class PlaceKind : std::uint8_t { town, region };

struct PlaceLabel {
    std::string name;
    std::array<float, 2> position{};
    PlaceKind kind = PlaceKind::town;
    std::vector<std::array<std::int64_t, 3>> cells;
    std::optional<std::string> key;
    friend bool operator==(const PlaceLabel&, const PlaceLabel&) = default;
};

// The whole text: one JSON array of labels, in file order.
json::Result<std::vector<PlaceLabel>> read_places(std::string_view text);

}  // namespace qm::formats

template <>
struct qm::json::Enum<qm::formats::PlaceKind> {
    // Kept in the order of the PlaceKind enumerators: town, then region.
    static constexpr std::array<std::string_view, 2> names{"town", "region"};
};

template <>
struct qm::json::Record<qm::formats::PlaceLabel> {
    using P = qm::formats::PlaceLabel;
    static constexpr std::string_view name = "PlaceLabel";
    // The order matters, because a label may also be written as an array of values in this order.
    // The name and position must be present; a kDefault field may be left out and then keeps its
    // initial value.
    static constexpr auto fields =
        std::tuple{field("name", &P::name), field("position", &P::position),
                   field("kind", &P::kind, kDefault), field("cells", &P::cells, kDefault),
                   field("key", &P::key, kDefault)};
};
