// test-labels: replica
#include "qm_proto/wire/movement.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "qm_proto/wire/testing/snapshot_writer.hpp"

namespace qm::wire {
namespace {

using testing::write_move_changes;
using testing::write_move_full;
using testing::write_own_state;

// Takes the bytes out of the writer, which must not be written to afterwards. The tests here call
// it once per writer, after the last write.
std::vector<std::uint8_t> bytes_of(BitWriter& writer) { return std::move(writer).take(); }

// No field keeps its default here, so a reader that drops one shows up in a comparison. z and
// heading sit at the top of their ranges (8388607 and 1023), platform needs 64 bits, and
// linked_slot 200 still fits the 8-bit slot numbers the tests use. As a baseline it also makes
// stale values visible.
MoveRecord sample_record() {
    MoveRecord r;
    r.x = -123456;
    r.y = 4000;
    r.z = 8388607;
    r.heading = 1023;
    r.mode = MoveMode::Climb;
    r.roll_ticks = 7;
    r.roll_direction = 513;
    r.mount_code = 42;
    r.platform = 0xfedcba9876543210ull;
    r.linked_slot = 200;
    r.aux_a = 9;
    r.aux_b = 250;
    return r;
}

// Platform stays absent and the roll keeps its defaults; tests that need them fill them in.
// slide_velocity.z has to stay +0.0, because a hash test flips only its sign.
MoveState sample_state() {
    MoveState s;
    s.position = {1.0f, 2.0f, 3.0f};
    s.vertical_speed = -0.5f;
    s.slide_velocity = {0.25f, 0.0f};
    s.grounded = true;
    s.mode = MoveMode::Swim;
    return s;
}

// Fixed hash values pin the byte form the hash runs over. A change of field order, width or
// encoding would give other numbers, and digests from a server with the old form would no longer
// match.
TEST(MoveStateHash, MatchesTheFingerprintVectors) {
    MoveState zero;
    MoveState moved = sample_state();
    MoveState full = moved;
    // 4294967298 is 2^32 + 2, so a hash that took only the low 32 bits of the platform would see 2
    // and miss the expected value.
    full.platform = 4294967298ull;
    full.roll.ticks_left = 5;
    full.roll.direction = 16384;

    EXPECT_EQ(replica::move_state_hash(zero), 0x17e22395u);
    // With mount code 0 nothing is folded in, so both functions must give the same number.
    EXPECT_EQ(replica::state_hash(zero, 0), 0x17e22395u);
    EXPECT_EQ(replica::move_state_hash(moved), 0xe266c26eu);
    EXPECT_EQ(replica::state_hash(full, 513), 0x1870b80au);
    EXPECT_NE(replica::state_hash(full, 513), replica::move_state_hash(full));
}

TEST(MoveStateHash, SeesEveryFieldAndTheSignOfZero) {
    const MoveState base = sample_state();
    const std::uint32_t h = replica::move_state_hash(base);
    // Eight copies of the base, each then changed in a single field, so an unchanged hash names
    // the ignored field by its index.
    std::vector<MoveState> variants(8, base);
    variants[0].position.x = -1.0f;
    // The base holds +0.0 here. As a float -0.0 compares equal to it and only the sign bit
    // differs, so the hash has to run over the bits and not over the values.
    variants[1].slide_velocity.z = -0.0f;
    variants[2].grounded = false;
    variants[3].mode = MoveMode::Fly;
    variants[4].platform = 0;  // present but zero differs from absent
    variants[5].roll.cooldown_left = 1;
    variants[6].roll.buffer_left = 1;
    variants[7].vertical_speed = 0.5f;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(replica::move_state_hash(variants[i]), h);
    }
    MoveState zero;
    MoveState negative_zero;
    negative_zero.vertical_speed = -0.0f;
    EXPECT_NE(replica::move_state_hash(zero), replica::move_state_hash(negative_zero));
}

// Between them the records reach the lowest x and y (-8388608 and -131072) and the highest z
// (8388607), so a sign extension that is off by one bit fails here.
TEST(MoveRecordFull, RoundTripsEveryField) {
    MoveRecord plain;
    plain.x = -8388608;
    plain.y = -131072;
    plain.z = 5;
    MoveRecord rich = sample_record();
    // aux_b alone differs from the defaults. The extra part still has to travel although no slot
    // is linked and aux_a is 0.
    MoveRecord extra_only;
    extra_only.aux_b = 1;
    for (std::uint8_t slot_bits : {std::uint8_t{8}, std::uint8_t{16}}) {
        for (const MoveRecord& r : {plain, rich, extra_only}) {
            SCOPED_TRACE(::testing::Message() << "slot_bits " << int(slot_bits) << " x " << r.x);
            BitWriter w;
            write_move_full(w, r, slot_bits);
            const auto bytes = bytes_of(w);
            BitReader reader(bytes);
            auto read = read_movement(reader, nullptr, slot_bits);
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, r);
            // An equal record is not enough: finish() must also accept the place where the reader
            // stopped.
            EXPECT_TRUE(reader.finish().has_value());
        }
    }
}

