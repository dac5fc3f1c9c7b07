// test-labels: formats
#include "qm_formats/character_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qm_formats/testing/byte_edits.hpp"
#include "tools/packgen/character_writer.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::character {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::kNonzeroReserved;
using formats::kTrailingBytes;
using formats::kTruncatedRecord;
using formats::kUnsupportedFormat;
using formats::testing::first;
using formats::testing::patched;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Where the first body's header starts.
constexpr std::size_t kBodyAt = 12;

// Returns a fresh copy, so a test may change it freely. The tests below lean on its shape: three
// bones, one clip "walk" of two frames with a mark "step", one socket, a ragdoll, and a mask that
// holds bone 2 but not bone 0.
Body good_body() { return packgen::sample_wearables().characters.bodies[0]; }

// The writer is also given broken bodies on purpose, so that their faults are met by the reader.
Bytes file_of(const Body& body, std::uint16_t version = 3) { return packgen::write_character_file({{body}}, version); }

// A quaternion whose components are k / 32767, which the file stores exactly.
Quaternion stored(int w, int x, int y, int z) { return {w / 32767.0f, x / 32767.0f, y / 32767.0f, z / 32767.0f}; }

// Identity rotations throughout, since 32767 / 32767 is exactly 1; they survive a round trip
// through the file unchanged.
BodyPose rest_pose(std::size_t bones) {
    return {{}, stored(32767, 0, 0, 0), std::vector(bones, stored(32767, 0, 0, 0))};
}

// Grows or shrinks the skeleton to `n` bones in a chain, keeping poses and ragdoll in step.
void set_bone_count(Body& body, std::size_t n) {
    while (body.skeleton.size() < n) {
        const auto i = body.skeleton.size();
        // Each new bone hangs from the one before it, which satisfies the rule that parents come
        // first.
        body.skeleton.push_back({"bone" + std::to_string(i), static_cast<std::uint8_t>(i - 1), {}, {}});
    }
    // The loop above only adds bones; this handles the case of fewer.
    body.skeleton.resize(n);
    for (Clip& clip : body.clips) {
        for (BodyPose& frame : clip.frames) frame.rotations.resize(n, stored(32767, 0, 0, 0));
    }
    for (BodyPose& pose : body.resting_poses) pose.rotations.resize(n, stored(32767, 0, 0, 0));
    body.ragdoll.resize(n, {0.1f, 0, 0});
}

// Three equal frames, so the clip passes the additive check as it stands, provided the body has a
// mask. Cases then disturb a single frame.
Clip additive_clip(std::size_t bones) {
    Clip clip;
    clip.name = "wave";
    clip.frame_rate = 30;
    clip.frames = {rest_pose(bones), rest_pose(bones), rest_pose(bones)};
    clip.additive = true;
    return clip;
}

TEST(CharacterFile, ReadsVersion3AndVersion2AsWritten) {
    const Body body = good_body();
    const auto v3 = read_character_file(file_of(body));
    ASSERT_TRUE(v3.has_value()) << v3.error();
    EXPECT_EQ(v3->bodies, std::vector{body});

    // Version 2 has no sockets, mask, marks or additive flag.
    Body older = body;
    // Reading version 2 leaves these fields empty, so they are cleared beforehand to let the whole
    // bodies be compared.
    older.sockets.clear();
    older.upper_body_mask = 0;
    older.clips[0].marks.clear();
    Bytes bytes = file_of(older, 2);
    const auto v2 = read_character_file(bytes);
    ASSERT_TRUE(v2.has_value()) << v2.error();
    EXPECT_EQ(v2->bodies, std::vector{older});
    // The header bytes cost nothing extra: the socket count and two reserved bytes take the place
    // of version 2's three. The difference is the 8-byte mask plus one byte each for the clip's
    // additive flag and mark count.
    EXPECT_EQ(file_of(older, 3).size() - bytes.size(), 8u + 2u);  // mask and header bytes, the clip's two
}

