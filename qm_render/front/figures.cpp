/*
 * Draws animated people figures over a target whose colour is kept. The first frame with figures
 * turns the loaded packs into GPU state held by the world renderer and queues all builds; after
 * that each frame uploads at most one build that a figure on screen needs. Each request is then
 * resolved to a build, cut to the visible area, posed and submitted in its own pass. Build counts
 * are fixed when the builds are queued, so choosing an upload and choosing what to draw agree on
 * the same key. The functions ahead of the drawing code do the slot, timing, camera and clipping
 * arithmetic.
 */
#include "qm_render/front/figures.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "qm_render/character/instance.hpp"
#include "qm_render/character/pose.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/world/character_poses.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/world/uniforms.hpp"

namespace qm::front::figures {

// Returns the current pair and then steps on, people from 1 to 6 within each body. A pair without
// names or slot ends the whole walk instead of being skipped.
std::optional<PeopleBodyPack> next_people_body(PeopleBodyIter& iter) {
    if (iter.done || iter.body > iter.last_body) return std::nullopt;
    const auto names = character::people_pack_names(iter.people, iter.body);
    const auto slot = pair_slot(iter.people, iter.body);
    if (!names || !slot) {
        iter.done = true;
        return std::nullopt;
    }
    PeopleBodyPack pack{names->first, *slot};
    if (++iter.people > 6) {
        iter.people = 1;
        // Bodies beyond 2 have no packs, so the walk ends before the counter could wrap.
        if (iter.body == iter.last_body) iter.done = true;
        else ++iter.body;
    }
    return pack;
}

// Numbers the pairs 0 to 11, body by body: people 3 with body 2 is 6 + 2 = 8. The range check
// comes first because the subtractions need values of at least 1.
std::optional<std::uint64_t> pair_slot(std::uint8_t people, std::uint8_t body) {
    if (people < 1 || people > 6 || body < 1 || body > 2) return std::nullopt;
    return static_cast<std::uint64_t>(body - 1) * 6 + (people - 1);
}

// Keeps the highest index plus one, not the number of entries, so arrival order and duplicates do
// not matter. Indices 0 and 2 give 3, and the gap at 1 is then a build that stays empty.
bool count_build(SlotCounts& counts, std::uint64_t slot, std::uint64_t index) {
    if (slot >= kSlots || index >= kBuildsPerSlot) return false;
    counts[slot] = std::max(counts[slot], index + 1);
    return true;
}

// An empty slot falls back to one of the first three of the same body: slot 10 becomes 10 % 3 + 6
// = 7. Slots 0 to 2 and 6 to 8 map to themselves, so they give none when empty.
std::optional<BuildKey> resolve_build(const PeopleFigure& request, const SlotCounts& counts) {
    auto slot = pair_slot(request.people, request.body);
    if (!slot) return std::nullopt;
    if (counts[*slot] == 0) {
        *slot = *slot < 6 ? *slot % 3 : *slot % 3 + 6;
        if (counts[*slot] == 0) return std::nullopt;
    }
    // Variants 0 and 1 both mean the first build, and higher ones wrap round: variant 5 with three
    // builds gives 4 % 3 = 1. The count is known not to be zero here, so the remainder is defined.
    const std::uint64_t wanted = request.variant == 0 ? 0 : std::uint64_t{request.variant} - 1;
    return BuildKey{*slot, wanted % counts[*slot]};
}

// Goes by pending order, not by request order. A request that resolves to nothing never equals a
// key, and builds no figure asks for stay pending.
std::optional<std::size_t> choose_upload(std::span<const BuildKey> pending, std::span<const PeopleFigure> requests,
                                         const SlotCounts& counts) {
    for (std::size_t i = 0; i < pending.size(); ++i) {
        for (const auto& request : requests) {
            if (resolve_build(request, counts) == pending[i]) return i;
        }
    }
    return std::nullopt;
}

// Pose, turn and blink all use this one time, so a still frame holds each of them at its value for
// 0.
float figure_time(const FrontFrame& frame) { return frame.still ? 0.0f : static_cast<float>(frame.time); }

std::optional<std::size_t> idle_clip(const character::Body& body) {
    for (std::size_t i = 0; i < body.clips.size(); ++i) {
        if (body.clips[i].name == "idle") return i;
    }
    return std::nullopt;
}

// One turn about the vertical axis takes 12 seconds, starting at 45 degrees; at t = 3 the angle is
// 135. The lift runs along that same axis, so it is unaffected by the turn.
Mat4 model_matrix(float lift, float t) {
    constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
    const float a = kTau * t / 12.0f + std::numbers::pi_v<float> / 4.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const Mat4 translate{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, lift, 0, 1};
    const Mat4 turn{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    return mat4::mul(translate, turn);
}

// Spreads the blinks by hashing the people number, with the same result on every call. The phase
// is a fraction of the period, which lies between 3 and just under 5.5 seconds. People 1 gets
// phase 0.125 and period 889 / 400 + 3 = 5.2225.
BlinkWindow blink_window(std::uint8_t people) {
    const std::uint64_t h = std::uint64_t{people} * 0x9E3779B97F4A7C15ull;
    const float p = static_cast<float>((h >> 50) % 1000) / 1000.0f;
    const float q = static_cast<float>((h >> 40) % 1000) / 400.0f;
    return {p, q + 3.0f};
}

bool eyes_shut(std::uint8_t people, float t) {
    const auto window = blink_window(people);
    // Eyes are shut at the start of each cycle. Negative times are raised to 0, since std::fmod
    // keeps the sign and a negative remainder would count as shut.
    return std::fmod(window.phase * window.period + std::max(t, 0.0f), window.period) < kBlinkSeconds;
}

std::optional<Rect> visible_part(const Rect& rect, float surface_width, float surface_height) {
    const auto [x, y, w, h] = rect;
    // Written as a negated comparison so that NaN is refused along with sizes under one pixel.
    if (!(w >= 1.0f) || !(h >= 1.0f)) return std::nullopt;
    const float vx = std::max(x, 0.0f);
    const float vy = std::max(y, 0.0f);
    const float vw = std::min(x + w, surface_width) - vx;
    const float vh = std::min(y + h, surface_height) - vy;
    if (!(vw >= 1.0f) || !(vh >= 1.0f)) return std::nullopt;
    return Rect{vx, vy, vw, vh};
}

// An orthographic projection for a viewport that covers only `visible`, while the figure stays
// placed by the full `rect`. World height 0 lands on the bottom edge of `rect`, x 0 on its middle,
// and the build fills kHeightShare of its height. For x -50, width 200 and a visible part from 0
// to 150, the x offset is 100 / 150 - 1 = -1/3, which is pixel 50, the middle of `rect`. Depth is
// 0.5 - z / 8, so z from -4 to 4 fits.
std::optional<Mat4> figure_view_proj(const Rect& rect, const Rect& visible, float build_height) {
    if (!(build_height > 0.0f) || !std::isfinite(build_height)) return std::nullopt;
    const auto [x, y, w, h] = rect;
    const auto [vx, vy, vw, vh] = visible;
    const float k = 0.5f * build_height / kHeightShare;
    return Mat4{h / (k * vw), 0, 0, 0,  //
                0, h / (k * vh), 0, 0,  //
                0, 0, -0.125f, 0,       //
                (2 * (x - vx) + w) / vw - 1, 1 - (2 * (y - vy) + 2 * h) / vh, 0.5f, 1};
}

// Intersects the clip, the safe area and the surface, rounding inwards so that no pixel outside
// them is touched: a clip from 10.4 to 30.4 becomes 11 to 30, 19 wide. The lower limit of 0 keeps
// the unsigned casts valid.
std::optional<Scissor> figure_scissor(const Rect& clip, const std::array<float, 4>& safe_insets, Point viewport,
                                      std::uint32_t surface_width, std::uint32_t surface_height) {
    const auto [top_inset, right_inset, bottom_inset, left_inset] = safe_insets;
    const float left = std::ceil(std::max({clip[0], left_inset, 0.0f}));
    const float top = std::ceil(std::max({clip[1], top_inset, 0.0f}));
    const float right = std::floor(std::min(
        {clip[0] + clip[2], viewport[0] - right_inset, static_cast<float>(surface_width)}));
    const float bottom = std::floor(std::min(
        {clip[1] + clip[3], viewport[1] - bottom_inset, static_cast<float>(surface_height)}));
    // A non-finite edge compares false both ways; it must not reach the integer casts.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
        return std::nullopt;
    }
    if (right <= left || bottom <= top) return std::nullopt;
    return Scissor{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                   static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

namespace {

// Byte offsets of the Frame rows the figures fill.
constexpr std::size_t kSunRow = 256;  // after view_proj and the three cascades
// Rows are four floats, 16 bytes, and the offsets must match the layout the shaders read.
constexpr std::size_t kSunColourRow = kSunRow + 16;
constexpr std::size_t kShadeColourRow = kSunRow + 32;
constexpr std::size_t kGridRow = kSunRow + 128;
constexpr std::size_t kMiscRow = kSunRow + 144;
constexpr std::size_t kScreenRow = kSunRow + 176;

// The offset is in bytes, and the vector must already be long enough to hold the values there.
void put_floats(std::vector<std::uint8_t>& bytes, std::size_t offset, std::span<const float> values) {
    static_assert(std::endian::native == std::endian::little, "uniform blocks are little-endian");
    std::memcpy(bytes.data() + offset, values.data(), values.size_bytes());
}

struct Posed {
    std::vector<std::uint8_t> instance;
    Mat4 view_proj{};
};

// The figure's instance bytes and projection; none when the build cannot be posed or has no
// height.
std::optional<Posed> pose_figure(const world::FigureBuild& build, const PeopleFigure& request, const Rect& visible,
                                 float t) {
    const character::Body& body = build.body;
    if (body.levels.empty()) return std::nullopt;
    const auto view_proj = figure_view_proj(request.rect, visible, body.height);
    if (!view_proj) return std::nullopt;
    character::CharacterDraw draw;
    // A body without an idle clip stands in its rest pose.
    draw.base_clip = idle_clip(body).value_or(body.clips.size());
    draw.base_time = t;
    const std::vector<Mat4> bones = character::bone_matrices(body, character::sample_pose(body, draw));
    // The same bone list measures the lift and fills the instance, so both describe one level of
    // the body.
    const std::vector<std::uint8_t>& level_bones = body.levels.front().bones;
    const float lift = world::ground_lift(build.gpu.shape, bones, level_bones, character::ClipKind::Standing,
                                          body.height);
    Posed posed{{}, *view_proj};
    character::write_instance(posed.instance, {0.0f, 0.0f, 0.0f, 0.0f}, eyes_shut(request.people, t) ? 1 : 0,
                              model_matrix(lift, t), bones, level_bones);
    // Bytes beyond this size would not fit the bones buffer they are copied into later, so the
    // figure is given up instead.
    if (posed.instance.size() > world::kFigureBonesBytes) return std::nullopt;
    return posed;
}

}  // namespace

// Rows not written here, the three cascades among them, stay zero. The last value of the screen
// row, 2 / vh, is the height of one pixel in clip space; visible_part has ensured that vh is at
// least 1.
std::vector<std::uint8_t> figure_frame(const Mat4& view_proj, const Rect& visible) {
    std::vector<std::uint8_t> bytes(world::kFrameBlockSize, 0);
    const auto [vx, vy, vw, vh] = visible;
    put_floats(bytes, 0, view_proj);
    const float sun[] = {-0.45f, 0.7f, -0.55f, 0.0f};
    const float sun_colour[] = {1.0f, 0.97f, 0.91f, 0.65f};
    const float shade_colour[] = {0.45f, 0.51f, 0.65f, 0.0f};
    const float grid[] = {0.0f, 0.0f, 1.0f, 0.0f};
    const float misc[] = {0.0f, 0.0f, 0.0f, -1.0f};
    const float screen[] = {vw, vh, vw / vh, 2.0f / vh};
    put_floats(bytes, kSunRow, sun);
    put_floats(bytes, kSunColourRow, sun_colour);
    put_floats(bytes, kShadeColourRow, shade_colour);
    put_floats(bytes, kGridRow, grid);
    put_floats(bytes, kMiscRow, misc);
    put_floats(bytes, kScreenRow, screen);
    return bytes;
}

// Counts an entry as it is queued, before its upload, so the build a variant resolves to does not
// shift while uploads arrive. Entries outside the slot or index range are dropped and reported by
// number.
std::size_t queue_builds(world::FiguresState& state, character::CharacterPackList builds) {
    std::size_t dropped = 0;
    for (character::CharacterPackEntry& entry : builds) {
        if (!count_build(state.counts, entry.slot, entry.index)) {
            ++dropped;
            continue;
        }
        state.pending.push_back(std::move(entry));
    }
    return dropped;
}

// Returns how many figures were drawn, or an error. Trouble with a single upload or figure is
// remembered and returned only after the others are drawn, and a later one replaces an earlier
// one.
std::expected<std::size_t, std::string> draw_people(world::WorldRenderer& world, const FrontFrame& frame,
                                                    const world::FrameTarget& target) {
    if (frame.figures.empty()) return 0;
    const gpu::Device& device = world.device();
    const gpu::Queue& queue = world.queue();
    std::optional<world::FiguresState>& state = world.figures();
    if (!state) {
        character::PackSlot& slot = world.people_packs();
        slot.poll();
        // Told once: later frames find neither packs nor a reason and draw no figures.
        if (slot.failure) return std::unexpected(*std::exchange(slot.failure, std::nullopt));
        // Packs that are still loading are no error; the frame just has no figures.
        if (!slot.packs) return 0;
        auto made = world::create_figures_state(device, world.layouts(), world.output_format(), target.width,
                                                target.height);
        // The packs stay in the slot, so a later frame tries again.
        if (!made) return std::unexpected(made.error());
        state = std::move(*made);
        queue_builds(*state, std::move(*slot.packs));
        slot.packs.reset();
    }
    if (target.format != state->format) {
        return std::unexpected("people figures are drawn into the surface format only");
    }

    std::optional<std::string> failure;
    std::vector<BuildKey> keys;
    keys.reserve(state->pending.size());
    // Built in the order of `pending`, so the chosen position is valid in both lists.
    for (const auto& entry : state->pending) keys.push_back({entry.slot, entry.index});
    if (const auto chosen = choose_upload(keys, frame.figures, state->counts)) {
        character::CharacterPackEntry entry = std::move(state->pending[*chosen]);
        // Removed before the upload is tried, so a build that fails is not tried again in later
        // frames and its figure stays missing.
        state->pending.erase(state->pending.begin() + static_cast<std::ptrdiff_t>(*chosen));
        auto uploaded =
            gear::upload_character_buffers(device, queue, world.layouts().character_texture, entry.mesh, false);
        if (uploaded) {
            state->builds[entry.slot][entry.index] = world::FigureBuild{std::move(entry.body), std::move(*uploaded)};
        } else {
            failure = uploaded.error();
        }
    }
    // Has to come before the passes, because the depth attachment is used together with a target
    // whose size may have changed.
    if (auto fitted = world::fit_people_depth(*state, device, target.width, target.height); !fitted) {
        return std::unexpected(fitted.error());
    }

    const float t = figure_time(frame);
    std::size_t drawn = 0;
    for (const PeopleFigure& request : frame.figures) {
        const auto key = resolve_build(request, state->counts);
        if (!key) continue;
        const std::optional<world::FigureBuild>& build = state->builds[key->slot][key->index];
        // Counted but not uploaded yet: the figure is left out now and appears once its turn to
        // upload has come.
        if (!build) continue;
        if (build->gpu.index_count == 0) {
            failure = std::string(kBuildWithoutIndices);
            continue;
        }
        const auto visible = visible_part(request.rect, static_cast<float>(target.width),
                                          static_cast<float>(target.height));
        if (!visible) continue;
        const auto posed = pose_figure(*build, request, *visible, t);
        if (!posed) {
            failure = std::string(kBuildNotPosed);
            continue;
        }
        const auto scissor = figure_scissor(request.clip, frame.safe_insets, frame.viewport, target.width,
                                            target.height);
        if (!scissor) continue;

        // All figures share these two buffers. Queue writes and submissions take effect in order,
        // so each figure needs its own submission; with one submission for all, every figure would
        // be drawn with the last one's data.
        queue.write_buffer(state->bones, 0, std::as_bytes(std::span(posed->instance)));
        const std::vector<std::uint8_t> block = figure_frame(posed->view_proj, *visible);
        queue.write_buffer(state->frame, 0, std::as_bytes(std::span(block)));

        gpu::CommandEncoder encoder = device.create_command_encoder({"people figure"});
        {
            // Each figure is depth-tested against itself only: a turning figure is never
            // hidden behind an earlier one.
            gpu::RenderPassEncoder pass = encoder.begin_render_pass(
                {.label = "people figure",
                 .color_attachments = {{.view = target.view,
                                        .load_op = gpu::LoadOp::load,
                                        .store_op = gpu::StoreOp::store}},
                 .depth_stencil_attachment =
                     gpu::RenderPassDepthStencilAttachment{.view = state->people_depth.view,
                                                           .depth_load_op = gpu::LoadOp::clear,
                                                           .depth_store_op = gpu::StoreOp::store,
                                                           .depth_clear_value = 0.0f}});
            const auto [vx, vy, vw, vh] = *visible;
            // Must be the same rectangle the projection was built for, otherwise the figure is
            // shifted and stretched.
            pass.set_viewport(vx, vy, vw, vh, 0.0f, 1.0f);
            pass.set_scissor_rect(scissor->x, scissor->y, scissor->width, scissor->height);
            pass.set_bind_group(0, state->frame_group);
            pass.set_bind_group(1, world.shadow_and_light());
            pass.set_bind_group(2, state->bones_group);
            pass.set_bind_group(3, build->gpu.texture);
            pass.set_vertex_buffer(0, build->gpu.vertices);
            pass.set_index_buffer(build->gpu.indices, gpu::IndexFormat::uint16);
            // Both pipelines draw the same mesh with the same bindings, the plain one first.
            for (const gpu::RenderPipeline* pipeline : {&state->plain, &state->outline}) {
                pass.set_pipeline(*pipeline);
                pass.draw_indexed(build->gpu.index_count, 1, 0, 0, 0);
            }
            pass.end();
        }
        queue.submit(encoder.finish());
        ++drawn;
    }
    if (failure) return std::unexpected(*failure);
    return drawn;
}

}  // namespace qm::front::figures
