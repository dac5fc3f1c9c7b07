#include "tools/packgen/wearables.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/result.hpp"
#include "tools/packgen/character_writer.hpp"
#include "tools/packgen/face_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/gear_writer.hpp"

namespace qm::packgen {

namespace {

// The sample's bodies are flat cards, and characters are drawn with their back faces culled and
// outlined by the inside of a pushed-out hull. So each card is made a thin slab in the world's
// orientation: the painted side, whose winding faces -z in the world, with a normal that points
// the same way, and behind it (towards +z) a twin of each triangle facing back. Both sides are
// lit on the side seen and neither darkens the other through the outline. The card stands
// centred on the body's vertical axis and narrowed to kCardWidth, so the body turns on the spot
// within a figure box as wide as half its height, and each quad's corners
// carry an outline direction pointing outward from the quad's middle in the card's plane.
constexpr float kCardThickness = 0.02f;
constexpr float kCardWidth = 0.6f;
constexpr std::int8_t kUnit = 127;
constexpr std::int8_t kDiagonal = 90;  // 127 / sqrt(2)

std::uint8_t snorm(std::int8_t v) { return static_cast<std::uint8_t>(v); }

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

CardSpan card_span(const character::MeshLevel& level) {
    CardSpan span;
    for (std::size_t i = 0; i < level.vertices.size(); ++i) {
        const float x = level.vertices[i].position.x;
        span.lo = i == 0 ? x : std::min(span.lo, x);
        span.hi = i == 0 ? x : std::max(span.hi, x);
    }
    return span;
}

void make_solid_card(character::MeshLevel& level) { make_solid_card(level, card_span(level)); }

void make_solid_card(character::MeshLevel& level, CardSpan span, float proud) {
    const std::size_t front = level.vertices.size();
    check(front % 4 == 0, "a sample card is made of quads of four corners");
    check(front + front <= 65536, "a sample card's vertices fit 16-bit indices");
    const float middle = (span.lo + span.hi) / 2.0f;
    const float narrow = span.hi > span.lo ? kCardWidth / (span.hi - span.lo) : 1.0f;
    for (std::size_t quad = 0; quad < front; quad += 4) {
        float cx = 0.0f, cy = 0.0f;
        for (std::size_t k = 0; k < 4; ++k) {
            cx += level.vertices[quad + k].position.x / 4.0f;
            cy += level.vertices[quad + k].position.y / 4.0f;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            character::MeshVertex& v = level.vertices[quad + k];
            const auto outward = [](float d) { return d > 0.0f ? kDiagonal : static_cast<std::int8_t>(-kDiagonal); };
            v.hull = {snorm(outward(v.position.x - cx)), snorm(outward(v.position.y - cy)), 0, 0};
            v.position.x = (v.position.x - middle) * narrow;
            v.position.z -= proud;
            v.normal = {0, 0, snorm(-kUnit), 0};
        }
    }
    for (std::size_t i = 0; i < front; ++i) {
        character::MeshVertex back = level.vertices[i];
        back.position.z += kCardThickness + 2.0f * proud;
        back.normal = {0, 0, snorm(kUnit), 0};
        level.vertices.push_back(back);
    }
    const std::size_t indices = level.indices.size();
    for (std::size_t i = 0; i + 2 < indices; i += 3) {
        const auto twin = [&](std::size_t k) { return static_cast<std::uint16_t>(level.indices[k] + front); };
        const std::uint16_t a = twin(i), b = twin(i + 1), c = twin(i + 2);
        level.indices.insert(level.indices.end(), {a, c, b});
    }
}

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

Wearables solid_wearables() {
    Wearables pack = sample_wearables();
    character::MeshLevel& body = pack.characters.bodies.front().levels.front();
    const CardSpan span = card_span(body);
    make_solid_card(body, span);
    // Worn a little proud of the body, so that neither shows through the other.
    for (auto& [code, family] : pack.gear) {
        for (character::MeshLevel& level : family.levels) make_solid_card(level, span, kCardThickness / 4.0f);
    }
    return pack;
}

std::expected<std::vector<std::filesystem::path>, std::string> write_sample_wearables(
    const std::filesystem::path& folder, std::uint8_t people, std::uint8_t variant) {
    const auto names = character::people_pack_names(people, variant);
    const auto face_name = character::face_pack_name(people, variant);
    if (!names || !face_name)
        return std::unexpected("no pack names for people " + std::to_string(people) + " and variant " +
                               std::to_string(variant));
    const Wearables pack = solid_wearables();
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
