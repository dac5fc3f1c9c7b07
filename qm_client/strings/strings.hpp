#pragma once

// qm_client/strings holds the interface texts (strings.json, embedded) and their lookups.
//
// The interface's English texts, looked up by key. The table is the JSON object in
// strings.json, embedded in the program and read into an ordered map the first time any
// text is asked for; it is never changed or freed afterwards, so any thread may look up.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm_core/move_mode.hpp"
#include "qm_proto/play/townsfolk.hpp"

namespace qm::strings {

// Keys to texts, in byte order of the keys.
using StringTable = std::map<std::string, std::string, std::less<>>;

inline constexpr std::string_view kMissingKey = "missing string id: ";
inline constexpr std::string_view kInvalidTable = "valid string table";

// One placeholder: {name} in a text becomes value.
struct Pair {
    std::string_view name;
    std::string_view value;
};

// A JSON object of texts as a table; none when it is not one. A repeated key keeps its
// last text.
std::optional<StringTable> parse_table(std::string_view json);

// The process's table, built from the embedded object on first use.
const StringTable& table();

// The text of a key that the code names. A key the table lacks is a broken invariant and
// stops the program with "missing string id: " and the key.
std::string text(std::string_view key);

// The text of a key made from data (a world's effect kind, say); none when the table lacks
// it.
std::optional<std::string> try_text(std::string_view key);

// The text of `key` with each pair's {name} replaced by its value, in one scan left to
// right: a value put in is never scanned again, for any pair; where two pairs share a name
// the first wins.
std::string text_with(std::string_view key, std::span<const Pair> pairs);
std::string text_with(std::string_view key, std::initializer_list<Pair> pairs);

// The text of `key` with its {name} filled with `value`.
std::string with_name(std::string_view key, std::string_view value);

// A line as the townsfolk events carry it: a literal text unchanged, a key's text, or none
// when the table lacks the key (which, unlike `text`, does not stop the program).
std::optional<std::string> lookup(const TownsfolkLine& line);

// The text of "game_" + code, or of "game_61030" when the table has none for the code.
std::string game_text(std::uint32_t code);

// An amount of copper as gold, silver and copper parts ("123 g 45 s 67 c", "-2 s 50 c",
// "0 c"), parts of 0 left out.
std::string coin_text(std::int64_t amount);

// n in decimal with "," between groups of three digits: 1234567 gives "1,234,567".
std::string group_thousands(std::uint64_t n);

// "Version 26.12.04": the release label of the title screen and the panels.
std::string release_version_label();

// "Walk", "Fall", "Swim", "Climb" or "Fly"; any other value in decimal.
std::string move_mode_name(MoveMode mode);

// Replaces each pair's placeholder in `text`, as text_with does.
std::string fill(std::string text, std::span<const Pair> pairs);

namespace internal {
// The embedded table's bytes: the object and its final line break.
std::string_view stored_table();
}  // namespace internal

}  // namespace qm::strings
