// test-labels: formats verification
#include "qm_formats/mounts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "tools/packgen/mounts_writer.hpp"

namespace qm::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;
using packgen::MountEntry;

// Checks the round trip through the writer, the order of the map and the smallest file. The tables
// are compared by value, field for field.
TEST(Mounts, SampleAndEmptyTablesRead) {
    const MountTable sample = packgen::sample_mounts();
    const auto read = read_mounts(packgen::write_mounts(sample));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, sample);
    // Stored out of order, held by code.
    const auto unordered = read_mounts(packgen::write_mounts(std::vector<MountEntry>{
        {9, packgen::sample_mount(true)}, {3, packgen::sample_mount(false)}}));
    ASSERT_TRUE(unordered.has_value()) << unordered.error();
    // The sample holds the same two mounts under 3 and 9, and the map sorts them, so the stored
    // order leaves no trace.
    EXPECT_EQ(*unordered, sample);

    Bytes empty = packgen::write_mounts(MountTable{});
    EXPECT_EQ(empty.size(), 10u);
    const auto read_empty = read_mounts(empty);
    ASSERT_TRUE(read_empty.has_value());
    EXPECT_TRUE(read_empty->empty());
    // The empty file is an 8-byte header and a two-byte count of 0. The record loop is skipped,
    // which leaves the extra byte for finish to refuse.
    empty.push_back(0);
    ASSERT_FALSE(read_mounts(empty).has_value());
    EXPECT_EQ(read_mounts(empty).error(), kTrailingBytes);
}

// Changes one value of a good mount at a time, so a refusal can be laid to that value. The writer
// has to store bad values as they are for this to work.
TEST(Mounts, ValueRules) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(Mount&)> change;
        bool valid;
    };
    // Several cases sit on either side of a limit: further[0] may be 0 or -0 but not -1, and a
    // speed may be the largest float but not infinite.
    const Case cases[] = {
        {"step height equal to height", [](Mount& m) { m.body.step_height = m.body.height; },
         false},
        {"swim depth equal to height", [](Mount& m) { m.body.swim_depth = m.body.height; }, false},
        {"upness above 1", [](Mount& m) { m.body.min_ground_upness = 1.01f; }, false},
        {"infinite gravity", [](Mount& m) { m.body.gravity = kInf; }, false},
        {"ground speed 0", [](Mount& m) { m.speeds[0] = 0.0f; }, false},
        {"fly speed -0", [](Mount& m) { m.speeds[4] = -0.0f; }, false},
        {"NaN swim speed", [](Mount& m) { m.speeds[2] = std::numeric_limits<float>::quiet_NaN(); },
         false},
        {"fly speed of 1000", [](Mount& m) { m.speeds[4] = 1000.0f; }, true},
        // Any finite speed above 0 is the table's to give: the step bounds the work it makes.
        {"ground speed of 2000", [](Mount& m) { m.speeds[0] = 2000.0f; }, true},
        {"largest finite climb speed",
         [](Mount& m) { m.speeds[3] = std::numeric_limits<float>::max(); }, true},
        {"infinite air speed", [](Mount& m) { m.speeds[1] = kInf; }, false},
        {"value 14 of -1", [](Mount& m) { m.further[0] = -1.0f; }, false},
        {"value 14 of 0", [](Mount& m) { m.further[0] = 0.0f; }, true},
        {"value 14 of -0", [](Mount& m) { m.further[0] = -0.0f; }, true},
        {"value 16 negative", [](Mount& m) { m.further[2] = -7.0f; }, true},
        {"value 17 infinite", [](Mount& m) { m.further[3] = kInf; }, false},
        {"value 18 of 0", [](Mount& m) { m.further[4] = 0.0f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mount mount = packgen::sample_mount(true);
        c.change(mount);
        // Code 5 is itself valid, so only the changed value can fail check_mount.
        const auto read = read_mounts(packgen::write_mounts(MountTable{{5, mount}}));
        if (c.valid) {
            EXPECT_TRUE(read.has_value()) << read.error();
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), kInvalidMount);
        }
    }
    // Code 0 fails although the mount is good; here the check is called directly, without a file.
    EXPECT_FALSE(check_mount(packgen::sample_mount(false), 0).has_value());
}

// Where a file breaks two rules, the expected text shows which check runs first.
TEST(Mounts, RefusedFiles) {
    const Mount good = packgen::sample_mount(false);
    // check_mount would refuse this speed, but a repeated code is found earlier, while the records
    // are still being decoded.
    Mount bad = good;
    bad.speeds[0] = 0.0f;
    Bytes permission = packgen::write_mounts(MountTable{{5, good}});
    // The flight byte ends the record, and with one mount it is also the last byte of the file.
    permission.back() = 2;
    Bytes cut = packgen::write_mounts(MountTable{{5, good}});
    // Leaves 78 of the record's 79 bytes, so the size check refuses it before a field is read.
    cut.pop_back();
    struct File {
        const char* name;
        Bytes bytes;
        Refusal refusal;
    };
    // The last case keeps 9 bytes: the header and half of the two-byte count.
    const File cases[] = {
        {"two mounts with code 5",
         packgen::write_mounts(std::vector<MountEntry>{{5, good}, {5, good}}), kDuplicateMountCode},
        {"duplicate found before a bad mount is checked",
         packgen::write_mounts(std::vector<MountEntry>{{5, bad}, {5, bad}}), kDuplicateMountCode},
        {"code 0 is read, then refused", packgen::write_mounts(MountTable{{0, good}}),
         kInvalidMount},
        {"flight permission 2", permission, kInvalidFlightPermission},
        {"mount cut short", cut, kTruncatedRecord},
        {"no count", Bytes(permission.begin(), permission.begin() + 9), kTruncatedRecord},
    };
    for (const File& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_mounts(c.bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.refusal);
    }
}

}  // namespace
}  // namespace qm::formats