// The width is refused both without and with a baseline, and under its own error, although the
// bytes themselves hold a whole record written at width 8.
TEST(MoveRecordFull, SlotWidthsOutsideOneToSixteenAreRefused) {
    BitWriter w;
    write_move_full(w, sample_record(), 8);
    const auto bytes = bytes_of(w);
    for (std::uint8_t slot_bits : {std::uint8_t{0}, std::uint8_t{17}}) {
        BitReader full(bytes);
        EXPECT_EQ(read_movement(full, nullptr, slot_bits).error(), kSlotOutOfRange);
        const MoveRecord baseline = sample_record();
        BitReader changes(bytes);
        EXPECT_EQ(read_movement(changes, &baseline, slot_bits).error(), kSlotOutOfRange);
    }
}

TEST(MoveRecordFull, EveryShortPrefixIsTruncated) {
    BitWriter w;
    write_move_full(w, sample_record(), 8);
    const auto bytes = bytes_of(w);
    // Each n drops at least the last byte, so some bit of the record is missing wherever the cut
    // falls, and the reader must say so instead of returning a partly filled record.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        BitReader reader{std::span<const std::uint8_t>(bytes).first(n)};
        auto read = read_movement(reader, nullptr, 8);
        // Ends the test here on an unexpected success, since error() may only be asked of a result
        // that holds no value.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), kTruncated);
    }
}

// Writes a change record whose position part is class `size_class` with the given deltas.
std::vector<std::uint8_t> position_change(std::uint32_t size_class, std::int64_t dx,
                                          std::int64_t dz, std::optional<std::int64_t> dy) {
    // Widths in bits for classes 0, 1 and 2, giving deltas of -32 to 31, -128 to 127 and -2048 to
    // 2047. The class indexes this array directly, so callers must pass 0 to 2.
    static constexpr std::uint32_t kWidths[3] = {6, 8, 12};
    const std::uint32_t width = kWidths[size_class];
    BitWriter w;
    w.write_bool(true);
    w.write_bits(size_class, 2);
    // The cast keeps the two's complement pattern and the low bits carry the delta: -1 at width 6
    // goes out as 63, and the reader has to extend the sign to get -1 back.
    w.write_bits(static_cast<std::uint64_t>(dx), width);
    w.write_bits(static_cast<std::uint64_t>(dz), width);
    // Height comes after both horizontal deltas and has its own flag. Without dy, no height bits
    // are written and the baseline's y stays.
    w.write_bool(dy.has_value());
    if (dy) w.write_bits(static_cast<std::uint64_t>(*dy), width);
    w.write_bits(0, 3);  // heading, body and extra unchanged
    return bytes_of(w);
}

TEST(MoveRecordChanges, DeltaClassesCoverTheirSignedRange) {
    struct Case {
        std::uint32_t size_class;
        std::int64_t delta;
    };
    // Both ends of the signed range for each class, plus -1 at the widest, where all twelve bits
    // are set.
    const Case cases[] = {{0, -32}, {0, 31}, {1, -128}, {1, 127}, {2, -2048}, {2, 2047}, {2, -1}};
    // The coordinates are moved well inside their limits, so that even -2048 cannot trip the range
    // check. The other fields keep their sample values and must come through unchanged.
    MoveRecord base = sample_record();
    base.x = 1000;
    base.z = -1000;
    base.y = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "class " << c.size_class << " delta " << c.delta);
        // dz is -1 - delta, the opposite end of the same range: -32 pairs with 31 and -2048 with
        // 2047. x and z therefore differ in each case, and a reader that swaps them fails.
        const auto bytes = position_change(c.size_class, c.delta, -1 - c.delta, c.delta);
        BitReader reader(bytes);
        auto read = read_movement(reader, &base, 8);
        ASSERT_TRUE(read.has_value()) << read.error();
        MoveRecord expected = base;
        expected.x = static_cast<std::int32_t>(base.x + c.delta);
        expected.z = static_cast<std::int32_t>(base.z - 1 - c.delta);
        expected.y = static_cast<std::int32_t>(base.y + c.delta);
        EXPECT_EQ(*read, expected);
    }
}

