#pragma once

// The settings protocol's twin of `Settings`: every field of it, one key more, "single_pass",
// and no patience for keys it does not know. Only the section check reads it, from a value it
// has parsed. A setting is written once, in `Settings`; the twin follows.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "qm_proto/json/record.hpp"
#include "qm_proto/settings/settings.hpp"

namespace qm::settings {

struct Interface : Settings {
    bool single_pass = false;

    // From a held object. A key the object repeats counts with its last value, as it would
    // once the text had been parsed into a map; a key not of the record refuses it.
    static std::expected<Interface, json::Fault> deserialize(json::Value v);
    // Only ever read; the text of `Settings` would leave "single_pass" out.
    std::string serialize() const = delete;

    friend bool operator==(const Interface&, const Interface&) = default;
};

namespace internal {

// The place just after the field of `Settings` keyed `key`; a key it lacks does not compile.
consteval std::size_t after_settings_field(std::string_view key) {
    constexpr auto keys = json::internal::field_keys<Settings>();
    std::size_t at = 0;
    while (keys.at(at) != key) ++at;
    return at + 1;
}

// The fields of `Settings` with `extra` at place `At`.
template <std::size_t At, typename Extra, std::size_t... Before, std::size_t... From>
constexpr auto settings_fields_with(const Extra& extra, std::index_sequence<Before...>,
                                    std::index_sequence<From...>) {
    constexpr auto& fields = json::Record<Settings>::fields;
    return std::tuple{std::get<Before>(fields)..., extra, std::get<At + From>(fields)...};
}

template <std::size_t At, typename Extra>
constexpr auto settings_fields_with(const Extra& extra) {
    constexpr std::size_t n =
        std::tuple_size_v<std::remove_cvref_t<decltype(json::Record<Settings>::fields)>>;
    static_assert(At <= n);
    return settings_fields_with<At>(extra, std::make_index_sequence<At>{},
                                    std::make_index_sequence<n - At>{});
}

}  // namespace internal

}  // namespace qm::settings

namespace qm::json {

template <>
struct Record<settings::Interface> {
    using T = settings::Interface;
    static constexpr std::string_view name = "Interface";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The keys of `Settings` in their order, "single_pass" after "reduce_flashing".
    static constexpr auto fields =
        settings::internal::settings_fields_with<settings::internal::after_settings_field(
            "reduce_flashing")>(field("single_pass", &T::single_pass, kDefault));
};

}  // namespace qm::json
