// test-labels: gpu pipeline_cache
#include "qm_render/gpu/pipeline_cache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/gpu/testing/test_shaders.hpp"

namespace qm::gpu {
namespace {

using testing::GpuTest;

// A made-up identity whose bytes make the corruptions below real changes: the vendor id is stored
// as 05 00 01 00, and the last UUID byte is 15 × 13 + 1 = 196, not 0xFF.
PipelineCacheIdentity some_device() {
    PipelineCacheIdentity id;
    id.vendor_id = 0x10005;
    id.device_id = 7;
    for (std::size_t i = 0; i < id.uuid.size(); ++i) id.uuid[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return id;
}

// Starts from 32 header bytes plus 100 of payload and, case by case, cuts the data short or
// changes one byte, so that each refusal has a single cause.
TEST(PipelineCacheHeader, OnlyAWholeVersionOneHeaderOfThisDeviceMatches) {
    const PipelineCacheIdentity id = some_device();
    const auto header = pipeline_cache_header(id);
    std::vector<std::uint8_t> sound(header.begin(), header.end());
    sound.resize(sound.size() + 100, 0xAB);  // the driver's own data after its header
    struct Case {
        const char* what;
        std::size_t at;  // byte changed, or past the end for none
        std::uint8_t value;
        std::size_t keep;  // bytes kept
        bool matches;
    };
    // Setting byte 1 to 1 turns the little-endian length 32 into 32 + 256 = 288, more than the 132
    // bytes present. Byte 40 lies in the payload, which the check does not look at, so that case
    // still matches.
    const Case cases[] = {
        {"sound", ~std::size_t{0}, 0, sound.size(), true},
        {"the header alone", ~std::size_t{0}, 0, 32, true},
        {"shorter than a header", ~std::size_t{0}, 0, 31, false},
        {"a header length below 32", 0, 31, sound.size(), false},
        {"a header length past the data", 1, 1, sound.size(), false},
        {"version 2", 4, 2, sound.size(), false},
        {"another vendor", 8, 0x02, sound.size(), false},
        {"another device", 12, 8, sound.size(), false},
        {"another cache UUID", 31, 0xFF, sound.size(), false},
        {"the data after the header differs", 40, 0, sound.size(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> data(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(c.keep));
        // The largest size_t stands for no change, as it is past the end of any data; the test
        // also keeps the write inside a shortened buffer.
        if (c.at < data.size()) data[c.at] = c.value;
        EXPECT_EQ(pipeline_cache_matches(data, id), c.matches);
    }
}

// Gives each test one module compiled before any batch and one pipeline layout, so that batches
// can mix finished and pending modules.
class PipelineBatch : public GpuTest {
protected:
    void SetUp() override {
        // The base fixture has to run first, because the lines below use its device.
        GpuTest::SetUp();
        auto module = device().create_shader_module(testing::triangle_shader());
        ASSERT_TRUE(module.has_value()) << module.error();
        module_ = *module;
        layout_ = device().create_pipeline_layout(
            {"triangle",
             {device().create_bind_group_layout(
                 {"tint", {{0, ShaderStage::fragment, BufferBindingLayout{BufferBindingType::uniform}}}})}});
    }
    // Builds a descriptor over the fixture's module; tests swap in pending modules or pass a
    // fragment entry that does not exist to force a failure. The stride of 8 is one float32x2
    // position, and depth, primitive and multisample state keep their defaults.
    RenderPipelineDescriptor triangle(std::string label, std::string fragment_entry = "fs_triangle") {
        return {.label = std::move(label),
                .layout = *layout_,
                .vertex = {*module_, "vs_triangle", {{8, VertexStepMode::vertex, {{VertexFormat::float32x2, 0, 0}}}}},
                .fragment = FragmentState{*module_, std::move(fragment_entry), {{TextureFormat::rgba8unorm_srgb}}}};
    }
    std::optional<ShaderModule> module_;
    // Optional because a PipelineLayout cannot be default-constructed and the device to make it
    // exists only in SetUp.
    std::optional<PipelineLayout> layout_;
};

// No module descriptors are passed here, so each pipeline counts as independent of the batch's
// modules and the job list holds pipelines alone.
TEST_F(PipelineBatch, PipelinesComeInTheOrderAskedThroughTheCacheAndTheFirstFailureInThatOrderIsTheResult) {
    const PipelineCache cache = create_pipeline_cache(device(), {});
    const std::vector<std::uint8_t> empty = cache.data();
    // Even a cache that has served no pipeline must return a complete header for this device.
    EXPECT_TRUE(pipeline_cache_matches(empty, pipeline_cache_identity(device())));

    std::vector<RenderPipelineDescriptor> wanted;
    for (int i = 0; i < 9; ++i) wanted.push_back(triangle("triangle " + std::to_string(i)));
    // One worker covers the serial path, 4 share the nine jobs, and 32 are more than there are
    // jobs. The labels checked below would expose results stored in order of completion.
    for (const unsigned workers : {1u, 4u, 32u}) {
        SCOPED_TRACE(workers);
        auto made = create_modules_and_pipelines(device(), {}, {}, wanted, {.workers = workers, .cache = &cache});
        ASSERT_TRUE(made.has_value()) << made.error();
        ASSERT_EQ(made->size(), wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ((*made)[i].label(), wanted[i].label);
    }
    // What the cache holds seeds a new one on the same device.
    const std::vector<std::uint8_t> filled = cache.data();
    EXPECT_TRUE(pipeline_cache_matches(filled, pipeline_cache_identity(device())));
    EXPECT_GE(filled.size(), empty.size());
    const PipelineCache seeded = create_pipeline_cache(device(), filled);
    EXPECT_TRUE(create_modules_and_pipelines(device(), {}, {}, wanted, {.workers = 4, .cache = &seeded}).has_value());

    std::vector<RenderPipelineDescriptor> broken = wanted;
    // Two pipelines fail, and with four workers number 6 may fail before number 3. The result must
    // still be number 3, since errors are picked by walking the pipelines in index order.
    broken[3] = triangle("no such entry 3", "fs_none");
    broken[6] = triangle("no such entry 6", "fs_none");
    auto refused = create_modules_and_pipelines(device(), {}, {}, broken, {.workers = 4});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "pipeline \"no such entry 3\": shader \"Test triangle\" has no fragment entry fs_none");
}

// Covers batches of modules with no pipelines: reuse of compiled words, then which of several
// failures is reported.
TEST_F(PipelineBatch, ModulesCompileEachEntryOnceAndNameTheFirstFailure) {
    // Taken after SetUp has already compiled this shader text, so the batch below should add
    // nothing to the compiled count.
    const ShaderCacheStats before = shader_cache_stats(device());
    // The same text twice: the second is the device's compiled words again.
    const std::vector<ShaderModuleDescriptor> twice = {testing::triangle_shader(), testing::triangle_shader()};
    ASSERT_TRUE(create_modules_and_pipelines(device(), twice, pending_shader_modules(twice), {}, {.workers = 1}));
    EXPECT_EQ(shader_cache_stats(device()).compiled, before.compiled);
    // Two modules with two entry points each make 2 × 2 = 4 lookups, all answered from words the
    // device already has.
    EXPECT_EQ(shader_cache_stats(device()).reused, before.reused + 4);

    ShaderModuleDescriptor bad = testing::triangle_shader();
    bad.label = "broken";
    // The guard limits the bad line to the compilation of fs_triangle, so the vertex entry still
    // compiles and the error must name the fragment entry.
    bad.glsl += "\n#ifdef QM_ENTRY_fs_triangle\nnot glsl;\n#endif\n";
    ShaderModuleDescriptor nameless = testing::triangle_shader();
    nameless.label = "nameless";
    nameless.entry_points.clear();
    // The module without entry points is finished before any job starts, so its error exists first
    // in time. The broken module comes earlier in the list, though, and its error is the one
    // expected.
    const std::vector<ShaderModuleDescriptor> texts = {testing::triangle_shader(), bad, nameless};
    auto refused = create_modules_and_pipelines(device(), texts, pending_shader_modules(texts), {}, {.workers = 4});
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("shader \"broken\" fragment entry fs_triangle, line ")) << refused.error();
    // With no entry points and no pipelines the job list is empty, yet the batch must still return
    // and report the module's error.
    const std::vector<ShaderModuleDescriptor> empty = {nameless};
    refused = create_modules_and_pipelines(device(), empty, pending_shader_modules(empty), {}, {.workers = 4});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "shader \"nameless\" names no entry point");
}

// Pipelines are described over modules that have no code yet, then made in the same batch that
// compiles those modules.
TEST_F(PipelineBatch, PipelinesOfPendingModulesStartOnceTheirModulesAreCompiled) {
    ShaderModuleDescriptor second = testing::triangle_shader();
    second.label = "second triangle";
    const std::vector<ShaderModuleDescriptor> texts = {testing::triangle_shader(), second};
    for (const unsigned workers : {1u, 2u, 8u}) {
        SCOPED_TRACE(workers);
        // Made anew for each worker count, since a batch completes its pending modules and the
        // next pass needs uncompiled ones.
        const std::vector<ShaderModule> modules = pending_shader_modules(texts);
        std::vector<RenderPipelineDescriptor> wanted;
        for (int i = 0; i < 6; ++i) {
            RenderPipelineDescriptor d = triangle("pipeline " + std::to_string(i));
            // Vertex stages alternate between modules 0 and 1, and fragment stages change every
            // two pipelines. Pipelines 0 and 4 need only module 0 and are queued after its
            // entries; 1, 2, 3 and 5 also need module 1 and come after that. Pipeline 2 shows why
            // the later module counts: its vertex module is 0 but its fragment module is 1.
            d.vertex.module = modules[i % 2];
            // One of them takes its fragment entry from the module made before the batch.
            if (i != 5) d.fragment->module = modules[(i / 2) % 2];
            wanted.push_back(std::move(d));
        }
        BatchTimes times;
        auto made = create_modules_and_pipelines(device(), texts, modules, wanted, {.workers = workers}, &times);
        ASSERT_TRUE(made.has_value()) << made.error();
        ASSERT_EQ(made->size(), wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ((*made)[i].label(), wanted[i].label);
        // The label is set when the pending module is created and must survive its completion.
        EXPECT_EQ(modules[1].label(), "second triangle");
        // Zero is allowed for the shader time, but six pipelines made by the driver must take
        // measurable time.
        EXPECT_GE(times.shader_ms, 0.0);
        EXPECT_GT(times.driver_ms, 0.0);
        // Once compiled, the modules serve like any other.
        EXPECT_TRUE(device().create_render_pipeline(wanted[0]).has_value());
    }
    // A module that does not compile fails its batch with its own text, and the pipelines
    // that would use it never wait for it.
    ShaderModuleDescriptor broken = testing::triangle_shader();
    broken.label = "broken";
    // This time the vertex entry is the broken one, as the pipeline below takes its vertex stage
    // from this module.
    broken.glsl += "\n#ifdef QM_ENTRY_vs_triangle\nnot glsl;\n#endif\n";
    const std::vector<ShaderModuleDescriptor> bad_texts = {testing::triangle_shader(), broken};
    const std::vector<ShaderModule> modules = pending_shader_modules(bad_texts);
    RenderPipelineDescriptor d = triangle("over the broken module");
    d.vertex.module = modules[1];
    // The pipeline job waits for module 1, whose failure also marks it done, so the call returns.
    // The module's error comes back instead of the pipeline's, because modules are checked first.
    auto refused = create_modules_and_pipelines(device(), bad_texts, modules, std::vector{d}, {.workers = 4});
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("shader \"broken\" vertex entry vs_triangle, line ")) << refused.error();
}

}  // namespace
}  // namespace qm::gpu
