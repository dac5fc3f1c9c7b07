#pragma once

// Records, lists, maps and tagged unions onto strict JSON, from one description per type.
//
// Describe a record once; reading and writing follow from it:
//
//   struct Volumes { float master = 1.0f; std::uint8_t music = 80; };
//   struct Settings {
//       std::uint32_t width = 0;
//       std::optional<std::string> name;
//       Volumes volumes;
//       std::vector<std::uint8_t> blob;   // a byte string: array of integers 0..255
//   };
//
//   template <> struct qm::json::Record<Volumes> {
//       static constexpr std::string_view name = "Volumes";
//       static constexpr auto fields = std::tuple{
//           field("master", &Volumes::master, kDefault),   // missing -> member initializer
//           field("music", &Volumes::music, kDefault)};
//   };
//   template <> struct qm::json::Record<Settings> {
//       static constexpr std::string_view name = "Settings";
//       static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;  // default: skip
//       static constexpr auto fields = std::tuple{
//           field("width", &Settings::width),            // required
//           field("name", &Settings::name, kOmitNone),   // optional; none leaves the key out
//           field("volumes", &Settings::volumes, kDefault),
//           field("blob", &Settings::blob)};
//       // Optional: the record's own checks, after every field read. Nothing means good.
//       static std::optional<std::string> check(const Settings& s) {
//           if (s.width > 10000) return "width too large";
//           return std::nullopt;
//       }
//   };
//
//   json::Result<Settings> s = json::read<Settings>(text);   // whole text, Error on refusal
//   std::string out = json::write(*s);                     // compact, keys in field order
//
// Rules that every description gets (callers cannot switch them off):
// - A record reads from an object (keys in any order) or from its array form (values in
//   field order; a short array only when every missing trailing field is kDefault; a long
//   one never). A known key twice refuses; unknown keys are skipped (their value was already
//   parsed whole, and a repeat is skipped too) or refused, per `unknown_keys`. A missing field
//   refuses unless it is kDefault (keeps the member initializer) or a std::optional (none).
// - Integers (std::uint8_t ... std::uint64_t, std::int8_t ... std::int64_t) take only integer
//   literals within their width: 1.0, 1e2, -0 and out-of-range values refuse. double takes
//   any number; float takes the number as a double rounded to 32 bits, and is written with
//   the shortest digits at 32-bit width (0.15f writes 0.15). Non-finite floats write null.
// - bool takes true/false only; std::string a JSON string; null only where a std::optional
//   stands (a none writes null unless the field is kOmitNone).
// - std::vector<T>: array of any length; std::array<T, N>, std::tuple and std::pair: exactly
//   that many elements.
// - std::map<std::string, T>: any keys, written in bytewise order; std::map<Int, T>: keys are
//   strings holding a JSON integer literal within Int's width, written in numeric order. A
//   later repeat of a map key replaces the earlier entry.
// - Arrays and objects read into a record nest at most kDepthLimit (127) levels in the text.
//
// Enumerations:
//   enum class StopReason { restart, update, maintenance };
//   template <> struct qm::json::Enum<StopReason> {
//       static constexpr std::array<std::string_view, 3> names{"restart", "update", "maintenance"};
//   };
// reads "update" or {"update":null} (and {"update":{}} from kept entries), writes "update".
//
// Tagged unions are std::variant of one described record per variant (a record without
// fields for a variant without data; `static constexpr bool transparent = true` on a record
// of one field for a variant that wraps one value):
//   template <> struct qm::json::Variant<Operation> {
//       static constexpr std::string_view name = "Operation";
//       static constexpr Tagging tagging = Tagging::internal;   // or external, untagged
//       static constexpr std::string_view tag = "op";           // internal only
//       static constexpr std::array<std::string_view, 2> names{"read_section", "write_section"};
//   };
// - external: "name" for a variant without data, {"name": fields-or-value} otherwise.
// - internal: {"op":"name", fields...} with the tag at any position, or ["name", fields...].
//   The variant's fields are read from the kept entries (Source::kept): there a variant
//   without data of an external enumeration also reads from {"name":{}}, and a nested
//   internal tag also reads from the variant's index. The tag read from the text itself must
//   be a string. The whole object is held to the depth limit.
// - untagged: each alternative tried in order, the first that reads wins.
//
// Carriers that parse a text themselves (an event holding several records, a login answer)
// parse with the whole-text depth limit, read the parts with `read_value` (Source::kept for
// values that wait for a tag) and turn a Fault into an Error with `to_error`:
//   auto doc = json::parse(payload);                  // ParseOptions{}: kDepthLimit
//   if (!doc) return refuse;
//   for (json::Member m : doc->root().members()) {
//       if (m.key() != "character") continue;
//       Character c{};
//       if (auto s = json::read_value(m.value(), c); !s) return json::to_error(payload, s.error());
//   }
//
// A type with rules of its own specialises Codec directly, building refusals with the
// helpers in `refusal`:
//   template <> struct qm::json::Codec<Hash> {
//       static Status read(Value v, Source source, Hash& out) { ... }
//       static void write(Writer& w, const Hash& h) { ... }
//   };

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_proto/json/reader.hpp"
#include "qm_proto/json/value.hpp"
#include "qm_proto/json/writer.hpp"

