/*
 * Gives each test a headless renderer and the helpers to draw hand-made instances and probe the
 * result. A build from instance_build goes to capture_build, which records it, saves a picture and
 * returns the capture that pixel_at reads; srgb_byte supplies the byte to expect there. The
 * validation log is shared with the GPU instance, and TearDown fails the test for errors left in
 * it unless they were marked as expected.
 */
#include "qm_render/front/testing/front_fixture.hpp"

#include <png.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qm::front::testing {

void FrontTest::SetUp() {
    instance_ = gpu::testing::validated_instance(log_);
    const auto [width, height] = size();
    auto made = FrontRenderer::create(*instance_, std::nullopt, width, height);
    // If this fails, GoogleTest skips the test body but still runs TearDown, which is why that
    // checks renderer_ before using it.
    ASSERT_TRUE(made.has_value()) << made.error();
    renderer_.emplace(std::move(*made));
}

void FrontTest::TearDown() {
    if (renderer_) {
        // As long as a read-back waits: a software device beside a full machine is slow.
        auto done = renderer_->device().poll(gpu::PollType::wait_all(std::chrono::seconds(90)));
        EXPECT_TRUE(done.has_value());
    }
    // The renderer goes before the instance it was made from. The log is read after both, so
    // errors logged while they are destroyed count too.
    renderer_.reset();
    instance_.reset();
    std::lock_guard lock(log_->mutex);
    if (!log_->expected) {
        EXPECT_TRUE(log_->errors.empty()) << log_->errors.size() << " validation errors";
    }
}

// Bypasses build_frame, so the instances reach the renderer exactly as the test wrote them.
FrameBuild instance_build(std::vector<VectorInstance> instances, std::array<float, 2> viewport) {
    FrameBuild build;
    build.instances = std::move(instances);
    build.uniforms.viewport = {viewport[0], viewport[1], 1.0f, 0.0f};
    build.uniforms.universe = {0.0f, 1.0f, 0.0f, 0.0f};
    return build;
}

FrontCapture capture_build(FrontRenderer& renderer, const FrameBuild& build, std::string_view name) {
    const CaptureLayer layer = [&](const gpu::TextureView& target,
                                   const gpu::CommandEncoder& encoder) -> std::expected<void, std::string> {
        auto recorded = renderer.record(build, target, encoder, false);
        if (!recorded) return std::unexpected(recorded.error());
        return {};
    };
    auto capture = renderer.capture_layers(std::span(&layer, 1));
    // EXPECT with a return, because ASSERT needs a function that returns void. The error text is
    // evaluated only when the check fails.
    EXPECT_TRUE(capture.has_value()) << capture.error();
    if (!capture) return {};
    write_review_png(*capture, name);
    return std::move(*capture);
}

Pixel pixel_at(const FrontCapture& capture, std::uint32_t x, std::uint32_t y) {
    if (x >= capture.width || y >= capture.height || capture.pixels.size() < std::size_t{capture.width} * capture.height * 4) {
        ADD_FAILURE() << "probe (" << x << ", " << y << ") outside a " << capture.width << " x " << capture.height
                      << " capture";
        return {};
    }
    // Rows are packed without padding, four bytes to a pixel: in a capture 256 wide, (3, 2) starts
    // at (512 + 3) * 4 = 2060.
    const std::size_t at = (std::size_t{y} * capture.width + x) * 4;
    return {capture.pixels[at], capture.pixels[at + 1], capture.pixels[at + 2], capture.pixels[at + 3]};
}

std::uint8_t srgb_byte(double linear) {
    const double c = std::clamp(linear, 0.0, 1.0);
    const double encoded = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(encoded * 255.0));
}

// Takes a component from 0 to 1, so a byte has to be divided by 255 first.
double linear_of(double srgb) {
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

void write_review_png(const FrontCapture& capture, std::string_view suffix) {
    const char* binary = std::getenv("QM_BINARY_DIR");
    if (!binary || capture.pixels.empty()) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "capture";
    if (!suffix.empty()) name += "-" + std::string(suffix);
    // Parameterised tests have slashes in their names, which would otherwise be read as folders.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    const std::filesystem::path folder = std::filesystem::path(binary) / "review" / "front";
    std::error_code error;
    // The error code is not looked at: if the folder is missing, writing the picture fails below
    // and reports it.
    std::filesystem::create_directories(folder, error);
    const std::string path = (folder / (name + ".png")).string();

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = capture.width;
    image.height = capture.height;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, capture.pixels.data(), 0, nullptr))
        ADD_FAILURE() << "review picture " << path << ": " << image.message;
}

}  // namespace qm::front::testing
