/*
 * Decides whether a settings operation may be queued, answering kAccepted or the code of the first
 * rule it breaks. check_section picks the rules by the kind of operation; writes go through the
 * stricter helpers, which look at names, ids and versions first, then at size, and parse the
 * content last. Section content must parse, and then have its values in range or its controls in
 * the right section. The ranges are shared with within_interface_ranges, which corrects values
 * instead of refusing them.
 */
#include "qm_proto/settings/section_check.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "qm_core/macros.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_proto/json/reader.hpp"
#include "qm_proto/settings/action_bar.hpp"
#include "qm_proto/settings/bindings.hpp"
#include "qm_proto/settings/interface.hpp"

namespace qm::settings {

namespace {

using settings_sync::Operation;
using settings_sync::SyncError;

constexpr std::uint8_t code(SyncError e) { return static_cast<std::uint8_t>(e); }

// The top bit of a macro id, set exactly when the macro belongs to a character.
constexpr std::uint32_t kCharacterBit = 0x8000'0000u;
// In bytes; it holds even when the limits passed in allow more.
constexpr std::uint64_t kMacroRecordCeiling = 1024;

enum class Section : std::uint8_t {
    interface,
    action_bar,
    keyboard_mouse,
    gamepad,
    touch,
    remote,
};

struct Named {
    std::string_view name;
    Section section;
};

constexpr std::array<Named, 6> kSections{{
    {"interface", Section::interface},
    {"action_bar", Section::action_bar},
    {kKeyboardMouseSection, Section::keyboard_mouse},
    {kGamepadSection, Section::gamepad},
    {kTouchSection, Section::touch},
    {kRemoteSection, Section::remote},
}};

// The section a name stands for, or the refusal of the name.
std::expected<Section, std::uint8_t> section_named(std::string_view name) {
    // Tested before the table, so "addon.x" is reserved while "addon" without the dot is merely
    // invalid.
    if (name.starts_with("addon.")) return std::unexpected(code(SyncError::reserved));
    for (const auto& s : kSections) {
        if (s.name == name) return s.section;
    }
    return std::unexpected(code(SyncError::invalid));
}

// A view without a copy, so the bytes must outlive its use.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The keyboard-and-mouse section also takes every pointer and camera control. "pointer_back"
// and "pointer_middle" are among them: the built-in walk table binds both there and the
// controls page saves the section with every row it holds, so refusing them would drop
// every such save.
bool allowed_in(Section section, Control control) {
    switch (section) {
        case Section::keyboard_mouse: {
            // Keyboard names are tested here, then the two other prefixes that share this section,
            // in line with section_of.
            if (is_keyboard_control(control)) return true;
            const std::string_view name = controls::name_of(control);
            return name.starts_with("camera_") || name.starts_with("pointer_");
        }
        case Section::gamepad:
            return is_gamepad_control(control);
        case Section::touch:
            return control == Control::touch_roll;
        case Section::remote:
            return controls::name_of(control).starts_with("remote_");
        // These two hold no bindings, so no control belongs in them.
        case Section::interface:
        case Section::action_bar:
            break;
    }
    return false;
}

bool within(float value, float lowest, float highest) {
    return std::isfinite(value) && value >= lowest && value <= highest;
}

// Both ends belong to the range: a text scale of 2.0 passes.
struct Range {
    float lowest;
    float highest;
};
constexpr Range kTextScale{0.75f, 2.0f};
constexpr Range kHudScale{0.75f, 1.5f};
constexpr Range kCameraSensitivity{0.25f, 3.0f};
constexpr Range kGamepadDeadzone{0.05f, 0.4f};
// Levels are unsigned bytes, so only the upper end needs a check.
constexpr std::uint8_t kLoudest = 100;

bool within(float value, Range range) { return within(value, range.lowest, range.highest); }

// Infinity and NaN take the fallback, because clamping would return NaN unchanged. For the text
// scale, 5 becomes 2.0 and 0.1 becomes 0.75, but infinity becomes the default, not 2.0.
float into(float value, Range range, float fallback) {
    return std::isfinite(value) ? std::clamp(value, range.lowest, range.highest) : fallback;
}

bool interface_passes(std::string_view text) {
    const auto doc = json::parse(text);
    if (!doc || !doc->root().is_object()) return false;
    const auto record = Interface::deserialize(doc->root());
    if (!record) return false;
    // A key the text leaves out has its default here and goes through the same range checks.
    const Interface& r = *record;
    const Volumes& v = r.volumes;
    const auto level_ok = [](std::uint8_t level) { return level <= kLoudest; };
    return within(r.text_scale, kTextScale) && within(r.hud_scale, kHudScale) &&
           within(r.camera_sensitivity, kCameraSensitivity) && within(r.gamepad_deadzone, kGamepadDeadzone) &&
           level_ok(v.master) && level_ok(v.effects) && level_ok(v.creatures) &&
           level_ok(v.voices) && level_ok(v.interface);
}

bool content_passes(Section section, std::string_view text) {
    switch (section) {
        case Section::action_bar:
            return parse_action_bar(text).has_value();
        case Section::interface:
            return interface_passes(text);
        case Section::keyboard_mouse:
        case Section::gamepad:
        case Section::touch:
        case Section::remote: {
            const auto list = parse_bindings(text);
            if (!list) return false;
            // One control from another section refuses the whole text, such as pointer_back under
            // the gamepad. An empty list passes.
            return std::all_of(list->begin(), list->end(),
                               [&](const Binding& b) { return allowed_in(section, b.control); });
        }
    }
    return false;
}

// The order decides which code is returned when several rules are broken: a value that is too
// large and has a negative version is invalid, not a size error. Checking size before content also
// keeps oversized text from the parsers.
std::uint8_t check_write_section(const Operation::WriteSection& op, const SyncLimits& limits) {
    const auto section = section_named(op.section);
    if (!section) return section.error();
    if (op.version < 0) return code(SyncError::invalid);
    // A value of exactly the limit passes. With limits left at their default of 0, any non-empty
    // value is refused.
    if (op.value.size() > limits.largest_section_value) return code(SyncError::size);
    if (!content_passes(*section, as_text(op.value))) return code(SyncError::invalid);
    return kAccepted;
}

std::uint8_t check_write_macro(const Operation::WriteMacro& op, const SyncLimits& limits) {
    if (op.version < 0) return code(SyncError::invalid);
    if (!op.id) {
        // A macro the server has not numbered yet starts at version 0.
        if (op.version != 0) return code(SyncError::invalid);
    } else {
        if (*op.id == 0) return code(SyncError::invalid);
        // The id and the flag must agree: 0x80000005 needs character set and 5 needs it clear.
        if (((*op.id & kCharacterBit) != 0) != op.character) return code(SyncError::invalid);
    }
    // The smaller limit wins: 4096 gives 1024, and 512 stays 512.
    const std::uint64_t largest = std::min(limits.largest_macro_record, kMacroRecordCeiling);
    if (op.record.size() > largest) return code(SyncError::size);
    if (!macros::decode_record(op.record)) return code(SyncError::invalid);
    return kAccepted;
}

}  // namespace

// Narrower than the keyboard and mouse section, since pointer and camera controls are not
// included.
bool is_keyboard_control(Control control) {
    return controls::name_of(control).starts_with("keyboard_");
}

bool is_gamepad_control(Control control) { return controls::is_gamepad_control(control); }

// Works on its own copy and leaves settings without a range as they are. It uses the constants of
// interface_passes, so the two cannot drift apart.
Settings within_interface_ranges(Settings settings) {
    const Settings defaults;
    settings.text_scale = into(settings.text_scale, kTextScale, defaults.text_scale);
    settings.hud_scale = into(settings.hud_scale, kHudScale, defaults.hud_scale);
    settings.camera_sensitivity = into(settings.camera_sensitivity, kCameraSensitivity, defaults.camera_sensitivity);
    settings.gamepad_deadzone = into(settings.gamepad_deadzone, kGamepadDeadzone, defaults.gamepad_deadzone);
    // A level of 255 becomes 100; lower levels stay.
    for (std::uint8_t* level : {&settings.volumes.master, &settings.volumes.effects, &settings.volumes.creatures,
                                &settings.volumes.voices, &settings.volumes.interface}) {
        *level = std::min(*level, kLoudest);
    }
    return settings;
}

std::uint8_t check_section(const Operation& operation, const SyncLimits& limits) {
    // Each kind of operation has its own branch and there is no catch-all, so a new kind does not
    // compile until it gets one. All branches must return the same type.
    return std::visit(
        Overloaded{
            [](const Operation::ReadSection& op) -> std::uint8_t {
                // Reading needs no more than a known section name; the refusal of the name is
                // passed on as it is.
                const auto section = section_named(op.section);
                return section ? kAccepted : section.error();
            },
            [&](const Operation::WriteSection& op) { return check_write_section(op, limits); },
            [](const Operation::ReadMacros&) { return kAccepted; },
            [](const Operation::ReadAccount&) { return kAccepted; },
            [&](const Operation::WriteMacro& op) { return check_write_macro(op, limits); },
            [](const Operation::DeleteMacro& op) -> std::uint8_t {
                // Only a numbered macro can be deleted, and version 0 is kept for one that has no
                // number yet.
                return op.id != 0 && op.version >= 1 ? kAccepted : code(SyncError::invalid);
            },
        },
        operation.value);
}

}  // namespace qm::settings
