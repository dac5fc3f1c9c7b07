// test-labels: layers
#include "tools/layers/layers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"

namespace qm::layers {
namespace {

namespace fs = std::filesystem;

// Without QM_SOURCE_DIR the test must run from the root of the source tree.
fs::path source_root() {
    const char* root = std::getenv("QM_SOURCE_DIR");
    return root ? fs::path(root) : fs::path(".");
}

// Creates the parent folders first, as an ofstream does not. The temporary stream closes at the
// end of its statement, so the text is on disk before check_tree reads it.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Turns violations into strings, so that one comparison covers file, line, include and reason, and
// a mismatch prints readably.
std::vector<std::string> described(const Report& report) {
    std::vector<std::string> out;
    for (const auto& v : report.violations) out.push_back(describe(v));
    return out;
}

// Runs the check on the real source tree, so a wrong include anywhere in the program's layers
// fails here.
TEST(Layers, TheProgramsIncludesPointDown) {
    const fs::path root = source_root();
    const Report report = check_tree(root);
    // One failure for each violation, so a single run lists them all.
    for (const auto& v : report.violations) ADD_FAILURE() << describe(v);
    // A check that read nothing would pass anything: every layer folder present was read.
    for (const char* layer : {"qm_core", "qm_proto", "qm_formats", "qm_move", "qm_net",
                              "qm_render", "qm_audio", "qm_client"}) {
        // check_tree skips absent layer folders too, so a tree without one is no failure.
        if (!fs::is_directory(root / layer)) continue;
        SCOPED_TRACE(layer);
        // Paths in the report are relative to the root and so begin with their layer's name.
        EXPECT_TRUE(std::any_of(report.files.begin(), report.files.end(),
                                [&](const std::string& f) { return f.starts_with(layer); }));
    }
}

// Inside the program, a real file copied with an include up qm_client's order fails too.
TEST(Layers, AnIncludeUpTheClientsFoldersInACopyOfARealFileFails) {
    // The target, desktop, stands last in the folder order and update stands before it, so the
    // added line must be refused.
    const fs::path real = source_root() / "qm_client" / "update" / "check.cpp";
    std::ifstream in(real);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty text, so this also catches a wrong source root
    // or a moved file.
    ASSERT_FALSE(text.empty()) << real;
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));

    // The copy stands alone in its tree. Its includes name files that do not exist there, so
    // from_root judges them by their written path.
    testing::TempFolder tree;
    write_file(tree.path() / "qm_client" / "update" / "check.cpp",
               text + "#include \"qm_client/desktop/app.hpp\"\n");
    const Report report = check_tree(tree.path());
    // Comparing the whole list also requires that the file's own includes give no violation.
    EXPECT_EQ(described(report),
              std::vector<std::string>{
                  "qm_client/update/check.cpp:" + std::to_string(lines + 1) +
                  ": includes \"qm_client/desktop/app.hpp\": qm_client/update may not include "
                  "the higher folder qm_client/desktop"});
}

// A real file of the tree, copied with one upward include added, fails naming its line.
TEST(Layers, AnUpwardIncludeInACopyOfARealFileFailsAtItsLine) {
    // The source is at the lowest layer and the target at the highest. Layers are compared before
    // client folders, so the reason names qm_client and not its settings folder.
    const fs::path real = source_root() / "qm_core" / "files.cpp";
    std::ifstream in(real);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << real;
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));

    testing::TempFolder tree;
    write_file(tree.path() / "qm_core" / "files.cpp",
               text + "#include \"qm_client/settings/account_copy.hpp\"\n");
    // The whole list is compared, so the real file's own includes must pass as well.
    EXPECT_EQ(described(check_tree(tree.path())),
              std::vector<std::string>{
                  "qm_core/files.cpp:" + std::to_string(lines + 1) +
                  ": includes \"qm_client/settings/account_copy.hpp\": qm_core may not include "
                  "the higher layer qm_client"});
}

