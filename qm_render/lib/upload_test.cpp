// test-labels: character_gpu gpu
#include "qm_render/lib/upload.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "qm_render/gpu/testing/gpu_fixture.hpp"

namespace qm::gpu {
namespace {

using testing::GpuTest;

TEST(PadIndexBytes, AnOddCountGetsOneZeroIndex) {
    struct Case {
        std::vector<std::uint16_t> indices;
        std::vector<std::uint8_t> bytes;
    };
    // No indices give no bytes, since zero is even. 0x0203 comes out as 3, 2, which pins the byte
    // order, and only the count of three gains a trailing pair of zeros.
    const Case cases[] = {
        {{}, {}},
        {{1, 0x0203, 0xFFFF}, {1, 0, 3, 2, 0xFF, 0xFF, 0, 0}},
        {{1, 2, 3, 4}, {1, 0, 2, 0, 3, 0, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indices.size());
        EXPECT_EQ(pad_index_bytes(c.indices), c.bytes);
    }
}

// Copies four bytes instead of casting the pointer, so `at` needs no alignment. The word is read
// in host order, which agrees with the written bytes on a little-endian machine.
std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST(SmallVertexBytes, ColourBendAndPaletteShareTheFourthWord) {
    const std::vector<Vec3> positions = {{1, 2, 3}, {-4, 5.5f, 0}, {0, 0, 7}};
    const std::vector<std::uint8_t> colours = {10, 20, 30};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bends;
        std::array<std::uint32_t, 3> bend;
    };
    // The shorter list leaves the third vertex at bend 0, and 255 shows that the largest bend
    // stays within its own byte.
    const Case cases[] = {
        {"no bends", {}, {0, 0, 0}},
        {"a shorter list", {200, 7}, {200, 7, 0}},
        {"one each", {1, 2, 255}, {1, 2, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = small_vertex_bytes(positions, colours, c.bends);
        // Three vertices of 16 bytes; stopping on a mismatch keeps word() from reading past the
        // end.
        ASSERT_EQ(bytes.size(), 48u);
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ(word(bytes, 16 * i + 4 * k), std::bit_cast<std::uint32_t>(positions[i][k]));
            // Colour 20 with bend 7 and page 1 has to read back as 0x10714.
            EXPECT_EQ(word(bytes, 16 * i + 12), colours[i] | c.bend[i] << 8 | 1u << 16);
        }
    }
}

using SmallUploads = GpuTest;

// The texture is 32 x 3 texels, but the write covers 64 / 4 = 16 texels on 2 rows, so the right
// half and the last row must stay untouched.
TEST_F(SmallUploads, RowsWriteARegionAsWideAsTheirBytes) {
    auto texture = device().create_texture({.label = "rows",
                                            .size = {32, 3, 1},
                                            .format = TextureFormat::rgba8unorm,
                                            .usage = TextureUsage::copy_dst | TextureUsage::copy_src});
    ASSERT_TRUE(texture.has_value()) << texture.error();
    std::vector<std::uint8_t> data(64 * 2);
    // Values run from 1 to 128, so no source byte is 0 and a written texel cannot be mistaken for
    // an untouched one.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
    write_texture_rows(queue(), *texture, 0, 64, 2, data);
    const auto pixels = testing::read_texture(device(), *texture);
    ASSERT_EQ(pixels.size(), 32u * 3 * 4);
    for (std::size_t y = 0; y < 3; ++y) {
        for (std::size_t x = 0; x < 32; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                // Untouched texels are expected to read as zero. Source rows are 64 bytes apart,
                // while rows of the texture read back are 32 * 4 = 128.
                const std::uint8_t want = y < 2 && x < 16 ? data[y * 64 + x * 4 + c] : 0;
                ASSERT_EQ(pixels[(y * 32 + x) * 4 + c], want) << x << ", " << y;
            }
        }
    }
}

TEST_F(SmallUploads, ASmallMeshHoldsItsVerticesAndPaddedIndices) {
    const std::vector<Vec3> positions = {{1, 2, 3}, {-4, 5.5f, 0}, {0, 0, 7}};
    const std::vector<std::uint8_t> colours = {10, 20, 30};
    const std::vector<std::uint16_t> indices = {0, 1, 2};
    // Passing nullopt takes the path where each bend is 0.
    auto mesh = upload_small_mesh(device(), positions, colours, std::nullopt, indices);
    ASSERT_TRUE(mesh.has_value()) << mesh.error();
    EXPECT_EQ(mesh->index_count, 3u);
    EXPECT_EQ(mesh->vertices.label(), "small mesh");
    EXPECT_EQ(mesh->indices.label(), "small mesh");
    EXPECT_EQ(mesh->vertices.size(), 48u);
    // Three 16-bit indices take 6 bytes and are padded to 8, while index_count above stays 3.
    EXPECT_EQ(mesh->indices.size(), 8u);
    EXPECT_TRUE(has(mesh->vertices.usage(), BufferUsage::vertex));
    EXPECT_TRUE(has(mesh->indices.usage(), BufferUsage::index));
}

TEST_F(SmallUploads, ABufferMadeWithContentsHoldsThem) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    // Asks for copy_src only, so that the contents can be read back; the write relies on the
    // copy_dst that the function adds.
    auto buffer = buffer_with_contents(device(), "contents", BufferUsage::copy_src, bytes);
    ASSERT_TRUE(buffer.has_value()) << buffer.error();
    EXPECT_EQ(buffer->label(), "contents");
    EXPECT_EQ(testing::read_buffer(device(), *buffer, 0, 8), bytes);
}

}  // namespace
}  // namespace qm::gpu
