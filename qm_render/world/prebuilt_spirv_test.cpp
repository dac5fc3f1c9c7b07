// test-labels: pipeline_cache world_frame
// The world's entry points compiled when the program was built: the very words a start's
// compile gives for each assembled text, and found only for the text they were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qm_render/world/character_pipelines.hpp"
#include "qm_render/world/prebuilt_spirv.hpp"
#include "qm_render/world/shader_text.hpp"

namespace qm::world {
namespace {

// The character module is appended by hand; without it the entry count at the end of the first
// test would fall short of the embedded table.
std::vector<gpu::ShaderModuleDescriptor> world_texts() {
    std::vector<gpu::ShaderModuleDescriptor> texts = world_shader_modules();
    texts.push_back(character_module());
    return texts;
}

// Looks up the embedded words of each entry point by label, text, stage and name, then compiles
// the same text now and compares the two word for word. A text edited without a rebuild of the
// table fails at the lookup, a differing compile at the comparison.
TEST(PrebuiltWorldSpirv, EachTextCompiledAtStartGivesTheWordsTheBuildEmbedded) {
    const std::span<const gpu::PrebuiltEntry> prebuilt = prebuilt_world_spirv();
    std::size_t entries = 0;
    for (const gpu::ShaderModuleDescriptor& text : world_texts()) {
        for (const gpu::EntryPoint& entry : text.entry_points) {
            // Counts entry points rather than modules, because the table holds one element for
            // each entry point.
            ++entries;
            SCOPED_TRACE(text.label + " " + entry.name);
            const gpu::PrebuiltEntry* built =
                gpu::find_prebuilt(prebuilt, text.label, text.glsl, entry.stage, entry.name);
            // Fatal, since built is dereferenced further down.
            ASSERT_NE(built, nullptr);
            const auto words = gpu::compile_glsl(text.label, text.glsl, entry.stage, entry.name);
            ASSERT_TRUE(words.has_value()) << words.error();
            EXPECT_TRUE(std::ranges::equal(*words, built->words));
        }
    }
    // Nothing embedded beyond the texts a world renderer makes.
    EXPECT_EQ(prebuilt.size(), entries);
}

// Starts from a key that must be found and changes one part of it per row, so a failing row names
// the part the lookup ignored.
TEST(PrebuiltWorldSpirv, OnlyTheTextTheyWereMadeFromFindsThem) {
    const gpu::ShaderModuleDescriptor post = post_module();
    const gpu::EntryPoint& entry = post.entry_points.front();
    const auto other_stage = entry.stage == gpu::ShaderStage::vertex ? gpu::ShaderStage::fragment
                                                                      : gpu::ShaderStage::vertex;
    // The last byte is swapped for one that surely differs, and the length stays the same, so
    // comparing lengths alone would not pass. The text must not be empty for back() to be valid.
    std::string changed = post.glsl;
    changed.back() = changed.back() == ' ' ? '\t' : ' ';
    struct Case {
        const char* what;
        std::string label;
        std::string glsl;
        gpu::ShaderStage stage;
        std::string entry;
        bool found;
    };
    const std::vector<Case> cases = {
        {"the text itself", post.label, post.glsl, entry.stage, entry.name, true},
        {"one byte changed", post.label, changed, entry.stage, entry.name, false},
        {"another module's label", "terrain", post.glsl, entry.stage, entry.name, false},
        {"another stage", post.label, post.glsl, other_stage, entry.name, false},
        {"an entry the text lacks", post.label, post.glsl, entry.stage, entry.name + "_x", false},
    };
    for (const Case& c : cases) {
        const gpu::PrebuiltEntry* built = gpu::find_prebuilt(prebuilt_world_spirv(), c.label, c.glsl, c.stage, c.entry);
        EXPECT_EQ(built != nullptr, c.found) << c.what;
    }
    // An empty table gives null even for the key that the first row finds.
    EXPECT_EQ(gpu::find_prebuilt({}, post.label, post.glsl, entry.stage, entry.name), nullptr) << "no table";
}

}  // namespace
}  // namespace qm::world