namespace qm::json {

// Where a value comes from: straight from the text, or from the kept entries of an
// internally tagged value (which admit two further forms, see above).
enum class Source : std::uint8_t { text, kept };

// A refusal while reading values: the message and the text offset of the value at fault.
struct Fault {
    std::string message;
    std::uint32_t offset = 0;
};
using Status = std::expected<void, Fault>;

enum class UnknownKeys : std::uint8_t { skip, refuse };
enum class Tagging : std::uint8_t { external, internal, untagged };

// Field flags.
inline constexpr unsigned kRequired = 0;
inline constexpr unsigned kDefault = 1;   // a missing field keeps the member initializer
inline constexpr unsigned kOmitNone = 2;  // a none optional is written without its key

template <typename R, typename M>
struct Field {
    std::string_view key;
    M R::*member;
    unsigned flags;
};

template <typename R, typename M>
constexpr Field<R, M> field(std::string_view key, M R::*member, unsigned flags = kRequired) {
    return Field<R, M>{key, member, flags};
}

// Descriptions, specialised per type (see the example above).
template <typename T>
struct Record {};
template <typename E>
struct Enum {};
template <typename V>
struct Variant {};

// How one type reads and writes. Specialise it for a type with rules of its own:
//   static Status read(Value v, Source source, T& out);  // `out` arrives value-initialised
//   static void write(Writer& w, const T& value);
template <typename T, typename = void>
struct Codec;

// Reads one value of type T; `out` must be value-initialised (so defaults stand).
template <typename T>
Status read_value(Value v, T& out, Source source = Source::text) {
    return Codec<T>::read(v, source, out);
}

template <typename T>
void write_value(Writer& w, const T& value) {
    Codec<T>::write(w, value);
}

// A Fault as an Error with the line and column in `text`.
Error to_error(std::string_view text, const Fault& fault);

// Parses `text` and reads it whole as T. By default the text itself has no depth limit: only
// the values read into records are held to it (a skipped unknown value is not), and the
// document is flat, so depth costs no stack. Carriers whose whole text is limited (login
// answers, world events) pass ParseOptions{} (kDepthLimit).
template <typename T>
Result<T> read(std::string_view text,
               const ParseOptions& options = ParseOptions{.max_depth = kNoDepthLimit}) {
    QM_TRY_LET(doc, parse(text, options));
    T out{};
    if (auto s = read_value(doc->root(), out); !s)
        return std::unexpected(to_error(text, s.error()));
    return out;
}

template <typename T>
std::string write(const T& value) {
    Writer w;
    write_value(w, value);
    return std::move(w).take();
}

// Helpers for hand-written codecs; each builds the refusal of the value `v`.
namespace refusal {
// "invalid type: a string, expected struct Settings"
Fault invalid_type(Value v, std::string_view expected);
Fault invalid_length(Value v, std::size_t length, std::string_view expected);
Fault missing_field(Value v, std::string_view key);
Fault duplicate_field(Value v, std::string_view key);
Fault unknown_field(Value v, std::string_view key, const std::string_view* expected,
                    std::size_t count);
Fault unknown_variant(Value v, std::string_view name, const std::string_view* expected,
                      std::size_t count);
Fault invalid_value(Value v, std::string_view what);
Fault too_deep(Value v);
// The texts of unknown_field and unknown_variant, for look-ups by name that have no value
// to point at.
std::string unknown_field_text(std::string_view key, const std::string_view* expected,
                               std::size_t count);
std::string unknown_variant_text(std::string_view name, const std::string_view* expected,
                                 std::size_t count);
}  // namespace refusal

// Array and object values read from the text must stand within the depth limit.
inline Status check_depth(Value v) {
    if (v.depth() > kDepthLimit) return std::unexpected(refusal::too_deep(v));
    return {};
}

namespace internal {

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
concept described_record = requires {
    Record<T>::fields;
    Record<T>::name;
};
template <typename T>
concept described_enum = std::is_enum_v<T> && requires {
    Enum<T>::names;
};

template <typename T>
constexpr UnknownKeys unknown_keys_of() {
    if constexpr (requires { Record<T>::unknown_keys; }) {
        return Record<T>::unknown_keys;
    } else {
        return UnknownKeys::skip;
    }
}

template <typename T>
constexpr bool transparent_of() {
    if constexpr (requires { Record<T>::transparent; }) {
        return Record<T>::transparent;
    } else {
        return false;
    }
}

template <typename T>
constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cv_t<decltype(Record<T>::fields)>>;

template <typename T>
constexpr auto field_keys() {
    return std::apply(
        [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
        Record<T>::fields);
}

// Calls f(field) for the field at a runtime index.
template <typename T, typename F>
void with_field(std::size_t index, F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((I == index ? (f(std::get<I>(Record<T>::fields)), 0) : 0), ...);
    }
    (std::make_index_sequence<field_count<T>>{});
}

template <typename T, typename F>
void for_each_field(F&& f) {
    std::apply([&](const auto&... fld) { (f(fld), ...); }, Record<T>::fields);
}

// Reads a value that is present into a fresh T, so that the fields it leaves out take T's
// own defaults rather than whatever the enclosing record's initializer put there.
template <typename T>
Status read_fresh(Value v, Source source, T& out) {
    T fresh{};
    auto s = read_value(v, fresh, source);
    if (s) out = std::move(fresh);
    return s;
}

// "struct Settings" or "struct variant Operation::WriteMacro".
std::string type_label(std::string_view variant, std::string_view record);

// Reads a described record from `v`. `variant` names the enclosing union for refusals;
// `tag` is a key the record skips (the internal tag); `first` skips leading array elements
// (the internal tag in the array form).
template <typename R>
Status read_record(Value v, Source source, R& out, std::string_view variant = {},
                   std::string_view tag = {}, std::size_t first = 0) {
    constexpr std::size_t n = field_count<R>;
    static constexpr auto keys = field_keys<R>();
    if constexpr (transparent_of<R>()) {
        static_assert(n == 1, "a transparent record has exactly one field");
        Status s;
        with_field<R>(0, [&](const auto& f) { s = read_value(v, out.*(f.member), source); });
        return s;
    } else {
        if (!v.is_object() && !v.is_array()) {
            return std::unexpected(refusal::invalid_type(v, type_label(variant, Record<R>::name)));
        }
        if (auto s = check_depth(v); !s) return s;
        std::array<bool, n> seen{};
        Status status;
        if (v.is_array()) {
            const std::size_t given = v.size() - first;
            if (given > n) {
                return std::unexpected(
                    refusal::invalid_length(v, given, "fewer elements in array"));
            }
            std::size_t i = 0;
            std::size_t skipped = 0;
            for (Value e : v.elements()) {
                if (skipped < first) {
                    ++skipped;
                    continue;
                }
                with_field<R>(
                    i, [&](const auto& f) { status = read_fresh(e, source, out.*(f.member)); });
                if (!status) return status;
                seen[i++] = true;
            }
            bool short_ok = true;
            std::size_t k = 0;
            for_each_field<R>([&](const auto& f) {
                if (k >= given && !(f.flags & kDefault)) short_ok = false;
                ++k;
            });
            if (!short_ok) {
                return std::unexpected(
                    refusal::invalid_length(v, given,
                                            type_label(variant, Record<R>::name) + " with " +
                                                std::to_string(n) +
                                                (n == 1 ? " element" : " elements")));
            }
        } else {
            bool tag_skipped = false;
            std::size_t next = 0;  // members mostly come in field order: try the next one first
            for (Member m : v.members()) {
                const std::string_view key = m.key();
                std::size_t index = n;
                if (next < n && keys[next] == key) {
                    index = next;
                } else {
                    for (std::size_t k = 0; k < n; ++k) {
                        if (keys[k] == key) {
                            index = k;
                            break;
                        }
                    }
                }
                if (index < n) next = index + 1;
                if (index == n) {
                    if (!tag.empty() && key == tag && !tag_skipped) {
                        tag_skipped = true;
                        continue;
                    }
                    if constexpr (unknown_keys_of<R>() == UnknownKeys::refuse) {
                        return std::unexpected(
                            refusal::unknown_field(m.value(), key, keys.data(), n));
                    }
                    continue;
                }
                if (seen[index]) return std::unexpected(refusal::duplicate_field(m.value(), key));
                seen[index] = true;
                with_field<R>(index, [&](const auto& f) {
                    status = read_fresh(m.value(), source, out.*(f.member));
                });
                if (!status) return status;
            }
            std::size_t k = 0;
            for_each_field<R>([&](const auto& f) {
                using M = std::remove_cvref_t<decltype(out.*(f.member))>;
                if (status && !seen[k] && !(f.flags & kDefault)) {
                    if constexpr (is_optional<M>::value) {
                        out.*(f.member) = std::nullopt;
                    } else {
                        status = std::unexpected(refusal::missing_field(v, f.key));
                    }
                }
                ++k;
            });
            if (!status) return status;
        }
        if constexpr (requires { Record<R>::check(out); }) {
            if (auto problem = Record<R>::check(out)) {
                return std::unexpected(refusal::invalid_value(v, *problem));
            }
        }
        return {};
    }
}

// Writes the fields of a described record as members of an open object.
template <typename R>
void write_members(Writer& w, const R& value) {
    for_each_field<R>([&](const auto& f) {
        const auto& member = value.*(f.member);
        using M = std::remove_cvref_t<decltype(member)>;
        if constexpr (is_optional<M>::value) {
            if ((f.flags & kOmitNone) && !member.has_value()) return;
        }
        w.key(f.key);
        write_value(w, member);
    });
}

template <typename R>
void write_record(Writer& w, const R& value) {
    if constexpr (transparent_of<R>()) {
        with_field<R>(0, [&](const auto& f) { write_value(w, value.*(f.member)); });
    } else {
        w.begin_object();
        write_members(w, value);
        w.end_object();
    }
}

// Integers: the common case inline, everything else (refusals included) in the source.
Status read_unsigned_slow(Value v, std::uint64_t max, std::string_view type, std::uint64_t& out);
Status read_signed_slow(Value v, std::int64_t min, std::int64_t max, std::string_view type,
                        std::int64_t& out);

inline Status read_unsigned(Value v, std::uint64_t max, std::string_view type, std::uint64_t& out) {
    if (v.is_number()) {
        const Number n = v.as_number();
        if (const auto* u = std::get_if<std::uint64_t>(&n); u && *u <= max) {
            out = *u;
            return {};
        }
    }
    return read_unsigned_slow(v, max, type, out);
}

inline Status read_signed(Value v, std::int64_t min, std::int64_t max, std::string_view type,
                          std::int64_t& out) {
    if (v.is_number()) {
        const Number n = v.as_number();
        if (const auto* u = std::get_if<std::uint64_t>(&n);
            u && *u <= static_cast<std::uint64_t>(max)) {
            out = static_cast<std::int64_t>(*u);
            return {};
        }
        if (const auto* i = std::get_if<std::int64_t>(&n); i && *i >= min) {
            out = *i;
            return {};
        }
    }
    return read_signed_slow(v, min, max, type, out);
}
// Map keys holding a JSON integer literal.
Status read_unsigned_key(Value v, std::string_view key, std::uint64_t max, std::string_view type,
                         std::uint64_t& out);
Status read_signed_key(Value v, std::string_view key, std::int64_t min, std::int64_t max,
                       std::string_view type, std::int64_t& out);

template <typename I>
constexpr std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1:
            return s ? "i8" : "u8";
        case 2:
            return s ? "i16" : "u16";
        case 4:
            return s ? "i32" : "u32";
        default:
            return s ? "i64" : "u64";
    }
}

