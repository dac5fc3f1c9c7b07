// test-labels: settings
#include "qm_client/settings/account_copy.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_proto/settings/section_check.hpp"

namespace qm::settings {
namespace {

namespace fs = std::filesystem;
using settings_sync::Copy;
using settings_sync::Reply;
using settings_sync::SyncError;
using O = settings_sync::Operation;

// Copies just the characters of the view, with no terminating zero, so "{}" becomes the two bytes
// 123 and 125 that the saved text shows further down.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The version is the one the write is based on. The default 0 matches what `store_interface`
// queues when no file exists yet.
O write_interface(std::string_view value, std::int64_t version = 0) {
    return O{O::WriteSection{"interface", version, bytes(value)}};
}

// Looks at one level only and counts a folder like a file. The order of a directory iterator is
// unspecified, so the result can be compared directly with a list of one name, but a longer list
// would have to be sorted first.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
}

TEST(AccountCopy, ReadingRules) {
    // The two copies differ in version and in value, so a repeated key shows which of its two
    // entries was kept.
    const std::string copy1 = R"({"version":1,"value":[1]})";
    const std::string copy2 = R"({"version":2,"value":[2]})";
    // Pastes the macro text in raw, which lets a case give keys that no writer would produce, such
    // as "007" or "+7", and even an array in place of the map.
    auto with_macros = [](const std::string& macros) {
        return R"({"sections":{},"macros":)" + macros + "}";
    };
    AccountCopy queued;
    // Expected from a text that mixes two spellings of an operation: objects, with "op" in any
    // position, and one plain array that gives the fields in order. The byte 123 is '{', and
    // 0x80000001 is written in the text as decimal 2147483649.
    queued.pending = {O{O::WriteSection{"interface", 3, {123}}}, O{O::DeleteMacro{0x80000001u, 4}},
                      O{O::WriteSection{"action_bar", 0, {}}}};
    AccountCopy characters;
    // A character with an empty macro map keeps its key. The second character stands twice in the
    // text and ends with version 2, because the later entry replaces the whole earlier one.
    characters.characters["north@host:4000/7"] = {};
    characters.characters["south@host:4000/2"] = {{5u, Copy{2, {2}}}};
    AccountCopy numbered;
    // These are the two ends of the u32 range: 0 and 4294967295 are read, while 4294967296 is
    // refused further down and does not wrap round to 0.
    numbered.macros = {{0u, Copy{1, {1}}}, {4294967295u, Copy{2, {2}}}};
    AccountCopy repeated;
    repeated.macros = {{9u, Copy{2, {2}}}};
    repeated.sections = {{"interface", Copy{2, {2}}}};

    struct Case {
        std::string text;
        std::optional<AccountCopy> expected;  // none: refused
    };
    // Repeats are judged by level: inside "sections", "macros" and "characters" the later entry
    // wins, but a second top-level "macros" refuses the whole text. "character_pending" is refused
    // here like any unknown key, since moving it out of an old file is the work of `deserialize`,
    // not of `from_json`. Reads are refused as pending operations. Macro keys must be the exact
    // decimal text, so "-0", " 7" and the empty key fail although a lenient number parser might
    // take some of them.
    const Case cases[] = {
        {R"({"sections":{},"macros":{}})", AccountCopy{}},
        {R"({"pending":[],"characters":{},"macros":{},"sections":{}})", AccountCopy{}},
        {R"({"sections":{},"macros":{},"pending":[)"
         R"({"op":"write_section","section":"interface","version":3,"value":[123]},)"
         R"({"id":2147483649,"version":4,"op":"delete_macro"},)"
         R"(["write_section","action_bar",0,[]]]})",
         queued},
        {R"({"sections":{},"macros":{},"pending":{}})", std::nullopt},
        {R"({"sections":{},"macros":{},"pending":null})", std::nullopt},
        {R"({"sections":{},"macros":{},"pending":[{"op":"read_section"}]})", std::nullopt},
        {R"({"sections":{},"macros":{},"pending":[{"op":"read_macros","character":true,"x":1}]})",
         std::nullopt},
        {R"({"sections":{},"macros":{},"characters":{"north@host:4000/7":{},)"
         R"("south@host:4000/2":{"5":)" +
             copy1 + R"(},"south@host:4000/2":{"5":)" + copy2 + "}}}",
         characters},
        {R"({"sections":{},"macros":{},"characters":{"a":[]}})", std::nullopt},
        {R"({"sections":{},"macros":{},"characters":[]})", std::nullopt},
        {R"({"sections":{},"macros":{},"characters":{"a":{"x":)" + copy1 + "}}}", std::nullopt},
        {with_macros(R"({"0":)" + copy1 + R"(,"4294967295":)" + copy2 + "}"), numbered},
        {R"({"sections":{"interface":)" + copy1 + R"(,"interface":)" + copy2 +
             R"(},"macros":{"9":)" + copy1 + R"(,"9":)" + copy2 + "}}",
         repeated},
        {with_macros(R"({"-1":)" + copy1 + "}"), std::nullopt},
        {with_macros(R"({"-0":)" + copy1 + "}"), std::nullopt},
        {with_macros(R"({"4294967296":)" + copy1 + "}"), std::nullopt},
        {with_macros(R"({"7a":)" + copy1 + "}"), std::nullopt},
        {with_macros(R"({"007":)" + copy1 + "}"), std::nullopt},
        {with_macros(R"({"+7":)" + copy1 + "}"), std::nullopt},
        {with_macros(R"({" 7":)" + copy1 + "}"), std::nullopt},
        {with_macros(R"({"":)" + copy1 + "}"), std::nullopt},
        {with_macros(R"({"7":{"version":1}})"), std::nullopt},
        {with_macros("[]"), std::nullopt},
        {R"({"sections":{}})", std::nullopt},
        {R"({"macros":{}})", std::nullopt},
        {R"({"sections":{},"macros":{},"extra":{}})", std::nullopt},
        {R"({"sections":{},"macros":{},"character_pending":{}})", std::nullopt},
        {R"({"sections":{},"macros":{},"macros":{}})", std::nullopt},
        {R"({"sections":{},"macros":{}} x)", std::nullopt},
        {"[{},{}]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = AccountCopy::from_json(c.text);
        // Has to be an ASSERT: once both sides agree on having a value, the two dereferences below
        // are valid. A mismatch ends the test at that case, and the trace names its text.
        ASSERT_EQ(got.has_value(), c.expected.has_value())
            << (got ? std::string("read") : got.error().message);
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder
// and no file left by another one.
class AccountFile : public ::testing::Test {
  protected:
    // Dereferences without a check, which relies on `folder_` standing in for the user folder;
    // without a user folder `file_path` gives none. Only the name is worked out here, and neither
    // the file nor its parent folder need exist.
    fs::path path() const { return *file_path(7); }
    qm::testing::TempFolder folder_{qm::testing::LocalAppData::here};
};

TEST_F(AccountFile, PathIsUnderTheUserFolder) {
    EXPECT_EQ(file_path(7), folder_.path() / "Quillmoor" / "settings" / "7.json");
    // The largest u64 must come out as an unsigned number; passed through a signed type it would
    // be named "-1.json".
    EXPECT_EQ(file_path(18446744073709551615u)->filename(), "18446744073709551615.json");
}

TEST_F(AccountFile, SavedCopyReadsBackAndLeavesOnlyTheFile) {
    // Fills each of the four stored keys, with the odd shapes among them: a macro with an empty
    // value, one with the character bit set, and a write of a new macro that has no id yet.
    // `character_pending` stays empty because `save` does not write it, and the comparison after
    // reading back would fail on it.
    AccountCopy copy;
    copy.sections["interface"] = Copy{3, bytes("{}")};
    copy.macros[5] = Copy{1, {1, 2}};
    copy.macros[0x8000'0002u] = Copy{4, {}};
    copy.pending = {write_interface("{}", 3), O{O::DeleteMacro{5, 1}},
                    O{O::WriteMacro{false, std::nullopt, 0, {9}}}};
    copy.characters["north@host:4000/7"] = {{0x8000'0001u, Copy{2, {7}}}};
    ASSERT_TRUE(copy.save(path()));  // the folders do not exist yet
    EXPECT_EQ(AccountCopy::deserialize(path()), copy);
    // The temporary file that `save` writes through must be gone after a successful save, or it
    // would be listed here as a second name.
    EXPECT_EQ(names_in(path().parent_path()), std::vector<std::string>{"7.json"});

    const auto text = files::read_file(path());
    ASSERT_TRUE(text);
    // Looks for any blank in the whole text, which works only while no name or key in the copy
    // above contains a space.
    EXPECT_EQ(text->find_first_of(" \n"), std::string::npos);
    // Fixes the order of the keys and the form of values as arrays of byte numbers. Macro ids are
    // written in numeric order: 5 comes before 2147483650, whereas sorted as text the longer id
    // would come first.
    EXPECT_TRUE(text->starts_with(R"({"sections":{"interface":{"version":3,"value":[123,125]}},)"
                                  R"("macros":{"5":)"))
        << *text;

    EXPECT_EQ(AccountCopy{}.serialize(),
              R"({"sections":{},"macros":{},"pending":[],"characters":{}})");
}

TEST_F(AccountFile, UnreadableFilesReadAsEmpty) {
    EXPECT_EQ(AccountCopy::deserialize(path()), AccountCopy{});  // missing
    // `save` makes its own folders, but the texts below are written directly, so the folder must
    // be there first.
    ASSERT_TRUE(files::create_folders(path().parent_path()));
    int n = 0;
    // One bad part spoils the whole file. The fourth text has a good section and the result is
    // still entirely empty, so no half-read copy can be saved over the rest. The last text has the
    // old fifth key with an unknown operation, which makes the file unreadable instead of dropping
    // just those changes.
    for (const char* text : {"", R"({"sections":{},"macros":{},"extra":1})",
                             R"({"sections":{},"macros":{"007":{"version":1,"value":[]}}})",
                             R"({"sections":{"a":{"version":1,"value":[1]}},"macros":[]})",
                             R"({"sections":{},"macros":{},"character_pending":{"n@h/7":[{"op":"nope"}]}})"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(files::write_file(path(), text));
        EXPECT_EQ(AccountCopy::deserialize(path()), AccountCopy{});
        // Set aside whole, so that the next save cannot destroy it, beside those set aside before.
        EXPECT_FALSE(fs::exists(path()));
        // `+=` appends to the file name itself, while `/=` would make a child path. The first file
        // set aside is "7.json.bad", and the later ones, with n from 1 to 4, are "7.json.bad.1" to
        // "7.json.bad.4".
        fs::path aside = fs::path(path()) += ".bad";
        if (n != 0) aside += "." + std::to_string(n);
        EXPECT_EQ(files::read_file(aside), std::optional<std::string>(text));
        ++n;
    }
    // The first file set aside was the empty text. It is still empty after four more, so a later
    // bad file takes a new name and does not replace an older one.
    EXPECT_EQ(files::read_file(fs::path(path()) += ".bad"), std::optional<std::string>(""));
    fs::remove(path());
    // A folder at the file's place also loads as an empty copy, without an error for the caller.
    fs::create_directory(path());
    EXPECT_EQ(AccountCopy::deserialize(path()), AccountCopy{});
}

TEST_F(AccountFile, FailedSavesKeepTheOldFileAndLeaveNoTemporaryFile) {
    // A bare file name has no parent folder, so there is nowhere to put the temporary file; the
    // save is refused with this exact text.
    EXPECT_EQ(AccountCopy{}.save("7.json").error(), "missing cache folder");

    // The rename fails: a folder stands where the file goes.
    ASSERT_TRUE(files::create_folders(path() / "inside"));
    // The folder at the target is not empty, since it holds "inside", so a file cannot be renamed
    // over it. The one name left below is that folder itself, which shows the temporary file was
    // removed on the failing path too.
    EXPECT_FALSE(AccountCopy{}.save(path()));
    EXPECT_EQ(names_in(path().parent_path()), std::vector<std::string>{"7.json"});
}

// A reader of the four keys alone, as a build that knows nothing of the file beside the copy
// reads it: any other key, or one given twice, and the whole file is unreadable.
std::optional<AccountCopy> four_key_read(std::string_view text) {
    // Goes through the top-level members itself, not through `from_json`, so that what `save`
    // wrote is judged by a second reader. It shares only the readers of the parts below.
    const auto doc = json::parse(text);
    if (!doc || !doc->root().is_object()) return std::nullopt;
    AccountCopy out;
    std::set<std::string> seen;
    for (json::Member m : doc->root().members()) {
        const std::string key(m.key());
        // `insert` reports false in `second` for a key seen before, which refuses a repeated
        // top-level key.
        if (!seen.insert(key).second) return std::nullopt;
        // Stays false unless one of the four branches matches and succeeds, so an unknown key and
        // a malformed value both end in the same refusal below.
        bool read = false;
        if (key == "sections") {
            read = json::read_value(m.value(), out.sections).has_value();
        } else if (key == "macros") {
            auto macros = AccountCopy::read_macro_map(m.value());
            if (macros) out.macros = std::move(*macros);
            read = macros.has_value();
        } else if (key == "pending") {
            read = json::read_value(m.value(), out.pending).has_value();
        } else if (key == "characters") {
            auto characters = AccountCopy::read_character_macros(m.value());
            if (characters) out.characters = std::move(*characters);
            read = characters.has_value();
        }
        if (!read) return std::nullopt;
    }
    // "pending" and "characters" may be absent and then stay empty; the other two are required.
    if (!seen.contains("sections") || !seen.contains("macros")) return std::nullopt;
    return out;
}

// What a build of the four keys does with the file when it changes it: reads and rewrites it.
void rewrite_as_four_key_build(const fs::path& path) {
    // An ASSERT in a helper returns from the helper only. After a failure here the calling test is
    // marked failed but goes on with the file as it was.
    const auto text = files::read_file(path);
    ASSERT_TRUE(text);
    auto copy = four_key_read(*text);
    ASSERT_TRUE(copy) << *text;
    json::Writer w;
    w.begin_object();
    w.key("sections");
    json::write_value(w, copy->sections);
    w.key("macros");
    json::write_value(w, copy->macros);
    w.key("pending");
    json::write_value(w, copy->pending);
    w.key("characters");
    json::write_value(w, copy->characters);
    w.end_object();
    ASSERT_TRUE(files::write_file(path, std::move(w).take()));
}

// Three operations that differ from one another, so a lost, doubled or swapped entry shows in a
// comparison of lists. The first two name macros with the character bit set; the third has no id,
// as a new macro does.
const O kCharacterWrite{O::WriteMacro{true, 0x8000'0001u, 2, {1, 2}}};
const O kCharacterDelete{O::DeleteMacro{0x8000'0003u, 1}};
const O kOtherCharacterWrite{O::WriteMacro{true, std::nullopt, 0, {4}}};

TEST_F(AccountFile, EveryFileThisBuildWritesReadsInABuildOfTheFourKeys) {
    AccountCopy plain;
    plain.macros[5] = Copy{1, {1}};
    // Each copy extends the one before: macros only, then the account's pending operations, then a
    // character's macros and changes. Only the last has character changes waiting, so it alone
    // should leave a file beside the copy.
    AccountCopy queued = plain;
    queued.pending = {write_interface("{}", 3), O{O::WriteMacro{false, std::nullopt, 0, {9}}}};
    AccountCopy characters = queued;
    characters.characters["north@host:4000/7"] = {{0x8000'0001u, Copy{2, {7}}}};
    characters.character_pending = {{"north@host:4000/7", {kCharacterWrite, kCharacterDelete}},
                                    {"north@host:4000/9", {kOtherCharacterWrite}}};
    const fs::path beside = character_pending_path(path());
    EXPECT_EQ(beside, path().parent_path() / "7.character_pending.json");
    for (const AccountCopy* copy : {&plain, &queued, &characters}) {
        SCOPED_TRACE(copy->serialize());
        // The file beside must be saved separately because `save` leaves `character_pending` out.
        // For the first two copies the list is empty, so no file may exist afterwards.
        ASSERT_TRUE(save_character_pending(copy->character_pending, beside));
        ASSERT_TRUE(copy->save(path()));
        const auto read = four_key_read(*files::read_file(path()));
        ASSERT_TRUE(read) << "the copy holds the four keys only";
        // The character changes are cleared from the expectation because the copy's own file does
        // not carry them.
        AccountCopy expected = *copy;
        expected.character_pending.clear();
        EXPECT_EQ(*read, expected);

        // Put back, the older build rewrites the copy: the characters' changes are still beside it.
        rewrite_as_four_key_build(path());
        // `deserialize` does not fetch the changes from the file beside for a copy that has just
        // the four keys: `character_pending` comes back empty even while that file holds some.
        // Whoever needs them calls `load_character_pending`.
        EXPECT_EQ(AccountCopy::deserialize(path()), expected);
        EXPECT_EQ(load_character_pending(beside), copy->character_pending);
        EXPECT_EQ(fs::exists(beside), !copy->character_pending.empty()) << "with none waiting the file goes";
    }
}

// The copy as the builds that kept the characters' changes in it wrote it.
std::string five_key_text(const AccountCopy& copy, const CharacterPending& waiting) {
    // Drops the closing brace, adds the fifth key and closes the object again. The leading comma
    // is valid because `serialize` writes its four keys even for an empty copy. The changes come
    // in as a separate argument since `serialize` would leave them out.
    std::string text = copy.serialize();
    text.pop_back();
    return text + R"(,"character_pending":)" + json::write(waiting) + "}";
}

TEST_F(AccountFile, AFiveKeyCopyMovesItsCharacterChangesBesideItWithoutLoss) {
    AccountCopy copy;
    copy.macros[5] = Copy{1, {1}};
    copy.pending = {write_interface("{}", 3)};
    // The second character has an empty list. It appears in none of the results below, so a
    // character without waiting changes is dropped while loading.
    const CharacterPending in_copy{{"north@host:4000/7", {kCharacterWrite, kCharacterDelete}},
                                   {"north@host:4000/8", {}}};
    ASSERT_TRUE(files::create_folders(path().parent_path()));
    const std::string old_text = five_key_text(copy, in_copy);
    const fs::path beside = character_pending_path(path());
    // An earlier move that stopped before the copy was written already holds one of them.
    const CharacterPending moved_before{{"north@host:4000/7", {kCharacterWrite}},
                                        {"north@host:4000/9", {kOtherCharacterWrite}}};
    // The union of both sources: the write held by both appears once, the delete comes from the
    // old copy, and the changes of character 9 come from the file beside.
    const CharacterPending all{{"north@host:4000/7", {kCharacterWrite, kCharacterDelete}},
                               {"north@host:4000/9", {kOtherCharacterWrite}}};

    // The file beside cannot be written: the old copy stays as it was, for the next load.
    ASSERT_TRUE(files::write_file(path(), old_text));
    // A folder with something in it takes the place of the file beside, so replacing it fails. The
    // copy must not be rewritten in that case: its text would lose the fifth key while the changes
    // were stored nowhere else.
    ASSERT_TRUE(files::create_folders(beside / "in_the_way"));
    AccountCopy loaded = AccountCopy::deserialize(path());
    // Compares the bytes, not the parsed content, so even an equivalent rewrite of the old file
    // would fail here.
    EXPECT_EQ(files::read_file(path()), std::optional<std::string>(old_text));
    EXPECT_EQ(loaded.character_pending, (CharacterPending{{"north@host:4000/7", {kCharacterWrite, kCharacterDelete}}}))
        << "the one who loaded it still has them";
    // Cleared so that the rest of the loaded copy can be compared with `copy`, which has no
    // character changes.
    loaded.character_pending.clear();
    EXPECT_EQ(loaded, copy);
    fs::remove_all(beside);

    ASSERT_TRUE(save_character_pending(moved_before, beside));
    loaded = AccountCopy::deserialize(path());
    // The loaded copy holds the merged set, including the change of character 9 that stood only in
    // the file beside, and not merely what the old copy carried.
    EXPECT_EQ(loaded.character_pending, all);
    EXPECT_EQ(load_character_pending(beside), all) << "none twice";
    const auto rewritten = four_key_read(*files::read_file(path()));
    ASSERT_TRUE(rewritten) << "the copy is written again with the four keys";
    EXPECT_EQ(*rewritten, copy);
    // The second load gives an empty `character_pending` although the file beside still holds
    // everything, because the copy's file now has four keys and nothing to move.
    EXPECT_EQ(AccountCopy::deserialize(path()), copy) << "moved once: the next load finds nothing to move";
}

TEST_F(AccountFile, AnUnreadableFileBesideTheCopyGoesAside) {
    const fs::path beside = character_pending_path(path());
    ASSERT_TRUE(files::create_folders(path().parent_path()));
    EXPECT_EQ(load_character_pending(beside), CharacterPending{});  // missing
    // The four texts fail at different depths: the wrong type at the top, a read where only
    // changes may wait, an object in place of a list, and text that breaks off.
    for (const char* text : {"[]", R"({"a":[{"op":"read_section"}]})", R"({"a":{}})", "{"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(files::write_file(beside, text));
        EXPECT_EQ(load_character_pending(beside), CharacterPending{});
        EXPECT_FALSE(fs::exists(beside));
        EXPECT_EQ(files::read_file(fs::path(beside) += ".bad"), std::optional<std::string>(text));
        // Frees the ".bad" name for the next text, so that the check above can look for the same
        // name in each round.
        fs::remove(fs::path(beside) += ".bad");
    }
}

TEST(AccountCopy, QueuingRules) {
    AccountCopy copy;
    EXPECT_EQ(copy.write_section(write_interface(R"({"text_scale":1.5})")), kAccepted);
    // The macro record is empty and gets code 0, the same code that reads get below. A refused
    // operation leaves the queue as it was.
    EXPECT_EQ(copy.write_section(O{O::WriteMacro{false, 5, 1, {}}}), 0);  // record refused
    EXPECT_EQ(copy.write_section(O{O::DeleteMacro{5, 1}}), kAccepted);
    EXPECT_EQ(copy.write_section(O{O::DeleteMacro{5, 2}}), kAccepted);
    EXPECT_EQ(copy.write_section(write_interface(R"({"text_scale":1.25})")), kAccepted);
    // The refusal must come before the old entry is replaced; otherwise this bad value would
    // remove the waiting write of 1.25.
    EXPECT_EQ(copy.write_section(write_interface(R"({"text_scale":9})")), 0);
    // The codes tell the refusals apart: this section name gives 2 although its value is plain
    // JSON, and the value of 65537 bytes after it gives 1.
    EXPECT_EQ(copy.write_section(O{O::WriteSection{"addon.x", 0, bytes("{}")}}), 2);
    EXPECT_EQ(copy.write_section(
                  O{O::WriteSection{"interface", 0, std::vector<std::uint8_t>(65537, ' ')}}),
              1);
    for (const O& read :
         {O{O::ReadSection{"interface"}}, O{O::ReadMacros{true}}, O{O::ReadAccount{}}}) {
        EXPECT_EQ(copy.write_section(read), 0);
    }
    // The two deletes of macro 5 both stay, since only section writes replace one another. The
    // write of 1.25 stands last although the write of 1.5 was queued first: the old entry is
    // removed and the new one goes to the end, so it does not take over the old place.
    const std::vector<O> expected{O{O::DeleteMacro{5, 1}}, O{O::DeleteMacro{5, 2}},
                                  write_interface(R"({"text_scale":1.25})")};
    EXPECT_EQ(copy.pending, expected);
}

TEST(AccountCopy, MergingAnswers) {
    const Copy v3{3, {3}}, v4{4, {4}};
    struct Case {
        const char* name;
        AccountCopy before;
        O operation;
        Reply reply;
        AccountCopy after;
    };
    const auto sections = [](std::optional<Copy> c) {
        AccountCopy a;
        if (c) a.sections["interface"] = *c;
        return a;
    };
    const auto macro_set = [](std::vector<std::pair<std::uint32_t, Copy>> entries) {
        AccountCopy a;
        for (auto& [id, c] : entries) a.macros[id] = c;
        return a;
    };
    const O read_interface{O::ReadSection{"interface"}};
    // Has the character bit set, so the cases can show that a list for one side leaves the macros
    // of the other alone.
    const std::uint32_t character_macro = 0x8000'0003u;
    // A current copy wins when its version is equal or higher: 3 replaces 3, but does not replace
    // 4. Conflict still merges, because the answer carries the server's copy; rate and unavailable
    // change nothing, even with a copy attached. A list without a reason is complete for its side:
    // with 1 and 3 held and 1 and 2 listed, 3 goes and 2 arrives. An empty character list
    // therefore removes the character macros, while a list with a reason removes none. A delete
    // takes effect only when the reply has the id and no reason.
    const Case cases[] = {
        {"equal version replaced", sections(Copy{3, {9}}), read_interface, Reply{.current = v3},
         sections(v3)},
        {"newer local kept", sections(v4), read_interface, Reply{.current = v3}, sections(v4)},
        {"new section", sections(std::nullopt), read_interface, Reply{.current = v3}, sections(v3)},
        {"conflict still merges", sections(Copy{1, {}}), write_interface("{}"),
         Reply{.reason = SyncError::conflict, .current = v4}, sections(v4)},
        {"no current", sections(v3), read_interface, Reply{}, sections(v3)},
        {"rate changes nothing", sections(Copy{1, {}}), read_interface,
         Reply{.reason = SyncError::rate, .current = v4}, sections(Copy{1, {}})},
        {"unavailable changes nothing", macro_set({{1, v3}}), O{O::DeleteMacro{1, 3}},
         Reply{.reason = SyncError::unavailable, .id = 1u}, macro_set({{1, v3}})},
        {"account list", macro_set({{1, v3}, {3, v3}, {character_macro, v3}}),
         O{O::ReadMacros{false}}, Reply{.macros = {{1, v4}, {2, v3}}},
         macro_set({{1, v4}, {2, v3}, {character_macro, v3}})},
        {"character list", macro_set({{1, v3}, {character_macro, v3}}), O{O::ReadMacros{true}},
         Reply{.macros = {}}, macro_set({{1, v3}})},
        {"list with a reason", macro_set({{3, v3}}), O{O::ReadMacros{false}},
         Reply{.reason = SyncError::missing}, macro_set({{3, v3}})},
        {"list keeps newer", macro_set({{1, v4}}), O{O::ReadMacros{false}},
         Reply{.macros = {{1, v3}}}, macro_set({{1, v4}})},
        {"delete confirmed", macro_set({{5, v3}, {6, v3}}), O{O::DeleteMacro{5, 3}},
         Reply{.id = 5u}, macro_set({{6, v3}})},
        {"delete in conflict", macro_set({{5, v3}}), O{O::DeleteMacro{5, 3}},
         Reply{.reason = SyncError::conflict, .id = 5u}, macro_set({{5, v3}})},
        {"reply without id", macro_set({{5, v3}}), O{O::DeleteMacro{5, 3}}, Reply{.current = v4},
         macro_set({{5, v3}})},
        {"new macro numbered", macro_set({}), O{O::WriteMacro{false, std::nullopt, 0, {1}}},
         Reply{.id = 8u, .current = v3}, macro_set({{8, v3}})},
        {"write refused with current", macro_set({{8, Copy{1, {}}}}),
         O{O::WriteMacro{false, 8, 1, {1}}},
         Reply{.reason = SyncError::conflict, .id = 8u, .current = v3}, macro_set({{8, v3}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountCopy copy = c.before;
        // Added to every case, so that a merge reaching into the queue or into the stored
        // characters fails. The stored character uses macro id 1, which several cases also use in
        // `macros`, so mixing up the two maps would show.
        copy.pending = {O{O::DeleteMacro{9, 9}}};
        copy.characters["c"] = {{1, v3}};
        copy.apply_reply(c.operation, c.reply);
        AccountCopy expected = c.after;
        expected.pending = {O{O::DeleteMacro{9, 9}}};  // never touched by a merge
        expected.characters["c"] = {{1, v3}};
        EXPECT_EQ(copy, expected);
    }

    // The whole account: sections merge, absent ones stay, macros as the account's list.
    AccountCopy copy;
    copy.sections = {{"action_bar", v3}, {"interface", v4}};
    copy.macros = {{1, v3}, {character_macro, v3}};
    // The interface section stays at version 4 against the server's 3, and "action_bar" stays
    // though the reply does not name it. Macros behave differently: macro 1 is not listed and
    // goes, while the character macro stays because the list covers the account's macros only.
    copy.apply_reply(
        O{O::ReadAccount{}},
        Reply{.macros = {{2, v3}}, .sections = {{"interface", v3}, {"bindings.touch", v3}}});
    AccountCopy expected;
    expected.sections = {{"action_bar", v3}, {"bindings.touch", v3}, {"interface", v4}};
    expected.macros = {{2, v3}, {character_macro, v3}};
    EXPECT_EQ(copy, expected);
}

TEST_F(AccountFile, AnAnswerRebasesTheNewerWriteAndDropsTheAnsweredOne) {
    AccountCopy copy;
    const O sent = write_interface(R"({"text_scale":1.5})", 8);
    ASSERT_EQ(copy.write_section(sent), kAccepted);
    ASSERT_EQ(copy.write_section(O{O::DeleteMacro{5, 1}}), kAccepted);
    ASSERT_TRUE(copy.save(path()));

    // The answered write is still pending: it goes, the macro delete stays.
    AccountCopy mine;
    // `mine` starts empty and takes its content from the file, so the macro delete queued through
    // `copy` appears in it.
    ASSERT_TRUE(apply_result(&mine, path(), sent, Reply{.current = Copy{9, bytes("{}")}}));
    EXPECT_EQ(mine.pending, (std::vector<O>{O{O::DeleteMacro{5, 1}}}));
    EXPECT_EQ(mine.sections.at("interface").version, 9);
    EXPECT_EQ(AccountCopy::deserialize(path()), mine);

    // A newer write queued while the first travelled takes the new version and stays.
    AccountCopy again;
    ASSERT_EQ(again.write_section(sent), kAccepted);
    ASSERT_TRUE(again.save(path()));
    // The write of 1.25 replaces the waiting one, so the file no longer holds `sent` when its
    // answer arrives. There is then nothing to drop, and the newer write moves to version 9; with
    // its old version the server could take it for a conflict.
    ASSERT_TRUE(store_interface(&again, path(), bytes(R"({"text_scale":1.25})")));
    // `mine` still holds the macro delete from the part above. The reload replaces it with what
    // the file holds, which is why the delete is missing from the expected list.
    ASSERT_TRUE(apply_result(&mine, path(), sent, Reply{.current = Copy{9, bytes("{}")}}));
    EXPECT_EQ(mine.pending, (std::vector<O>{write_interface(R"({"text_scale":1.25})", 9)}));
    EXPECT_EQ(AccountCopy::deserialize(path()), mine);

    // A refused answer rebases nothing; the answered entry still goes.
    AccountCopy third;
    ASSERT_EQ(third.write_section(write_interface("{}", 9)), kAccepted);
    ASSERT_TRUE(third.save(path()));
    // The answered write has version 2 and the waiting one version 9. With equal bytes they still
    // count as different operations, so the waiting one stays. It also keeps version 9 although
    // the section itself moves to 12.
    ASSERT_TRUE(
        apply_result(&mine, path(), write_interface("{}", 2),
                     Reply{.reason = SyncError::conflict, .current = Copy{12, bytes("{}")}}));
    EXPECT_EQ(mine.pending, (std::vector<O>{write_interface("{}", 9)}));
    EXPECT_EQ(mine.sections.at("interface").version, 12);
}

TEST_F(AccountFile, StoringInterfaceSettings) {
    AccountCopy stored;
    stored.sections["interface"] = Copy{6, bytes("{}")};
    ASSERT_TRUE(stored.save(path()));

    AccountCopy mine;
    // The queued write takes version 6 from the section in the stored file; `mine` is empty and
    // has no version to offer. On success `mine` becomes equal to the file.
    ASSERT_TRUE(store_interface(&mine, path(), bytes(R"({"hud_scale":1.25})")));
    EXPECT_EQ(mine.pending, (std::vector<O>{write_interface(R"({"hud_scale":1.25})", 6)}));
    EXPECT_EQ(AccountCopy::deserialize(path()), mine);

    const AccountCopy before = mine;
    // The check refuses the value before anything is saved, so neither the caller's copy nor the
    // file changes. The error text ends with the name of the refusal.
    const auto refused = store_interface(&mine, path(), bytes(R"({"hud_scale":3})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "interface settings refused: Invalid");
    EXPECT_EQ(mine, before);
    EXPECT_EQ(AccountCopy::deserialize(path()), before);

    // A save that fails leaves the caller's copy alone.
    fs::remove(path());
    // The folder makes the file load as empty and the save fail. `mine` must keep its former state
    // and not take over the empty copy with the new write in it.
    ASSERT_TRUE(files::create_folders(path() / "inside"));
    ASSERT_FALSE(store_interface(&mine, path(), bytes("{}")));
    EXPECT_EQ(mine, before);

    // No file yet: version 0.
    AccountCopy fresh;
    // Another account is used because the path of account 7 is now a folder.
    const fs::path other = *file_path(8);
    ASSERT_TRUE(store_interface(&fresh, other, bytes("{}")));
    EXPECT_EQ(fresh.pending, (std::vector<O>{write_interface("{}", 0)}));
}

TEST(AccountCopy, InterfaceSettingsComeFromTheLastPendingWriteElseTheSection) {
    Settings big;
    big.text_scale = 1.5f;
    Settings small;
    small.text_scale = 0.8f;
    AccountCopy copy;
    EXPECT_EQ(interface_from_sections(copy), std::nullopt);
    copy.sections["interface"] = Copy{1, bytes(small.serialize())};
    EXPECT_EQ(interface_from_sections(copy), small);
    // Assigned directly, without the checks of `write_section`, so two interface writes can wait
    // at once. The later one counts: 1.5 from `big`, not 2.0. The "action_bar" write after it is
    // passed over because it belongs to another section.
    copy.pending = {write_interface(R"({"text_scale":2.0})"), O{O::DeleteMacro{1, 1}},
                    write_interface(big.serialize()),
                    O{O::WriteSection{"action_bar", 0, bytes("[]")}}};
    EXPECT_EQ(interface_from_sections(copy), big);
    // A waiting write that does not read gives none. It does not fall back to the section, which
    // still holds the readable `small`.
    copy.pending = {write_interface(R"({"theme":"Night"})")};
    EXPECT_EQ(interface_from_sections(copy), std::nullopt);
    copy.pending.clear();
    // An unknown key is ignored and leaves the defaults, unlike the value of "theme" above, which
    // makes the whole text unreadable.
    copy.sections["interface"] = Copy{1, bytes(R"({"future":1})")};
    EXPECT_EQ(interface_from_sections(copy), Settings{});
}

}  // namespace
}  // namespace qm::settings
