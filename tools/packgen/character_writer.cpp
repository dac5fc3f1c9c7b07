/*
 * Serialises character files: a header and body count, then each body as a fixed block of counts
 * followed by its sections in the same order. The counts come first because the sections carry no
 * lengths of their own, so a change in section order or field width has to be matched in the
 * reader. One flag, set for version 3 and up, decides which fields are present.
 */
#include "tools/packgen/character_writer.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/result.hpp"
#include "tools/packgen/mesh_level_writer.hpp"

namespace qm::packgen {

namespace {

void position(ByteWriter& out, const Position& p) {
    out.f32(p.x);
    out.f32(p.y);
    out.f32(p.z);
}

// The length byte goes first and there is no terminator. An empty name is a single zero byte.
void name(ByteWriter& out, const std::string& text) {
    check(text.size() <= 0xFF, "a stored name is at most 255 bytes");
    out.u8(static_cast<std::uint8_t>(text.size()));
    out.text(text);
}

void quaternion(ByteWriter& out, const character::Quaternion& q) {
    out.i16(stored_component(q.w));
    out.i16(stored_component(q.x));
    out.i16(stored_component(q.y));
    out.i16(stored_component(q.z));
}

// Stops a count above 255 from being cut down, which would make the rest of the body unreadable.
std::uint8_t count8(std::size_t n) {
    check(n <= 0xFF, "a body counts this section in 8 bits");
    return static_cast<std::uint8_t>(n);
}

}  // namespace

std::int16_t stored_component(float value) {
    // The clamp comes before the conversion because a value outside the i16 range would not
    // survive the cast. 0.5 becomes 16383.5 and rounds to 16384; 1.0 gives 32767; -1.1 is held at
    // -32768.
    const float scaled = std::clamp(value * 32767.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(std::lround(scaled));
}

// The number of rotations is not stored, so a reader has to know it beforehand. A pose takes 20
// bytes plus 8 for each rotation.
void write_pose(ByteWriter& out, const character::BodyPose& pose) {
    position(out, pose.offset);
    quaternion(out, pose.root_rotation);
    for (const character::Quaternion& rotation : pose.rotations) quaternion(out, rotation);
}

void write_body(ByteWriter& out, const character::Body& body, bool version3) {
    out.u32(body.code);
    out.f32(body.height);
    out.u8(count8(body.skeleton.size()));
    out.u8(count8(body.levels.size()));
    out.u8(count8(body.clips.size()));
    out.u8(count8(body.resting_poses.size()));
    // A flag and not a count, unlike the four bytes before it.
    out.u8(body.ragdoll.empty() ? 0 : 1);
    // The socket count and two zeros fill the same three bytes that are all zero in version 2, so
    // the layouts first part at the mask.
    if (version3) {
        out.u8(count8(body.sockets.size()));
        out.zeros(2);
        out.u64(body.upper_body_mask);
    } else {
        out.zeros(3);
    }
    for (const character::Bone& bone : body.skeleton) {
        name(out, bone.name);
        out.u8(bone.parent);
        position(out, bone.pivot);
        position(out, bone.second_point);
    }
    for (const character::MeshLevel& level : body.levels) write_level(out, level);
    for (const character::Clip& clip : body.clips) {
        name(out, clip.name);
        out.u8(clip.frame_rate);
        out.f32(clip.speed);
        check(clip.frames.size() <= 0xFFFF, "a clip counts its frames in 16 bits");
        out.u16(static_cast<std::uint16_t>(clip.frames.size()));
        // The mark count sits between the frame count and the frames, so a version 2 reader would
        // take these bytes for pose data.
        if (version3) {
            out.u8(clip.additive ? 1 : 0);
            out.u8(count8(clip.marks.size()));
            for (const character::ClipMark& mark : clip.marks) {
                name(out, mark.name);
                out.u16(mark.frame);
            }
        }
        for (const character::BodyPose& frame : clip.frames) write_pose(out, frame);
    }
    for (const character::BodyPose& pose : body.resting_poses) write_pose(out, pose);
    // The stored ragdoll has one entry per bone; a shorter list is written as it stands.
    for (const character::RagdollCapsule& capsule : body.ragdoll) {
        out.f32(capsule.radius);
        out.u16(capsule.first);
        out.u8(capsule.second);
        out.zeros(1);
    }
    // Sockets close the body, while their count stands in the block at its start.
    if (version3) {
        for (const character::Socket& socket : body.sockets) {
            name(out, socket.name);
            out.u8(socket.bone);
            position(out, socket.place);
        }
    }
}

// The version goes into the header as given, and anything below 3 gets the version 2 body layout.
std::vector<std::uint8_t> write_character_file(const character::CharacterFile& file, std::uint16_t version) {
    ByteWriter out;
    out.header(character::kCharacterMagic, version);
    check(file.bodies.size() <= 0xFFFF, "a character file counts its bodies in 16 bits");
    out.u16(static_cast<std::uint16_t>(file.bodies.size()));
    out.zeros(2);
    for (const character::Body& body : file.bodies) write_body(out, body, version >= 3);
    return std::move(out).take();
}

}  // namespace qm::packgen