// The double rounded to 32 bits; beyond the float range it becomes an infinity.
float to_f32(double d);
double number_as_double(Value v);

// The name of a variant without data, read by an external enumeration: "name" or
// {"name":null}, from kept entries also {"name":{}}. Gives the index, or a refusal.
Status read_unit_name(Value v, Source source, const std::string_view* names, std::size_t count,
                      std::string_view expected, std::size_t& index);

}  // namespace internal

// ---- Codecs of the built-in kinds ----

template <>
struct Codec<bool> {
    static Status read(Value v, Source, bool& out) {
        if (!v.is_bool()) return std::unexpected(refusal::invalid_type(v, "a boolean"));
        out = v.as_bool();
        return {};
    }
    static void write(Writer& w, bool value) { w.boolean(value); }
};

template <typename I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static Status read(Value v, Source, I& out) {
        if constexpr (std::is_signed_v<I>) {
            std::int64_t x = 0;
            auto s = internal::read_signed(v, std::numeric_limits<I>::min(),
                                           std::numeric_limits<I>::max(),
                                           internal::integer_name<I>(), x);
            out = static_cast<I>(x);
            return s;
        } else {
            std::uint64_t x = 0;
            auto s = internal::read_unsigned(v, std::numeric_limits<I>::max(),
                                             internal::integer_name<I>(), x);
            out = static_cast<I>(x);
            return s;
        }
    }
    static void write(Writer& w, I value) {
        if constexpr (std::is_signed_v<I>) {
            w.number(static_cast<std::int64_t>(value));
        } else {
            w.number(static_cast<std::uint64_t>(value));
        }
    }
};

