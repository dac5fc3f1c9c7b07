// The page road of the walk frame: a play page that covers the whole window is drawn by the
// interface renderer alone, without the world behind it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/play/controller_notice.hpp"
#include "qm_client/play/form_edit_view.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/frame/utils.hpp"
#include "qm_render/front/front_renderer.hpp"
#include "qm_render/front/world_overlay.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk::internal {

void keep_page_picture(FrameState& frame, const front::FrontRenderer& interface_renderer,
                       const front::FrontFrame& page) {
    frame.globe_anchor = interface_renderer.globe_anchor(page);
    frame.kept_cosmos = interface_renderer.cosmos_uniforms(page);
    frame.kept_front = page.clone();
}

namespace {

// `failure` after `prefix` on `err`, unless that line was written before in the walk.
void say_once(std::vector<std::string>& said, std::string_view prefix, const std::optional<std::string>& failure,
              std::FILE* err) {
    if (!failure) return;
    const std::string line = std::string(prefix) + *failure + "\n";
    if (std::ranges::find(said, line) != said.end()) return;
    said.push_back(line);
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

}  // namespace

void say_overlay_failures(FrameState& frame, const front::WorldOverlay& overlay, std::FILE* err) {
    say_overlay_failures(frame, overlay.people_failure(), overlay.cursor_failure(), err);
}

void say_overlay_failures(FrameState& frame, const std::optional<std::string>& people,
                          const std::optional<std::string>& cursor, std::FILE* err) {
    say_once(frame.overlay_failures_said, kPeopleFiguresLinePrefix, people, err);
    say_once(frame.overlay_failures_said, kSoftwareCursorLinePrefix, cursor, err);
}

bool covering_page(const Walk& walk) {
    if (!walk.play || walk.play->panel_open == 0) return false;
    // A conversation with a resident is held over the world.
    if (walk.play->townsfolk.talk) return false;
    // The chat keeps the world in sight, but not while it edits a market field; the market and
    // flight lists are sheets on a page.
    const play::PanelKind& panel = walk.play->panel;
    return !std::holds_alternative<play::panel_kind::Chat>(panel) || play::form_edit_shown(*walk.play);
}

FrameResult page_road(Walk& walk, FrameClock::time_point now, const FrameIo& io) {
    play::Play& play = *walk.play;
    play.day = walk.interface.day_theme;
    const auto checked = item_panel_error(walk.world_renderer.get());
    if (!checked) return std::unexpected(Stopped{std::string(checked.error()), kWorldFailedKey});
    world::WorldRenderer* renderer = *checked;
    const FrameState& f = walk.frame;
    std::array<float, 2> size = play.layout_size;
    if (f.window) size = {static_cast<float>(f.window->width), static_cast<float>(f.window->height)};
    // The page is laid out by the window's interface scale as the HUD is; before the first
    // world frame nothing else has noted it.
    if (f.window) play::note_window(play, f.window->width, f.window->height, f.window->scale_factor);
    play::note_surface(play, renderer->width(), renderer->height(), walk.interface.hud_scale);
    const float scale = walk.interface.text_scale;
    // Once the HUD is laid out, the pages over the world grow and shrink with the HUD's size
    // (a size that is not a number counts as the smallest, as the HUD takes it).
    const float page_scale =
        play.hud.kept_frame ? scale * std::fmin(std::fmax(walk.interface.hud_scale, 0.75f), 1.5f) : scale;
    play.relayout_if_resized(size, page_scale);
    const std::optional<front::FrontFrame> townsfolk_panel = townsfolk::panel_frame(play, size, scale);
    front::FrontFrame page = play.draw_panel(size, page_scale, now);
    play.recolour_for_theme(page);
    page.reduced_motion = walk.reduced_motion != 0;
    page.time = std::chrono::duration<double>(now - walk.created_at).count();
    // The controller notice over the page.
    const std::optional<front::FrontFrame> notice = controller_notice::draw(play, size, scale, now);
    std::vector<std::reference_wrapper<const front::FrontFrame>> frames;
    if (townsfolk_panel) frames.push_back(std::cref(*townsfolk_panel));
    frames.push_back(std::cref(page));
    if (notice) frames.push_back(std::cref(*notice));
    front::WorldOverlay overlay(*io.interface_renderer, frames);
    auto drawn = renderer->front_only_frame(overlay);
    if (!drawn) return std::unexpected(Stopped{std::move(drawn.error()), kWorldFailedKey});
    say_overlay_failures(walk.frame, overlay, io.err);
    keep_page_picture(walk.frame, *io.interface_renderer, page);
    return {};
}

}  // namespace qm::walk::internal
