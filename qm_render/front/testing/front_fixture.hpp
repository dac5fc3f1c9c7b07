#pragma once

// Test support for the interface renderer: a headless renderer on a validated instance whose
// errors fail the test, captures of hand-made instance lists, pixel probes and review PNGs.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "qm_render/front/front_renderer.hpp"
#include "qm_render/gpu/testing/gpu_fixture.hpp"

namespace qm::front::testing {

using Pixel = std::array<std::uint8_t, 4>;

class FrontTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The headless renderer's size; a test fixture may choose another.
    virtual std::array<std::uint32_t, 2> size() const { return {256, 256}; }

    FrontRenderer& renderer() { return *renderer_; }

    std::shared_ptr<gpu::testing::ValidationLog> log_ = std::make_shared<gpu::testing::ValidationLog>();
    std::optional<gpu::Instance> instance_;
    std::optional<FrontRenderer> renderer_;
};

// A frame of hand-made instances over a target cleared to opaque black, nothing of it
// backdrop.
FrameBuild instance_build(std::vector<VectorInstance> instances, std::array<float, 2> viewport = {256.0f, 256.0f});

// Records `build` alone into a capture of the renderer's size, kept as a review picture
// named after the test and `name`; a failure fails the test.
FrontCapture capture_build(FrontRenderer& renderer, const FrameBuild& build, std::string_view name = {});

Pixel pixel_at(const FrontCapture& capture, std::uint32_t x, std::uint32_t y);

// The 8-bit sRGB encoding of a linear value, as the target stores it.
std::uint8_t srgb_byte(double linear);
// The linear value of an sRGB colour component.
double linear_of(double srgb);

// Writes the capture as a PNG named after the running test (and `suffix`) under
// QM_BINARY_DIR/review/front, for a person to look at; does nothing without QM_BINARY_DIR.
void write_review_png(const FrontCapture& capture, std::string_view suffix = {});

}  // namespace qm::front::testing
