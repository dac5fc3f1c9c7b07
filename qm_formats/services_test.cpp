// test-labels: formats
#include "qm_formats/services.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "tools/packgen/services_writer.hpp"

namespace qm::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A point that passes the position and radius rules, so that a case fails only through its kind,
// its code or a change made to it.
ServicePoint point(ServiceKind kind, std::uint16_t code = 0) {
    return ServicePoint{kind, code, {1.0f, 2.0f, 3.0f}, 2.0f};
}

TEST(Services, SampleReadsBack) {
    const ServiceTable sample = packgen::sample_services();
    const auto read = read_services(packgen::write_services(sample, 4));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, sample);

    const ServiceTable bank{{point(ServiceKind::Bank)}};
    const Bytes v1 = packgen::write_services(bank, 1);
    // The header and the count take 12 bytes. The point takes 17: one for the kind and 16 for the
    // position and radius.
    EXPECT_EQ(v1.size(), 12u + 17u);
    const auto read_v1 = read_services(v1);
    ASSERT_TRUE(read_v1.has_value()) << read_v1.error();
    EXPECT_EQ(*read_v1, bank);
    // The same bytes as version 2 need 19 bytes for the point.
    Bytes as_v2 = v1;
    // Byte 4 is the low byte of the version.
    as_v2[4] = 2;
    ASSERT_FALSE(read_services(as_v2).has_value());
    EXPECT_EQ(read_services(as_v2).error(), kInvalidSectionLength);
}

// Each case is written to bytes and read back, so it passes through the reader's kind check as
// well as check_services. The writer must therefore store faulty points as they are given.
TEST(Services, Rules) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<ServicePoint> points;
        std::uint16_t version;
        Refusal refusal;  // empty: accepted
    };
    // The point is taken by value, so the change applies to a copy that can be listed directly in
    // a case.
    const auto with = [](ServicePoint p, const std::function<void(ServicePoint&)>& change) {
        change(p);
        return p;
    };
    // Most cases come in pairs around a rule: a kind is refused in one version and accepted in the
    // next, or a code is accepted at its limit and refused one above. A kind too new for the
    // version is refused while its record is read, before check_services runs. Flight point 0 is
    // refused in version 3 but accepted in version 1, where the code is not stored and reads back
    // as its default 0. The smallest subnormal radius shows that anything above zero passes, while
    // -0 compares equal to zero and fails.
    const Case cases[] = {
        {"mailbox in version 2", {point(ServiceKind::Mailbox)}, 2, kUnknownServiceKind},
        {"mailbox in version 3", {point(ServiceKind::Mailbox)}, 3, {}},
        {"shrine in version 3", {point(ServiceKind::Shrine)}, 3, kUnknownServiceKind},
        {"auctioneer in version 1", {point(ServiceKind::Auctioneer)}, 1, kUnknownServiceKind},
        {"two flight points 7",
         {point(ServiceKind::Flight, 7), point(ServiceKind::Flight, 7)},
         2,
         kInvalidRegistryCode},
        {"flight point 7 and bank 7",
         {point(ServiceKind::Flight, 7), point(ServiceKind::Bank, 7)},
         2,
         kInvalidRegistryCode},
        {"flight points 7 and 8",
         {point(ServiceKind::Flight, 7), point(ServiceKind::Flight, 8)},
         2,
         {}},
        {"flight point 0", {point(ServiceKind::Flight, 0)}, 3, kInvalidRegistryCode},
        {"flight point 0 in version 1", {point(ServiceKind::Flight, 0)}, 1, {}},
        {"shrine 3", {point(ServiceKind::Shrine, 3)}, 4, {}},
        {"shrine 4", {point(ServiceKind::Shrine, 4)}, 4, kInvalidRegistryCode},
        {"mailbox 1", {point(ServiceKind::Mailbox, 1)}, 3, kInvalidRegistryCode},
        {"smallest subnormal radius",
         {with(point(ServiceKind::Bank),
               [](ServicePoint& p) { p.radius = std::numeric_limits<float>::denorm_min(); })},
         2,
         {}},
        {"radius 0",
         {with(point(ServiceKind::Bank), [](ServicePoint& p) { p.radius = 0.0f; })},
         1,
         kInvalidServicePoint},
        {"radius -0",
         {with(point(ServiceKind::Bank), [](ServicePoint& p) { p.radius = -0.0f; })},
         1,
         kInvalidServicePoint},
        {"negative radius",
         {with(point(ServiceKind::Bank), [](ServicePoint& p) { p.radius = -1.0f; })},
         1,
         kInvalidServicePoint},
        {"infinite radius",
         {with(point(ServiceKind::Bank), [](ServicePoint& p) { p.radius = kInf; })},
         1,
         kInvalidServicePoint},
        {"NaN position",
         {with(point(ServiceKind::Bank),
               [](ServicePoint& p) { p.position.y = std::numeric_limits<float>::quiet_NaN(); })},
         1,
         kInvalidServicePoint},
        // Positions and radii are checked before any code.
        {"bad radius after a bad code",
         {point(ServiceKind::Bank, 7),
          with(point(ServiceKind::Bank), [](ServicePoint& p) { p.radius = 0.0f; })},
         2,
         kInvalidServicePoint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceTable table{c.points};
        const auto read = read_services(packgen::write_services(table, c.version));
        if (c.refusal.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error();
            // Comparing the whole table also shows that order, codes and floats survive the round
            // trip.
            EXPECT_EQ(*read, table);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.refusal);
        }
    }
}

TEST(Services, RefusedFiles) {
    // The cases below start from this valid version 4 file and spoil one thing each, so the
    // refusal can be traced to that change.
    const Bytes good = packgen::write_services(packgen::sample_services(), 4);
    const auto with_byte = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    // Cuts the file short, or lengthens it with zero bytes.
    const auto resized = [&](std::size_t size) {
        Bytes b = good;
        b.resize(size, 0);
        return b;
    };
    struct File {
        const char* name;
        Bytes bytes;
        Refusal refusal;
    };
    // The version is at byte 4, the count at bytes 8 to 11 and the first point at 12, beginning
    // with its kind. With 19 bytes to a point, the second kind is at 31, so the sample needs at
    // least two points. Kind 6 is one above the highest that version 4 knows. A size of 11 cuts
    // the last byte of the count.
    const File cases[] = {
        {"kind 0", with_byte(12, 0), kUnknownServiceKind},
        {"kind 6", with_byte(12 + 19, 6), kUnknownServiceKind},
        {"version 5", with_byte(4, 5), kUnsupportedFormat},
        {"no count", resized(11), kTruncatedRecord},
        {"count 65536",
         [&] {
             Bytes b = good;
             // The count is stored low byte first, so 0, 0, 1 makes 65536, one above
             // kMaxServicePoints.
             b[8] = 0;
             b[9] = 0;
             b[10] = 1;
             return b;
         }(),
         kInvalidSectionLength},
        {"one point short", resized(good.size() - 1), kInvalidSectionLength},
        {"trailing byte", resized(good.size() + 1), kTrailingBytes},
    };
    for (const File& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_services(c.bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.refusal);
    }
}

}  // namespace
}  // namespace qm::formats
