// test-labels: strings verification
#include "qm_client/strings/strings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qm_core/files.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::strings {
namespace {

namespace fs = std::filesystem;

// Without QM_SOURCE_DIR the tests that read source files must be run from the top of the source
// tree.
fs::path source_dir() {
    const char* dir = std::getenv("QM_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(".");
}

// One key a line, blank lines skipped. A file that cannot be opened gives an empty list, which the
// caller's check on the count turns into a failure.
std::vector<std::string> listed_keys() {
    std::ifstream in(source_dir() / "qm_client/strings/testing/table_keys.txt");
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) keys.push_back(line);
    }
    return keys;
}

// The texts that screens quote word for word.
StringTable fixed_texts() {
    // A file that is missing or does not parse becomes an empty table here; the test of the fixed
    // texts notices by its count of 293.
    const auto text = files::read_file(source_dir() / "qm_client/strings/testing/fixed_texts.json");
    auto table = text ? parse_table(*text) : std::nullopt;
    return table.value_or(StringTable{});
}

// The names without their braces, each once: "{name} and everything {name} has" gives just "name".
// Braces around anything but lower-case letters, digits and underscores are not taken as a
// placeholder.
std::set<std::string> placeholders_in(std::string_view text) {
    static const std::regex pattern("\\{([a-z0-9_]+)\\}");
    std::set<std::string> names;
    // The regex iterator walks std::string iterators and keeps them between steps, so it needs a
    // string that outlives the loop.
    const std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), pattern); it != std::sregex_iterator();
         ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

TEST(StringTable, HoldsExactlyTheListedKeysAndNoEmptyText) {
    const auto keys = listed_keys();
    ASSERT_EQ(keys.size(), 1255u);
    const std::set<std::string> wanted(keys.begin(), keys.end());
    // A key listed twice would still count towards the 1255 lines, but the set would be smaller.
    ASSERT_EQ(wanted.size(), keys.size());
    std::set<std::string> present;
    for (const auto& [key, text] : table()) {
        present.insert(key);
        EXPECT_FALSE(text.empty()) << key;
    }
    // Comparing the sets finds a key missing from the table as well as one that the list lacks.
    EXPECT_EQ(present, wanted);
}

TEST(StringTable, FixedTextsStandByteForByte) {
    const StringTable fixed = fixed_texts();
    ASSERT_EQ(fixed.size(), 293u);
    for (const auto& [key, text] : fixed) {
        SCOPED_TRACE(key);
        // try_text and not text, so that an absent key fails this one test and does not stop the
        // process.
        const auto found = try_text(key);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, text);
    }
    EXPECT_EQ(text("title"), "Calunde");
    // text hands placeholders back unfilled; replacing them is the work of text_with.
    EXPECT_EQ(text("minimap_map_key"), "Map  {key}");
    EXPECT_EQ(text("game_61030"), "That action is not available.");
}

// Guards two things about placeholders: a text that holds one must be among the fixed texts, and
// the names in use must be exactly the list below. A misspelt name in the table would appear as an
// extra one, and a name that no text uses any more as a missing one.
TEST(StringTable, PlaceholdersAreOnlyInTheFixedTextsAndUseEveryName) {
    const StringTable fixed = fixed_texts();
    std::size_t with_placeholders = 0;
    std::set<std::string> used;
    for (const auto& [key, text] : table()) {
        const auto names = placeholders_in(text);
        if (names.empty()) continue;
        // Counts texts, not placeholders: a text with three names adds one.
        ++with_placeholders;
        EXPECT_TRUE(fixed.contains(key)) << key << " holds a placeholder";
        used.insert(names.begin(), names.end());
    }
    EXPECT_EQ(with_placeholders, 221u);
    const std::set<std::string> names{
        "name",       "count",   "n",       "action",      "item",     "time",    "amount",
        "level",      "place",   "seconds", "other",       "price",    "hours",   "text",
        "press",      "coin",    "number",  "day",         "key",      "value",   "minutes",
        "weather",    "season",  "from",    "to",          "kind",     "metres",  "percent",
        "slot",       "panel",   "sender",  "subject",     "stacks",   "most",    "hp",
        "steps",      "channel", "ability", "resource",    "month",    "phase",   "xp",
        "needed",     "look",    "looks",   "field",       "code",     "reason",  "setting",
        "container",  "point",   "label",   "deposit",     "quantity", "reading", "health",
        "line",       "period",  "clock",   "case",        "theme",    "scale",   "input",
        "chat",       "current", "maximum", "heading",     "degrees",  "light",   "used",
        "slots",      "low",     "high",    "done",        "all",      "faith",   "year",
        "first",      "second",  "weekday", "other_press", "kinds",    "icon",    "set",
        "conditions", "detail",  "saved",   "rules",       "gain",     "rested"};
    // The set drops repeats, so this count shows that the list above names each placeholder once.
    ASSERT_EQ(names.size(), 90u);
    EXPECT_EQ(used, names);
}

