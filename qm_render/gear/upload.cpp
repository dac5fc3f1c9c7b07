/*
 * Packs character meshes into the byte layouts the shaders read and uploads them as vertex and
 * index buffers, an index texture and a colour texture. upload_character_buffers makes one record
 * of these with its bind group, taking the textures from make_character_textures.
 * upload_character_texture does so for the levels of each slot's body, dealing the bodies out in
 * turn. The first device error ends the upload and travels up as a string, while sizes that
 * contradict each other within a mesh are caught by check.
 */
#include "qm_render/gear/upload.hpp"

#include <bit>

#include "qm_core/result.hpp"
#include "qm_render/lib/upload.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::gear {

namespace {

// Low byte first whatever the byte order of the host: 0x11223344 is written as 44 33 22 11.
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

template <std::size_t N>
void append_bytes(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Row 0 is rest, 1 blink and 2 talk. Rows 1 and 2 may be asked for only when the atlas has
// expressions; character_colour_bytes keeps to this through its row count.
const std::vector<Rgba>& colour_list(const CharacterAtlas& atlas, std::size_t row) {
    return row == 0 ? atlas.colours : (*atlas.expressions)[row - 1];
}

std::expected<gpu::Texture, std::string> texture_of(const gpu::Device& device, std::string_view label,
                                                    gpu::TextureFormat format, std::uint32_t width,
                                                    std::uint32_t height) {
    // copy_dst is needed because the texels are written after the texture has been created.
    return device.create_texture({.label = std::string(label),
                                  .size = {width, height, 1},
                                  .format = format,
                                  .usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst});
}

}  // namespace

gpu::BindGroupLayoutDescriptor character_texture_layout_descriptor() {
    return {std::string(kCharacterTextureLabel),
            {{0, gpu::ShaderStage::fragment, gpu::TextureBindingLayout{gpu::TextureSampleType::uint}},
             {1, gpu::ShaderStage::fragment, gpu::TextureBindingLayout{gpu::TextureSampleType::float_}}}};
}

// Writes three floats of position and then six fields of four bytes, 12 + 6 * 4 = 36 bytes a
// vertex. The order of the appends fixes the offsets given in character_vertex_layout, so the two
// must change together.
std::vector<std::uint8_t> character_vertex_bytes(std::span<const character::MeshVertex> vertices) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(vertices.size() * kCharacterVertexBytes);
    for (const character::MeshVertex& v : vertices) {
        append_u32(bytes, std::bit_cast<std::uint32_t>(v.position.x));
        append_u32(bytes, std::bit_cast<std::uint32_t>(v.position.y));
        append_u32(bytes, std::bit_cast<std::uint32_t>(v.position.z));
        append_bytes(bytes, v.normal);
        append_bytes(bytes, v.hull);
        append_bytes(bytes, v.bones);
        append_bytes(bytes, v.weights);
        // Goes out low byte first and is read back as uint8x4, so the lowest byte of the material
        // becomes component x.
        append_u32(bytes, v.material);
        // u sits in the low half and so comes first in memory, as unorm16x2 expects: u = 0x1234
        // and v = 0xABCD give 34 12 CD AB. Widening before the shift keeps the arithmetic
        // unsigned.
        append_u32(bytes, std::uint32_t{v.uv[0]} | std::uint32_t{v.uv[1]} << 16);
    }
    return bytes;
}

// Indexed mode writes one row of palette colours per expression; direct mode looks each texel up
// and writes a whole picture per expression, one below the other. For 10 colours, a 64 x 64
// texture and a face that is 3 * 10 * 4 = 120 bytes against 3 * 4096 * 4 = 49152.
std::vector<std::uint8_t> character_colour_bytes(const CharacterMesh& mesh, bool direct) {
    const CharacterAtlas& atlas = mesh.atlas;
    const std::size_t rows = atlas.expressions ? 3 : 1;
    std::vector<std::uint8_t> bytes;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::vector<Rgba>& list = colour_list(atlas, row);
        if (!direct) {
            for (const Rgba& c : list) append_bytes(bytes, c);
            continue;
        }
        for (const std::uint8_t texel : atlas.texels) {
            // Tested again in each row, because the blink and talk colours are lists of their own
            // and an index past the end would read outside them.
            check(texel < list.size(), "a character atlas texel names an entry of its palette");
            append_bytes(bytes, list[texel]);
        }
    }
    return bytes;
}