TEST(MoveRecordChanges, RefusesSumsOutsideTheFieldRange) {
    struct Case {
        const char* name;
        std::int32_t x, z, y;
        std::int64_t dx, dz;
        std::optional<std::int64_t> dy;
        bool truncate_after_x;
    };
    // Each row starts at or near a limit and steps just past it. 8388600 + 31 is 8388631, above
    // 8388607, and 131071 + 1 is above the height limit. A sum outside the range is refused, not
    // clamped or wrapped.
    const Case cases[] = {
        {"x over the top", 8388600, 0, 0, 31, 0, std::nullopt, false},
        // The x check runs before dz is read: no "truncated" although dz is missing.
        {"x checked before dz", 8388600, 0, 0, 31, 0, std::nullopt, true},
        {"x under the bottom", -8388608, 0, 0, -1, 0, std::nullopt, false},
        {"z over the top", 0, 8388607, 0, 0, 1, std::nullopt, false},
        {"y over the top", 0, 0, 131071, 0, 0, 1, false},
        {"y under the bottom", 0, 0, -131072, 0, 0, -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveRecord base;
        base.x = c.x;
        base.z = c.z;
        base.y = c.y;
        auto bytes = position_change(0, c.dx, c.dz, c.dy);
        if (c.truncate_after_x) bytes.resize(2);  // 1 + 2 + 6 bits of x, then 7 more
        BitReader reader(bytes);
        if (c.truncate_after_x) reader = BitReader{std::span<const std::uint8_t>(bytes).first(2)};
        auto read = read_movement(reader, &base, 8);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), kPositionDeltaOutOfRange);
    }
    MoveRecord edge;
    edge.x = 8388600;
    // 8388600 + 7 is exactly kMaxHorizontal, so the limit itself is still accepted.
    const auto fits = position_change(0, 7, 0, std::nullopt);
    BitReader reader(fits);
    auto read = read_movement(reader, &edge, 8);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->x, 8388607);
}

TEST(MoveRecordChanges, NoChangeBitsReproduceTheBaseline) {
    const MoveRecord base = sample_record();
    BitWriter w;
    // The four flags stand for position, heading, body and extra, in that order from the lowest
    // bit; all clear means nothing else follows.
    w.write_bits(0, 4);
    const auto bytes = bytes_of(w);
    BitReader reader(bytes);
    auto read = read_movement(reader, &base, 8);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, base);
    // Only the flags may be consumed. One bit more would shift whatever is read next from the same
    // stream.
    EXPECT_EQ(reader.position(), 4u);
}

TEST(MoveRecordChanges, AbsolutePositionAndChangedPartsReplaceTheBaseline) {
    const MoveRecord base = sample_record();
    MoveRecord next;  // body and extra all zero or empty: replacing must clear them
    // None of the three moves fits a 12-bit delta: x changes by 123451, y by -4007 and z by
    // -2388607. The position therefore has to travel in absolute form.
    next.x = -5;
    next.z = 6000000;
    next.y = -7;
    next.heading = 3;
    next.mode = MoveMode::Fall;
    BitWriter w;
    write_move_changes(w, base, next, 8);
    const auto bytes = bytes_of(w);
    BitReader reader(bytes);
    auto read = read_movement(reader, &base, 8);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, next);
    EXPECT_TRUE(reader.finish().has_value());
}

TEST(MoveRecordChanges, ChangedBodyClearsWhatItDoesNotSend) {
    const MoveRecord base = sample_record();
    BitWriter w;
    w.write_bits(0b0100, 4);  // position, heading unchanged; body changed; extra unchanged
    // Mode takes the low three bits of this nibble and the fourth announces a roll. It is clear
    // here, so no roll ticks or direction follow.
    w.write_bits(static_cast<std::uint64_t>(MoveMode::Walk), 4);
    w.write_bits(0, 2);  // no mount, no platform
    const auto bytes = bytes_of(w);
    BitReader reader(bytes);
    auto read = read_movement(reader, &base, 8);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->mode, MoveMode::Walk);
    EXPECT_EQ(read->roll_ticks, 0);
    EXPECT_EQ(read->roll_direction, 0);
    EXPECT_EQ(read->mount_code, 0);
    EXPECT_FALSE(read->platform.has_value());
    // The extra part has its own flag, so a new body must leave the linked slot and the aux values
    // of the baseline alone.
    EXPECT_EQ(read->linked_slot, base.linked_slot);
    EXPECT_EQ(read->aux_b, base.aux_b);
}