// Checks the embedded bytes themselves, because the parsed table no longer shows line breaks,
// spacing or a key that was given twice.
TEST(StringTable, StoredFormIsOneMemberALineWithoutEscapes) {
    const std::string_view stored = internal::stored_table();
    // Has to come first: the arithmetic with size() - 3 below is unsigned and would wrap on a
    // shorter text.
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ(stored.substr(0, 3), "{\r\n");
    EXPECT_EQ(stored.substr(stored.size() - 3), "}\r\n");
    EXPECT_EQ(stored.find('\\'), std::string_view::npos);
    EXPECT_EQ(stored.find('\t'), std::string_view::npos);
    // Two spaces, a key of lower-case letters, digits and underscores, and a text of at least one
    // character without a quote in it. The comma is optional here and checked by position below.
    const std::regex member("  \"[a-z0-9_]+\": \"[^\"]+\",?");
    std::size_t lines = 0;
    // Starts after the three bytes of the opening "{" and its line break, and the loop ends before
    // the three bytes of the closing line.
    std::size_t from = 3;
    while (from < stored.size() - 3) {
        const auto end = stored.find("\r\n", from);
        ASSERT_NE(end, std::string_view::npos);
        const std::string line(stored.substr(from, end - from));
        EXPECT_TRUE(std::regex_match(line, member)) << line;
        // A member needs a comma exactly when another follows. After the last one, end + 2 equals
        // size() - 3, where the closing brace stands, so a comma there fails.
        EXPECT_EQ(line.back() == ',', end + 2 < stored.size() - 3) << line;
        ++lines;
        from = end + 2;
    }
    // A repeated key would vanish in the parsed table, where the last text wins, but here it
    // counts as one more line.
    EXPECT_EQ(lines, 1255u);
}

// The interface's fonts cover these, and texts use no other character beyond ASCII.
TEST(StringTable, TextsKeepToTheCharactersTheFontsCover) {
    const std::set<char32_t> allowed{U'\u00B7', U'\u2014', U'\u2026', U'\u00D7', U'\u2192',
                                     U'\u2190', U'\u2191', U'\u2193', U'\u2039', U'\u203A',
                                     U'\u2013', U'\u2713', U'\u2212', U'\u2019'};
    for (const auto& [key, text] : table()) {
        for (std::size_t pos = 0; pos < text.size();) {
            // decode_next moves `pos` past the character it read, which is why the loop has no
            // step of its own.
            const auto c = text_rules::decode_next(text, pos);
            ASSERT_TRUE(c) << key << " is not UTF-8";
            if (*c < 0x80) {
                // Printable ASCII, from the space up to "~". Tabs, line breaks and the delete
                // character fail.
                EXPECT_TRUE(*c >= 0x20 && *c < 0x7F) << key;
            } else {
                EXPECT_TRUE(allowed.contains(*c)) << key << " holds U+" << std::hex << unsigned(*c);
            }
        }
    }
}