// Each offset is the sum of the sizes before it: the position fills bytes 0 to 11, the normal
// starts at 12, and the uv pair at 32 ends the vertex at 36.
gpu::VertexBufferLayout character_vertex_layout() {
    using gpu::VertexFormat;
    return {kCharacterVertexBytes,
            gpu::VertexStepMode::vertex,
            {{VertexFormat::float32x3, 0, 0},
             {VertexFormat::snorm8x4, 12, 1},
             {VertexFormat::snorm8x4, 16, 2},
             {VertexFormat::uint8x4, 20, 3},
             {VertexFormat::unorm8x4, 24, 4},
             {VertexFormat::uint8x4, 28, 5},
             {VertexFormat::unorm16x2, 32, 6}}};
}

std::expected<CharacterTextureSet, std::string> make_character_textures(const gpu::Device& device,
                                                                        const gpu::Queue& queue,
                                                                        const CharacterMesh& mesh, bool direct) {
    const std::uint32_t side = mesh.texture_side;
    // The sizes of both textures are worked out from the side, so a different texel count would
    // not match the rows written below.
    check(mesh.atlas.texels.size() == std::size_t{side} * side, "a character atlas has one texel per texel of its side");

    // Direct mode has no use for indices, but the bind group layout still wants a texture at
    // binding 0. A single zero texel fills the place, and its width of 1 is how the shader
    // recognises the mode.
    const std::uint32_t index_side = direct ? 1 : side;
    auto indices = texture_of(device, kCharacterIndicesLabel, gpu::TextureFormat::r8uint, index_side, index_side);
    if (!indices) return std::unexpected(std::move(indices.error()));
    // A named local, so that the span taken of it below is still valid when the texture is
    // written.
    const std::uint8_t direct_texel = 0;
    const std::span<const std::uint8_t> index_texels =
        direct ? std::span<const std::uint8_t>(&direct_texel, 1) : std::span<const std::uint8_t>(mesh.atlas.texels);
    gpu::write_texture_rows(queue, *indices, 0, index_side, index_side, index_texels);

    const std::uint32_t rows = mesh.atlas.expressions ? 3 : 1;
    // With 40 colours and a face the indexed texture is 40 x 3; in direct mode a side of 64 makes
    // it 64 x 192. These must agree with the bytes from character_colour_bytes, which chooses its
    // rows by the same test.
    const std::uint32_t width = direct ? side : static_cast<std::uint32_t>(mesh.atlas.colours.size());
    const std::uint32_t height = direct ? side * rows : rows;
    const auto colour_bytes = character_colour_bytes(mesh, direct);
    auto colours = texture_of(device, kCharacterColoursLabel, gpu::TextureFormat::rgba8unorm_srgb, width, height);
    if (!colours) return std::unexpected(std::move(colours.error()));
    // The row length is in bytes, so it is four times the width here, while the one-byte index
    // texture passes its side as it is.
    gpu::write_texture_rows(queue, *colours, 0, width * 4, height, colour_bytes);
    return CharacterTextureSet{std::move(*indices), std::move(*colours), colour_bytes.size() + index_texels.size()};
}

