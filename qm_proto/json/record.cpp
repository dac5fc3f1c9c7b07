/*
 * Builds the refusal messages for reading JSON into records and does the conversions that need no
 * template: integers, integer map keys, floats and names of variants without data. The conversions
 * that can refuse return a Status and set their out parameter only on success. A refusal is a
 * Fault with the offset of a value, and to_error turns it into a line and column once the text is
 * at hand. Numbers are told apart by the alternative their Number holds, so a literal such as 1.0
 * is no integer even though its value is whole.
 */
#include "qm_proto/json/record.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qm::json {

// `text` must be the text the value was parsed from, since the fault holds only an offset into it.
Error to_error(std::string_view text, const Fault& fault) {
    const auto p = position_of(text, fault.offset);
    return Error{fault.message, p.line, p.column};
}

namespace {

// Supplies the "found" half of a message. Booleans and numbers show their value, while strings,
// arrays and objects are named by kind alone, which keeps the message short whatever they contain.
std::string describe(Value v) {
    switch (v.kind()) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return v.as_bool() ? "boolean `true`" : "boolean `false`";
        case Kind::number: {
            const Number n = v.as_number();
            if (const auto* u = std::get_if<std::uint64_t>(&n))
                return "integer `" + std::to_string(*u) + "`";
            if (const auto* i = std::get_if<std::int64_t>(&n))
                return "integer `" + std::to_string(*i) + "`";
            std::string text = "floating point `";
            append_double(text, std::get<double>(n));
            return text + "`";
        }
        case Kind::string:
            return "a string";
        case Kind::array:
            return "an array";
        case Kind::object:
            return "an object";
    }
    // Needed for a kind outside the listed cases: running off the end of a function that returns a
    // value is undefined.
    return "a value";
}

// `names` must point to at least `count` entries. A record without fields gives count 0 and the
// text "there are none"; two names a and b give "expected one of `a`, `b`".
std::string one_of(const std::string_view* names, std::size_t count) {
    if (count == 0) return "there are none";
    std::string out = "expected one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

// The value passed in decides which place the error reports, so callers pick the narrowest one
// that is wrong, such as a member's value instead of its object.
Fault at(Value v, std::string message) { return Fault{std::move(message), v.offset()}; }

}  // namespace

