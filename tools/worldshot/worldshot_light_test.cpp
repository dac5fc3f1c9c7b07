// test-labels: lighting gpu world_frame
// Light and shadow in pictures of the sample continent: the wall's shadow from a low sun, the
// campfire's mandala at night and the lantern's globe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/sample_continent.hpp"
#include "tools/packgen/sample_pack.hpp"
#include "tools/worldshot/shot_reading.hpp"

namespace qm::worldshot {
namespace {

std::string number(double v) { return std::to_string(v); }

int brightness(const std::array<int, 3>& c) { return c[0] + c[1] + c[2]; }

class SampleLight : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(packgen::write_sample_pack(pack_).has_value()); }
    Png shot(const std::string& name, std::vector<std::string> options) {
        return sample_shot(pack_, folder_.path() / (name + ".png"), std::move(options));
    }

    qm::testing::TempFolder folder_;
    std::filesystem::path pack_ = folder_.path() / "pack";
};

}  // namespace
}  // namespace qm::worldshot
