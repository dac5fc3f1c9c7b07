#include "tools/packgen/wearables.hpp"

#include <cmath>

#include "qm_core/result.hpp"
#include "tools/packgen/character_writer.hpp"
#include "tools/packgen/face_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/gear_writer.hpp"

namespace qm::packgen {

namespace {

// Quaternion components that survive the 1/32767 storage exactly.
character::Quaternion stored(int w, int x, int y, int z) {
    return {static_cast<float>(w) / 32767.0f, static_cast<float>(x) / 32767.0f, static_cast<float>(y) / 32767.0f,
            static_cast<float>(z) / 32767.0f};
}

character::BodyPose pose(float lift, character::Quaternion head) {
    return {{0.0f, lift, 0.0f}, stored(32767, 0, 0, 0), {stored(32767, 0, 0, 0), stored(32767, 0, 0, 0), head}};
}

std::vector<std::uint8_t> picture(std::uint16_t side, std::array<std::uint8_t, 4> colour) {
    std::vector<std::uint8_t> texels;
    texels.reserve(std::size_t{side} * side * 4);
    for (std::size_t i = 0; i < std::size_t{side} * side; ++i)
        texels.insert(texels.end(), colour.begin(), colour.end());
    return texels;
}

gear::GearFamily family(std::uint8_t slot, std::vector<std::uint8_t> hidden, std::vector<std::uint8_t> bones,
                        const Quad& quad) {
    gear::GearFamily f;
    f.slot = slot;
    f.hidden_bones = std::move(hidden);
    for (auto& level : f.levels) level = quad_level(bones, 16, {quad});
    return f;
}

}  // namespace

std::uint16_t uv_of(double at, std::uint16_t side) {
    return static_cast<std::uint16_t>(std::lround(at * 65535.0 / side));
}

character::MeshLevel quad_level(std::vector<std::uint8_t> bones, std::uint16_t side, const std::vector<Quad>& quads) {
    character::MeshLevel level;
    level.bones = std::move(bones);
    level.texture_side = side;
    level.texture.assign(std::size_t{side} * side * 4, 0);
    for (const Quad& quad : quads) {
        check(quad.x1 <= side && quad.y1 <= side && quad.x0 < quad.x1 && quad.y0 < quad.y1,
              "a quad lies inside its texture");
        const auto first = static_cast<std::uint16_t>(level.vertices.size());
        // Corners half a texel inside the rectangle, so it covers exactly its own texels.
        const double xs[2] = {quad.x0 + 0.5, quad.x1 - 0.5};
        const double ys[2] = {quad.y0 + 0.5, quad.y1 - 0.5};
        for (int corner = 0; corner < 4; ++corner) {
            character::MeshVertex vertex;
            const int cx = corner & 1;
            const int cy = corner >> 1;
            vertex.position = {static_cast<float>(xs[cx]) / side, 1.0f - static_cast<float>(ys[cy]) / side, 0.0f};
            vertex.normal = {0, 0, 127, 0};
            vertex.bones = {quad.slot, 0, 0, 0};
            vertex.weights = {255, 0, 0, 0};
            vertex.uv = {uv_of(xs[cx], side), uv_of(ys[cy], side)};
            level.vertices.push_back(vertex);
        }
        for (const int k : {0, 1, 2, 2, 1, 3}) level.indices.push_back(static_cast<std::uint16_t>(first + k));
        for (std::uint16_t y = quad.y0; y < quad.y1; ++y) {
            for (std::uint16_t x = quad.x0; x < quad.x1; ++x) {
                const std::size_t at = (std::size_t{y} * side + x) * 4;
                std::copy(quad.colour.begin(), quad.colour.end(),
                          level.texture.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
    return level;
}

Wearables sample_wearables() {
    character::Body body;
    body.code = 1;
    body.height = 1.8f;
    body.skeleton = {
        {"root", character::kRootParent, {0.0f, 0.9f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {"torso", 0, {0.0f, 1.1f, 0.0f}, {0.0f, 1.4f, 0.0f}},
        {"head", 1, {0.0f, 1.5f, 0.0f}, {0.0f, 1.8f, 0.0f}},
    };
    body.levels = {quad_level({0, 1, 2}, 16,
                              {
                                  {0, 0, 8, 16, 16, {90, 60, 30, 255}},    // legs on the root
                                  {1, 0, 0, 8, 8, {200, 40, 40, 255}},     // torso
                                  {2, 8, 0, 16, 8, {240, 200, 160, 255}},  // head
                              })};
    character::Clip walk;
    walk.name = "walk";
    walk.frame_rate = 10;
    walk.speed = 1.5f;
    walk.frames = {pose(0.0f, stored(32767, 0, 0, 0)), pose(0.05f, stored(32729, 0, 1600, 0))};
    walk.marks = {{"step", 1}};
    body.clips = {walk};
    body.ragdoll = {{0.2f, 0, 0}, {0.18f, 1, 0}, {0.12f, 2, 1}};
    body.sockets = {{"hand", 1, {0.3f, 1.2f, 0.0f}}};
    body.upper_body_mask = 0b110;

    Wearables pack;
    pack.characters.bodies = {std::move(body)};
    pack.faces.levels = {{16, picture(16, {240, 200, 160, 255}), picture(16, {220, 150, 130, 255})}};
    pack.gear.emplace(kHatCode, family(0, {2}, {2}, {0, 0, 0, 8, 6, {30, 30, 120, 255}}));
    pack.gear.emplace(kBootsCode, family(3, {}, {0}, {0, 0, 0, 16, 4, {40, 30, 20, 255}}));
    return pack;
}

std::expected<std::vector<std::filesystem::path>, std::string> write_sample_wearables(
    const std::filesystem::path& folder, std::uint8_t people, std::uint8_t variant) {
    const auto names = character::people_pack_names(people, variant);
    const auto face_name = character::face_pack_name(people, variant);
    if (!names || !face_name)
        return std::unexpected("no pack names for people " + std::to_string(people) + " and variant " +
                               std::to_string(variant));
    const Wearables pack = sample_wearables();
    const std::pair<std::filesystem::path, std::vector<std::uint8_t>> files[] = {
        {folder / names->first, write_character_file(pack.characters)},
        {folder / *face_name, write_face_file(pack.faces)},
        {folder / names->second, write_gear_file(pack.gear)},
    };
    std::vector<std::filesystem::path> written;
    for (const auto& [path, bytes] : files) {
        QM_TRY_VOID(write_file(path, bytes));
        written.push_back(path);
    }
    return written;
}

}  // namespace qm::packgen
