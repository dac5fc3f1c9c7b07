// test-labels: pipeline_cache world_frame gpu
// The world's pipelines made side by side and through the kept cache: the same pipelines in
// the same places and the same sample frame as when made one after another without a cache,
// and an unsound cache file passed over with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/scene/load.hpp"
#include "qm_render/world/character_pipelines.hpp"
#include "qm_render/world/pipeline_store.hpp"
#include "qm_render/world/prebuilt_spirv.hpp"
#include "qm_render/world/shader_text.hpp"
#include "qm_render/world/testing/world_fixture.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::world {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Both sides are handed to the renderer's makers and fix the size of the picture compared below:
// 160 x 90 pixels of 4 bytes is 57600 bytes.
constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 90;

// The pack is written once, on the first call, and its folder lives until the program ends, so
// later calls only return the path. A failed write is remembered in `written` and reported again
// by each caller.
const fs::path& sample_pack() {
    static const qm::testing::TempFolder folder;
    static const bool written = packgen::write_sample_pack(folder.path()).has_value();
    EXPECT_TRUE(written);
    return folder.path();
}

// What one file of lines holds.
std::string lines_of(std::FILE* log) {
    // The stream stands at its end after the writes, so it has to go back to the start before
    // reading.
    std::rewind(log);
    std::string text;
    // `c` stays an int until after the test against EOF, so a byte of 0xFF is not taken for the
    // end.
    for (int c = std::fgetc(log); c != EOF; c = std::fgetc(log)) text += static_cast<char>(c);
    return text;
}

// Every pipeline's label in its place, in the order of the renderer's slots.
std::vector<std::string> slot_labels(const WorldRenderer& r) {
    const ScenePipelines& s = r.scene_pipelines();
    std::vector<std::string> labels;
    // The order here has to match the `slots` list of the first test. Two pipelines put into each
    // other's place then show as two wrong labels.
    for (const gpu::RenderPipeline* p :
         {&s.terrain, &s.terrain_shadow, &s.foliage, &s.foliage_shadow, &s.grass_and_litter, &s.far_forest, &s.parts,
          &s.parts_shadow, &s.cover_through_window, &s.water, &s.ground_arc, &s.solids, &s.overview, &s.globe,
          &r.post_pipeline(), &s.foliage_through_window, &r.character_pipelines()->lit,
          &r.character_pipelines()->shadow, &r.character_pipelines()->outline})
        labels.push_back(p->label());
    return labels;
}

// Lets a test swap in a renderer it made itself, through `renderer_`, and draw the same scene with
// each one so that the pictures can be compared byte for byte.
class KeptPipelines : public WorldTest {
protected:
    void TearDown() override {
        // The renderer goes before the base class takes down what it holds.
        renderer_.reset();
        WorldTest::TearDown();
    }
    // The sample continent by the camp, drawn by the present renderer.
    Pixels sample_frame() {
        auto scene = scene::load_checked(sample_pack(), {0, 0}, 1);
        EXPECT_TRUE(scene.has_value());
        // A helper that returns a value cannot use ASSERT, so it reports and returns empty pixels.
        // The caller's check of the first picture's size, or the comparison with that picture,
        // then fails as well.
        if (!scene) return {};
        auto continent = gpu::build_continent_gpu(renderer().gpu_context(), std::move(*scene), false, 0, 0);
        // The message is only evaluated when the check fails, so `error()` is not asked of a
        // continent that was built.
        EXPECT_TRUE(continent.has_value()) << continent.error();
        if (!continent) return {};
        // The continent is moved into the present renderer and goes with it, which is why each
        // call loads and builds it afresh.
        renderer().install_continent(std::move(*continent));
        CameraView camera;
        camera.eye = {230.0, 13.0, 275.0};
        camera.yaw = -1.5708;
        camera.pitch = -0.05;
        return frame(camera, clear_noon());
    }
    // A start through the cache in `folder`, with the lines it gave.
    std::string kept_start(const fs::path& folder) {
        // A temporary file that vanishes when closed, so the lines are read out before the fclose.
        std::FILE* log = std::tmpfile();
        // With the words the build compiled, as the program starts.
        auto made = create_world_renderer_kept(device(), gpu::TextureFormat::rgba8unorm_srgb, kWidth, kHeight, false,
                                               folder, log, prebuilt_world_spirv());
        const std::string lines = lines_of(log);
        std::fclose(log);
        EXPECT_TRUE(made.has_value()) << made.error();
        // Emplacing destroys the renderer held before. After a failed start the earlier one, if
        // there was one, stays.
        if (made) renderer_.emplace(std::move(*made));
        return lines;
    }
};

