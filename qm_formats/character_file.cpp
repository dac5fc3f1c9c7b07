/*
 * Turns the bytes of a character file into bodies and then judges them, in two passes. The reading
 * pass moves one PackReader from front to back, so the order of its calls is the layout of the
 * file; it refuses missing bytes, bad flags, nonzero reserved bytes and names that are not UTF-8.
 * Once the reader has reached the exact end, check_body tests the decoded values and hands clips
 * and poses to their own checks. The first refusal ends either pass and reaches the caller
 * unchanged. The functions at the end search a clip's marks and build pack file names.
 */
#include "qm_formats/character_file.hpp"

#include <cmath>
#include <cstdlib>

#include "qm_core/result.hpp"

namespace qm::character {

namespace {

// The versions are kept in separate lists because read_character_file learns which layout it faces
// from which of the two header reads succeeds.
constexpr std::uint16_t kVersion3[] = {3};
constexpr std::uint16_t kVersion2[] = {2};
constexpr std::uint64_t kStoredQuaternionSize = 8;

// A length byte, then that many bytes. An empty name or one of up to 255 bytes gets through here;
// the limit of 1 to 32 belongs to check_body.
Result<std::string> read_name(PackReader& reader) {
    QM_TRY_LET(length, reader.read_u8());
    QM_TRY_LET(bytes, reader.read_bytes(*length));
    if (!formats::is_utf8(std::span<const std::uint8_t>(*bytes))) return std::unexpected(kNameNotUtf8);
    return std::string(bytes->begin(), bytes->end());
}

Result<Position> read_position(PackReader& reader) {
    QM_TRY_LET(x, reader.read_f32());
    QM_TRY_LET(y, reader.read_f32());
    QM_TRY_LET(z, reader.read_f32());
    return Position{*x, *y, *z};
}

// Each component is a signed 16-bit integer scaled by 32767, so 32767 becomes exactly 1. The
// results are dereferenced unchecked, which is valid only after read_poses has made sure of the
// bytes.
Quaternion read_quaternion(PackReader& reader) {
    // Only called once the whole pose is known to be there.
    Quaternion q;
    q.w = static_cast<float>(*reader.read_i16()) / 32767.0f;
    q.x = static_cast<float>(*reader.read_i16()) / 32767.0f;
    q.y = static_cast<float>(*reader.read_i16()) / 32767.0f;
    q.z = static_cast<float>(*reader.read_i16()) / 32767.0f;
    return q;
}

// Three floats of offset take 12 bytes, then come the root rotation and one rotation per bone.
// With 3 bones that is 12 + 8 * 4 = 44 bytes.
std::uint64_t stored_pose_size(std::size_t bone_count) { return 12 + kStoredQuaternionSize * (1 + bone_count); }

// Reads `count` pose records; poses hold nothing to refuse but their length.
Result<std::vector<BodyPose>> read_poses(PackReader& reader, std::uint64_t count, std::size_t bone_count) {
    // This one test covers all the records, so the unchecked reads below cannot fail. It also
    // comes before the allocation, so a large count in a short file is refused without reserving
    // memory for it.
    if (!reader.can_hold(count, stored_pose_size(bone_count))) return std::unexpected(formats::kTruncatedRecord);
    std::vector<BodyPose> poses(static_cast<std::size_t>(count));
    for (BodyPose& pose : poses) {
        pose.offset = *read_position(reader);
        pose.root_rotation = read_quaternion(reader);
        pose.rotations.resize(bone_count);
        for (Quaternion& rotation : pose.rotations) rotation = read_quaternion(reader);
    }
    return poses;
}

// The frame count is read before the additive flag and the marks, while the frames themselves come
// after them. A version 2 clip has neither, so it keeps the defaults: not additive and no marks.
Result<Clip> read_clip(PackReader& reader, bool version3, std::size_t bone_count) {
    Clip clip;
    QM_TRY_LET(name, read_name(reader));
    clip.name = std::move(*name);
    QM_TRY_LET(frame_rate, reader.read_u8());
    clip.frame_rate = *frame_rate;
    QM_TRY_LET(speed, reader.read_f32());
    clip.speed = *speed;
    QM_TRY_LET(frame_count, reader.read_u16());
    if (version3) {
        QM_TRY_LET(additive, reader.read_u8());
        if (*additive > 1) return std::unexpected(kBadAdditiveFlag);
        clip.additive = *additive == 1;
        QM_TRY_LET(mark_count, reader.read_u8());
        clip.marks.reserve(*mark_count);
        for (unsigned i = 0; i < *mark_count; ++i) {
            ClipMark mark;
            QM_TRY_LET(mark_name, read_name(reader));
            mark.name = std::move(*mark_name);
            QM_TRY_LET(frame, reader.read_u16());
            mark.frame = *frame;
            clip.marks.push_back(std::move(mark));
        }
    }
    QM_TRY_LET(frames, read_poses(reader, *frame_count, bone_count));
    clip.frames = std::move(*frames);
    return clip;
}

bool finite(const Position& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The sum is the squared length, so no root is needed; the tolerance of 0.01 allows a true length
// from about 0.995 to 1.005. A lone w of 32000 / 32767 squares to about 0.954 and is refused.
bool unit_quaternion(const Quaternion& q) {
    if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return false;
    const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(length - 1.0f) < 0.01f;
}

// Counts bytes, not characters, so a name with multi-byte UTF-8 characters reaches the limit
// sooner.
bool name_length_ok(const std::string& name) { return !name.empty() && name.size() <= 32; }

// The tolerance spans three steps of a stored rotation component: 3 / 32767 is about 0.00009 and
// passes, 4 / 32767 is about 0.00012 and does not. A NaN makes the comparison false.
bool within(float a, float b) { return std::fabs(a - b) <= 0.0001f; }

// Compares component by component, so q and -q count as different although they stand for the same
// rotation.
bool quaternions_within(const Quaternion& a, const Quaternion& b) {
    return within(a.w, b.w) && within(a.x, b.x) && within(a.y, b.y) && within(a.z, b.z);
}

// Needs a clip with at least one frame and equal rotation counts in its frames; check_clip makes
// sure of both before it calls this.
Result<void> check_additive(const Clip& clip, std::uint64_t mask) {
    if (mask == 0) return std::unexpected(kAdditiveMask);
    const BodyPose& first = clip.frames.front();
    // Frames are compared with the first one, not with their neighbour, so a slow drift of small
    // steps is still caught once it adds up to more than the tolerance.
    for (const BodyPose& frame : clip.frames) {
        if (!within(frame.offset.x, first.offset.x) || !within(frame.offset.y, first.offset.y) ||
            !within(frame.offset.z, first.offset.z) || !quaternions_within(frame.root_rotation, first.root_rotation)) {
            return std::unexpected(kAdditiveMoves);
        }
        for (std::size_t bone = 0; bone < frame.rotations.size(); ++bone) {
            // Shifting a 64-bit value by 64 or more is undefined, hence the test on the bone
            // first; such a bone would count as outside the upper body. With mask 4, only bone 2
            // is free to move.
            const bool upper = bone < 64 && (mask >> bone & 1) != 0;
            if (!upper && !quaternions_within(frame.rotations[bone], first.rotations[bone])) {
                return std::unexpected(kAdditiveMoves);
            }
        }
    }
    return {};
}

// The order matters: the frame count is settled before marks are held against it, and the poses
// are checked before check_additive indexes into their rotations.
Result<void> check_clip(const Clip& clip, const Body& body) {
    if (!name_length_ok(clip.name)) return std::unexpected(kNameLength);
    if (clip.frame_rate == 0 || clip.frames.empty() || clip.frames.size() > kMaxFrames) {
        return std::unexpected(kClipFrames);
    }
    // -0 passes: it is not below zero.
    if (!std::isfinite(clip.speed) || clip.speed < 0.0f) return std::unexpected(kClipSpeed);
    for (const BodyPose& frame : clip.frames) {
        if (auto checked = check_pose(frame, body.skeleton.size()); !checked) return checked;
    }
    if (clip.marks.size() > kMaxMarks) return std::unexpected(kMarkCount);
    for (std::size_t i = 0; i < clip.marks.size(); ++i) {
        const ClipMark& mark = clip.marks[i];
        if (!name_length_ok(mark.name)) return std::unexpected(kNameLength);
        // Frames are numbered from 0, so a clip of 2 frames takes marks at 0 and 1.
        if (mark.frame >= clip.frames.size()) return std::unexpected(kMarkFrame);
        // Comparing with the earlier marks only finds each pair once; with at most 8 marks that is
        // 28 comparisons.
        for (std::size_t j = 0; j < i; ++j) {
            if (clip.marks[j].name == mark.name) return std::unexpected(kMarkName);
        }
    }
    if (clip.additive) return check_additive(clip, body.upper_body_mask);
    return {};
}

constexpr std::string_view kPeoples[] = {"bole", "sedge", "marl", "cairn", "skarn", "flint"};

// Both numbers start at 1. People 2 in variant 1 gives "sedge" and in variant 2 "sedge-eros";
// people 0 must be refused here because it would index before the table.
std::optional<std::string> people_stem(std::uint8_t people, std::uint8_t variant) {
    if (people < 1 || people > std::size(kPeoples)) return std::nullopt;
    if (variant != 1 && variant != 2) return std::nullopt;
    std::string stem(kPeoples[people - 1]);
    if (variant == 2) stem += "-eros";
    return stem;
}

}  // namespace

// Decodes one body and leaves the reader just behind it. Whether the values make sense is left to
// check_body, so a body returned from here may still have no bones or a NaN height.
Result<Body> read_body(PackReader& reader, bool version3) {
    Body body;
    QM_TRY_LET(code, reader.read_u32());
    body.code = *code;
    QM_TRY_LET(height, reader.read_f32());
    body.height = *height;
    QM_TRY_LET(counts, reader.read_array<5>());
    // The names follow the order of the five bytes in the file; swapping two of them would compile
    // and misread the rest of the body.
    const auto [bone_count, level_count, clip_count, pose_count, ragdoll_flag] = *counts;
    std::uint8_t socket_count = 0;
    if (version3) {
        QM_TRY_LET(sockets, reader.read_u8());
        socket_count = *sockets;
        QM_TRY_LET(reserved, reader.read_reserved(2));
        QM_TRY_LET(mask, reader.read_u64());
        body.upper_body_mask = *mask;
    } else {
        // Version 2 has reserved bytes where version 3 has its socket count and two reserved
        // bytes, and no mask follows. The mask and the socket count therefore stay 0.
        QM_TRY_LET(reserved, reader.read_reserved(3));
    }
    // Tested only after the reserved bytes and the mask, so a file with several faults here
    // reports a reserved byte or a cut mask first.
    if (ragdoll_flag > 1) return std::unexpected(kBadRagdollFlag);

    // Each count is a single byte, so these reserves stay small even when the file ends early.
    body.skeleton.reserve(bone_count);
    for (unsigned i = 0; i < bone_count; ++i) {
        Bone bone;
        QM_TRY_LET(name, read_name(reader));
        bone.name = std::move(*name);
        QM_TRY_LET(parent, reader.read_u8());
        bone.parent = *parent;
        QM_TRY_LET(pivot, read_position(reader));
        bone.pivot = *pivot;
        QM_TRY_LET(second, read_position(reader));
        bone.second_point = *second;
        body.skeleton.push_back(std::move(bone));
    }
    body.levels.reserve(level_count);
    for (unsigned i = 0; i < level_count; ++i) {
        QM_TRY_LET(level, read_level(reader));
        body.levels.push_back(std::move(*level));
    }
    body.clips.reserve(clip_count);
    for (unsigned i = 0; i < clip_count; ++i) {
        QM_TRY_LET(clip, read_clip(reader, version3, bone_count));
        body.clips.push_back(std::move(*clip));
    }
    QM_TRY_LET(poses, read_poses(reader, pose_count, bone_count));
    body.resting_poses = std::move(*poses);
    // The section has no count of its own: when the flag is set there is one 8-byte entry for each
    // bone, in skeleton order.
    if (ragdoll_flag == 1) {
        body.ragdoll.reserve(bone_count);
        for (unsigned i = 0; i < bone_count; ++i) {
            RagdollCapsule capsule;
            QM_TRY_LET(radius, reader.read_f32());
            capsule.radius = *radius;
            QM_TRY_LET(first, reader.read_u16());
            capsule.first = *first;
            QM_TRY_LET(second, reader.read_u8());
            capsule.second = *second;
            QM_TRY_LET(reserved, reader.read_reserved(1));
            body.ragdoll.push_back(capsule);
        }
    }
    body.sockets.reserve(socket_count);
    for (unsigned i = 0; i < socket_count; ++i) {
        Socket socket;
        QM_TRY_LET(name, read_name(reader));
        socket.name = std::move(*name);
        QM_TRY_LET(bone, reader.read_u8());
        socket.bone = *bone;
        QM_TRY_LET(place, read_position(reader));
        socket.place = *place;
        body.sockets.push_back(std::move(socket));
    }
    return body;
}

Result<void> check_pose(const BodyPose& pose, std::size_t bone_count) {
    if (pose.rotations.size() != bone_count) return std::unexpected(kPoseRotations);
    if (!finite(pose.offset) || !unit_quaternion(pose.root_rotation)) return std::unexpected(kPoseBad);
    for (const Quaternion& rotation : pose.rotations) {
        if (!unit_quaternion(rotation)) return std::unexpected(kPoseBad);
    }
    return {};
}

// The bone count comes first because the parent, level, mask, socket, pose and ragdoll checks all
// measure against it. When a body has several faults, this order decides which one is reported.
Result<void> check_body(const Body& body) {
    const std::size_t bone_count = body.skeleton.size();
    if (bone_count < 1 || bone_count > kMaxBones) return std::unexpected(kBoneCount);
    // Both bounds are exclusive: 0.3 and 10 themselves are refused.
    if (!std::isfinite(body.height) || !(body.height > 0.3f) || !(body.height < 10.0f)) {
        return std::unexpected(kBodyHeight);
    }
    for (std::size_t i = 0; i < bone_count; ++i) {
        const Bone& bone = body.skeleton[i];
        if (!name_length_ok(bone.name)) return std::unexpected(kNameLength);
        // A parent must have a smaller index than its child, which rules out cycles and lets one
        // pass from front to back meet parents first. The root's 255 fails this test for any other
        // bone, since indices end at 47.
        const bool parent_ok = i == 0 ? bone.parent == kRootParent : bone.parent < i;
        if (!parent_ok) return std::unexpected(kBoneParent);
        if (!finite(bone.pivot) || !finite(bone.second_point)) return std::unexpected(kBoneBadPosition);
    }
    if (body.levels.empty() || body.levels.size() > kLevelCeilings.size()) return std::unexpected(kBodyLevels);
    for (std::size_t i = 0; i < body.levels.size(); ++i) {
        // The index goes along because each level of detail has its own ceilings.
        if (auto checked = check_level(body.levels[i], i, bone_count); !checked) return checked;
    }
    if (body.clips.size() > kMaxClips) return std::unexpected(kClipCount);
    // What is left after shifting out the body's own bones must be zero. With 40 bones, bit 39 is
    // shifted away, while bit 40 leaves 1 and is refused. The first half keeps the shift defined
    // should 64 bones ever be allowed.
    if (bone_count < 64 && body.upper_body_mask >> bone_count != 0) return std::unexpected(kMaskBone);
    if (body.sockets.size() > kMaxSockets) return std::unexpected(kSocketCount);
    for (std::size_t i = 0; i < body.sockets.size(); ++i) {
        const Socket& socket = body.sockets[i];
        if (!name_length_ok(socket.name)) return std::unexpected(kNameLength);
        if (socket.bone >= bone_count || !finite(socket.place)) return std::unexpected(kSocketPlace);
        for (std::size_t j = 0; j < i; ++j) {
            if (body.sockets[j].name == socket.name) return std::unexpected(kSocketName);
        }
    }
    for (const Clip& clip : body.clips) {
        if (auto checked = check_clip(clip, body); !checked) return checked;
    }
    if (!body.resting_poses.empty() && body.resting_poses.size() != 4) return std::unexpected(kRestingPoses);
    for (const BodyPose& pose : body.resting_poses) {
        if (auto checked = check_pose(pose, bone_count); !checked) return checked;
    }
    // read_body yields no entries or exactly one per bone, so this catches bodies that were built
    // in code.
    if (!body.ragdoll.empty() && body.ragdoll.size() != bone_count) return std::unexpected(kRagdollEntries);
    for (const RagdollCapsule& capsule : body.ragdoll) {
        if (!std::isfinite(capsule.radius) || !(capsule.radius > 0.0f)) return std::unexpected(kRagdollRadius);
    }
    return {};
}

Result<CharacterFile> read_character_file(std::span<const std::uint8_t> bytes) {
    PackReader reader(bytes);
    bool version3 = true;
    // A failed version 3 header is not reported: a new reader starts again at the first byte and
    // tries version 2, whose refusal is the one returned. A file of version 4 is thus refused by
    // the second attempt.
    if (auto header = reader.read_header({kCharacterMagic, kVersion3}); !header) {
        reader = PackReader(bytes);
        version3 = false;
        QM_TRY_LET(older, reader.read_header({kCharacterMagic, kVersion2}));
    }
    QM_TRY_LET(count, reader.read_u16());
    QM_TRY_LET(reserved, reader.read_reserved(2));
    // The upper limit is tested before memory is reserved, but a count of 0 waits until finish has
    // run, so an empty file with a stray byte is refused for the byte.
    if (*count > kMaxBodies) return std::unexpected(kBodyCount);

    CharacterFile file;
    file.bodies.reserve(*count);
    for (unsigned i = 0; i < *count; ++i) {
        QM_TRY_LET(body, read_body(reader, version3));
        file.bodies.push_back(std::move(*body));
    }
    QM_TRY_LET(finished, reader.finish());
    if (file.bodies.empty()) return std::unexpected(kBodyCount);
    for (const Body& body : file.bodies) {
        // The bodies are judged only after the whole file has been decoded, so a cut in the last
        // body is reported ahead of a bad value in the first.
        QM_TRY_VOID(check_body(body));
    }
    return file;
}

std::optional<std::uint16_t> mark_frame(const Clip& clip, std::string_view name) {
    for (const ClipMark& mark : clip.marks) {
        if (mark.name == name) return mark.frame;
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> people_pack_names(std::uint8_t people, std::uint8_t variant) {
    const auto stem = people_stem(people, variant);
    if (!stem) return std::nullopt;
    return std::pair{"characters-" + *stem + ".bin", "gear-" + *stem + ".bin"};
}

std::optional<std::string> face_pack_name(std::uint8_t people, std::uint8_t variant) {
    const auto stem = people_stem(people, variant);
    if (!stem) return std::nullopt;
    return "faces-" + *stem + ".bin";
}

}  // namespace qm::character
