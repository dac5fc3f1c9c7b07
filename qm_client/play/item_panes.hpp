#pragma once

// The grids of the items panel: each container's label and the arrangement of the panes that
// hold them, in slot units (one slot is 1.0 wide and high). The slot counts and the slot
// size in pixels are `Play::container_capacity` and `Play::items_scale`.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::play {
struct Play;
}

namespace qm::play::items {

inline constexpr std::string_view kNoPaneWithSlots = "the item panes always hold the backpack";

inline constexpr std::uint16_t kBackpack = 0;
inline constexpr std::uint16_t kBagSlots = 5;
inline constexpr std::uint16_t kEquipment = 6;
inline constexpr std::uint16_t kBank = 7;
inline constexpr std::uint16_t kBankBagSlots = 12;

// Containers shown together in one pane, in columns of slots.
struct PaneGroup {
    std::vector<std::uint16_t> containers;
    std::uint64_t columns = 0;
};

struct PanePlacement {
    std::vector<std::uint16_t> containers;
    std::uint64_t columns = 0;
    float height = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

struct PaneLayout {
    std::vector<PanePlacement> placements;
    float content_width = 0.0f;   // the widest pane edge
    float content_bottom = 0.0f;  // the bottom of the panes
    float panel_width = 0.0f;
    float actions_top = 0.0f;  // the bottom of the panes again: the top of the action area
    std::uint64_t action_columns = 0;
    float panes_top = 0.0f;  // of the first pane line
    float slot_size = 0.0f;  // pixels
};

// What the layout is asked for: the action rows' height and width (slot units) and count,
// whether the panel sells, the surface in pixels, the display scale, the smallest slot size
// worth taking, the groups and whether the tab rows take the top line.
struct PaneRequest {
    float row_height = 0.0f;
    bool selling = false;
    float row_width = 0.0f;
    std::uint64_t action_rows = 0;
    float width = 0.0f;
    float height = 0.0f;
    float scale = 1.0f;
    float smallest_slot = 0.0f;
    std::vector<PaneGroup> groups;
    bool tabs = false;
};

// "grid_tab" with the container's name, the items in it (the held one not counted) and its
// slot count.
std::string container_label(const Play& play, std::uint16_t container);

// The widest arrangement of the panes whose slots are at least the smallest size; failing
// that, with one pane per container; failing both, the one with the largest slots. Groups
// whose containers all lack slots take no room; none with slots at all stops the program.
PaneLayout layout_panes(const Play& play, const PaneRequest& request);

}  // namespace qm::play::items