template <>
struct Codec<double> {
    static Status read(Value v, Source, double& out) {
        if (!v.is_number()) return std::unexpected(refusal::invalid_type(v, "f64"));
        out = internal::number_as_double(v);
        return {};
    }
    static void write(Writer& w, double value) { w.number(value); }
};

template <>
struct Codec<float> {
    static Status read(Value v, Source, float& out) {
        if (!v.is_number()) return std::unexpected(refusal::invalid_type(v, "f32"));
        out = internal::to_f32(internal::number_as_double(v));
        return {};
    }
    static void write(Writer& w, float value) { w.number(value); }
};

template <>
struct Codec<std::string> {
    static Status read(Value v, Source, std::string& out) {
        if (!v.is_string()) return std::unexpected(refusal::invalid_type(v, "a string"));
        out.assign(v.as_string());
        return {};
    }
    static void write(Writer& w, const std::string& value) { w.string(value); }
};

template <typename T>
struct Codec<std::optional<T>> {
    static Status read(Value v, Source source, std::optional<T>& out) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        out.emplace();
        return read_value(v, *out, source);
    }
    static void write(Writer& w, const std::optional<T>& value) {
        if (value) {
            write_value(w, *value);
        } else {
            w.null();
        }
    }
};

template <typename T>
struct Codec<std::vector<T>> {
    static Status read(Value v, Source source, std::vector<T>& out) {
        if (!v.is_array()) return std::unexpected(refusal::invalid_type(v, "an array"));
        if (auto s = check_depth(v); !s) return s;
        out.clear();
        out.reserve(v.size());
        for (Value e : v.elements()) {
            if (auto s = read_value(e, out.emplace_back(), source); !s) return s;
        }
        return {};
    }
    static void write(Writer& w, const std::vector<T>& value) {
        w.begin_array();
        for (const auto& e : value) write_value(w, e);
        w.end_array();
    }
};