namespace refusal {

Fault invalid_type(Value v, std::string_view expected) {
    return at(v, "invalid type: " + describe(v) + ", expected " + std::string(expected));
}

// The length comes from the caller because it can differ from v.size(): read_record leaves the
// leading tag of the array form out of the count.
Fault invalid_length(Value v, std::size_t length, std::string_view expected) {
    return at(v,
              "invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

// An absent field has no value to point at, so `v` is the object that lacks it.
Fault missing_field(Value v, std::string_view key) {
    return at(v, "missing field `" + std::string(key) + "`");
}

Fault duplicate_field(Value v, std::string_view key) {
    return at(v, "duplicate field `" + std::string(key) + "`");
}

std::string unknown_field_text(std::string_view key, const std::string_view* expected,
                               std::size_t count) {
    return "unknown field `" + std::string(key) + "`, " + one_of(expected, count);
}

std::string unknown_variant_text(std::string_view name, const std::string_view* expected,
                                 std::size_t count) {
    return "unknown variant `" + std::string(name) + "`, " + one_of(expected, count);
}

Fault unknown_field(Value v, std::string_view key, const std::string_view* expected,
                    std::size_t count) {
    return at(v, unknown_field_text(key, expected, count));
}

Fault unknown_variant(Value v, std::string_view name, const std::string_view* expected,
                      std::size_t count) {
    return at(v, unknown_variant_text(name, expected, count));
}

Fault invalid_value(Value v, std::string_view what) {
    return at(v, "invalid value: " + std::string(what));
}

Fault too_deep(Value v) { return at(v, "recursion limit exceeded"); }

}  // namespace refusal

namespace internal {

std::string type_label(std::string_view variant, std::string_view record) {
    if (variant.empty()) return "struct " + std::string(record);
    return "struct variant " + std::string(variant) + "::" + std::string(record);
}

// Also complete without the inline fast path. An integer that does not fit is an invalid value,
// and anything else is an invalid type: for u8, 300 gives "invalid value: integer `300`, expected
// u8", while 1.0 is refused as a type.
Status read_unsigned_slow(Value v, std::uint64_t max, std::string_view type, std::uint64_t& out) {
    if (!v.is_number()) return std::unexpected(refusal::invalid_type(v, type));
    const Number n = v.as_number();
    if (const auto* u = std::get_if<std::uint64_t>(&n)) {
        if (*u > max)
            return std::unexpected(
                refusal::invalid_value(v, describe(v) + ", expected " + std::string(type)));
        out = *u;
        return {};
    }
    // The reader uses the signed alternative for negative integers, so no range test is needed to
    // refuse it here.
    if (std::holds_alternative<std::int64_t>(n)) {
        return std::unexpected(
            refusal::invalid_value(v, describe(v) + ", expected " + std::string(type)));
    }
    return std::unexpected(refusal::invalid_type(v, type));
}

Status read_signed_slow(Value v, std::int64_t min, std::int64_t max, std::string_view type,
                        std::int64_t& out) {
    if (!v.is_number()) return std::unexpected(refusal::invalid_type(v, type));
    const Number n = v.as_number();
    if (const auto* u = std::get_if<std::uint64_t>(&n)) {
        // `max` is not negative, so widening it to unsigned is exact. Casting *u to signed instead
        // would turn values above 2^63 - 1 negative and let them pass.
        if (*u > static_cast<std::uint64_t>(max)) {
            return std::unexpected(
                refusal::invalid_value(v, describe(v) + ", expected " + std::string(type)));
        }
        out = static_cast<std::int64_t>(*u);
        return {};
    }
    if (const auto* i = std::get_if<std::int64_t>(&n)) {
        if (*i < min)
            return std::unexpected(
                refusal::invalid_value(v, describe(v) + ", expected " + std::string(type)));
        out = *i;
        return {};
    }
    // Doubles end here, including the literal -0, which the reader classifies as a double to keep
    // its sign.
    return std::unexpected(refusal::invalid_type(v, type));
}

namespace {

// A JSON integer literal: an optional minus sign, then 0 or a digit 1-9 and further digits.
bool is_integer_literal(std::string_view s) {
    // Skips the minus sign, so an empty string and a lone "-" both fail the next test.
    std::size_t i = s.starts_with('-') ? 1 : 0;
    if (i >= s.size()) return false;
    // A leading zero must be the whole number: "0" and "-0" pass, "01" does not. The key readers
    // still refuse "-0", because it classifies as a double.
    if (s[i] == '0') return i + 1 == s.size();
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// The offset is that of the member's value, so the message itself has to quote the key.
Fault bad_key(Value v, std::string_view key, std::string_view type) {
    return refusal::invalid_value(
        v, "map key `" + std::string(key) + "`, expected " + std::string(type));
}

}  // namespace

Status read_unsigned_key(Value v, std::string_view key, std::uint64_t max, std::string_view type,
                         std::uint64_t& out) {
    // Has to come before classify_number, which requires valid number syntax, whereas a key can be
    // any string. It also refuses "1e2" and "1.0".
    if (!is_integer_literal(key)) return std::unexpected(bad_key(v, key, type));
    const auto n = classify_number(key);
    // The order matters: `n` must hold a result before it is dereferenced, and hold the unsigned
    // alternative before std::get. Digits beyond 64 bits arrive as a double and are refused.
    if (!n || !std::holds_alternative<std::uint64_t>(*n) || std::get<std::uint64_t>(*n) > max) {
        return std::unexpected(bad_key(v, key, type));
    }
    out = std::get<std::uint64_t>(*n);
    return {};
}

Status read_signed_key(Value v, std::string_view key, std::int64_t min, std::int64_t max,
                       std::string_view type, std::int64_t& out) {
    if (!is_integer_literal(key)) return std::unexpected(bad_key(v, key, type));
    const auto n = classify_number(key);
    if (!n) return std::unexpected(bad_key(v, key, type));
    // A value that fits neither branch falls through to the shared refusal. For i8, "127" is taken
    // here and "-128" below, while "128" and "-129" reach the end.
    if (const auto* u = std::get_if<std::uint64_t>(&*n);
        u && *u <= static_cast<std::uint64_t>(max)) {
        out = static_cast<std::int64_t>(*u);
        return {};
    }
    if (const auto* i = std::get_if<std::int64_t>(&*n); i && *i >= min) {
        out = *i;
        return {};
    }
    return std::unexpected(bad_key(v, key, type));
}

float to_f32(double d) {
    // Halfway between the largest float and 2^128 and beyond rounds to infinity; a plain
    // conversion of such a double is undefined.
    constexpr double kOverflow = 0x1.ffffffp+127;
    // An infinity or NaN skips this branch, as the plain conversion handles both. A finite 1e39
    // becomes infinity here.
    if (std::isfinite(d) && std::fabs(d) >= kOverflow) {
        return std::signbit(d) ? -std::numeric_limits<float>::infinity()
                               : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(d);
}

// `v` must be a number; the float and double codecs check that first. Integers above 2^53 may be
// rounded, as 9007199254740993 has no exact double.
double number_as_double(Value v) {
    const Number n = v.as_number();
    if (const auto* u = std::get_if<std::uint64_t>(&n)) return static_cast<double>(*u);
    if (const auto* i = std::get_if<std::int64_t>(&n)) return static_cast<double>(*i);
    return std::get<double>(n);
}

Status read_unit_name(Value v, Source source, const std::string_view* names, std::size_t count,
                      std::string_view expected, std::size_t& index) {
    std::string_view name;
    if (v.is_string()) {
        name = v.as_string();
    } else if (v.is_object()) {
        // Must precede taking the first member, which an empty object does not have.
        if (v.size() != 1)
            return std::unexpected(
                refusal::invalid_value(v, "expected an object with a single key"));
        const Member m = *v.members().begin();
        const Value body = m.value();
        // With an enumeration naming "update", {"update":{}} is read only from kept entries, and
        // {"update":null} from either source.
        const bool empty_object = source == Source::kept && body.is_object() && body.size() == 0;
        if (!body.is_null() && !empty_object)
            return std::unexpected(refusal::invalid_type(body, "unit variant"));
        name = m.key();
    } else {
        return std::unexpected(refusal::invalid_type(v, expected));
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i] == name) {
            // The position is the result: the enumeration codec casts it to the enumerator, so the
            // names must stand in the order of the enumerators' values, starting at 0.
            index = i;
            return {};
        }
    }
    return std::unexpected(refusal::unknown_variant(v, name, names, count));
}

}  // namespace internal

}  // namespace qm::json
