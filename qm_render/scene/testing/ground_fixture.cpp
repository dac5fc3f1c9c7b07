/*
 * Builds small trees, tiles and a continent from plain numbers, and reads a ground mesh back as
 * pixels so that a test can compare bytes. Trees are made in two steps: a species carries the
 * meshes, canopy and litter, and an instance refers to it by code and is added to a tile's chunk
 * list. The capture draws with its own shader pair, submits the work and then reads the target
 * texture.
 */
#include "qm_render/scene/testing/ground_fixture.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/shader.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"
#include "qm_render/scene/testing/forest_fixture.hpp"

namespace qm::testing {

namespace {

// The bend goes into packed from bit 8 up and the low byte stays 0, so a bend of 200 is stored as
// 51200. A bend of 0 makes the vertex rigid.
foliage::FoliageVertex vertex(float x, float y, float z, std::uint32_t bend, std::uint16_t clump) {
    foliage::FoliageVertex v;
    v.position = {x, y, z};
    v.packed = bend << 8;
    v.clump = clump;
    return v;
}

// Vertices 0 to 3 are the ring, 4 is the high rigid one and 5 to 7 are the leaf. A foot radius
// taken from all rigid vertices would come out wrong: with a trunk of 0.5 the high vertex lies at
// x = 2.5.
foliage::FoliageLevel tree_level(float trunk) {
    foliage::FoliageLevel level;
    // The trunk: four rigid vertices round the foot, and one rigid vertex higher up that lies
    // farther out but above the foot.
    for (const auto& [x, z] :
         {std::pair{trunk, 0.0f}, {0.0f, trunk}, {-trunk, 0.0f}, {0.0f, -trunk}}) {
        level.vertices.push_back(vertex(x, 0.0f, z, 0, foliage::kWoodClump));
    }
    level.vertices.push_back(vertex(3.0f * trunk + 1.0f, 2.0f, 0.0f, 0, foliage::kWoodClump));
    // A leaf at the foot that the wind bends: not part of the foot.
    level.vertices.push_back(vertex(5.0f, 0.5f, 0.0f, 200, 0));
    level.vertices.push_back(vertex(5.0f, 0.5f, 1.0f, 200, 0));
    level.vertices.push_back(vertex(6.0f, 0.5f, 0.0f, 200, 0));
    // Two wood triangles share the high vertex 4, then comes the leaf. The wood must come first,
    // because wood_end = 6 closes its range of indices and the one leaf clump runs on to 9.
    level.indices = {0, 1, 4, 2, 3, 4, 5, 6, 7};
    level.wood_end = 6;
    level.clump_ends = {9};
    return level;
}

// Both stages share one source, each behind its own QM_ENTRY macro. Dividing by 64.5 is half of
// the 129 pixel target: sample 0 becomes 0.5 / 64.5 - 1, the centre of the first pixel, and sample
// 128 gives the same distance from the other edge. Y is negated because clip space points up while
// rows count down.
constexpr const char* kCaptureShader = R"(#version 450
#ifdef QM_ENTRY_vs_ground
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 normal;
layout(location = 2) in uvec4 layers;
layout(location = 3) in vec4 weights;
layout(location = 4) in vec4 extra;
layout(location = 0) out vec4 colour_out;
void vs_ground() {
    // Sample (c, r) at (4c, 4r) to the centre of pixel (c, r); rows from the top.
    vec2 pixel = position.xz / 4.0 + 0.5;
    gl_Position = vec4(pixel.x / 64.5 - 1.0, 1.0 - pixel.y / 64.5, 0.0, 1.0);
    gl_PointSize = 1.0;
    // The other attributes are read so that the layout is checked whole; they add nothing.
    colour_out = extra + 0.0 * (normal + weights + vec4(layers));
}
#endif
#ifdef QM_ENTRY_fs_ground
layout(location = 0) in vec4 colour_in;
layout(location = 0) out vec4 colour;
void fs_ground() {
    colour = colour_in;
}
#endif
)";

}  // namespace

foliage::FoliageSet tree_species(std::uint16_t code, const TreeShape& shape) {
    foliage::FoliageSet set = species_with(code, {.plant_class = shape.plant_class,
                                                  .variants = shape.variants,
                                                  .canopy_radius = shape.crown,
                                                  .size = shape.size});
    set.variants.assign(shape.variants,
                        {foliage::CanopyShape{{0.0f, 3.0f, 0.0f}, shape.crown, 1.0f}});
    set.litter_code = shape.shade;
    set.litter_amounts.fill(shape.litter);
    foliage::LitterMesh mesh;
    mesh.points = {{0.0f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.2f}};
    // One byte for each point. The second and third differ from the default class of 77, so
    // reading the wrong point shows up.
    mesh.point_bytes = {shape.litter_class, 3, 4};
    mesh.indices = {0, 1, 2};
    set.litter_meshes = {mesh};
    // Overwrites the empty meshes from species_with, so each variant has the same single level at
    // every stage.
    for (auto& stage : set.stages) {
        stage = foliage::StageMeshes(shape.variants, {tree_level(shape.trunk)});
    }
    return set;
}