template <typename T, std::size_t N>
struct Codec<std::array<T, N>> {
    static Status read(Value v, Source source, std::array<T, N>& out) {
        if (!v.is_array()) return std::unexpected(refusal::invalid_type(v, "an array"));
        if (auto s = check_depth(v); !s) return s;
        if (v.size() != N) {
            return std::unexpected(
                refusal::invalid_length(v, v.size(), "an array of length " + std::to_string(N)));
        }
        std::size_t i = 0;
        for (Value e : v.elements()) {
            if (auto s = internal::read_fresh(e, source, out[i++]); !s) return s;
        }
        return {};
    }
    static void write(Writer& w, const std::array<T, N>& value) {
        w.begin_array();
        for (const auto& e : value) write_value(w, e);
        w.end_array();
    }
};

// Tuples and pairs: an array of exactly that many elements, in order.
template <typename... T>
struct Codec<std::tuple<T...>> {
    static Status read(Value v, Source source, std::tuple<T...>& out) {
        if (!v.is_array()) return std::unexpected(refusal::invalid_type(v, "a tuple"));
        if (auto s = check_depth(v); !s) return s;
        if (v.size() != sizeof...(T)) {
            return std::unexpected(refusal::invalid_length(
                v, v.size(), "a tuple of size " + std::to_string(sizeof...(T))));
        }
        Status status;
        auto it = v.elements().begin();
        std::apply(
            [&](auto&... item) {
                ((status ? (status = internal::read_fresh(*it++, source, item), 0) : 0), ...);
            },
            out);
        return status;
    }
    static void write(Writer& w, const std::tuple<T...>& value) {
        w.begin_array();
        std::apply([&](const auto&... item) { (write_value(w, item), ...); }, value);
        w.end_array();
    }
};