// The serial renderer gives the reference picture. Two starts through one folder follow: the first
// finds no store and leaves one, the second has to read it without a word. Labels and pixels are
// checked after each.
TEST_F(KeptPipelines, EveryRoadGivesTheSamePipelinesInTheirPlacesAndTheSameSampleFrame) {
    const std::vector<std::string> slots = {
        "terrain", "terrain shadow", "foliage", "foliage shadow", "grass and litter", "far forest", "parts",
        "parts shadow", "cover through the window", "water", "ground arc", "solids", "overview", "globe", "post",
        "foliage through the window", "character", "character shadow", "character outline"};
    // Today's road: one after another on this thread, no cache, every text compiled here.
    auto serial = create_world_renderer(device(), gpu::TextureFormat::rgba8unorm_srgb, kWidth, kHeight, false,
                                        WorldBuild{.workers = 1});
    ASSERT_TRUE(serial.has_value()) << serial.error();
    renderer_.emplace(std::move(*serial));
    EXPECT_EQ(slot_labels(renderer()), slots);
    const Pixels before = sample_frame();
    // This stops the test if the reference is empty, since two empty pictures would compare equal
    // further down.
    ASSERT_EQ(before.rgba.size(), std::size_t{kWidth} * kHeight * 4);

    const qm::testing::TempFolder home;
    const fs::path folder = home.path() / "cache" / "Quillmoor";
    EXPECT_EQ(kept_start(folder), "world pipeline cache ignored: " + std::string(kStoreMissing) + "\n");
    // Reading the store back with this device's identity shows that the first start wrote one that
    // will be accepted.
    const StoredPipelines first = read_pipeline_store(folder, gpu::pipeline_cache_identity(device()));
    EXPECT_FALSE(first.ignored.has_value()) << *first.ignored;
    EXPECT_EQ(slot_labels(renderer()), slots);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both pictures.
    EXPECT_TRUE(sample_frame().rgba == before.rgba) << "the first start, side by side";

    EXPECT_EQ(kept_start(folder), "") << "the second start reads the first one's cache";
    EXPECT_EQ(slot_labels(renderer()), slots);
    EXPECT_TRUE(sample_frame().rgba == before.rgba) << "the second start, through the cache";
}

