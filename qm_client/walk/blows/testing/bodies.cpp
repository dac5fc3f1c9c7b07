/*
 * Builds bones, one-frame clips and whole bodies in memory from plain arguments, so that a caller
 * can put a posed body together without loading a character file.
 */
#include "qm_client/walk/blows/testing/bodies.hpp"

#include <utility>

namespace qm::blows_testing {

character::Bone bone(std::string name, std::uint8_t parent, Position head, Position tail) {
    return {std::move(name), parent, head, tail};
}

character::Clip still_clip(std::string name, std::size_t bones, Position offset, character::Quaternion root) {
    character::Clip clip;
    clip.name = std::move(name);
    clip.frame_rate = 30;
    // `bones` sizes the rotation list, so pass the bone count of the skeleton the clip is for.
    clip.frames.push_back({offset, root, std::vector<character::Quaternion>(bones)});
    return clip;
}

character::Body body_of(std::vector<character::Bone> skeleton, std::vector<character::Clip> clips,
                        std::vector<float> radii, float height) {
    character::Body body;
    body.height = height;
    body.skeleton = std::move(skeleton);
    body.clips = std::move(clips);
    // Ragdoll entries follow the order of `radii`; an empty list leaves the body without any.
    for (const float r : radii) body.ragdoll.push_back({r, 0, 0});
    return body;
}

}  // namespace qm::blows_testing
