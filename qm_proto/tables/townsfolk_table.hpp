/*
 * Maps plain structs to JSON through specialisations that list each struct's fields. A table holds
 * residents, each with a body and schedule rows, and reading follows the same nesting. Residents
 * pass through a codec of their own, which chooses between two field lists that differ in one key
 * and end in the same struct. Every record here refuses unknown keys. The order of a field list is
 * also the order of values in the array form, so moving an entry changes what array data means.
 */
#pragma once

// The townsfolk table of "townsfolk.json": the world's residents with their bodies, lines and
// daily schedules. Reading checks only the form; the value checks are the pack loaders'.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "qm_proto/json/record.hpp"

namespace qm {

// The JSON names further down pair with these by position, so a new value needs its name at the
// same place in that list.
enum class ScheduleActivity : std::uint8_t { walk, stand, sit, rest };
enum class SolarOffset : std::uint8_t { none, dawn, dusk };

// Any index from 0 to 255 reads, and 256 is refused by the width of the field. Whether the build
// has that many bodies is not checked here.
struct PlaceholderBody {
    std::string build;  // the body set to draw from
    std::uint8_t index = 0;
    friend bool operator==(const PlaceholderBody&, const PlaceholderBody&) = default;
};

struct ScheduleRow {
    // The last second of the day is 43199, yet 43200 and above still read, up to the 32-bit limit.
    std::uint32_t start_second = 0;  // of the 43200-second world day
    std::string anchor;
    // This default serves rows built in code; JSON must name the activity, since its field is not
    // marked kDefault.
    ScheduleActivity activity = ScheduleActivity::walk;
    // Also the value a row gets when its JSON leaves the key out.
    SolarOffset solar_offset = SolarOffset::none;
    std::vector<std::string> barks;
    std::vector<std::string> emotes;
    friend bool operator==(const ScheduleRow&, const ScheduleRow&) = default;
};

struct TownsfolkDef {
    std::string key;
    std::string name_key;  // strings-table key of the displayed name
    std::string people;
    std::string order;  // also read as "faith"
    PlaceholderBody body;
    std::vector<std::string> fallback_keys;
    std::vector<std::string> quick_picks;
    std::vector<ScheduleRow> schedule;
    friend bool operator==(const TownsfolkDef&, const TownsfolkDef&) = default;
};

struct TownsfolkTable {
    std::uint16_t version = 0;
    // The resident at index 0 is number 1. Inserting one anywhere but at the end renumbers all
    // that follow.
    std::vector<TownsfolkDef> residents;  // numbered from 1 in this order
    friend bool operator==(const TownsfolkTable&, const TownsfolkTable&) = default;

    // The whole text: one table, then nothing but white space.
    static json::Result<TownsfolkTable> from_json(std::string_view text);
};

namespace internal {
// A resident as written with "faith" for its order.
struct FaithForm {
    // These members mirror TownsfolkDef one for one, because the codec moves them across by
    // position. A member added there must be added here, in both field lists and in that move.
    std::string key;
    std::string name_key;
    std::string people;
    std::string faith;
    PlaceholderBody body;
    std::vector<std::string> fallback_keys;
    std::vector<std::string> quick_picks;
    std::vector<ScheduleRow> schedule;
};
}  // namespace internal

}  // namespace qm

template <>
struct qm::json::Enum<qm::ScheduleActivity> {
    // In enumerator order: "sit" at index 2 stands for ScheduleActivity::sit.
    static constexpr std::array<std::string_view, 4> names{"walk", "stand", "sit", "rest"};
};

template <>
struct qm::json::Enum<qm::SolarOffset> {
    static constexpr std::array<std::string_view, 3> names{"none", "dawn", "dusk"};
};

template <>
struct qm::json::Record<qm::PlaceholderBody> {
    static constexpr std::string_view name = "PlaceholderBody";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("build", &PlaceholderBody::build),
                                              field("index", &PlaceholderBody::index)};
};

template <>
struct qm::json::Record<qm::ScheduleRow> {
    static constexpr std::string_view name = "ScheduleRow";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The last three fields may be left out, and an array may stop before them: [0, "well",
    // "walk"] is a full row with no offset, barks or emotes. The first three are required.
    static constexpr auto fields =
        std::tuple{field("start_second", &ScheduleRow::start_second),
                   field("anchor", &ScheduleRow::anchor),
                   field("activity", &ScheduleRow::activity),
                   field("solar_offset", &ScheduleRow::solar_offset, kDefault),
                   field("barks", &ScheduleRow::barks, kDefault),
                   field("emotes", &ScheduleRow::emotes, kDefault)};
};

template <>
struct qm::json::Record<qm::TownsfolkDef> {
    using D = qm::TownsfolkDef;
    static constexpr std::string_view name = "TownsfolkDef";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("key", &D::key),
                                              field("name_key", &D::name_key),
                                              field("people", &D::people),
                                              field("order", &D::order),
                                              field("body", &D::body),
                                              field("fallback_keys", &D::fallback_keys),
                                              field("quick_picks", &D::quick_picks),
                                              field("schedule", &D::schedule)};
};

template <>
struct qm::json::Record<qm::internal::FaithForm> {
    using D = qm::internal::FaithForm;
    // The same name as the ordinary record, so wherever the name is shown the helper form does not
    // appear.
    static constexpr std::string_view name = "TownsfolkDef";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // Must stay equal to the list above except for the fourth key; otherwise a resident would read
    // differently depending on which word it uses.
    static constexpr auto fields = std::tuple{field("key", &D::key),
                                              field("name_key", &D::name_key),
                                              field("people", &D::people),
                                              field("faith", &D::faith),
                                              field("body", &D::body),
                                              field("fallback_keys", &D::fallback_keys),
                                              field("quick_picks", &D::quick_picks),
                                              field("schedule", &D::schedule)};
};

// "order" and "faith" fill one field: together, or either twice, they are a duplicate "order".
template <>
struct qm::json::Codec<qm::TownsfolkDef> {
    // Reading accepts either key but writing uses the ordinary field list, so a resident read with
    // "faith" is written back with "order".
    static Status read(Value v, Source source, qm::TownsfolkDef& out);
    static void write(Writer& w, const qm::TownsfolkDef& def) { internal::write_record(w, def); }
};

template <>
struct qm::json::Record<qm::TownsfolkTable> {
    static constexpr std::string_view name = "TownsfolkTable";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // Neither field has a default, so a table without its version is refused.
    static constexpr auto fields = std::tuple{field("version", &TownsfolkTable::version),
                                              field("residents", &TownsfolkTable::residents)};
};
