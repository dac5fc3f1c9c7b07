/*
 * Uploads a loaded continent to the GPU and starts the thread that builds characters. Ground,
 * object and palette textures come first because the frame bind group needs views of them, then
 * the species and grass meshes. The scene then moves into the continent's records, and tiles,
 * bodies and the globe are uploaded from there. The first failed upload ends the build with its
 * error, and `build_continent_gpu` follows a successful one with a first pass of the scene meshes.
 */
#include "qm_render/scene/continent_resources.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_render/character/workers.hpp"
#include "qm_render/gear/upload.hpp"
#include "qm_render/scene/continent_upload.hpp"
#include "qm_render/scene/palette_texture.hpp"
#include "qm_render/scene/scene_meshes.hpp"
#include "qm_render/scene/texture_arrays.hpp"
#include "qm_render/scene/tile_gpu_data.hpp"
#include "qm_render/scene/upload_clock.hpp"

namespace qm::gpu {

namespace {

// The build ranges as the character-build thread keeps them, each gear family copied whole.
std::vector<scene::CharacterBuild> copied_build_ranges(const std::vector<scene::CharacterBuild>& builds) {
    // Keeps the order of `builds`. Each copy starts with an empty gear map, which is filled family
    // by family through `copy_gear_family`.
    std::vector<scene::CharacterBuild> out;
    out.reserve(builds.size());
    for (const scene::CharacterBuild& build : builds) {
        scene::CharacterBuild copy{build.start, build.end, {}};
        for (const auto& [code, family] : build.gear) copy.gear.emplace(code, copy_gear_family(family));
        out.push_back(std::move(copy));
    }
    return out;
}

// The dimension is named outright so that a texture with a single layer still gives an array view,
// as bindings 2, 3 and 5 of the frame group use.
TextureView array_view(const Texture& texture) {
    return texture.create_view({.label = texture.label(), .dimension = TextureViewDimension::d2_array});
}

}  // namespace

// Makes both channels in every case and returns the continent's ends: the sender of jobs and the
// receiver of results. The thread runs only if the scene has bodies and at least one build has
// gear.
character::BuildWorkerEnds start_character_builds(const scene::Scene& scene, const BuildWorkerBody& worker) {
    auto [job_sender, job_receiver] = channel::bounded<character::CharacterBuildJob>(character::kBuildJobCapacity);
    auto [result_sender, result_receiver] =
        channel::bounded<character::CharacterBuildResult>(character::kBuildResultCapacity);
    const bool wears_gear = std::any_of(scene.builds.begin(), scene.builds.end(),
                                        [](const scene::CharacterBuild& b) { return !b.gear.empty(); });
    if (scene.bodies && wears_gear) {
        // The thread is detached and nothing here joins it, so it gets its own copies of the build
        // ranges and does not depend on how long the scene lives.
        character::BuildWorkerState state{std::move(job_receiver), std::move(result_sender),
                                          copied_build_ranges(scene.builds), *scene.bodies, scene.faces};
        // `worker` is captured by value because the reference may end before the thread does. The
        // lambda is mutable so that it can move the state out, which makes it good for one call.
        workers::spawn_detached(
            [worker, state = std::move(state)]() mutable { worker(std::move(state)); });
    }
    // Without a thread the receiver and sender end here, which closes both channels.
    return {std::move(job_sender), std::move(result_receiver)};
}

scene::MeshData globe_mesh_data(const zoom::OverviewMesh& mesh) {
    scene::MeshData out;
    // `out.vertices` holds raw bytes, so the room is counted in bytes and the number of vertices
    // is stored separately below.
    out.vertices.reserve(mesh.vertices.size() * sizeof(zoom::OverviewVertex));
    for (const zoom::OverviewVertex& v : mesh.vertices) scene::append_bytes(out.vertices, v);
    out.indices = mesh.indices;
    out.vertex_count = mesh.vertex_count();
    return out;
}

std::expected<ContinentGpu, std::string> create_continent_resources(const WorldGpuContext& context,
                                                                    scene::Scene scene, bool plants_flag,
                                                                    std::uint32_t build_count,
                                                                    const BuildWorkerBody& worker) {
    const Device& device = context.device;
    const auto& pages = scene.library.palettes;

    // These point into `scene`, so they are used up before the scene is moved into the continent.
    std::vector<const formats::Texture*> terrain_layers;
    for (const library::TerrainLayer& layer : scene.library.terrain_layers) terrain_layers.push_back(&layer.texture);
    // Declared outside the block because the bind group needs it later, while the block ends the
    // timer right after the ground upload.
    std::optional<GroundLayers> ground;
    {
        const UploadTimer timer;
        auto made = create_ground_layers(device, terrain_layers);
        if (!made) return std::unexpected(made.error());
        ground = std::move(*made);
    }

    const ObjectTextureList list = object_texture_list(scene);
    auto arrays = create_object_texture_arrays(device, list.textures, pages);
    if (!arrays) return std::unexpected(arrays.error());

    // Composed before the timer starts, so the timer spans the upload and not this work. It draws
    // on the palette pages and on both the ground and the object textures.
    const PaletteImage palette_colours = palette_image(pages, terrain_layers, list.textures);
    // Held in an optional so that it can be ended and started again between steps. An early return
    // ends it too.
    std::optional<UploadTimer> timer(std::in_place);
    auto palette = create_palette_texture(device, palette_colours);
    if (!palette) return std::unexpected(palette.error());

    // The binding numbers have to agree with `context.frame_layout`. All the textures and the size
    // buffer must exist by now, since the group takes them at creation.
    BindGroup frame_group = device.create_bind_group(
        {"frame",
         context.frame_layout,
         {{0, BufferBinding{context.frame_uniforms}},
          {1, palette->texture.create_view({.label = "palette", .dimension = TextureViewDimension::d2})},
          {2, array_view(ground->texture)},
          {3, array_view(arrays->objects)},
          {4, BufferBinding{arrays->sizes}},
          {5, array_view(arrays->sheets)}}});

    const TextureSplit& plan = arrays->contents.plan;
    // The layer counts are raised to at least 1, while `object_textures` and `sheets_placed` keep
    // the true numbers. With no object textures, `object_layers` is 1 and `object_textures` is 0.
    // The globe is filled in at the end.
    ContinentResources resources{
        .frame_group = frame_group,
        .palette = palette->texture,
        .ground_layers = ground->texture,
        .object_textures = arrays->objects,
        .sheet_textures = arrays->sheets,
        .object_sizes = arrays->sizes,
        .sizes = {.palette_width = palette->width,
                  .palette_height = kPaletteRows,
                  .ground_side = ground->side,
                  .ground_layers = ground->layers,
                  .object_side = plan.small_side,
                  .object_layers = static_cast<std::uint32_t>(std::max<std::size_t>(list.textures.size(), 1)),
                  .sheet_side = plan.large_side,
                  .sheet_layers = std::max(plan.large_layers, 1u),
                  .object_textures = static_cast<std::uint32_t>(list.textures.size()),
                  .sheets_placed = plan.large_layers},
        .texture_bytes = palette->bytes + ground->bytes + arrays->texture_bytes,
        .shared_first_layer = list.shared_first_layer,
        .globe = std::nullopt,
    };
    const std::vector<std::uint32_t> tile_first_layer = list.tile_first_layer;
    // `emplace` destroys the running timer before it makes the next, so the palette stretch ends
    // here and the mesh stretch begins.
    timer.emplace();
    auto species_meshes = upload_species_meshes(device, scene.species, list.species_first_layer);
    if (!species_meshes) return std::unexpected(species_meshes.error());
    resources.species_meshes = std::move(*species_meshes);
    auto tufts = upload_grass_tufts(device, scene.library.tufts);
    if (!tufts) return std::unexpected(tufts.error());
    resources.grass_tuft_meshes = std::move(*tufts);
    const std::map<std::uint16_t, std::uint32_t> species_layers = list.species_first_layer;
    timer.reset();

    // `scene` is moved from here on, so the steps below read `continent.scene`. The uploads above
    // that take species and tufts from `scene` have to stay ahead of this line.
    ContinentGpu continent = plain_continent(std::move(scene));
    continent.plants_flag = plants_flag;
    continent.species_layers = species_layers;
    // One index per tuft point, in the order of the library's tufts.
    for (const library::TuftLevel& tuft : continent.scene.library.tufts)
        continent.grass_index_counts.push_back(static_cast<std::uint32_t>(tuft.points.size()));
    const formats::CellColours water = water_colour(continent.scene.planet);
    bool any_overview = false;
    // Slot `t` picks the scene tile, its record and its first texture layer alike, so the tiles
    // must not be reordered after the texture list was made.
    for (std::size_t t = 0; t < continent.scene.tiles.size(); ++t) {
        const scene::SceneTile& tile = continent.scene.tiles[t];
        auto uploaded = upload_tile(continent.tiles[t], device, tile, tile_first_layer[t], water);
        if (!uploaded) return std::unexpected(uploaded.error());
        // One tile with an overview is enough to set this, and the globe mesh below is made
        // accordingly.
        any_overview = any_overview || tile.overview.has_value();
    }

    timer.emplace();
    auto bodies = upload_character_texture(device, context.queue, context.character_texture_layout, continent.scene,
                                           build_count);
    if (!bodies) return std::unexpected(bodies.error());
    continent.default_bodies = std::move(*bodies);
    timer.reset();

    // A scene without a planet gets a placeholder, so there is a globe mesh in either case.
    const overview::Planet planet = continent.scene.planet ? *continent.scene.planet : zoom::placeholder_overview(100000.0);
    // Started after the tiles and bodies, so a failure in those leaves no thread behind. If the
    // globe upload fails, the continent's channel ends are destroyed with it.
    continent.build_link = start_character_builds(continent.scene, worker);
    auto globe = upload_mesh(device, "globe", globe_mesh_data(zoom::globe_mesh(planet, any_overview)));
    if (!globe) return std::unexpected(globe.error());
    resources.globe = std::move(*globe);
    // Set last, so a continent that has resources also has its globe, species meshes and tufts in
    // place.
    continent.resources = std::move(resources);
    return continent;
}

std::expected<ContinentGpu, std::string> build_continent_gpu(const WorldGpuContext& context, scene::Scene scene,
                                                             bool plants_flag, std::uint32_t season,
                                                             std::uint32_t build_count,
                                                             const BuildWorkerBody& worker) {
    // The scene is given away here even when the build fails, and the error is passed on
    // unchanged.
    auto continent = create_continent_resources(context, std::move(scene), plants_flag, build_count, worker);
    if (!continent) return continent;
    FrameStats stats;
    // Runs once before the continent is handed over, so the season's ground is not left to the
    // first frame. The stats serve this call alone and are dropped.
    build_scene_meshes(*continent, context.device, season, {0.0, 0.0, 0.0}, std::numeric_limits<float>::infinity(),
                       stats);
    return continent;
}

}  // namespace qm::gpu
