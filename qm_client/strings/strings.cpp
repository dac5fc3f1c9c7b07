/*
 * Finds interface texts by key in one table shared by the whole process, and builds labels,
 * amounts and messages from them. try_text reports an absent key as none; text builds on it and
 * stops the program instead, for keys that must exist. text_with passes the text it finds through
 * fill, which replaces the placeholders. The table is parsed from the embedded JSON at the first
 * lookup, so a stored table that does not parse stops the program then.
 */
#include "qm_client/strings/strings.hpp"

#include <string>

#include "qm_client/program/release.hpp"
#include "qm_core/result.hpp"
#include "qm_proto/json/reader.hpp"

namespace qm::strings {

std::optional<StringTable> parse_table(std::string_view json_text) {
    auto doc = json::parse(json_text);
    if (!doc || !doc->root().is_object()) return std::nullopt;
    StringTable out;
    for (const json::Member m : doc->root().members()) {
        if (!m.value().is_string()) return std::nullopt;
        // Assigning over an earlier entry makes the last of two equal keys win; a plain insert
        // would keep the first.
        out.insert_or_assign(std::string(m.key()), std::string(m.value().as_string()));
    }
    return out;
}

const StringTable& table() {
    // Built once under the static's one-time initialisation and never freed.
    static const StringTable* const built = [] {
        auto parsed = parse_table(internal::stored_table());
        if (!parsed) fail_invariant(kInvalidTable);
        return new StringTable(std::move(*parsed));
    }();
    return *built;
}

std::optional<std::string> try_text(std::string_view key) {
    const auto& t = table();
    // The map's std::less<> compares a string_view directly, so no std::string is built for the
    // search.
    const auto it = t.find(key);
    if (it == t.end()) return std::nullopt;
    return it->second;
}

std::string text(std::string_view key) {
    auto found = try_text(key);
    if (!found) fail_invariant(std::string(kMissingKey) + std::string(key));
    return std::move(*found);
}

std::string fill(std::string text, std::span<const Pair> pairs) {
    // Pair by pair, so a later pair also fills a placeholder that an earlier value brought in;
    // a value is never searched for its own pair's placeholder.
    for (const Pair& pair : pairs) {
        const std::string pattern = "{" + std::string(pair.name) + "}";
        std::size_t at = text.find(pattern);
        if (at == std::string::npos) continue;
        std::string out;
        out.reserve(text.size());
        std::size_t from = 0;
        for (; at != std::string::npos; at = text.find(pattern, from)) {
            out.append(text, from, at - from);
            out.append(pair.value);
            // The search goes on in the old text, past the placeholder, while the value went to
            // `out`. So "{a}" filled with "{a}{a}" ends as "{a}{a}" and does not loop.
            from = at + pattern.size();
        }
        out.append(text, from, std::string::npos);
        text = std::move(out);
    }
    return text;
}

std::string text_with(std::string_view key, std::span<const Pair> pairs) {
    return fill(text(key), pairs);
}

std::string text_with(std::string_view key, std::initializer_list<Pair> pairs) {
    return text_with(key, std::span<const Pair>(pairs.begin(), pairs.size()));
}

std::string with_name(std::string_view key, std::string_view value) {
    return text_with(key, {{"name", value}});
}

std::optional<std::string> lookup(const TownsfolkLine& line) {
    // A literal is returned as it stands, even when it happens to spell a key.
    if (const auto* literal = std::get_if<townsfolk_line::Text>(&line)) return literal->text;
    return try_text(std::get<townsfolk_line::Key>(line).key);
}

std::string game_text(std::uint32_t code) {
    if (auto found = try_text("game_" + std::to_string(code))) return std::move(*found);
    // The fallback goes through text, so the table must hold this key or the program stops.
    return text("game_61030");
}

std::string coin_text(std::int64_t amount) {
    const bool negative = amount < 0;
    // The magnitude in unsigned arithmetic, so the most negative amount has one too.
    const std::uint64_t a =
        negative ? ~static_cast<std::uint64_t>(amount) + 1 : static_cast<std::uint64_t>(amount);
    // 1234567 gives 123 gold, 12345 % 100 = 45 silver and 67 copper.
    const std::pair<std::string_view, std::uint64_t> parts[] = {
        {"coin_gold", a / 10000}, {"coin_silver", a / 100 % 100}, {"coin_copper", a % 100}};
    std::string out;
    for (const auto& [key, value] : parts) {
        if (value == 0) continue;
        if (!out.empty()) out += ' ';
        // Pair holds views, so the digits need a named string that lives through the call.
        const std::string digits = std::to_string(value);
        out += text_with(key, {{"n", digits}});
    }
    // Every part is 0 just when the amount is 0, so no sign is lost here.
    if (out.empty()) return text_with("coin_copper", {{"n", "0"}});
    return negative ? "-" + out : out;
}

std::string group_thousands(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in "1234567" before the
        // second digit (6 left) and the fifth (3 left). The test on i keeps "999" from starting
        // with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string release_version_label() {
    return text_with("release_version", {{"name", release::kText}});
}

std::string move_mode_name(MoveMode mode) {
    switch (mode) {
        case MoveMode::Walk:
            return "Walk";
        case MoveMode::Fall:
            return "Fall";
        case MoveMode::Swim:
            return "Swim";
        case MoveMode::Climb:
            return "Climb";
        case MoveMode::Fly:
            return "Fly";
    }
    return std::to_string(static_cast<unsigned>(mode));
}

}  // namespace qm::strings
