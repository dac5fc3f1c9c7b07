/*
 * Puts typed text into the focused field and takes characters off its end. The focused command
 * picks the field: the macro's name, or the words of a Say step on the current screen. Text is
 * handled in whole UTF-8 characters, so an edit does not split one. Changes to the macro itself
 * are followed by mark_changed.
 */
#include "qm_client/macro_editor/editor.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::macro_editor {

namespace {

std::optional<MacroEditorCommand> focused(const MacroEditor& editor) {
    // A dialog pane, when there is one, takes the focus from the main pane.
    const std::size_t which = editor.host.panes[kDialogPane] ? kDialogPane : kMainPane;
    return editor.host.focus[which];
}

// The words of the Say action the words field stands for on this screen.
std::string* focused_words(MacroEditor& editor) {
    // This screen holds a step of its own, so typing here leaves the macro's rules untouched; that
    // is why the callers run mark_changed only on the Rule screen.
    if (auto* on = std::get_if<screen::EditStep>(&editor.screen)) {
        auto* say = std::get_if<MacroAction::Say>(&on->step.command);
        return say == nullptr ? nullptr : &say->words;
    }
    if (const auto* on = std::get_if<screen::Rule>(&editor.screen)) {
        if (!editor.edited || on->rule >= editor.edited->rules.size()) return nullptr;
        MacroRule& rule = editor.edited->rules[on->rule];
        if (rule.steps.empty()) return nullptr;
        // The Rule screen's field stands for the first step only.
        auto* say = std::get_if<MacroAction::Say>(&rule.steps.front().command);
        return say == nullptr ? nullptr : &say->words;
    }
    return nullptr;
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!text_rules::decode_next(text, pos)) ++pos;  // a stray byte counts as one
        ++n;
    }
    return n;
}

// The byte where the last character starts.
std::size_t last_char_start(std::string_view text) {
    std::size_t at = text.size();
    while (at > 0) {
        --at;
        // Bytes of the form 10xxxxxx continue a character. In "aé", 61 C3 A9, the scan passes A9
        // and stops at C3, giving 1. Empty text gives 0.
        if ((static_cast<unsigned char>(text[at]) & 0xC0u) != 0x80u) break;
    }
    return at;
}

}  // namespace

bool typing(const MacroEditor& editor) {
    if (editor.dialog) return false;
    const std::optional<MacroEditorCommand> focus = focused(editor);
    return focus && (focus->kind == Kind::NameField || focus->kind == Kind::WordsField);
}

void insert_text(MacroEditor& editor, std::string_view text) {
    const std::optional<MacroEditorCommand> focus = focused(editor);
    if (!focus) return;
    // Only whole characters past the control ranges are kept.
    std::vector<std::string_view> kept;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> c = text_rules::decode_next(text, pos);
        if (!c) {
            ++pos;
            continue;
        }
        // The pieces are views into text, which outlives them in this call.
        if (!text_rules::is_control(*c)) kept.push_back(text.substr(start, pos - start));
    }
    if (focus->kind == Kind::NameField) {
        if (editor.edited) {
            std::string& name = editor.edited->name;
            std::size_t count = char_count(name);
            for (const std::string_view c : kept) {
                // The name is limited in characters, the words below in bytes; what no longer fits
                // is dropped.
                if (count >= kMaxNameChars) break;
                name += c;
                ++count;
            }
        }
        mark_changed(editor);
        return;
    }
    if (focus->kind != Kind::WordsField) return;
    if (std::string* words = focused_words(editor)) {
        for (const std::string_view c : kept) {
            // The first character that does not fit ends the insert: with one byte left, "éa" adds
            // nothing, though "a" alone would fit.
            if (words->size() + c.size() > kMaxTypedWordsBytes) break;
            *words += c;
        }
    }
    if (std::holds_alternative<screen::Rule>(editor.screen)) mark_changed(editor);
}

void erase_last_char(MacroEditor& editor) {
    const std::optional<MacroEditorCommand> focus = focused(editor);
    if (!focus) return;
    if (focus->kind == Kind::NameField) {
        if (editor.edited && !editor.edited->name.empty()) {
            editor.edited->name.erase(last_char_start(editor.edited->name));
        }
        // Runs even when the name was already empty, which still clears the notice and problem
        // marks.
        mark_changed(editor);
        return;
    }
    if (focus->kind != Kind::WordsField) return;
    if (std::string* words = focused_words(editor); words != nullptr && !words->empty()) {
        words->erase(last_char_start(*words));
    }
    if (std::holds_alternative<screen::Rule>(editor.screen)) mark_changed(editor);
}

}  // namespace qm::macro_editor
