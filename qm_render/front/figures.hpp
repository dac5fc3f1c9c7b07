#pragma once

// People figures: small posed characters standing in interface rectangles, drawn with the world
// renderer's character pipelines. The pure parts live here as free functions so that the choice
// of build, the geometry and the timing can be checked without a device.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/character/pack_loader.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/world/figures_state.hpp"
#include "qm_render/world/frame_target.hpp"

namespace qm::world {
class WorldRenderer;
}

namespace qm::front::figures {

// Twelve people-body pairs, each holding at most twelve builds.
inline constexpr std::uint64_t kSlots = 12;
inline constexpr std::uint64_t kBuildsPerSlot = 12;
// The share of the rect's height that the standing figure fills.
inline constexpr float kHeightShare = 0.92f;
// How long the eyes stay shut in each blink period, in seconds.
inline constexpr float kBlinkSeconds = 0.13f;

// Why a figure whose build is there is not drawn.
inline constexpr std::string_view kBuildWithoutIndices = "a people figure's build has no indices";
inline constexpr std::string_view kBuildNotPosed = "a people figure's build cannot be posed";

// The pack loader's walk over the pairs: bodies first..last, people 1 to 6 within each.
struct PeopleBodyIter {
    std::uint8_t body = 1;
    std::uint8_t last_body = 2;
    std::uint8_t people = 1;
    bool done = false;
};

struct PeopleBodyPack {
    std::string file;  // the character pack of the pair
    std::uint64_t slot = 0;
    friend bool operator==(const PeopleBodyPack&, const PeopleBodyPack&) = default;
};

// The next pair's character pack and slot; none once the range is done. A pair without a file
// name ends the walk rather than yielding a name nobody can load.
std::optional<PeopleBodyPack> next_people_body(PeopleBodyIter& iter);

// The pair's slot, (body - 1) * 6 + (people - 1); none when people is not 1-6 or body not 1-2.
std::optional<std::uint64_t> pair_slot(std::uint8_t people, std::uint8_t body);

// Builds that arrived per slot: one more than the highest index seen.
using SlotCounts = std::array<std::uint64_t, kSlots>;

// Counts one delivered build; false (nothing counted) when its slot or index is 12 or more.
bool count_build(SlotCounts& counts, std::uint64_t slot, std::uint64_t index);

struct BuildKey {
    std::uint64_t slot = 0;
    std::uint64_t index = 0;
    friend bool operator==(const BuildKey&, const BuildKey&) = default;
};

// Which build a request draws: its own slot, or the same body's people folded onto 1-3 when
// its own slot has no builds, with the variant taken modulo the slot's count. None when the
// request is out of range or neither slot has builds.
std::optional<BuildKey> resolve_build(const PeopleFigure& request, const SlotCounts& counts);

// The one pending build to upload this frame: the first in queue order that some request
// resolves to; its position in `pending`.
std::optional<std::size_t> choose_upload(std::span<const BuildKey> pending, std::span<const PeopleFigure> requests,
                                         const SlotCounts& counts);

// The figures' clock: the frame's time, or 0 while the frame is still.
float figure_time(const FrontFrame& frame);

// The first clip named "idle"; none when the body has no such clip (it stands in its rest pose).
std::optional<std::size_t> idle_clip(const character::Body& body);

// Translation (0, lift, 0) times a turn about the vertical axis, once every 12 s from 45 degrees.
Mat4 model_matrix(float lift, float t);

struct BlinkWindow {
    float phase = 0.0f;   // p, 0 to 1
    float period = 0.0f;  // seconds, 3 to 5.5
};

BlinkWindow blink_window(std::uint8_t people);
bool eyes_shut(std::uint8_t people, float t);

// The part of the rect on the surface; none when the rect or that part is under a pixel wide
// or high.
std::optional<Rect> visible_part(const Rect& rect, float surface_width, float surface_height);

// Orthographic projection into the visible part: the feet on the rect's bottom centre and a
// build of `build_height` filling 0.92 of the rect's height. The viewer stands on -z looking
// along +z with +x to the right, the world camera's handedness, so a body made to face outward
// in the world faces outward here too and the sun falls on the side seen. None for a build
// without height.
std::optional<Mat4> figure_view_proj(const Rect& rect, const Rect& visible, float build_height);

// The "figure frame" block: the character shader's Frame with the figure's projection, a fixed
// sun without shadows, and the visible part's size as the screen; everything else zero.
std::vector<std::uint8_t> figure_frame(const Mat4& view_proj, const Rect& visible);

struct Scissor {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Scissor&, const Scissor&) = default;
};

// The clip within the safe area and the surface, in whole pixels; none when empty (the pass is
// dropped then).
std::optional<Scissor> figure_scissor(const Rect& clip, const std::array<float, 4>& safe_insets, Point viewport,
                                      std::uint32_t surface_width, std::uint32_t surface_height);

// Counts and queues the delivered builds in their order; a build whose slot or index is 12 or
// more is dropped, neither counted nor queued. Gives how many were dropped.
std::size_t queue_builds(world::FiguresState& state, character::CharacterPackList builds);

// Draws the frame's figures over the target, each in its own submission, after the frame's
// interface: takes the character packs once they came (making the figures' state), uploads at
// most one build the requests need, then poses and draws every request whose build is there.
// Gives the figures drawn; a GPU refusal, a build that cannot be drawn, or once the reason why
// the character packs never came, comes back as its text (the other figures are still drawn).
std::expected<std::size_t, std::string> draw_people(world::WorldRenderer& world, const FrontFrame& frame,
                                                    const world::FrameTarget& target);

}  // namespace qm::front::figures