std::expected<CharacterGpu, std::string> upload_character_buffers(const gpu::Device& device, const gpu::Queue& queue,
                                                                  const gpu::BindGroupLayout& layout,
                                                                  const CharacterMesh& mesh, bool direct) {
    check(mesh.shape_index_count <= mesh.indices.size(), "a character mesh's shape lies within its indices");
    const auto vertex_bytes = character_vertex_bytes(mesh.vertices);
    // These bytes may include padding. They are counted in the record's buffer size, but the
    // number of indices to draw is taken from mesh.indices.
    const auto index_bytes = gpu::pad_index_bytes(mesh.indices);
    auto textures = make_character_textures(device, queue, mesh, direct);
    if (!textures) return std::unexpected(std::move(textures.error()));
    auto shape = character::character_shape(mesh.vertices, mesh.indices, static_cast<std::size_t>(mesh.shape_index_count));

    auto vertices = gpu::buffer_with_contents(device, std::string(kCharacterVerticesLabel), gpu::BufferUsage::vertex,
                                              vertex_bytes);
    if (!vertices) return std::unexpected(std::move(vertices.error()));
    auto indices =
        gpu::buffer_with_contents(device, std::string(kCharacterIndicesLabel), gpu::BufferUsage::index, index_bytes);
    if (!indices) return std::unexpected(std::move(indices.error()));

    // The binding numbers follow character_texture_layout_descriptor: integer indices at 0,
    // colours at 1. The layout passed in has to have been made to that shape.
    auto group = device.create_bind_group(
        {std::string(kCharacterTextureLabel),
         layout,
         {{0, textures->indices.create_view()}, {1, textures->colours.create_view()}}});
    return CharacterGpu{std::move(shape),
                        std::move(*vertices),
                        std::move(*indices),
                        std::move(group),
                        std::uint64_t{mesh.texture_side} * mesh.texture_side,
                        vertex_bytes.size() + index_bytes.size(),
                        textures->bytes,
                        static_cast<std::uint32_t>(mesh.indices.size())};
}

}  // namespace qm::gear

namespace qm::gpu {

std::expected<CharacterTextures, std::string> upload_character_texture(const Device& device, const Queue& queue,
                                                                      const BindGroupLayout& layout,
                                                                      const scene::Scene& scene,
                                                                      std::uint64_t slot_count) {
    CharacterTextures out;
    // A scene without bodies is a success with no slots, whatever slot_count says. Returning here
    // also keeps the modulo below from dividing by zero.
    if (!scene.bodies || scene.bodies->empty()) return out;
    const std::vector<character::Body>& builds = *scene.bodies;
    for (std::uint64_t k = 0; k < slot_count; ++k) {
        // With 3 bodies, slots 0 to 4 get bodies 0, 1, 2, 0, 1. A body that comes round again is
        // uploaded again, so each slot owns its records and the byte totals count them all.
        const std::uint64_t b = k % builds.size();
        out.slot_builds.push_back(b);
        const auto face = scene.faces.find(b);
        const character::FaceFile* faces = face != scene.faces.end() ? face->second.get() : nullptr;
        std::vector<gear::CharacterGpu> records;
        const std::vector<character::MeshLevel>& levels = builds[b].levels;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            // A body may have no face file, or one with fewer levels than its mesh; the levels
            // left over are built without a face.
            const character::FaceLevel* face_level =
                faces != nullptr && i < faces->levels.size() ? &faces->levels[i] : nullptr;
            auto mesh = gear::plain_character_mesh(levels[i], face_level);
            // A face can overfill a palette that the rest colours alone would fit: 200 rest
            // colours, 100 of them seen with two blink colours each, make 300 triples. The level
            // is then kept without its expressions instead of failing the upload.
            if (!mesh && face_level != nullptr) mesh = gear::plain_character_mesh(levels[i], nullptr);
            if (!mesh) return std::unexpected(std::string(kCharacterTextureColours));
            auto record = gear::upload_character_buffers(device, queue, layout, *mesh, false);
            if (!record) return std::unexpected(std::move(record.error()));
            // Both sizes are added up before the record is moved into the list.
            out.buffer_bytes += record->buffer_bytes;
            out.texture_bytes += record->texture_bytes;
            records.push_back(std::move(*record));
        }
        out.slots.push_back(std::move(records));
    }
    return out;
}

}  // namespace qm::gpu