template <typename A, typename B>
struct Codec<std::pair<A, B>> {
    static Status read(Value v, Source source, std::pair<A, B>& out) {
        std::tuple<A, B> t{};
        auto s = Codec<std::tuple<A, B>>::read(v, source, t);
        if (s) out = {std::move(std::get<0>(t)), std::move(std::get<1>(t))};
        return s;
    }
    static void write(Writer& w, const std::pair<A, B>& value) {
        w.begin_array();
        write_value(w, value.first);
        write_value(w, value.second);
        w.end_array();
    }
};

template <typename T>
struct Codec<std::map<std::string, T>> {
    static Status read(Value v, Source source, std::map<std::string, T>& out) {
        if (!v.is_object()) return std::unexpected(refusal::invalid_type(v, "a map"));
        if (auto s = check_depth(v); !s) return s;
        out.clear();
        for (Member m : v.members()) {
            T item{};
            if (auto s = read_value(m.value(), item, source); !s) return s;
            out.insert_or_assign(std::string(m.key()), std::move(item));
        }
        return {};
    }
    static void write(Writer& w, const std::map<std::string, T>& value) {
        w.begin_object();
        for (const auto& [k, item] : value) {
            w.key(k);
            write_value(w, item);
        }
        w.end_object();
    }
};

template <typename K, typename T>
requires(std::is_integral_v<K> && !std::is_same_v<K, bool>) struct Codec<std::map<K, T>> {
    static Status read(Value v, Source source, std::map<K, T>& out) {
        if (!v.is_object()) return std::unexpected(refusal::invalid_type(v, "a map"));
        if (auto s = check_depth(v); !s) return s;
        out.clear();
        for (Member m : v.members()) {
            K key{};
            if constexpr (std::is_signed_v<K>) {
                std::int64_t x = 0;
                auto s = internal::read_signed_key(
                    m.value(), m.key(), std::numeric_limits<K>::min(),
                    std::numeric_limits<K>::max(), internal::integer_name<K>(), x);
                if (!s) return s;
                key = static_cast<K>(x);
            } else {
                std::uint64_t x = 0;
                auto s =
                    internal::read_unsigned_key(m.value(), m.key(), std::numeric_limits<K>::max(),
                                                internal::integer_name<K>(), x);
                if (!s) return s;
                key = static_cast<K>(x);
            }
            T item{};
            if (auto s = read_value(m.value(), item, source); !s) return s;
            out.insert_or_assign(key, std::move(item));
        }
        return {};
    }
    static void write(Writer& w, const std::map<K, T>& value) {
        w.begin_object();
        for (const auto& [k, item] : value) {
            w.key(std::to_string(k));
            write_value(w, item);
        }
        w.end_object();
    }
};

