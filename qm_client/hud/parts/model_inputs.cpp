/*
 * Gathers what the HUD's measuring needs from the play state into one `ModelInputs`, mostly as
 * string views that borrow from the state. `model_inputs` fills the caller's line buffer and calls
 * `prompt_view` for the prompt; `key_cap_chip_width` supplies the width function that goes with
 * them. The state and the buffer must both outlive the result and stay unchanged while it is read.
 */
#include "qm_client/hud/parts/model_inputs.hpp"

#include <string>

#include "qm_client/hud/parts/text.hpp"

namespace qm::parts {

ModelInputs model_inputs(const world_hud::WorldHudState& s, std::vector<ChatLineView>& lines) {
    ModelInputs in;
    in.status = s.world_link;
    lines.clear();
    for (const play::ChatLine& line : s.chat.lines) {
        lines.push_back({line.name, line.text, static_cast<std::uint8_t>(line.channel)});
    }
    // The span is taken only after the loop, because growing `lines` can move its storage and
    // would leave an earlier span dangling.
    in.chat_lines = lines;
    in.typed = s.chat.box_text;
    in.whisper_target = s.chat.whisper_target;
    in.reply_name = s.chat.reply_target;
    in.chat_notice = s.chat.notice;
    if (s.chat_key_label) in.chat_chip = KeyChipView{*s.chat_key_label, s.chat_key.glyph};
    in.unread = s.chat.unread;
    in.scroll = s.chat.scroll_back;
    in.chat_open = s.chat.open;
    in.chat_glance = s.chat.shown;
    in.chat_filtered = s.chat.filtered;
    in.chat_channel = static_cast<std::uint8_t>(s.chat.channel);
    in.roll_key = s.roll_hint;
    in.jump_key = s.jump_hint;
    in.level_entry = s.level_row.has_value();
    in.breath = s.breath.has_value();
    in.prompt = prompt_view(s);
    in.progress_panel = s.progress_panel.has_value();
    if (s.focus_key.label) in.interface_chip = KeyChipView{*s.focus_key.label, s.focus_key.glyph};
    if (s.announcement) in.first_card = CardView{s.announcement->title, s.announcement->body};
    return in;
}

std::optional<PromptView> prompt_view(const world_hud::WorldHudState& s) {
    if (!s.prompt) return std::nullopt;
    const world_hud::Prompt& p = *s.prompt;
    PromptView view{p.action_label, p.opening_label, p.target_name, p.description, std::nullopt,
                    p.progress,     p.card,          p.kind};
    if (s.interact_key.label) view.chip = KeyChipView{*s.interact_key.label, s.interact_key.glyph};
    return view;
}

const ChipWidth& key_cap_chip_width() {
    static const ChipWidth width = [](float text_size, float unit, const KeyChipView& chip, float min_height) {
        world_hud::KeyHint hint;
        // An empty label leaves `hint.label` unset, so a key that is not set is measured as a
        // missing label, not as an empty string.
        if (!chip.label.empty()) hint.label = std::string(chip.label);
        hint.glyph = chip.glyph;
        return key_cap_size(text_size, unit, hint, min_height);
    };
    return width;
}

}  // namespace qm::parts
