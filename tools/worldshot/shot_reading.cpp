/*
 * Runs the worldshot program and reads its picture back for tests to look at. sample_shot starts
 * the program with GPU validation asked for, checks its exit code and output, and hands the
 * written file to read_png; at() then picks one pixel's colour.
 */
#include "tools/worldshot/shot_reading.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <csetjmp>
#include <cstdio>

#include "qm_render/gpu/testing/run_program.hpp"

namespace qm::worldshot {

Png read_png(const std::filesystem::path& path) {
    Png out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a non-zero value, so this must be set
    // before the first read; the caller then gets an empty picture.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return {};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGBA);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    out.rgba.resize(std::size_t{out.width} * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y)
        png_read_row(png, out.rgba.data() + std::size_t{y} * out.width * 4, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

// One shot of the sample continent, checked by the validation layer; its pixels.
Png sample_shot(const std::filesystem::path& pack, const std::filesystem::path& out,
                std::vector<std::string> camera) {
    std::vector<std::string> arguments = {WORLDSHOT_EXE, "--pack",     pack.string(),
                                          "--out",       out.string(), "--width",
                                          "320",         "--height",   "180"};
    arguments.insert(arguments.end(), camera.begin(), camera.end());
    ::setenv("QM_GPU_VALIDATION", "1", 1);
    const auto result = gpu::testing::run_program(arguments);
    ::unsetenv("QM_GPU_VALIDATION");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // "rror" matches both "Error" and "error" in the program's output.
    EXPECT_EQ(result.output.find("rror"), std::string::npos) << result.output;
    return read_png(out);
}

std::array<int, 3> at(const Png& png, std::uint32_t x, std::uint32_t y) {
    // Four bytes a pixel, row by row: (5, 2) at a width of 320 starts at byte (2 * 320 + 5) * 4 =
    // 2580.
    const std::size_t i = (std::size_t{y} * png.width + x) * 4;
    // With an empty picture this holds at once and black is returned.
    if (i + 2 >= png.rgba.size()) return {};
    return {png.rgba[i], png.rgba[i + 1], png.rgba[i + 2]};
}

}  // namespace qm::worldshot