template <typename R>
requires internal::described_record<R>
struct Codec<R> {
    static Status read(Value v, Source source, R& out) {
        return internal::read_record(v, source, out);
    }
    static void write(Writer& w, const R& value) { internal::write_record(w, value); }
};

template <typename E>
requires internal::described_enum<E>
struct Codec<E> {
    static Status read(Value v, Source source, E& out) {
        constexpr const auto& names = Enum<E>::names;
        std::size_t index = 0;
        auto s = internal::read_unit_name(v, source, names.data(), names.size(),
                                          "an enumeration name", index);
        if (!s) return s;
        out = static_cast<E>(index);
        return {};
    }
    static void write(Writer& w, E value) {
        const auto index = static_cast<std::size_t>(value);
        qm::check(index < Enum<E>::names.size(), "enumeration value has a name");
        w.string(Enum<E>::names[index]);
    }
};

namespace internal {

template <typename V>
concept described_variant = requires {
    Variant<V>::names;
    Variant<V>::tagging;
    Variant<V>::name;
};

template <typename A>
constexpr bool without_data() {
    if constexpr (described_record<A>) {
        return !transparent_of<A>() && field_count<A> == 0;
    } else {
        return false;
    }
}

// Calls f(std::in_place_index<I>) for the alternative at a runtime index.
template <typename V, typename F>
void with_alternative(std::size_t index, F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((I == index ? (f(std::in_place_index<I>), 0) : 0), ...);
    }
    (std::make_index_sequence<std::variant_size_v<V>>{});
}

template <typename V>
Status read_variant_body(Value body, Source source, std::size_t index, V& out,
                         std::string_view tag = {}, std::size_t first = 0) {
    Status status;
    with_alternative<V>(index, [&]<std::size_t I>(std::in_place_index_t<I>) {
        using A = std::variant_alternative_t<I, V>;
        A alt{};
        status = read_record(body, source, alt, Variant<V>::name, tag, first);
        if (status) out.template emplace<I>(std::move(alt));
    });
    return status;
}

template <typename V>
Status read_external(Value v, Source source, V& out) {
    constexpr const auto& names = Variant<V>::names;
    static_assert(names.size() == std::variant_size_v<V>, "one name per alternative");
    if (v.is_string()) {
        const auto name = v.as_string();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != name) continue;
            Status status;
            with_alternative<V>(i, [&]<std::size_t I>(std::in_place_index_t<I>) {
                using A = std::variant_alternative_t<I, V>;
                if constexpr (without_data<A>()) {
                    out.template emplace<I>();
                } else {
                    status = std::unexpected(
                        refusal::invalid_type(v, type_label(Variant<V>::name, Record<A>::name)));
                }
            });
            return status;
        }
        return std::unexpected(refusal::unknown_variant(v, name, names.data(), names.size()));
    }
    if (!v.is_object())
        return std::unexpected(
            refusal::invalid_type(v, std::string("enum ") + std::string(Variant<V>::name)));
    if (v.size() != 1)
        return std::unexpected(refusal::invalid_value(v, "expected an object with a single key"));
    if (auto s = check_depth(v); !s) return s;
    const Member m = *v.members().begin();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != m.key()) continue;
        Status status;
        const Value body = m.value();
        with_alternative<V>(i, [&]<std::size_t I>(std::in_place_index_t<I>) {
            using A = std::variant_alternative_t<I, V>;
            if constexpr (without_data<A>()) {
                const bool empty_object =
                    source == Source::kept && body.is_object() && body.size() == 0;
                if (body.is_null() || empty_object) {
                    out.template emplace<I>();
                } else {
                    status = std::unexpected(refusal::invalid_type(body, "unit variant"));
                }
            } else {
                A alt{};
                status = read_record(body, source, alt, Variant<V>::name);
                if (status) out.template emplace<I>(std::move(alt));
            }
        });
        return status;
    }
    return std::unexpected(refusal::unknown_variant(v, m.key(), names.data(), names.size()));
}

