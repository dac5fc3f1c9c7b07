// The collision world's load from a pack folder, as the session's continent loader runs it:
// the manifest, the envelope, the continent, the server tiles of the 3 x 3 around the centre
// and the client tiles that start the trees. An input is the centre tile (two signed bytes,
// x then z) and then the folder's files, each a name (one byte of length, then the name), a
// u32 size and the bytes. Without a "manifest.bin" among them the folder gets the manifest
// that lists its files as they are, so the readers behind the hash checks are reached. A load
// either fails with a reason or gives a world that answers queries.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "qm_core/mover_body.hpp"
#include "qm_move/loading.hpp"
#include "qm_move/platforms.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/queries.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/world.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/temp_folder.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace {

using namespace qm;
using fuzz::require;

constexpr float kTileSize = 512.0f;

// Only plain names land in the folder: none may climb out of it or hide in it.
bool plain_name(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const auto centre_x = static_cast<std::int8_t>(in.byte());
    const auto centre_z = static_cast<std::int8_t>(in.byte());

    const std::filesystem::path folder = fuzz::temp_folder() / "pack";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    bool has_manifest = false;
    while (!in.empty()) {
        const std::string name(fuzz::as_text(in.bytes(in.byte())));
        const auto bytes = in.bytes(in.u32());
        if (!plain_name(name)) continue;
        has_manifest = has_manifest || name == "manifest.bin";
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    if (!has_manifest) (void)packgen::write_folder_manifest(folder);

    session::ContinentLoadJob job;
    job.folder = folder;
    job.tile_x = centre_x;
    job.tile_z = centre_z;
    auto loaded = session::load_collision_world(job);
    if (!loaded) {
        require(!loaded.error().text.empty());
        return 0;
    }
    require(loaded->tile_x == centre_x && loaded->tile_z == centre_z && !loaded->gpu);
    const MoverBody body = move_testing::walker_body();
    for (int dz = -1; dz <= 1; ++dz) {
        for (int dx = -1; dx <= 1; ++dx) {
            const Position p{(static_cast<float>(centre_x + dx) + 0.5f) * kTileSize, 20.0f,
                             (static_cast<float>(centre_z + dz) + 0.5f) * kTileSize};
            (void)move::terrain_sample(loaded->world, p.x, p.z);
            (void)move::ground_below(loaded->world, p, body);
            (void)move::overlaps(loaded->world, p, body.radius, body.height);
        }
    }
    dynamic::pose_platforms(loaded->world, 1u << 16, 2u << 16);
    return 0;
}
