/*
 * Defines the in-memory form of a character file, the limits it must keep and the refusals given
 * when it does not. A CharacterFile owns its bodies by value, and each Body owns its skeleton,
 * levels, clips, poses, ragdoll and sockets; these refer to bones by index into the skeleton, so
 * reordering bones means rewriting those indices. read_character_file both decodes and checks,
 * while read_body only decodes. Code that builds a Body itself can run check_body on it to apply
 * the same value rules.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/pack_reader.hpp"
#include "qm_formats/mesh_level.hpp"

namespace qm::character {

inline constexpr std::uint32_t kCharacterMagic = formats::magic_of("QMCH");

// Several of these texts spell out a limit such as 256 or 48 by hand, so a change to a constant
// below needs the matching text changed too.
inline constexpr std::string_view kBodyCount = "a character file holds 1 to 256 bodies";
inline constexpr std::string_view kBadRagdollFlag = "bad ragdoll flag";
inline constexpr std::string_view kNameNotUtf8 = "a name is not UTF-8";
inline constexpr std::string_view kBadAdditiveFlag = "bad additive flag";
inline constexpr std::string_view kBoneCount = "a skeleton has 1 to 48 bones";
inline constexpr std::string_view kBodyHeight = "a body's height is out of range";
inline constexpr std::string_view kNameLength = "names are 1 to 32 bytes";
inline constexpr std::string_view kBoneParent = "bone 0 is the root and every other bone's parent comes before it";
inline constexpr std::string_view kBoneBadPosition = "a bone holds a bad position";
inline constexpr std::string_view kBodyLevels = "a body has 1 to 3 levels of detail";
inline constexpr std::string_view kClipCount = "a body has at most 128 clips";
inline constexpr std::string_view kMaskBone = "the upper-body mask names a bone the body lacks";
inline constexpr std::string_view kSocketCount = "a body has at most 8 sockets";
inline constexpr std::string_view kSocketPlace = "a socket needs a bone of the body and a place";
inline constexpr std::string_view kSocketName = "two sockets share a name";
inline constexpr std::string_view kClipFrames = "a clip needs a frame rate and 1 to 1,800 frames";
inline constexpr std::string_view kClipSpeed = "a clip's speed is out of range";
inline constexpr std::string_view kMarkCount = "a clip has at most 8 marks";
inline constexpr std::string_view kMarkFrame = "a mark names a frame the clip lacks";
inline constexpr std::string_view kMarkName = "two marks of a clip share a name";
inline constexpr std::string_view kAdditiveMask = "an additive clip needs an upper-body mask";
inline constexpr std::string_view kAdditiveMoves = "an additive clip moves the root or a bone outside the upper body";
inline constexpr std::string_view kRestingPoses = "a skeleton carries none or four resting poses";
inline constexpr std::string_view kRagdollEntries = "a ragdoll section has one entry per bone";
inline constexpr std::string_view kRagdollRadius = "a ragdoll capsule needs a radius";
inline constexpr std::string_view kPoseRotations = "a pose needs one rotation per bone";
inline constexpr std::string_view kPoseBad = "a pose holds a bad offset or rotation";

inline constexpr std::size_t kMaxBodies = 256;
inline constexpr std::size_t kMaxBones = 48;
inline constexpr std::size_t kMaxClips = 128;
inline constexpr std::size_t kMaxSockets = 8;
inline constexpr std::size_t kMaxMarks = 8;
inline constexpr std::size_t kMaxFrames = 1'800;
// Marks the root, which has no parent. It cannot clash with a real bone index, as kMaxBones keeps
// those below 48.
inline constexpr std::uint8_t kRootParent = 255;

// A rotation held as w, x, y, z.
struct Quaternion {
    // The defaults make the identity rotation, which passes the unit-length check.
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

struct Bone {
    std::string name;
    // The index of an earlier bone in the skeleton; only bone 0 keeps the default.
    std::uint8_t parent = kRootParent;
    Position pivot;  // the point the bone turns about in the rest pose
    Position second_point;
    friend bool operator==(const Bone&, const Bone&) = default;
};

// A clip frame or a resting pose.
struct BodyPose {
    // Must be finite. In an additive clip it must also stay within 0.0001 of the first frame's
    // offset on each axis.
    Position offset;
    Quaternion root_rotation;
    std::vector<Quaternion> rotations;  // one per bone
    friend bool operator==(const BodyPose&, const BodyPose&) = default;
};

// A named frame of a clip. Names are unique within the clip, and case counts.
struct ClipMark {
    std::string name;
    // An index into the clip's frames, starting at 0.
    std::uint16_t frame = 0;
    friend bool operator==(const ClipMark&, const ClipMark&) = default;
};

struct Clip {
    std::string name;
    // Must be set, since the default 0 is refused.
    std::uint8_t frame_rate = 0;
    // Finite and not below zero; the default 0 is allowed.
    float speed = 0.0f;
    std::vector<BodyPose> frames;
    std::vector<ClipMark> marks;
    // When set, only bones in the body's upper_body_mask may differ from the first frame by more
    // than 0.0001, and that mask must not be 0.
    bool additive = false;
    friend bool operator==(const Clip&, const Clip&) = default;
};

struct RagdollCapsule {
    // Must be finite and above zero, so a default-built capsule does not pass check_body.
    float radius = 0.0f;
    std::uint16_t first = 0;  // carried unchanged
    std::uint8_t second = 0;  // carried unchanged
    friend bool operator==(const RagdollCapsule&, const RagdollCapsule&) = default;
};

struct Socket {
    std::string name;
    // An index into the body's skeleton.
    std::uint8_t bone = 0;
    Position place;
    friend bool operator==(const Socket&, const Socket&) = default;
};

// A default-built body does not pass check_body: it needs at least one bone, one level and a
// height between 0.3 and 10.
struct Body {
    std::uint32_t code = 0;
    float height = 0.0f;
    std::vector<Bone> skeleton;
    std::vector<MeshLevel> levels;
    std::vector<Clip> clips;
    // Either empty or exactly four, each with one rotation per bone.
    std::vector<BodyPose> resting_poses;
    // Either empty or one entry per bone.
    std::vector<RagdollCapsule> ragdoll;
    std::vector<Socket> sockets;
    std::uint64_t upper_body_mask = 0;  // bit i: bone i belongs to the upper body
    friend bool operator==(const Body&, const Body&) = default;
};

struct CharacterFile {
    std::vector<Body> bodies;
    friend bool operator==(const CharacterFile&, const CharacterFile&) = default;
};

// Accepts versions 2 and 3. On success the file holds 1 to 256 bodies that have all passed
// check_body, and no bytes were left over.
Result<CharacterFile> read_character_file(std::span<const std::uint8_t> bytes);
// `version3` must match the header already read, as the two layouts differ in length. The caller
// still has to run check_body on the result.
Result<Body> read_body(PackReader& reader, bool version3);
// Does not test names for UTF-8; that happens while they are read.
Result<void> check_body(const Body& body);
Result<void> check_pose(const BodyPose& pose, std::size_t bone_count);

// The frame of the clip's first mark whose name equals `name` byte for byte.
std::optional<std::uint16_t> mark_frame(const Clip& clip, std::string_view name);

// The character and gear file names of one people in one variant.
std::optional<std::pair<std::string, std::string>> people_pack_names(std::uint8_t people, std::uint8_t variant);
// Follows the same numbering as people_pack_names, and gives none for a people outside 1 to 6 or a
// variant other than 1 or 2.
std::optional<std::string> face_pack_name(std::uint8_t people, std::uint8_t variant);

}  // namespace qm::character