TEST(MoveBody, RefusesBadValues) {
    struct Case {
        const char* name;
        // Mode in the low three bits, with 8 added when roll fields follow. roll_ticks must be set
        // exactly when that bit is, or the later bits are read as something else.
        std::uint64_t nibble;
        std::optional<std::uint64_t> roll_ticks;
        std::optional<std::uint64_t> mount;
        std::string_view error;
    };
    const Case cases[] = {
        {"mode 5", 5, std::nullopt, std::nullopt, kUnknownMovementMode},
        {"mode 7 with roll", 0xf, 3, std::nullopt, kUnknownMovementMode},
        {"zero roll ticks", 0x8 | 1, 0, std::nullopt, kZeroRollTicks},
        {"zero mount code", 2, std::nullopt, 0, kZeroMountCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.write_bits(c.nibble, 4);
        if (c.roll_ticks) {
            w.write_bits(*c.roll_ticks, 8);
            w.write_bits(0, 10);
        }
        // A flag comes before the 16-bit mount code. Not mounted is said by a clear flag, so a
        // code of 0 after a set flag contradicts itself and is refused.
        w.write_bool(c.mount.has_value());
        if (c.mount) w.write_bits(*c.mount, 16);
        w.write_bits(0, 1);
        const auto bytes = bytes_of(w);
        BitReader reader(bytes);
        MoveRecord record = sample_record();
        const MoveRecord before = record;
        auto result = read_move_body(reader, record);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        // A refused body leaves the record as it was. The zero mount code is met only after a
        // valid mode 2, so the reader may not store fields into the record while it goes along.
        EXPECT_EQ(record, before);
    }
}

TEST(RollState, ReadsEachFormAndRefusesZeros) {
    struct Case {
        const char* name;
        // 0 is rolling (8-bit ticks, 16-bit direction), 1 is cooling down and 2 is buffered (8
        // bits each). Form 3 has no meaning.
        std::uint64_t form;
        // Pairs of a value and its width in bits, written in this order after the form.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> fields;
        std::optional<RollState> expected;
        std::string_view error;
    };
    // A zero count is refused because it would decode to a state with no roll, cooldown or buffer,
    // which a set form has just denied. The last row writes 10 bits, padded to 16, while a rolling
    // state needs 26, so padding cannot pass for the direction.
    const Case cases[] = {
        {"rolling", 0, {{5, 8}, {65535, 16}}, RollState{5, 65535, 0, 0}, {}},
        {"rolling with zero ticks", 0, {{0, 8}, {123, 16}}, std::nullopt, kInvalidRollState},
        {"rolling with zero ticks and direction",
         0,
         {{0, 8}, {0, 16}},
         std::nullopt,
         kInvalidRollState},
        {"cooling down", 1, {{9, 8}}, RollState{0, 0, 9, 0}, {}},
        {"cooling down zero", 1, {{0, 8}}, std::nullopt, kInvalidRollState},
        {"buffered", 2, {{255, 8}}, RollState{0, 0, 0, 255}, {}},
        {"buffered zero", 2, {{0, 8}}, std::nullopt, kInvalidRollState},
        {"form 3", 3, {{1, 8}}, std::nullopt, kUnknownRollState},
        {"rolling without direction", 0, {{5, 8}}, std::nullopt, kTruncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.write_bits(c.form, 2);
        for (auto [value, bits] : c.fields) w.write_bits(value, bits);
        const auto bytes = bytes_of(w);
        BitReader reader(bytes);
        auto read = read_roll_state(reader);
        if (c.expected) {
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, *c.expected);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.error);
        }
    }
}

TEST(OwnState, RoundTripsEachForm) {
    // The two full blocks differ in what is optional: one has a mount, a platform and a buffered
    // roll, the other has no mount, no platform and a roll under way.
    own_state::Full full{513, sample_state()};
    full.state.platform = 77;
    full.state.roll = RollState{0, 0, 0, 4};
    own_state::Full rolling{0, sample_state()};
    rolling.state.roll = RollState{3, 40000, 0, 0};
    const OwnState forms[] = {own_state::None{}, own_state::Digest{0xdeadbeef}, full, rolling};
    for (const OwnState& own : forms) {
        SCOPED_TRACE(own.index());
        BitWriter w;
        write_own_state(w, own);
        const auto bytes = bytes_of(w);
        BitReader reader(bytes);
        auto read = replica::read_own_state(reader);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, own);
        EXPECT_TRUE(reader.finish().has_value());
    }
}

