// test-labels: hud_layout hud
#include "qm_client/hud/parts/model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_client/strings/strings.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::parts {
namespace {

using hud_layout::HudMetrics;
using text::FontChoice;

// Expected widths are measured from the real font and string table, so a changed label moves both
// sides of a comparison and only the fixed paddings are pinned as numbers.
float width(std::string_view text, float size, FontChoice font) { return text::measure_width(text, size, font, 0); }

// Chips measure 30 units wide whatever their label.
const ChipWidth kChip = [](float, float unit, const KeyChipView&, float) { return 30 * unit; };

// The tests write their sizes as plain units, such as 12 or 17 for text and 8 for a gap. That
// holds only while this frame yields a unit and a text factor of 1.
HudMetrics desktop() {
    HudMetrics m;
    m.size = {1920, 1080};
    return m;
}

TEST(HudModel, ButtonLabelsAreMeasured) {
    const HudModel model = hud_model(desktop(), {}, kChip);
    ASSERT_TRUE(model.tier_labels);
    EXPECT_FLOAT_EQ((*model.tier_labels)[1], width(text::upper_case(strings::text("bar_tier_shift")), 12,
                                                   FontChoice::InterBold) + 12);
    // The roll button is as wide for the countdown as for its label.
    const float roll = std::max(width(strings::text("action_roll"), 17, FontChoice::InterMedium),
                                width("2.0 s", 17, FontChoice::InterMedium));
    // The expected width is 52 units around the wider of the two texts, with 44 as the floor.
    // Taking the wider text keeps the button from changing size when the countdown replaces the
    // label.
    EXPECT_FLOAT_EQ(*model.roll_label_width, std::max(52 + roll, 44.0f));
    EXPECT_FLOAT_EQ(*model.send_button_width,
                    std::max(width(strings::text("chat_send"), 15, FontChoice::InterMedium) + 24, 50.0f));
    EXPECT_FALSE(model.bar_button_widths);  // no key labels

    HudMetrics pad = desktop();
    pad.input_kind = hud_layout::kGamepad;
    // The three widths are given on purpose: with a gamepad the model must clear them, not pass
    // them through as it does with other sizes it does not measure.
    pad.tier_labels = std::array<float, 3>{1, 2, 3};
    EXPECT_FALSE(hud_model(pad, {}, kChip).tier_labels);
}

TEST(HudModel, TouchSizedButtonsAreAtLeastATouchTarget) {
    for (std::uint8_t input : {hud_layout::kKeyboardMouse, hud_layout::kTouch}) {
        SCOPED_TRACE(int(input));
        HudMetrics m = desktop();
        m.ui_scale = 3;
        // Both smaller scales shrink the drawn button, but the floor follows `ui_scale` alone: 44
        // * 3 = 132, with no factor of 0.75.
        m.hud_scale = 0.75f;
        m.text_scale = 0.75f;
        m.input_kind = input;
        const HudModel model = hud_model(m, {}, kChip);
        for (float w : {*model.rail_width, *model.jump_label_width, *model.roll_label_width, *model.send_button_width})
            EXPECT_GE(w, 132.0f);
    }
}

TEST(HudModel, MovementHintsNeedBothKeys) {
    ModelInputs in;
    in.roll_key = "Shift";
    in.jump_key = "Space";
    const HudModel model = hud_model(desktop(), in, kChip);
    ASSERT_TRUE(model.bar_button_widths);
    // The room around a label is 14 + 6 + 20 = 40 units, so a label 35 wide needs a button of 75.
    const float k = 14 + 6 + 20;
    EXPECT_FLOAT_EQ((*model.bar_button_widths)[1], width("Space", 13, FontChoice::InterMedium) + k);
    // With one key missing the whole set of widths is left out, not just the jump entry.
    in.jump_key = "";
    EXPECT_FALSE(hud_model(desktop(), in, kChip).bar_button_widths);
}

TEST(HudModel, ChatRowCountsTheUnreadLinesAndTheKeyChip) {
    ModelInputs in;
    in.unread = {3, 0, 2};
    KeyChipView chip{"Enter", 0};
    in.chat_chip = chip;
    const HudModel model = hud_model(desktop(), in, kChip);
    // The badge shows one total over the three channels, 3 + 0 + 2 = 5, and adds 16 units of
    // padding to its text.
    const float badge = width(strings::text_with("hud_chat_new", {{"count", "5"}}), 12, FontChoice::InterRegular) + 16;
    EXPECT_FLOAT_EQ(*model.chat_row_width,
                    badge + 24 + width(strings::text("chat_open"), 17, FontChoice::InterMedium) + 30 + 8);
}

TEST(HudModel, InterfaceWidthIsKeptWithoutAChip) {
    HudMetrics m = desktop();
    m.input_kind = hud_layout::kGamepad;
    m.interface_button_width = 77;
    // Without a chip there is nothing to measure, so the caller's 77 comes back untouched, even on
    // a gamepad.
    EXPECT_FLOAT_EQ(*hud_model(m, {}, kChip).interface_button_width, 77);
    ModelInputs in;
    in.interface_chip = KeyChipView{"Menu", 9};
    EXPECT_FLOAT_EQ(*hud_model(m, in, kChip).interface_button_width,
                    30 + 24 + 8 + width(strings::text("hud_interface"), 17, FontChoice::InterMedium) + 4);
}

// The same `in` is changed step by step, so each expectation depends on the fields set before it;
// the card set first stays set throughout.
TEST(HudModel, StatusColumn) {
    ModelInputs in;
    in.first_card = CardView{"Storm ahead", "The pass closes at dusk."};
    HudModel model = hud_model(desktop(), in, kChip);
    ASSERT_TRUE(model.status_width);
    EXPECT_GE(*model.status_width, 192);
    EXPECT_LE(*model.status_width, 320);
    // One title line and one detail line of 18 each, and the padding.
    EXPECT_FLOAT_EQ(*model.status_height, 18 + 18 + 16);

    // A reconnecting status hides the card: the status pill instead.
    in.status = 1;
    // The breath row is 46 units tall and stacks under the 30 unit status pill with a gap of 8,
    // giving 84.
    in.breath = true;
    model = hud_model(desktop(), in, kChip);
    EXPECT_FALSE(model.status_width);
    EXPECT_FLOAT_EQ(*model.status_height, 30 + 8 + 46);

    // A level entry that moves nothing is added.
    in.breath = false;
    // `in.status` is still 1 here, so the level entry's 30 units go below the pill: 30 + 8 + 30 =
    // 68.
    in.level_entry = true;
    EXPECT_FLOAT_EQ(*hud_model(desktop(), in, kChip).status_height, 30 + 8 + 30);

    // On a short window a taller column would push the centre pill down: left out.
    HudMetrics short_window = desktop();
    // With a height of 230 and the centre pill shown, the same inputs that gave 68 must fall back
    // to the pill's 30 alone.
    short_window.size = {1280, 230};
    short_window.center_pill_shown = true;
    EXPECT_FLOAT_EQ(*hud_model(short_window, in, kChip).status_height, 30);
}

TEST(HudModel, ChatPanelMeasuresTheLinesInView) {
    const std::string long_text(400, 'w');
    std::vector<std::string> texts;
    // All the strings are stored before any view is taken. Adding to `texts` afterwards could move
    // them and leave the views in `lines` dangling, short strings above all.
    for (int i = 0; i < 10; ++i) texts.push_back(i < 4 ? long_text : "hi");
    std::vector<ChatLineView> lines;
    // Whispers are lines 6, 8 and 10, all short.
    for (int i = 0; i < 10; ++i) lines.push_back({"Ada", texts[i], std::uint8_t(i >= 4 && i % 2 == 1 ? 1 : 0)});
    ModelInputs in;
    in.chat_lines = lines;
    in.chat_open = true;
    // The base of 116 is the panel without its lines. A short line is 15 * 1.35 + 4 = 24.25
    // including its gap, and the last gap is taken off, so six of them give 116 + 145.5 - 4 =
    // 257.5.
    const float base = 2 * 32 + 52;
    const float short_line = 15 * 1.35f + 4;  // one line of 15, above the 20 floor

    // The newest six are short.
    EXPECT_FLOAT_EQ(*hud_model(desktop(), in, kChip).chat_height, base + 6 * short_line - 4);
    // Scrolled back eight: lines 1 to 6, four of them long.
    in.scroll = 8;
    // Each long line must wrap to more than one extra row of about 20 units. The bound is 257.5 +
    // 80 = 337.5, which avoids fixing the exact number of rows.
    EXPECT_GT(*hud_model(desktop(), in, kChip).chat_height, base + 6 * short_line - 4 + 4 * 20);
    // Filtered to whispers: only those three.
    in.scroll = 0;
    in.chat_filtered = true;
    in.chat_channel = 1;
    EXPECT_FLOAT_EQ(*hud_model(desktop(), in, kChip).chat_height, base + 3 * short_line - 4);
    // No lines: still one line tall; a notice adds its row.
    in.chat_lines = {};
    // The empty panel keeps a single 20 unit row, then a gap of 4 and 18 for the notice: 116 + 42
    // = 158. The whisper filter is still on and makes no difference without lines.
    in.chat_notice = "Reconnecting";
    EXPECT_FLOAT_EQ(*hud_model(desktop(), in, kChip).chat_height, base + 20 + 4 + 18);
    // A closed chat is not measured.
    HudMetrics m = desktop();
    m.chat_height = 5;
    in.chat_open = false;
    EXPECT_FLOAT_EQ(*hud_model(m, in, kChip).chat_height, 5);
}

TEST(HudModel, PromptWithProgressStacksBoth) {
    ModelInputs in;
    PromptView prompt;
    prompt.action_label = "Open";
    prompt.target_name = "Gate";
    prompt.chip = KeyChipView{"E", 0};
    in.prompt = prompt;
    in.progress_panel = true;
    const HudModel model = hud_model(desktop(), in, kChip);
    ASSERT_TRUE(model.pill_size && model.pill_label_size);
    const auto [w0, h0] = *model.pill_size;
    const float pw = 240;
    // The progress part is 6 + 22 + 18 = 46 tall, so the stack comes to 40 + 8 + 46 = 94, while
    // its width is the larger of the two parts and not their sum.
    const float ph = 6 + 22 + 18;
    EXPECT_FLOAT_EQ((*model.pill_label_size)[0], pw);
    EXPECT_FLOAT_EQ(*model.center_pill_width, std::max(w0, pw));
    EXPECT_FLOAT_EQ(*model.center_pill_height, h0 + 8 + ph);
    EXPECT_TRUE(model.center_pill_shown);
    // The prompt alone: 24 + (8 + 30) + (12 + label + name) wide, 38 tall at least 40.
    EXPECT_FLOAT_EQ(w0, 24 + 38 + 12 + width("Open", 17, FontChoice::InterMedium) +
                            width("Gate", 15, FontChoice::InterRegular));
    EXPECT_FLOAT_EQ(h0, 40);
}

TEST(PromptSize, WithoutAKeyTheNoKeyTextIsMeasured) {
    HudMetrics m = desktop();
    const hud_layout::HudFrame f = hud_layout::hud_frame(m);
    PromptView p;
    p.action_label = "Open";
    p.target_name = std::string_view("A very long name that would surely wrap on a narrow prompt box");
    const PromptSize size = prompt_size(f, p, 1, kChip);
    EXPECT_FALSE(size.name_wrapped);
    // The missing key's text replaces the action and the name, so the long name neither widens the
    // prompt nor wraps: the width is 86 units plus that text.
    EXPECT_FLOAT_EQ(size.width, 24 + 8 + 30 + 24 + width(strings::text("hud_no_key"), 17, FontChoice::InterMedium));
}

TEST(FitCardText, DetailIsCutAtWhiteSpace) {
    const hud_layout::HudFrame f = hud_layout::hud_frame(desktop());
    // Width 192: text width 192 - 24 - 18 - 6 = 144.
    CardFit fit = fit_card_text(f, {"Title", "Fits."}, 192);
    EXPECT_EQ(fit.detail, "Fits.");
    EXPECT_FLOAT_EQ(fit.detail_height, 18);
    // The temporary string lives until the end of this statement, which is enough because
    // `CardFit` owns its detail. With no white space to cut at, nothing but the ellipsis is left.
    fit = fit_card_text(f, {"Title", std::string(200, 'x')}, 192);
    EXPECT_EQ(fit.detail, "…");
    const std::string words = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
    fit = fit_card_text(f, {"Title", words}, 192);
    EXPECT_NE(fit.detail, words);
    ASSERT_GE(fit.detail.size(), 4u);
    // The ellipsis takes three bytes in UTF-8, hence the 3 in this and the following checks. The
    // assertion above makes sure that at least one byte of text stands before it.
    EXPECT_EQ(fit.detail.substr(fit.detail.size() - 3), "…");
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // kept text is an unchanged beginning of `words`.
    EXPECT_EQ(words.rfind(fit.detail.substr(0, fit.detail.size() - 3), 0), 0u);
    EXPECT_LE(text::measure_wrapped(fit.detail, 144, 13, FontChoice::InterRegular, 0), 2 * 13 * 1.35f + 0.01f);
    EXPECT_FLOAT_EQ(fit.detail_height, 36);
    // One more word would not have fitted.
    const std::size_t kept = fit.detail.size() - 3;
    // `kept` is the position of the space where the text was cut, so the search starts one past it
    // to find the end of the next word.
    const std::size_t next = words.find(' ', kept + 1);
    const std::string longer = words.substr(0, next) + "…";
    EXPECT_GT(text::measure_wrapped(longer, 144, 13, FontChoice::InterRegular, 0), 2 * 13 * 1.35f + 0.01f);
}

TEST(StackHeight, AddsThePositiveHeightsWithGaps) {
    struct Case {
        std::vector<float> heights;
        float want;
    };
    // Zero and negative heights add neither height nor gap: {10, 0, 20} gives 10 + 8 + 20 = 38,
    // and {1, 2, 3, 4} gives 10 + 3 * 8 = 34.
    const Case cases[] = {{{}, 0}, {{0, -3}, 0}, {{10}, 10}, {{10, 0, 20}, 38}, {{1, 2, 3, 4}, 34}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(stack_height(1, c.heights), c.want);
    // The gap scales with the unit but the heights do not: 5 + 2 * 8 + 5 = 26.
    EXPECT_FLOAT_EQ(stack_height(2, std::vector<float>{5, 5}), 26);
}

}  // namespace
}  // namespace qm::parts
