#pragma once

// The residents who stand in a pack's world ("residents.json") when no world server is there to
// announce them: each an entity of the world's entity table with its townsfolk code, where it
// stands and which way it faces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "qm_proto/json/record.hpp"

namespace qm::formats {

inline constexpr std::string_view kResidentsFileName = "residents.json";
inline constexpr std::size_t kMaxResidents = 256;

inline constexpr std::string_view kResidentWithoutId = "a resident needs an entity id";
inline constexpr std::string_view kResidentWithoutCode = "a resident needs a townsfolk code";
inline constexpr std::string_view kResidentOutOfRange = "a resident stands outside the world's range";
inline constexpr std::string_view kResidentTwice = "two residents share an entity id";
inline constexpr std::string_view kTooManyResidents = "more than 256 residents";

struct Resident {
    std::uint64_t id = 0;
    std::uint16_t code = 0;              // the townsfolk table's number, from 1
    std::array<float, 3> position{};     // metres
    std::uint16_t heading = 0;           // 65536 to a turn
    friend bool operator==(const Resident&, const Resident&) = default;
};

// The whole text: one JSON array of residents, in file order. Each position must fit the
// world's movement records (within ±131072 m across, ±2048 m in height).
json::Result<std::vector<Resident>> read_residents(std::string_view text);

}  // namespace qm::formats

template <>
struct qm::json::Record<qm::formats::Resident> {
    using R = qm::formats::Resident;
    static constexpr std::string_view name = "Resident";
    static constexpr auto fields = std::tuple{field("id", &R::id), field("code", &R::code),
                                              field("position", &R::position), field("heading", &R::heading, kDefault)};
    static std::optional<std::string> check(const R& r);
};