// Addresses are compared, not contents: a table built anew at each call would be equal but would
// stand elsewhere.
TEST(StringTable, IsBuiltOnceAndShared) {
    const StringTable* first = &table();
    EXPECT_EQ(&table(), first);
    EXPECT_EQ(first->size(), 1255u);
}

TEST(StringTable, ParsingTakesAnObjectOfTextsOnly) {
    // The repeated "a" takes its last text and counts once, so three members give two entries.
    const auto later = parse_table(R"({"a":"one","b":"two","a":"three"})");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->at("a"), "three");
    EXPECT_EQ(later->size(), 2u);
    // In turn: an array at the top, a number as a value, a trailing comma, no input at all, and a
    // null value. One bad value turns down the whole object and leaves no partial table.
    for (const char* bad : {R"(["a"])", R"({"a":1})", R"({"a":"x",})", "", R"({"a":null})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_table(bad));
    }
}

// Case and a trailing space both count. "effect_15" stands for a key made from data that the table
// does not have, which try_text must answer with none.
TEST(StringLookups, KeysAreExactBytes) {
    EXPECT_EQ(try_text("title"), "Calunde");
    EXPECT_FALSE(try_text("Title"));
    EXPECT_FALSE(try_text("title "));
    EXPECT_FALSE(try_text("effect_15"));
    EXPECT_EQ(try_text("effect_1"), text("effect_1"));
}

TEST(StringLookupsDeathTest, AMissingKeyStopsTheProgram) {
    // EXPECT_DEATH runs the call in a child process and matches the message against what that
    // process writes to stderr, so the test program itself goes on.
    EXPECT_DEATH(text("no_such_key"), "missing string id: no_such_key");
    // The key is looked up before anything is filled, so text_with stops in the same way as text.
    EXPECT_DEATH(text_with("Title", {{"name", "x"}}), "missing string id: Title");
}