TEST(OwnState, DigestCarriesNoState) {
    BitWriter w;
    w.write_bits(1, 2);
    w.write_bits(0x12345678, 32);
    const auto bytes = bytes_of(w);
    BitReader reader(bytes);
    auto read = replica::read_own_state(reader);
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_TRUE(std::holds_alternative<own_state::Digest>(*read));
    EXPECT_EQ(std::get<own_state::Digest>(*read).digest, 0x12345678u);
    // 2 bits of form and 32 of digest: nothing of a full state may be read after them.
    EXPECT_EQ(reader.position(), 34u);
}

TEST(OwnState, RefusesBadBlocks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(BitWriter&)> write;
        std::string_view error;
    };
    // Builds a full block by hand, so that it can hold values a valid state never has. The mode is
    // a separate number because 6 is no known mode.
    auto full_with = [](std::uint16_t mount, MoveState s, std::uint64_t mode_bits) {
        // Captures by copy, since the returned writer is stored in the table and runs after
        // full_with has returned.
        return [=](BitWriter& w) {
            w.write_bits(2, 2);
            // The mount flag is always set here, which turns mount 0 into the refused
            // contradiction.
            w.write_bool(true);
            w.write_bits(mount, 16);
            for (float v : {s.position.x, s.position.y, s.position.z, s.vertical_speed,
                            s.slide_velocity.x, s.slide_velocity.z}) {
                // Sends the exact bit pattern, so NaN and infinity reach the reader unchanged.
                w.write_bits(std::bit_cast<std::uint32_t>(v), 32);
            }
            w.write_bool(s.grounded);
            w.write_bits(mode_bits, 4);
            w.write_bool(false);
        };
    };
    MoveState nan_slide = sample_state();
    nan_slide.slide_velocity.x = nan;
    MoveState inf_y = sample_state();
    inf_y.position.y = -inf;
    // The short digest fills 2 + 30 = 32 bits, exactly four bytes, so no padding bits can stand in
    // for the two that are missing. The other rows are long enough to fail for the reason they
    // name.
    const Case cases[] = {
        {"form 3", [](BitWriter& w) { w.write_bits(3, 2); }, kUnknownOwnStateForm},
        {"zero mount code", full_with(0, sample_state(), 2), kZeroMountCode},
        {"mode 6", full_with(1, sample_state(), 6), kUnknownMovementMode},
        {"NaN slide velocity", full_with(1, nan_slide, 2), kOwnStateNotFinite},
        {"infinite height", full_with(1, inf_y, 2), kOwnStateNotFinite},
        {"digest short", [](BitWriter& w) { w.write_bits(1, 2), w.write_bits(0, 30); }, kTruncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        c.write(w);
        const auto bytes = bytes_of(w);
        BitReader reader(bytes);
        auto read = replica::read_own_state(reader);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.error);
    }
}

TEST(CheckOwnState, RefusesNonFiniteValuesAndContradictoryRolls) {
    struct Case {
        const char* name;
        MoveState state;
        bool valid;
    };
    // Changes a copy of the sample, which is itself valid, so a refusal can only come from the
    // change.
    auto with = [](auto change) {
        MoveState s = sample_state();
        change(s);
        return s;
    };
    // At most one of rolling, cooling down and buffered may hold at a time, and a direction needs
    // ticks. The wire forms cannot express these mixtures, so they are tested on the state
    // directly.
    const Case cases[] = {
        {"sample", sample_state(), true},
        {"rolling", with([](MoveState& s) {
             s.roll = {1, 9, 0, 0};
         }),
         true},
        {"NaN x", with([](MoveState& s) { s.position.x = std::nanf(""); }), false},
        {"infinite vertical speed",
         with([](MoveState& s) { s.vertical_speed = std::numeric_limits<float>::infinity(); }),
         false},
        {"infinite slide z",
         with([](MoveState& s) { s.slide_velocity.z = -std::numeric_limits<float>::infinity(); }),
         false},
        {"direction without ticks", with([](MoveState& s) {
             s.roll = {0, 1, 0, 0};
         }),
         false},
        {"rolling and cooling", with([](MoveState& s) {
             s.roll = {1, 0, 1, 0};
         }),
         false},
        {"cooling and buffered", with([](MoveState& s) {
             s.roll = {0, 0, 2, 2};
         }),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replica::check_own_state(c.state), c.valid);
    }
}

}  // namespace
}  // namespace qm::wire