// Each case spoils the cache folder in its own way, then checks the lines logged, that a frame can
// still be recorded, and whether a readable store has taken the place of the bad one.
TEST_F(KeptPipelines, AnUnsoundCacheGivesItsLinesAndTheWorldStartsAsWithout) {
    struct Case {
        const char* what;
        // ASSERT needs a function returning void, and a failure in here leaves only this function,
        // not the test.
        void (*make)(const fs::path& folder);
        std::string lines;  // "{folder}" stands for the cache folder
        // Whether a good store can be read from the folder after the start.
        bool replaced;
    };
    const std::string ignored = "world pipeline cache ignored: ";
    const std::string not_written = "world pipeline cache not written: ";
    const std::string name(kPipelineStoreName);
    // The third case puts a plain file where the parent folder belongs, so neither reading nor
    // writing can work. Its text stops after the "not written" words, because the rest of that
    // line is not pinned down.
    const Case cases[] = {
        {"one flipped byte",
         [](const fs::path& f) {
             fs::create_directories(f);
             // A well-formed store is built first, so the one inverted bit is all that is wrong
             // with it.
             std::string bytes = pipeline_store_bytes(std::vector<std::uint8_t>(64, 9));
             bytes.back() ^= 0x04;
             ASSERT_TRUE(files::write_file(f / kPipelineStoreName, bytes));
         },
         ignored + std::string(kStoreDamaged) + "\n", true},
        {"a folder of the user's in its place",
         [](const fs::path& f) {
             fs::create_directories(f / kPipelineStoreName);
             ASSERT_TRUE(files::write_file(f / kPipelineStoreName / "mine", "keep"));
         },
         ignored + std::string(kStoreFolder) + "\n" + not_written + "{folder}/" + name + ": " +
             std::string(kStoreFolder) + "\n",
         false},
        {"a cache folder that cannot be made",
         [](const fs::path& f) { ASSERT_TRUE(files::write_file(f.parent_path(), "a file")); },
         ignored + "{folder}/" + name + ": Not a directory\n" + not_written, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case keeps one case's files from the next.
        const qm::testing::TempFolder home;
        const fs::path folder = home.path() / "cache" / "Quillmoor";
        c.make(folder);
        std::string lines = kept_start(folder);
        std::string want = c.lines;
        // The 8 is the length of "{folder}". The loop ends because the folder's own path does not
        // contain that mark.
        for (std::size_t at; (at = want.find("{folder}")) != std::string::npos;) want.replace(at, 8, folder.string());
        EXPECT_TRUE(lines.starts_with(want)) << lines;
        // Expected text without a closing newline breaks off inside a line, so that line is added
        // to the count: the third case holds one newline and expects two lines.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), std::count(want.begin(), want.end(), '\n') +
                                                                    (want.ends_with('\n') ? 0 : 1));
        ASSERT_TRUE(renderer_.has_value());
        EXPECT_TRUE(renderer().record_frame(level_camera(), clear_noon(), FrameTarget::of(make_target())).has_value());
        const StoredPipelines after = read_pipeline_store(folder, gpu::pipeline_cache_identity(device()));
        EXPECT_EQ(!after.ignored.has_value(), c.replaced);
        // Without this the next case could pass its `has_value` check on this case's renderer.
        renderer_.reset();
    }
}

// The shader compiler runs on several threads at once while the world is built.
TEST(WorldShaderTexts, CompiledSideBySideTheyGiveTheSameWordsAsOneAfterAnother) {
    std::vector<gpu::ShaderModuleDescriptor> texts = world_shader_modules();
    texts.push_back(character_module());
    struct Entry {
        const gpu::ShaderModuleDescriptor* text;
        gpu::EntryPoint entry;
    };
    // Entries point into `texts`, so nothing may be added to `texts` from here on.
    std::vector<Entry> entries;
    for (const auto& t : texts)
        for (const auto& e : t.entry_points) entries.push_back({&t, e});
    // A failed compile becomes an empty list. The serial pass rejects empty lists, so a failure on
    // a thread shows up as a difference.
    const auto compile = [](const Entry& e) {
        auto words = gpu::compile_glsl(e.text->label, e.text->glsl, e.entry.stage, e.entry.name);
        return words ? *words : std::vector<std::uint32_t>{};
    };
    std::vector<std::vector<std::uint32_t>> alone;
    for (const Entry& e : entries) {
        alone.push_back(compile(e));
        ASSERT_FALSE(alone.back().empty()) << e.entry.name;
    }
    // Sized beforehand, so each thread writes its own elements and no lock or regrowth is
    // involved.
    std::vector<std::vector<std::uint32_t>> together(entries.size());
    {
        // The threads join when this scope closes, before the results are read.
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // Thread t takes every fourth entry from t on: with ten entries, thread 1 compiles
                // 1, 5 and 9. No index is taken twice.
                for (std::size_t i = t; i < entries.size(); i += 4) together[i] = compile(entries[i]);
            });
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(together[i] == alone[i]) << entries[i].text->label << " " << entries[i].entry.name;
}

}  // namespace
}  // namespace qm::world