TEST(StringLookups, PairsAreAppliedInOrder) {
    struct Case {
        std::string text;
        std::vector<Pair> pairs;
        std::string want;
    };
    // The order of the pairs decides the result. With a = "{b}" and then b = "{a}", "{a}{b}"
    // becomes "{b}{b}" and then "{a}{a}", and the new "{a}" stays because its pair is done. With b
    // ahead of a, "{a} {b}" becomes "{a} B" and then "{b} B".
    const Case cases[] = {
        {"{name} and everything {name} has", {{"name", "Ada"}}, "Ada and everything Ada has"},
        {"Hello {name}", {{"other", "x"}}, "Hello {name}"},
        {"Hello {name}", {}, "Hello {name}"},
        // A value holding a later pair's placeholder is filled by that pair; an earlier pair's
        // placeholder brought in stays.
        {"{a} {b}", {{"a", "{b}"}, {"b", "B"}}, "B B"},
        {"Discovered {place} · {gain}", {{"place", "{gain}"}, {"gain", "+5 XP"}}, "Discovered +5 XP · +5 XP"},
        {"{a}{b}", {{"a", "{b}"}, {"b", "{a}"}}, "{a}{a}"},
        {"{a}", {{"a", "{b}"}, {"b", "{c}"}, {"c", "C"}}, "C"},
        {"{a}{b}{", {{"a", "1"}, {"b", "2"}}, "12{"},
        {"{name", {{"name", "x"}}, "{name"},
        {"{a} {b}", {{"b", "B"}, {"a", "{b}"}}, "{b} B"},
        {"{a}", {{"a", "{a}{a}"}}, "{a}{a}"},
        {"{{a}}", {{"a", "x"}}, "{x}"},
        {"{name}", {{"name", ""}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // fill is called directly, so these cases need no text in the table.
        EXPECT_EQ(fill(c.text, c.pairs), c.want);
    }
    EXPECT_EQ(text_with("delete_warning", {}), text("delete_warning"));
    EXPECT_EQ(text_with("delete_warning", {{"name", "Ada"}}),
              "Ada and everything Ada has will be gone for good. This cannot be undone.");
    // No pair names "scale", so its placeholder stays in the text as it was.
    EXPECT_TRUE(text_with("hud_review_title", {{"case", "1"}, {"theme", "Day"}})
                    .starts_with("HUD review · 1 · Day · text {scale}"));
}

TEST(StringLookups, NamesAndTownsfolkLines) {
    EXPECT_EQ(with_name("delete_warning", "Ada"),
              "Ada and everything Ada has will be gone for good. This cannot be undone.");
    // An empty value removes just the placeholder; the spaces on both sides of it stay.
    EXPECT_EQ(with_name("townsfolk_far", ""), "Move closer to  to continue.");

    struct Case {
        TownsfolkLine line;
        std::optional<std::string> want;
    };
    // The same word gives different results by its kind: as a Text, "title" stays "title"; as a
    // Key, it becomes the table's text. A Text is not filled either, so its braces remain.
    const Case cases[] = {
        {townsfolk_line::Text{"title"}, "title"},
        {townsfolk_line::Text{"{name} waves"}, "{name} waves"},
        {townsfolk_line::Text{""}, ""},
        {townsfolk_line::Key{"title"}, "Calunde"},
        {townsfolk_line::Key{"no_such_key"}, std::nullopt},
        {townsfolk_line::Key{"Title"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.value_or("(none)"));
        EXPECT_EQ(lookup(c.line), c.want);
    }
}

// Codes without a text of their own, 61087 and 0 here, get the text of 61030. A code that has one
// gets it unfilled, as the "{count}" shows.
TEST(StringLookups, GameTextFallsBackToTheGenericRefusal) {
    EXPECT_EQ(game_text(61025), "Quantity: {count}");
    EXPECT_EQ(game_text(61030), "That action is not available.");
    EXPECT_EQ(game_text(61087), "That action is not available.");
    EXPECT_EQ(game_text(0), "That action is not available.");
    EXPECT_EQ(game_text(61008), text("game_61008"));
}

TEST(StringLookups, CoinTextSplitsCopperIntoItsParts) {
    struct Case {
        std::int64_t amount;
        std::string want;
    };
    // The smallest amount has no positive counterpart in 64 signed bits. Its magnitude
    // 9223372036854775808 ends in 5808, which gives 58 silver and 8 copper; the largest amount is
    // one copper less. 10001 shows an empty part in the middle left out along with its space.
    const Case cases[] = {
        {1234567, "123 g 45 s 67 c"},
        {-250, "-2 s 50 c"},
        {0, "0 c"},
        {10000, "1 g"},
        {100, "1 s"},
        {1, "1 c"},
        {-10000, "-1 g"},
        {10001, "1 g 1 c"},
        {std::numeric_limits<std::int64_t>::min(), "-922337203685477 g 58 s 8 c"},
        {std::numeric_limits<std::int64_t>::max(), "922337203685477 g 58 s 7 c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(coin_text(c.amount), c.want);
    }
}

TEST(StringLookups, NumbersAndLabels) {
    struct Case {
        std::uint64_t n;
        std::string want;
    };
    // 999 and 1000 stand on either side of the first comma. The largest value has 20 digits, so
    // its first group has two.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {100000, "100,000"},
        {1000000, "1,000,000"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"}};
    for (const Case& c : cases) EXPECT_EQ(group_thousands(c.n), c.want);
    EXPECT_EQ(release_version_label(), "Version 26.12.04");
    EXPECT_EQ(move_mode_name(MoveMode::Walk), "Walk");
    EXPECT_EQ(move_mode_name(MoveMode::Fly), "Fly");
    // None of the modes that the switch names has the value 7, so the number itself is shown.
    EXPECT_EQ(move_mode_name(static_cast<MoveMode>(7)), "7");
}

// The two sets match place by place: digits and signs are the same in both, and each letter stands
// where its capital does.
TEST(StringLookups, OnScreenKeyboardKeySets) {
    EXPECT_EQ(text("keyboard_keys"), "1234567890qwertyuiopasdfghjklzxcvbnm@._+-'()");
    EXPECT_EQ(text("keyboard_upper"), "1234567890QWERTYUIOPASDFGHJKLZXCVBNM@._+-'()");
}

// Every key that the program's code names as a literal must be in the table, since a
// missing one stops the program.
TEST(StringTable, EveryKeyTheCodeNamesIsPresent) {
    // Collects the keys by searching the source text, not by running the code, so a key on a
    // rarely used path is found as well. Keys put together at run time cannot be found in this
    // way.
    std::set<std::string> named;
    for (const char* layer : {"qm_core", "qm_proto", "qm_formats", "qm_move", "qm_net", "qm_render",
                              "qm_audio", "qm_client"}) {
        const fs::path dir = source_dir() / layer;
        // A layer that is not there is skipped; the two checks after the loops fail if the search
        // found nothing at all.
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const fs::path& p = entry.path();
            const std::string name = p.filename().string();
            if (p.extension() != ".cpp" && p.extension() != ".hpp") continue;
            // Tests name absent keys on purpose, such as "no_such_key", and would fail the last
            // check.
            if (name.ends_with("_test.cpp") || p.string().find("/testing/") != std::string::npos)
                continue;
            const std::string code = files::read_file(p).value_or("");
            // "text(" also matches inside "try_text(" and "game_text(". The character before the
            // match sorts these out below, and "try_text(" is found by its own entry.
            for (const std::string_view call : {"text(", "text_with(", "try_text(", "with_name("}) {
                for (std::size_t at = code.find(call); at != std::string::npos;
                     at = code.find(call, at + 1)) {
                    // Only the lookups: strings::text( or an unqualified text( inside strings.
                    const bool qualified = at >= 9 && code.compare(at - 9, 9, "strings::") == 0;
                    // Inside the strings folder a bare call counts, unless the character before it
                    // makes it the end of a longer name, a member call or a name qualified in some
                    // other way.
                    const bool inside =
                        p.parent_path().filename() == "strings" &&
                        (at == 0 || (!std::isalnum(static_cast<unsigned char>(code[at - 1])) &&
                                     code[at - 1] != '_' && code[at - 1] != '.' &&
                                     code[at - 1] != ':' && code[at - 1] != '>'));
                    if (!qualified && !inside) continue;
                    std::size_t q = at + call.size();
                    // Passes over line breaks too, so a literal that was wrapped onto the next
                    // line is still found.
                    while (q < code.size() && std::isspace(static_cast<unsigned char>(code[q])))
                        ++q;
                    // A variable as the argument, as in text(key), names nothing that could be
                    // checked here.
                    if (q >= code.size() || code[q] != '"') continue;
                    const auto end = code.find('"', q + 1);
                    // A whole literal argument, not the start of a built key.
                    std::size_t after = end + 1;
                    while (after < code.size() &&
                           std::isspace(static_cast<unsigned char>(code[after])))
                        ++after;
                    // After a whole argument comes ")" or ",". In try_text("game_" + ...) a "+"
                    // follows, so the piece "game_" is not taken for a key.
                    if (after >= code.size() || (code[after] != ')' && code[after] != ','))
                        continue;
                    named.insert(code.substr(q + 1, end - q - 1));
                }
            }
        }
    }
    // Both keys are named in strings.cpp, one through text_with and one through text. Finding them
    // shows that the search reached the sources; with an empty set the loop below would pass
    // without checking anything.
    EXPECT_TRUE(named.contains("release_version"));
    EXPECT_TRUE(named.contains("game_61030"));
    // try_text lets the loop report all absent keys in one run, where text would stop the process
    // at the first.
    for (const auto& key : named) EXPECT_TRUE(try_text(key)) << key;
}

}  // namespace
}  // namespace qm::strings