// The refusal comes from the second attempt, which shows in the version 3 cases: a header cut
// after 6 or 7 bytes is reported as an unsupported format, because the version 2 attempt stops at
// the version number before it misses the reserved bytes. The same cut in a version 2 file is
// reported as truncated.
TEST(CharacterFile, HeaderTriesVersion3ThenReportsTheVersion2Attempt) {
    const Bytes v3 = file_of(good_body(), 3);
    const Bytes v2 = file_of(good_body(), 2);
    struct Case {
        const char* name;
        Bytes bytes;
        Refusal expected;
    };
    const Case cases[] = {
        {"empty", {}, kTruncatedRecord},
        {"four bytes of another magic", Bytes{'Q', 'M', 'G', 'R'}, kUnsupportedFormat},
        {"five bytes of the right magic", first(v3, 5), kTruncatedRecord},
        {"version 3 cut after 6 bytes", first(v3, 6), kUnsupportedFormat},
        {"version 3 cut after 7 bytes", first(v3, 7), kUnsupportedFormat},
        {"version 2 cut after 7 bytes", first(v2, 7), kTruncatedRecord},
        {"version 3 with a nonzero reserved byte", patched(v3, 7, {1}), kUnsupportedFormat},
        {"version 2 with a nonzero reserved byte", patched(v2, 6, {1}), kNonzeroReserved},
        {"version 4", patched(v3, 4, {4}), kUnsupportedFormat},
        {"version 1 with a nonzero reserved byte", patched(patched(v2, 4, {1}), 6, {1}), kUnsupportedFormat},
        {"cut in the body count", first(v3, 11), kTruncatedRecord},
        {"nonzero reserved after the count", patched(v3, 10, {1}), kNonzeroReserved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = read_character_file(c.bytes);
        // Must stop the test on a value, because asking an expected that holds a value for its
        // error is undefined.
        ASSERT_FALSE(file.has_value());
        EXPECT_EQ(file.error(), c.expected);
    }
}

TEST(CharacterFile, BodyCountIsCheckedAfterTheLengthAndBeforeTheBodies) {
    // Builds the 12 bytes that come before the first body: magic, version and reserved bytes take
    // 8, the count 2 and its reserved bytes 2.
    auto header_with_count = [](std::uint16_t count) {
        packgen::ByteWriter out;
        out.header(kCharacterMagic, 3);
        out.u16(count);
        out.zeros(2);
        return std::move(out).take();
    };
    EXPECT_EQ(read_character_file(header_with_count(0)).error(), kBodyCount);
    Bytes stray = header_with_count(0);
    stray.push_back(0);
    // The stray byte wins over the empty count, since the reader's finish runs before the test for
    // no bodies.
    EXPECT_EQ(read_character_file(stray).error(), kTrailingBytes);
    // No bodies follow in either of these files. 257 is refused on the count alone, while 256 is
    // accepted as a count and the read then runs out of bytes in the first body.
    EXPECT_EQ(read_character_file(header_with_count(257)).error(), kBodyCount);
    EXPECT_EQ(read_character_file(header_with_count(256)).error(), kTruncatedRecord);

    // Shows that the limit is inclusive with a file that really holds 256 bodies.
    std::vector<Body> bodies(256, good_body());
    const auto full = read_character_file(packgen::write_character_file({bodies}));
    ASSERT_TRUE(full.has_value()) << full.error();
    EXPECT_EQ(full->bodies.size(), 256u);
}

TEST(CharacterFile, ReadRefusesBadBytesWhereTheyAreRead) {
    const Bytes good = file_of(good_body());
    // The end is moved back by one to leave out the literal's closing null, which the file does
    // not store.
    const auto clip_at = static_cast<std::size_t>(
        std::search(good.begin(), good.end(), std::begin("walk"), std::end("walk") - 1) - good.begin());
    // From the start of the clip's name: 4 bytes of name, 1 of frame rate, 4 of speed and 2 of
    // frame count lead to the additive flag.
    const std::size_t additive_at = clip_at + 4 + 1 + 4 + 2;
    // The file ends with the one socket: a length byte, a 4-byte name, a bone byte and 12 bytes of
    // place, 18 in all. The byte before it is the last ragdoll entry's reserved byte, so a longer
    // socket name or a second socket would shift this position.
    const std::size_t last_ragdoll_reserved_at = good.size() - (1 + 4 + 1 + 12) - 1;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        Refusal expected;
    };
    // Offsets count from the body's start: code and height fill bytes 0 to 7, the five counts 8 to
    // 12 with the ragdoll flag last, the socket count is at 13, reserved bytes at 14 and 15, and
    // the mask at 16 to 23.
    const Case cases[] = {
        {"nonzero body reserved byte", [](Bytes& b) { b[kBodyAt + 15] = 1; }, kNonzeroReserved},
        {"ragdoll flag 2", [](Bytes& b) { b[kBodyAt + 12] = 2; }, kBadRagdollFlag},
        {"ragdoll flag 2 and a reserved byte",
         [](Bytes& b) {
             // Two faults at once show the order: the reserved bytes are read before the flag is
             // judged.
             b[kBodyAt + 12] = 2;
             b[kBodyAt + 14] = 1;
         },
         kNonzeroReserved},
        {"ragdoll flag 2 with the mask cut",
         [](Bytes& b) {
             b[kBodyAt + 12] = 2;
             // Cuts the mask after four of its eight bytes, which is reported ahead of the bad
             // flag.
             b.resize(kBodyAt + 20);
         },
         kTruncatedRecord},
        {"additive flag 2", [=](Bytes& b) { b[additive_at] = 2; }, kBadAdditiveFlag},
        {"nonzero ragdoll reserved byte", [=](Bytes& b) { b[last_ragdoll_reserved_at] = 1; }, kNonzeroReserved},
        {"last byte removed", [](Bytes& b) { b.pop_back(); }, kTruncatedRecord},
        {"a byte appended", [](Bytes& b) { b.push_back(0); }, kTrailingBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.mutate(bytes);
        const auto file = read_character_file(bytes);
        ASSERT_FALSE(file.has_value());
        EXPECT_EQ(file.error(), c.expected);
    }
    // Version 2 keeps three reserved bytes after the ragdoll flag.
    Body older = good_body();
    older.sockets.clear();
    older.upper_body_mask = 0;
    older.clips[0].marks.clear();
    Bytes v2 = file_of(older, 2);
    // In version 2 the bytes at 13 to 15 are all reserved; this sets the last of them.
    v2[kBodyAt + 15] = 1;
    EXPECT_EQ(read_character_file(v2).error(), kNonzeroReserved);
}

// Nearly all cases break a single rule, often just past its limit, with a neighbour just inside it
// that passes. Each body goes through the writer and the reader, so the refusal is the one a file
// would give.
TEST(CharacterFile, CheckRefusesBodiesInOrder) {
    struct Case {
        const char* name;
        std::function<void(Body&)> mutate;
        Refusal expected;  // empty: passes
    };
    const Case cases[] = {
        {"good", [](Body&) {}, {}},
        {"height 0.3", [](Body& b) { b.height = 0.3f; }, kBodyHeight},
        {"height 10", [](Body& b) { b.height = 10.0f; }, kBodyHeight},
        {"height 0.31", [](Body& b) { b.height = 0.31f; }, {}},
        {"height 9.99", [](Body& b) { b.height = 9.99f; }, {}},
        {"height NaN", [](Body& b) { b.height = kNaN; }, kBodyHeight},
        {"48 bones", [](Body& b) { set_bone_count(b, 48); }, {}},
        {"49 bones before the height",
         [](Body& b) {
             // With both the bone count and the height wrong, the bone count must be the one
             // reported.
             set_bone_count(b, 49);
             b.height = 0.0f;
         },
         kBoneCount},
        {"an empty bone name", [](Body& b) { b.skeleton[1].name.clear(); }, kNameLength},
        {"a 33-byte bone name", [](Body& b) { b.skeleton[1].name.assign(33, 'a'); }, kNameLength},
        {"a bone name not UTF-8", [](Body& b) { b.skeleton[1].name = "\xC0\xAF"; }, kNameNotUtf8},
        {"root with a parent", [](Body& b) { b.skeleton[0].parent = 0; }, kBoneParent},
        {"second bone parented 255", [](Body& b) { b.skeleton[1].parent = 255; }, kBoneParent},
        {"second bone parented to itself", [](Body& b) { b.skeleton[1].parent = 1; }, kBoneParent},
        {"third bone parented 1", [](Body& b) { b.skeleton[2].parent = 1; }, {}},
        {"bone NaN", [](Body& b) { b.skeleton[2].second_point.y = kNaN; }, kBoneBadPosition},
        {"no levels", [](Body& b) { b.levels.clear(); }, kBodyLevels},
        {"four levels", [](Body& b) { b.levels.resize(4, b.levels[0]); }, kBodyLevels},
        {"level 1 over its texture ceiling",
         [](Body& b) {
             b.levels.push_back(b.levels[0]);
             b.levels[1].texture_side = 128;
             // The texture is sized to match its side, 128 * 128 * 4 = 65,536 bytes, so that the
             // ceiling is the rule put to the test.
             b.levels[1].texture.assign(128 * 128 * 4, 0);
         },
         kLevelBadTexture},
        {"a level bone beyond the skeleton", [](Body& b) { b.levels[0].bones[2] = 3; }, kLevelUnknownBone},
        {"129 clips", [](Body& b) { b.clips.resize(129, b.clips[0]); }, kClipCount},
        {"40 bones, mask bit 39",
         [](Body& b) {
             set_bone_count(b, 40);
             // Bit 39 is the last bone of 40 and passes; the next case sets bit 40, the first one
             // beyond.
             b.upper_body_mask = std::uint64_t{1} << 39;
         },
         {}},
        {"40 bones, mask bit 40",
         [](Body& b) {
             set_bone_count(b, 40);
             b.upper_body_mask = std::uint64_t{1} << 40;
         },
         kMaskBone},
        {"9 sockets",
         [](Body& b) {
             b.sockets.clear();
             // The names differ and bone 0 exists, leaving the number of sockets as the only
             // fault.
             for (int i = 0; i < 9; ++i) b.sockets.push_back({"s" + std::to_string(i), 0, {}});
         },
         kSocketCount},
        {"a socket name of 33 bytes", [](Body& b) { b.sockets[0].name.assign(33, 's'); }, kNameLength},
        {"a socket on a missing bone", [](Body& b) { b.sockets[0].bone = 3; }, kSocketPlace},
        {"a socket at infinity", [](Body& b) { b.sockets[0].place.x = kInf; }, kSocketPlace},
        {"two sockets named alike", [](Body& b) { b.sockets.push_back(b.sockets[0]); }, kSocketName},
        {"sockets differing in case",
         [](Body& b) {
             b.sockets.push_back(b.sockets[0]);
             // Names are compared byte by byte, so a change of case is enough to tell two sockets
             // apart.
             b.sockets[1].name = "Hand";
         },
         {}},
        {"a clip without a name", [](Body& b) { b.clips[0].name.clear(); }, kNameLength},
        {"frame rate 0", [](Body& b) { b.clips[0].frame_rate = 0; }, kClipFrames},
        {"1,800 frames", [](Body& b) { b.clips[0].frames.resize(1'800, b.clips[0].frames[0]); }, {}},
        {"1,801 frames", [](Body& b) { b.clips[0].frames.resize(1'801, b.clips[0].frames[0]); }, kClipFrames},
        {"no frames",
         [](Body& b) {
             b.clips[0].frames.clear();
             // Without frames a leftover mark would name a missing frame; clearing the marks
             // leaves one fault.
             b.clips[0].marks.clear();
         },
         kClipFrames},
        {"speed -1", [](Body& b) { b.clips[0].speed = -1.0f; }, kClipSpeed},
        {"speed -0", [](Body& b) { b.clips[0].speed = -0.0f; }, {}},
        {"speed NaN", [](Body& b) { b.clips[0].speed = kNaN; }, kClipSpeed},
        {"speed infinite", [](Body& b) { b.clips[0].speed = kInf; }, kClipSpeed},
        {"a frame offset NaN", [](Body& b) { b.clips[0].frames[1].offset.z = kNaN; }, kPoseBad},
        {"a frame rotation too short", [](Body& b) { b.clips[0].frames[1].rotations[2] = stored(32000, 0, 0, 0); },
         kPoseBad},
        {"a root rotation too long", [](Body& b) { b.clips[0].frames[0].root_rotation = stored(32767, 4000, 0, 0); },
         kPoseBad},
        {"9 marks",
         [](Body& b) {
             b.clips[0].marks.clear();
             // Distinct names at frame 0, so only the number of marks is wrong.
             for (int i = 0; i < 9; ++i) b.clips[0].marks.push_back({"m" + std::to_string(i), 0});
         },
         kMarkCount},
        {"a mark at frame 2 of 2", [](Body& b) { b.clips[0].marks[0].frame = 2; }, kMarkFrame},
        {"a mark without a name", [](Body& b) { b.clips[0].marks[0].name.clear(); }, kNameLength},
        {"two marks named alike",
         [](Body& b) {
             // Repeats the name of the mark the body already has. Its frame is valid, so the name
             // is what gets refused.
             b.clips[0].marks.push_back({"step", 0});
         },
         kMarkName},
        {"an additive clip without a mask",
         [](Body& b) {
             b.upper_body_mask = 0;
             // The clip itself does not move, so the missing mask is the only thing to refuse.
             b.clips.push_back(additive_clip(3));
         },
         kAdditiveMask},
        {"an additive clip moving the root",
         [](Body& b) {
             b.clips.push_back(additive_clip(3));
             // Ten times the tolerance of 0.0001.
             b.clips[1].frames[2].offset.x = 0.001f;
         },
         kAdditiveMoves},
        {"an additive clip moving a lower bone by 0.0002",
         [](Body& b) {
             b.clips.push_back(additive_clip(3));
             // 7 / 32767 is about 0.0002, above the tolerance, yet small enough to leave the
             // rotation a unit quaternion. Bone 0 is outside the mask.
             b.clips[1].frames[2].rotations[0] = stored(32767, 0, 7, 0);
         },
         kAdditiveMoves},
        {"an additive clip moving a lower bone by 0.00005",
         [](Body& b) {
             b.clips.push_back(additive_clip(3));
             // 2 / 32767 is about 0.00006 and stays within the tolerance.
             b.clips[1].frames[2].rotations[0] = stored(32767, 0, 2, 0);
         },
         {}},
        {"an additive clip turning an upper bone",
         [](Body& b) {
             b.clips.push_back(additive_clip(3));
             // A quarter turn about y: 23170 / 32767 is about 0.7071, and its square twice over is
             // about 1. Bone 2 is in the mask, so even a move this large passes.
             b.clips[1].frames[2].rotations[2] = stored(23170, 0, 23170, 0);
         },
         {}},
        {"three resting poses", [](Body& b) { b.resting_poses.assign(3, rest_pose(3)); }, kRestingPoses},
        {"four resting poses", [](Body& b) { b.resting_poses.assign(4, rest_pose(3)); }, {}},
        {"a bad resting pose",
         [](Body& b) {
             b.resting_poses.assign(4, rest_pose(3));
             // The fault sits in the last of the four, which shows that the check does not stop at
             // the first pose.
             b.resting_poses[3].offset.x = kInf;
         },
         kPoseBad},
        {"no ragdoll", [](Body& b) { b.ragdoll.clear(); }, {}},
        {"a ragdoll radius of -0", [](Body& b) { b.ragdoll[1].radius = -0.0f; }, kRagdollRadius},
        {"a ragdoll radius NaN", [](Body& b) { b.ragdoll[2].radius = kNaN; }, kRagdollRadius},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Body body = good_body();
        c.mutate(body);
        const auto file = read_character_file(file_of(body));
        if (c.expected.empty()) {
            ASSERT_TRUE(file.has_value()) << file.error();
            // A passing case must also come back equal to what was written, not merely be
            // accepted.
            EXPECT_EQ(file->bodies, std::vector{body});
        } else {
            ASSERT_FALSE(file.has_value());
            EXPECT_EQ(file.error(), c.expected);
        }
    }
}

// In a file the ragdoll is sized by the bone count and so are the rotations of a pose, so neither
// mismatch can be written down. These refusals are reached by calling the checks directly.
TEST(CharacterFile, CheckRefusesWhatNoFileCanHold) {
    Body body = good_body();
    // Leaves two entries for three bones; an empty ragdoll would pass.
    body.ragdoll.pop_back();
    EXPECT_EQ(check_body(body).error(), kRagdollEntries);
    EXPECT_EQ(check_pose(rest_pose(2), 3).error(), kPoseRotations);
    EXPECT_TRUE(check_pose(rest_pose(3), 3).has_value());
    // The later bodies of a file are checked too.
    Body bad = good_body();
    bad.height = 20.0f;
    // The good body comes first, so the refusal can only stem from the second.
    EXPECT_EQ(read_character_file(packgen::write_character_file({{good_body(), bad}})).error(), kBodyHeight);
}

TEST(CharacterFile, MarkFrameMatchesNamesExactly) {
    Clip clip = good_body().clips[0];
    // Two marks share a name here, which check_body would refuse, to show that the first in the
    // list wins: "hit" gives 1 although a later "hit" names the earlier frame 0.
    clip.marks = {{"hit", 1}, {"step", 0}, {"hit", 0}};
    EXPECT_EQ(mark_frame(clip, "hit"), 1);
    EXPECT_EQ(mark_frame(clip, "step"), 0);
    EXPECT_EQ(mark_frame(clip, "Hit"), std::nullopt);
    // A prefix is not a match.
    EXPECT_EQ(mark_frame(clip, "hi"), std::nullopt);
    clip.marks.clear();
    EXPECT_EQ(mark_frame(clip, "hit"), std::nullopt);
}

// Covers the first and last people and both variants, then the numbers just outside.
TEST(CharacterFile, PackNamesCoverSixPeoplesInTwoVariants) {
    using Names = std::pair<std::string, std::string>;
    EXPECT_EQ(people_pack_names(2, 2), (Names{"characters-sedge-eros.bin", "gear-sedge-eros.bin"}));
    EXPECT_EQ(people_pack_names(1, 1), (Names{"characters-bole.bin", "gear-bole.bin"}));
    EXPECT_EQ(people_pack_names(6, 1), (Names{"characters-flint.bin", "gear-flint.bin"}));
    EXPECT_EQ(face_pack_name(1, 1), "faces-bole.bin");
    EXPECT_EQ(face_pack_name(4, 2), "faces-cairn-eros.bin");
    // One past the last people, one past the last variant, and 0 for each; both name functions
    // must refuse them alike.
    for (const auto& [people, variant] : {std::pair{7, 1}, {1, 3}, {0, 1}, {1, 0}}) {
        SCOPED_TRACE(::testing::Message() << people << " " << variant);
        EXPECT_EQ(people_pack_names(people, variant), std::nullopt);
        EXPECT_EQ(face_pack_name(people, variant), std::nullopt);
    }
}

}  // namespace
}  // namespace qm::character
