// test-labels: core formats
#include "qm_core/mover_body.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

// The values follow the member order of MoverBody, so reordering the struct would change what each
// one means. The rows below rely on height 1.8 and step 0.5.
constexpr MoverBody kGood{0.4f, 1.8f, 0.5f, 0.3f, 0.25f, 0.7f, 20.0f, 8.0f, 1.2f};

TEST(MoverBody, RulesOfEachValue) {
    EXPECT_TRUE(kGood.is_valid());
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // A pointer to member lets each row name the one value it changes.
        float MoverBody::*field;
        float value;
        bool valid;
    };
    // Rows sit on or just past a limit: a steep step of 0.5 equals step_height and passes, while
    // 0.51 fails.
    const Case cases[] = {
        {"zero radius", &MoverBody::radius, 0.0f, false},
        {"infinite radius", &MoverBody::radius, kInf, false},
        {"step equal to height", &MoverBody::step_height, 1.8f, false},
        {"zero step", &MoverBody::step_height, 0.0f, false},  // steep step 0.25 above it
        {"negative snap", &MoverBody::snap_distance, -0.1f, false},
        {"zero snap", &MoverBody::snap_distance, 0.0f, true},
        {"steep step equal to step", &MoverBody::steep_step_height, 0.5f, true},
        {"steep step above step", &MoverBody::steep_step_height, 0.51f, false},
        {"upness 1", &MoverBody::min_ground_upness, 1.0f, true},
        {"upness above 1", &MoverBody::min_ground_upness, 1.0001f, false},
        {"upness 0", &MoverBody::min_ground_upness, 0.0f, false},
        {"NaN gravity", &MoverBody::gravity, std::numeric_limits<float>::quiet_NaN(), false},
        {"zero jump", &MoverBody::jump_speed, 0.0f, true},
        {"swim depth equal to height", &MoverBody::swim_depth, 1.8f, false},
        {"zero swim depth", &MoverBody::swim_depth, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one bad value from failing the rows after it.
        MoverBody body = kGood;
        body.*c.field = c.value;
        EXPECT_EQ(body.is_valid(), c.valid);
    }
}

}  // namespace
}  // namespace qm
