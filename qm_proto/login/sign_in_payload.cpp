/*
 * Turns a parsed JSON value into a tree that owns its data, and turns such a tree back into
 * compact text. Reading brings values into one form, with object keys sorted and non-negative
 * integers unsigned, and both comparison and writing depend on that. The writer does not sort or
 * check anything itself, so a tree built by hand must keep the same rules. The size check measures
 * the text that the writer produces.
 */
#include "qm_proto/login/sign_in_payload.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "qm_core/result.hpp"
#include "qm_proto/json/writer.hpp"

namespace qm::sign_in_value {

// Defined here because PayloadMember is still incomplete inside the struct. Members compare in
// stored order, so objects are equal regardless of their order in the text only because parsing
// sorts them.
bool SignInPayload::operator==(const SignInPayload& other) const { return value == other.value; }

std::expected<SignInPayload, std::string_view> parse_payload(json::Value v) {
    switch (v.kind()) {
        case json::Kind::null:
            return SignInPayload{SignInPayload::Null{}};
        case json::Kind::boolean:
            return SignInPayload{v.as_bool()};
        case json::Kind::number: {
            const json::Number n = v.as_number();
            // JSON has no way to write infinity or NaN, so such a number could not be turned back
            // into text.
            if (const auto* d = std::get_if<double>(&n); d && !std::isfinite(*d)) {
                return std::unexpected(kInvalidJsonNumber);
            }
            // Variants with different alternatives are never equal, so a 5 held as signed would
            // differ from a 5 held as unsigned. After this step signed means negative.
            if (const auto* i = std::get_if<std::int64_t>(&n); i && *i >= 0) {
                return SignInPayload{json::Number(static_cast<std::uint64_t>(*i))};
            }
            return SignInPayload{n};
        }
        case json::Kind::string:
            return SignInPayload{std::string(v.as_string())};
        case json::Kind::array: {
            SignInPayload::Array items;
            items.reserve(v.size());
            for (json::Value e : v.elements()) {
                QM_TRY_LET(item, parse_payload(e));
                items.push_back(std::move(*item));
            }
            return SignInPayload{std::move(items)};
        }
        case json::Kind::object: {
            // Sorted once at the end: inserting in order would cost quadratic time on a
            // wide object whose keys arrive in descending order.
            SignInPayload::Object members;
            members.reserve(v.size());
            // Holds views, not copies, so the key text must stay in place until the loop ends.
            std::unordered_set<std::string_view> seen;
            seen.reserve(v.size());
            for (json::Member m : v.members()) {
                // The value is read before its key is checked, so an error inside a repeated key's
                // value is the one reported.
                QM_TRY_LET(item, parse_payload(m.value()));
                if (!seen.insert(m.key()).second) return std::unexpected(kDuplicatePayloadField);
                members.push_back(PayloadMember{std::string(m.key()), std::move(*item)});
            }
            std::sort(members.begin(), members.end(),
                      [](const PayloadMember& a, const PayloadMember& b) { return a.key < b.key; });
            return SignInPayload{std::move(members)};
        }
    }
    // Reached only if the kind matches none of the cases above.
    return std::unexpected(kInvalidJsonNumber);
}

namespace {

// Adds to one shared string during the recursion, so nested values need no strings of their own to
// be joined.
void append(std::string& out, const SignInPayload& p) {
    std::visit(
        [&]<typename T>(const T& v) {
            if constexpr (std::is_same_v<T, SignInPayload::Null>) {
                out.append("null");
            } else if constexpr (std::is_same_v<T, bool>) {
                out.append(v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, json::Number>) {
                std::visit(
                    [&]<typename N>(N x) {
                        if constexpr (std::is_same_v<N, double>) {
                            json::append_double(out, x);
                        } else {
                            out.append(std::to_string(x));
                        }
                    },
                    v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                json::append_string(out, v);
            } else if constexpr (std::is_same_v<T, SignInPayload::Array>) {
                out.push_back('[');
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i > 0) out.push_back(',');
                    append(out, v[i]);
                }
                out.push_back(']');
            } else {
                // The remaining alternative is Object; its members are written in stored order.
                out.push_back('{');
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i > 0) out.push_back(',');
                    json::append_string(out, v[i].key);
                    out.push_back(':');
                    append(out, v[i].value);
                }
                out.push_back('}');
            }
        },
        p.value);
}

}  // namespace

std::string payload_text(const SignInPayload& payload) {
    std::string out;
    append(out, payload);
    return out;
}

bool payload_fits(const SignInPayload& payload) {
    // Builds the whole text to measure it, so escapes and punctuation count. The limit is
    // inclusive: 65024 bytes fit, 65025 do not.
    return payload_text(payload).size() <= PAYLOAD_LIMIT;
}

}  // namespace qm::sign_in_value
