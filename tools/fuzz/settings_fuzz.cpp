// The settings texts the program reads from its own files and from the server: the settings
// file, the account copy, the bindings and action bar sections, a macro record, and the
// section check over a section or macro write. The first byte picks the reader (the section
// check takes a second byte for the section); the rest is the text. What reads is written
// again and must read back the same.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/settings/account_copy.hpp"
#include "qm_client/settings/settings_file.hpp"
#include "qm_core/macros.hpp"
#include "qm_proto/settings/action_bar.hpp"
#include "qm_proto/settings/bindings.hpp"
#include "qm_proto/settings/section_check.hpp"
#include "qm_proto/settings/settings.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/selectors.hpp"
#include "tools/fuzz/round_trip.hpp"

namespace {

using namespace qm;
using fuzz::require;

constexpr std::array<std::string_view, 7> kSectionNames{
    "interface",      "action_bar",       "bindings.keyboard_mouse", "bindings.gamepad",
    "bindings.touch", "bindings.remote", "addon.x"};

bool finite(const settings::Settings& s) {
    return std::isfinite(s.text_scale) && std::isfinite(s.hud_scale) &&
           std::isfinite(s.camera_sensitivity) && std::isfinite(s.gamepad_deadzone);
}

void settings_text(std::string_view text) {
    const auto read = settings::Settings::deserialize(text);
    if (!read) return;
    // A scale too large for a float reads as infinite and is written as its default.
    const std::string written = read->serialize();
    const auto back = settings::Settings::deserialize(written);
    require(back.has_value() && back->serialize() == written);
    if (finite(*read)) require(*back == *read);
    // The file's reader brings every scale into range.
    const settings::Settings repaired = settings::repaired(*read);
    require(repaired.text_scale >= 0.75f && repaired.text_scale <= 2.0f &&
            repaired.hud_scale >= 0.75f && repaired.hud_scale <= 1.5f &&
            repaired.camera_sensitivity >= 0.25f && repaired.camera_sensitivity <= 3.0f &&
            repaired.gamepad_deadzone >= 0.05f && repaired.gamepad_deadzone <= 0.4f);
}

template <typename Parse, typename Write>
void list_text(std::string_view text, Parse parse, Write write) {
    const auto read = parse(text);
    if (!read) return;
    const std::string written = write(*read);
    const auto back = parse(written);
    require(back.has_value() && *back == *read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    namespace reader = fuzz::pick::settings;
    const std::uint8_t picked = in.byte() % reader::count;
    const std::uint8_t choice = picked >= reader::section_write ? in.byte() : 0;
    const auto bytes = in.rest();
    const std::string_view text = fuzz::as_text(bytes);
    switch (picked) {
        case reader::settings_text:
            settings_text(text);
            break;
        case reader::account_copy:
            fuzz::round_trip(settings::AccountCopy::from_json(text),
                             [](const settings::AccountCopy& c) { return c.serialize(); },
                             [](std::string_view t) { return settings::AccountCopy::from_json(t); });
            break;
        case reader::bindings:
            list_text(text, settings::parse_bindings,
                      [](const settings::BindingList& l) { return settings::write_bindings(l); });
            break;
        case reader::action_bar:
            list_text(text, settings::parse_action_bar,
                      [](const std::vector<settings::BarSlot>& b) { return settings::write_action_bar(b); });
            break;
        case reader::macro_record:
            if (const auto record = macros::decode_record(bytes)) {
                const auto encoded = macros::encode_record(*record);
                require(encoded.has_value());
                const auto back = macros::decode_record(*encoded);
                require(back.has_value() && *back == *record);
            }
            break;
        case reader::section_write: {
            const settings_sync::Operation op{settings_sync::Operation::WriteSection{
                std::string(kSectionNames[choice % kSectionNames.size()]), choice / 8,
                std::vector<std::uint8_t>(bytes.begin(), bytes.end())}};
            (void)settings::check_section(op, settings::SyncLimits{1024, 65536});
            break;
        }
        case reader::macro_write: {
            const settings_sync::Operation op{settings_sync::Operation::WriteMacro{
                (choice & 1) != 0, (choice & 2) != 0 ? std::optional<std::uint32_t>(choice) : std::nullopt,
                choice / 4, std::vector<std::uint8_t>(bytes.begin(), bytes.end())}};
            (void)settings::check_section(op, settings::SyncLimits{1024, 65536});
            break;
        }
    }
    return 0;
}