scene::PlantInstance tree_at(std::uint16_t code, float x, float z, std::uint8_t stage,
                             float scale) {
    scene::PlantInstance tree;
    tree.x = x;
    tree.z = z;
    tree.scale = scale;
    tree.code = code;
    tree.stage = stage;
    return tree;
}

// Appends to the list in the tile only; with no device at hand, nothing is uploaded here.
void plant(gpu::TileGpu& tile, const scene::PlantInstance& tree) {
    tile.chunk_lists[plant::chunk_of(tree.x, tree.z)].push_back(tree);
}

std::vector<scene::SceneTile> flat_tiles(std::int32_t from, std::int32_t to) {
    std::vector<scene::SceneTile> tiles;
    // Both ends are included: from -1 to 1 gives nine tiles, starting (-1, -1), (-1, 0), (-1, 1).
    // A range with from above to gives none.
    for (std::int32_t x = from; x <= to; ++x) {
        for (std::int32_t z = from; z <= to; ++z) tiles.push_back(bare_tile({x, z}));
    }
    return tiles;
}

gpu::ContinentGpu ground_continent(std::vector<scene::SceneTile> tiles,
                                   std::initializer_list<foliage::FoliageSet> species) {
    scene::Scene scene;
    scene.tiles = std::move(tiles);
    // Keyed by the set's own code, so of two sets with the same code the later one stays.
    for (const foliage::FoliageSet& set : species) scene.species[set.species] = set;
    return gpu::plain_continent(std::move(scene));
}

std::vector<std::uint8_t> capture_ground(const gpu::Device& device, const gpu::GpuMesh& mesh) {
    using namespace gpu;
    auto module = device.create_shader_module(
        {"ground capture",
         kCaptureShader,
         {{"vs_ground", ShaderStage::vertex}, {"fs_ground", ShaderStage::fragment}}});
    // EXPECT with a return stands in for ASSERT, which needs a function returning void. A failure
    // therefore yields an empty vector, and the caller's comparison fails as well.
    EXPECT_TRUE(module.has_value()) << module.error();
    if (!module) return {};
    using F = VertexFormat;
    // The stride, offsets and locations must match TerrainVertex. There is no blending, so an
    // extra byte such as 128 is read as 128 / 255 and stored as 128 again.
    auto pipeline = device.create_render_pipeline(
        {.label = "ground capture",
         .layout = device.create_pipeline_layout({"ground capture", {}}),
         .vertex = {*module,
                    "vs_ground",
                    {{28,
                      VertexStepMode::vertex,
                      {{F::float32x3, 0, 0},
                       {F::snorm8x4, 12, 1},
                       {F::uint8x4, 16, 2},
                       {F::unorm8x4, 20, 3},
                       {F::unorm8x4, 24, 4}}}}},
         .primitive = {.topology = PrimitiveTopology::point_list},
         .fragment = FragmentState{*module, "fs_ground", {{TextureFormat::rgba8unorm}}}});
    EXPECT_TRUE(pipeline.has_value()) << pipeline.error();
    if (!pipeline) return {};
    auto target =
        device.create_texture({.label = "ground capture",
                               .size = {129, 129, 1},
                               .format = TextureFormat::rgba8unorm,
                               .usage = TextureUsage::render_attachment | TextureUsage::copy_src});
    EXPECT_TRUE(target.has_value());
    if (!target) return {};
    auto encoder = device.create_command_encoder({"ground capture"});
    {
        // The inner block destroys the pass before the encoder is finished.
        auto pass = encoder.begin_render_pass(
            {.label = "ground capture",
             .color_attachments = {{.view = target->create_view(), .clear_value = {0, 0, 0, 0}}}});
        pass.set_pipeline(*pipeline);
        pass.set_vertex_buffer(0, mesh.vertex_buffer);
        pass.set_index_buffer(mesh.index_buffer, IndexFormat::uint32);
        // Points are drawn through the index list, not the vertex list, so a vertex that no
        // triangle uses leaves no mark. One shared by several triangles just writes the same pixel
        // again.
        pass.draw_indexed(mesh.index_count);
    }
    device.queue().submit(encoder.finish());
    return gpu::testing::read_texture(device, *target);
}

}  // namespace qm::testing
