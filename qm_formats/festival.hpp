#pragma once

// The calendar's festivals ("festivals.json") and the test of a day against their ranges.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "qm_proto/json/record.hpp"

namespace qm::formats {

// A day of the civil calendar; days order by month, then day.
struct FestivalDay {
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    friend bool operator==(const FestivalDay&, const FestivalDay&) = default;

    std::uint16_t key() const { return static_cast<std::uint16_t>(month * 256 + day); }
};

struct Festival {
    std::string name;
    FestivalDay first;
    FestivalDay last;  // before `first` when the festival runs over the year's end
    std::optional<std::string> place;
    friend bool operator==(const Festival&, const Festival&) = default;
};

struct DayRange {
    // Whether (month, day) lies in the festival's days, both ends included.
    static bool contains(const Festival& festival, std::uint8_t month, std::uint8_t day);
};

// The whole text: one JSON array of festivals.
json::Result<std::vector<Festival>> read_festivals(std::string_view text);

}  // namespace qm::formats

// [month, day]
template <>
struct qm::json::Codec<qm::formats::FestivalDay> {
    static Status read(Value v, Source source, qm::formats::FestivalDay& out) {
        std::array<std::uint8_t, 2> pair{};
        if (auto s = read_value(v, pair, source); !s) return s;
        out = qm::formats::FestivalDay{pair[0], pair[1]};
        return {};
    }
    static void write(Writer& w, const qm::formats::FestivalDay& d) {
        write_value(w, std::array<std::uint8_t, 2>{d.month, d.day});
    }
};

template <>
struct qm::json::Record<qm::formats::Festival> {
    using F = qm::formats::Festival;
    static constexpr std::string_view name = "Festival";
    static constexpr auto fields = std::tuple{field("name", &F::name), field("first", &F::first),
                                              field("last", &F::last), field("place", &F::place)};
};
