#pragma once

// qm_client/hud/parts holds the HUD's measured texts (the model), its drawing (the painter, chat
// panel, readouts, compass, frame, glance and minimap panel) and its chat commands.
//
// The HUD's texts measured before the frame is laid out: the metrics record with the sizes
// that the layout would otherwise take from its defaults filled in from the current labels,
// chat lines, prompt, status column and chat state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/layout/safe_area.hpp"

namespace qm::parts {

// The metrics after measuring; `hud_layout::hud_frame` takes it as it is.
using HudModel = hud_layout::HudMetrics;

// A key label and the glyph kind it is drawn with; an empty label is a key not set.
struct KeyChipView {
    std::string_view label;
    std::uint8_t glyph = 0;
};

// The width of a key chip: (text size, unit, chip, minimum height) -> width. The HUD's key cap
// measure is handed in by whoever owns the key caps.
using ChipWidth = std::function<float(float text_size, float unit, const KeyChipView& chip, float min_height)>;

struct ChatLineView {
    std::string_view author;
    std::string_view message;
    std::uint8_t channel = 0;  // 0 say, 1 whisper, 2 system
};

struct CardView {
    std::string_view title;
    std::string_view detail;
};

struct PromptView {
    std::string_view action_label;
    std::string_view opening_label;
    std::string_view target_name;
    std::string_view description;
    std::optional<KeyChipView> chip;
    std::uint32_t progress = 0;  // non-zero: the prompt carries a progress line
    bool card = false;
    std::uint8_t kind = 0;  // 2 description bubble, 3 opening
};

// What the measuring reads of the HUD state, as plain views for one call.
struct ModelInputs {
    std::uint8_t status = 0;  // 0 none, 3 loading the character, else reconnecting
    std::optional<CardView> first_card;
    std::span<const ChatLineView> chat_lines;
    std::string_view typed;
    std::string_view whisper_target;
    std::string_view reply_name;
    std::string_view chat_notice;
    std::optional<KeyChipView> chat_chip;
    std::array<std::uint64_t, 3> unread{};  // say, whisper, system
    std::uint64_t scroll = 0;               // lines back from the newest
    bool chat_open = false;
    bool chat_glance = false;
    bool chat_filtered = false;
    std::uint8_t chat_channel = 0;
    std::string_view roll_key;
    std::string_view jump_key;
    bool progress_panel = false;
    std::optional<PromptView> prompt;
    std::optional<KeyChipView> interface_chip;
    bool level_entry = false;
    bool breath = false;
};

// Fills the measured sizes of `metrics` for this frame; sizes that nothing here measures keep
// their given values, except the progress label and shrunk pill sizes, which start cleared.
HudModel hud_model(hud_layout::HudMetrics metrics, const ModelInputs& inputs, const ChipWidth& chip_width);

struct PromptSize {
    float width = 0;
    float height = 0;
    bool name_wrapped = false;
};

// The interaction prompt's size in a laid-out frame.
PromptSize prompt_size(const hud_layout::HudFrame& frame, const PromptView& prompt, float ui_scale,
                       const ChipWidth& chip_width);

struct CardFit {
    std::string detail;  // cut at white space with "…" when it takes too many lines
    float title_height = 0;
    float detail_height = 0;
};

// An announcement card's texts in a box of `width`: the detail on at most two lines (one on a
// device with a system safe area and large text).
CardFit fit_card_text(const hud_layout::HudFrame& frame, const CardView& card, float width);

// The chat panel's lines in view: the newest six that pass the tab, `scroll` lines back,
// wrapped to a panel `chat_width` wide (unit u, text factor t); their height with the spacing
// between them, and how many there are.
struct ChatLinesBlock {
    float height = 0;
    std::size_t lines = 0;
};
ChatLinesBlock wrap_chat_lines(std::span<const ChatLineView> lines, bool filtered, std::uint8_t channel,
                               std::uint64_t scroll, float chat_width, float u, float t);

// The positive heights added up with 8 units between consecutive ones; 0 when none is.
float stack_height(float unit, std::span<const float> heights);

}  // namespace qm::parts
