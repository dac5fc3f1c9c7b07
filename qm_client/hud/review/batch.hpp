#pragma once

// The review tool's batch modes: picture tables written as PNG files, the list of device
// poses, the layout sweep and the capture folder. They print fixed key=value lines on `out`;
// the picture tables draw on offscreen renderers, several device cases at once on a few
// threads, and print their lines in the order of a run of one case after another.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/hud/world_hud_state.hpp"
#include "qm_render/front/capture.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::front {
class FrontRenderer;
}

namespace qm::review {

using Outcome = std::expected<void, std::string>;

// The townsfolk panel's frames with the review's sample content: (metrics, day, panel view
// 0..5, in reach, text scale) and (metrics, day, shrine case 0..2, text scale). The panel
// lives above the HUD, so the caller hands them in.
using NpcPanelFrame = std::function<front::FrontFrame(const hud_layout::HudMetrics&, bool, std::uint8_t, bool, float)>;
using ShrinePanelFrame = std::function<front::FrontFrame(const hud_layout::HudMetrics&, bool, std::uint8_t, float)>;

// The cases of the townsfolk and shrine tables, in the order they are written.
struct NpcCase {
    std::string_view name;
    std::uint8_t view = 0;
    bool near = true;
    float text_scale = 1.0f;
};
struct ShrineCase {
    std::string_view name;
    std::uint8_t kind = 0;
    float text_scale = 1.0f;
};
std::span<const NpcCase> npc_cases();
std::span<const ShrineCase> shrine_cases();

// 18 device cases x day and night x the table's cases, one renderer per device case; each
// picture prints "npc_capture=" or "shrine_capture=".
Outcome npc_pictures(const std::filesystem::path& folder, const NpcPanelFrame& npc_panel_frame, std::FILE* out);
Outcome shrine_pictures(const std::filesystem::path& folder, const ShrinePanelFrame& shrine_panel_frame,
                        std::FILE* out);

// 18 device cases x day and night x the mode's cases, one renderer per device case.
Outcome alert_pictures(const std::filesystem::path& folder, std::FILE* out);
Outcome level_pictures(const std::filesystem::path& folder, std::FILE* out);
Outcome pose_pictures(const std::filesystem::path& folder, std::FILE* out);

// One "hud_pose=" line per device case.
void list_poses(std::FILE* out);

struct SweepCounts {
    std::uint64_t rows = 0;
    std::uint64_t with_faults = 0;
    std::uint64_t excepted_with_faults = 0;
};

// One row of the sweep: its faults in the order found and whether the exception tables
// match it.
struct SweepRowResult {
    std::vector<std::string> overlap, outside, small, missing, cut;
    bool excepted = false;
    bool faulty() const {
        return !overlap.empty() || !outside.empty() || !small.empty() || !missing.empty() || !cut.empty();
    }
};

inline constexpr std::size_t kSweepStateCount = 25;
std::string_view sweep_state_name(std::size_t state);

// The "cut" faults of a frame's texts; texts with a clip or a scroll are exempt.
std::vector<std::string> cut_faults(const front::FrontFrame& frame);

SweepRowResult sweep_row(std::size_t device, bool day, float text_scale, float hud_scale, std::size_t state);

// Every device case, theme, text scale, HUD scale and state: 21,600 rows. Faults never make
// it fail.
SweepCounts sweep(bool faults, std::FILE* out);

// 348 pictures of the interactive cases, scene changes, breath, roll, glyph sheets and sky.
Outcome capture_dir(const std::filesystem::path& folder, std::FILE* out);

// Resizes to the metrics' size, draws the scene, captures it, writes it and prints its line.
Outcome capture_to_file(front::FrontRenderer& renderer, hud_layout::HudMetrics metrics, bool day,
                        const world_hud::WorldHudState& state, const std::filesystem::path& path, std::FILE* out);

// The capture as an 8-bit RGBA PNG, written whole under a temporary name first.
Outcome write_png(const std::filesystem::path& path, const front::FrontCapture& capture);

// Two rows of key chips over an empty HUD, 900 wide and 80 x max(text scale, 1) high.
front::FrontFrame glyph_sheet(bool day, float text_scale);

// A scale in its shortest form ("0.75", "1", "1.25"), and a rectangle as "[12.0, 40.5, 300.0, 64.0]".
std::string shortest(float value);
std::string rect_text(float x, float y, float w, float h);

}  // namespace qm::review