// The tag of an internally tagged value: its name, or (from kept entries) its index.
template <typename V>
Status read_tag(Value t, Source source, std::size_t& index) {
    constexpr const auto& names = Variant<V>::names;
    if (t.is_string()) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == t.as_string()) {
                index = i;
                return {};
            }
        }
        return std::unexpected(
            refusal::unknown_variant(t, t.as_string(), names.data(), names.size()));
    }
    if (source == Source::kept && t.is_number()) {
        const Number n = t.as_number();
        if (std::holds_alternative<std::uint64_t>(n) && std::get<std::uint64_t>(n) < names.size()) {
            index = static_cast<std::size_t>(std::get<std::uint64_t>(n));
            return {};
        }
        return std::unexpected(refusal::invalid_value(
            t, "expected variant index 0 <= i < " + std::to_string(names.size())));
    }
    return std::unexpected(refusal::invalid_type(t, "variant identifier"));
}

template <typename V>
Status read_internal(Value v, Source source, V& out) {
    constexpr std::string_view tag = Variant<V>::tag;
    if (!v.is_object() && !v.is_array()) {
        return std::unexpected(refusal::invalid_type(
            v, std::string("internally tagged enum ") + std::string(Variant<V>::name)));
    }
    // Every entry is kept until the tag is known, so the whole value counts.
    if (v.max_container_depth() > kDepthLimit) return std::unexpected(refusal::too_deep(v));
    std::size_t index = 0;
    if (v.is_array()) {
        if (v.size() == 0) return std::unexpected(refusal::missing_field(v, tag));
        if (auto s = read_tag<V>(*v.elements().begin(), source, index); !s) return s;
        return read_variant_body(v, Source::kept, index, out, {}, 1);
    }
    const Value* found = nullptr;
    Value tag_value;
    for (Member m : v.members()) {
        if (m.key() != tag) continue;
        if (found) return std::unexpected(refusal::duplicate_field(m.value(), tag));
        tag_value = m.value();
        found = &tag_value;
    }
    if (!found) return std::unexpected(refusal::missing_field(v, tag));
    if (auto s = read_tag<V>(tag_value, source, index); !s) return s;
    return read_variant_body(v, Source::kept, index, out, tag);
}

template <typename V>
Status read_untagged(Value v, Source source, V& out) {
    bool done = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (([&] {
             if (done) return;
             using A = std::variant_alternative_t<I, V>;
             A alt{};
             if (read_value(v, alt, source)) {
                 out.template emplace<I>(std::move(alt));
                 done = true;
             }
         }()),
         ...);
    }
    (std::make_index_sequence<std::variant_size_v<V>>{});
    if (done) return {};
    return std::unexpected(refusal::invalid_value(
        v, "data did not match any variant of untagged enum " + std::string(Variant<V>::name)));
}

}  // namespace internal

template <typename... A>
requires internal::described_variant<std::variant<A...>>
struct Codec<std::variant<A...>> {
    using V = std::variant<A...>;
    static Status read(Value v, Source source, V& out) {
        if constexpr (Variant<V>::tagging == Tagging::external) {
            return internal::read_external(v, source, out);
        } else if constexpr (Variant<V>::tagging == Tagging::internal) {
            return internal::read_internal(v, source, out);
        } else {
            return internal::read_untagged(v, source, out);
        }
    }
    static void write(Writer& w, const V& value) {
        std::visit(
            [&]<typename Alt>(const Alt& alt) {
                const std::string_view name = Variant<V>::names[value.index()];
                if constexpr (Variant<V>::tagging == Tagging::external) {
                    if constexpr (internal::without_data<Alt>()) {
                        w.string(name);
                    } else {
                        w.begin_object();
                        w.key(name);
                        internal::write_record(w, alt);
                        w.end_object();
                    }
                } else if constexpr (Variant<V>::tagging == Tagging::internal) {
                    w.begin_object();
                    w.key(Variant<V>::tag);
                    w.string(name);
                    internal::write_members(w, alt);
                    w.end_object();
                } else {
                    write_value(w, alt);
                }
            },
            value);
    }
};

}  // namespace qm::json