// Each case builds a small tree around one include line and states the exact reason expected, or
// none. The table covers layer order, peers, ways of writing an include, test-side code on both
// ends, and the order of qm_client's folders.
TEST(Layers, EachKindOfIncludeIsJudgedByWhereItLeads) {
    struct Case {
        const char* name;
        // Relative to the tree's root; its first folder decides the layer, and below qm_client the
        // second one decides the client folder.
        const char* file;
        const char* include_line;
        const char* reason;  // empty: allowed
    };
    // The texts must match layers.cpp word for word, so a change to a message there needs the same
    // change here. A new rule fits in as one more row.
    const Case cases[] = {
        {"down two layers", "qm_move/a.cpp", "#include \"qm_proto/json/record.hpp\"", ""},
        {"the top reaches the bottom", "qm_client/a.hpp", "#include \"qm_core/files.hpp\"", ""},
        {"its own layer", "qm_net/a.cpp", "#include \"qm_net/b.hpp\"", ""},
        {"a system header", "qm_core/a.cpp", "#include <vector>", ""},
        {"indented directive", "qm_core/a.cpp", "  #  include \"qm_core/b.hpp\"", ""},
        {"in a comment", "qm_core/a.cpp", "// #include \"qm_client/b.hpp\"", ""},
        {"up one layer", "qm_proto/a.hpp", "#include \"qm_formats/b.hpp\"",
         "qm_proto may not include the higher layer qm_formats"},
        {"up from the peers", "qm_render/a.cpp", "#include \"qm_client/b.hpp\"",
         "qm_render may not include the higher layer qm_client"},
        {"peer to peer", "qm_net/a.cpp", "#include \"qm_render/b.hpp\"",
         "qm_net and qm_render are peers and include none of each other"},
        {"peer to peer the other way", "qm_audio/a.cpp", "#include \"qm_net/b.hpp\"",
         "qm_audio and qm_net are peers and include none of each other"},
        {"bracketed", "qm_core/a.cpp", "#include <qm_move/b.hpp>",
         "qm_core may not include the higher layer qm_move"},
        {"relative", "qm_core/sub/a.cpp", "#include \"../../qm_client/b.hpp\"",
         "qm_core may not include the higher layer qm_client"},
        {"test-only code below", "qm_net/a.cpp", "#include \"qm_core/testing/temp_folder.hpp\"",
         "program code includes test-only code"},
        {"the pack writer", "qm_formats/a.cpp", "#include \"tools/packgen/byte_writer.hpp\"",
         "program code includes test-only code of tools"},
        {"a test may include anything", "qm_core/a_test.cpp", "#include \"qm_client/b.hpp\"", ""},
        {"so may a fuzz target", "qm_proto/a_fuzz.cpp", "#include \"qm_client/b.hpp\"", ""},
        {"and test-only code", "qm_net/testing/a.cpp", "#include \"qm_client/b.hpp\"", ""},
        {"a client folder down its order", "qm_client/walk/a.cpp",
         "#include \"qm_client/play/b.hpp\"", ""},
        {"deeper inside one client folder", "qm_client/walk/frame/a.cpp",
         "#include \"qm_client/walk/receive/b.hpp\"", ""},
        {"the program's main reaches any folder", "qm_client/main.cpp",
         "#include \"qm_client/desktop/b.hpp\"", ""},
        {"a client folder up its order", "qm_client/update/a.cpp",
         "#include \"qm_client/desktop/b.hpp\"",
         "qm_client/update may not include the higher folder qm_client/desktop"},
        {"from the bottom to the top", "qm_client/strings/a.hpp",
         "#include \"qm_client/walk/frame/b.hpp\"",
         "qm_client/strings may not include the higher folder qm_client/walk"},
        {"a client folder up to the program's root", "qm_client/walk/a.hpp",
         "#include \"qm_client/b.hpp\"",
         "qm_client/walk may not include the program's root"},
        {"a folder outside the order", "qm_client/walk/a.cpp",
         "#include \"qm_client/newcomer/b.hpp\"",
         "qm_client/newcomer is not in the order of qm_client's folders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no file of an earlier case is checked again.
        testing::TempFolder tree;
        write_file(tree.path() / c.file, std::string("#pragma once\n") + c.include_line + "\n");
        // The included files exist, so that relative includes resolve as the compiler would.
        write_file(tree.path() / "qm_client" / "b.hpp", "");
        const Report report = check_tree(tree.path());
        if (std::string(c.reason).empty()) {
            // front() on an empty list is not reached, because GoogleTest evaluates the streamed
            // message only when the expectation fails.
            EXPECT_TRUE(report.violations.empty()) << describe(report.violations.front());
        } else {
            // Must be fatal, since front() below needs an element. A failure ends the whole test,
            // leaving the later cases unrun.
            ASSERT_EQ(report.violations.size(), 1u);
            const Violation& v = report.violations.front();
            EXPECT_EQ(v.file, c.file);
            EXPECT_EQ(v.line, 2u);
            EXPECT_EQ(v.reason, c.reason);
        }
    }
}

}  // namespace
}  // namespace qm::layers
