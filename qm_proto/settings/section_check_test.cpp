// test-labels: settings
#include "qm_proto/settings/section_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_core/macros.hpp"

namespace qm::settings {
namespace {

using settings_sync::Operation;

// The first number caps a macro record and the second a section's value, both in bytes. The cases
// below sit right at these edges: 1025 bytes of macro and 65537 bytes of section text are each one
// too many.
constexpr SyncLimits kLimits{1024, 65536};
// These are the numbers of SyncError's invalid, size and reserved, so reordering that enum changes
// what the cases expect.
constexpr std::uint8_t kInvalid = 0, kSize = 1, kReserved = 2;

// Copies the text byte by byte with no terminator added, so a byte that is not UTF-8, such as
// \xff, reaches the check unchanged.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Version 0 stands for "no copy held yet" and is valid for a section, so cases about content or
// size can leave it out and fail for one reason only.
Operation write(std::string section, std::string_view value, std::int64_t version = 0) {
    return Operation{Operation::WriteSection{std::move(section), version, bytes(value)}};
}

Operation read_section(std::string section) {
    return Operation{Operation::ReadSection{std::move(section)}};
}

// A bindings text of one binding on `control`.
std::string one_binding(std::string_view control) {
    // The control name is spliced in without escaping, so pass plain names only; a quote or
    // backslash would break the JSON and hide the rule under test.
    return R"([{"control":")" + std::string(control) + R"(","context":"any","action":1}])";
}

// An "interface" text that fills `size` bytes with a blank tail.
std::string padded_interface(std::size_t size) {
    // The blanks go in between the two braces, so the text stays a valid empty object at any
    // length. For 65536 bytes, 65534 blanks are inserted. The size must be at least 2, as the
    // subtraction is unsigned and would wrap below that.
    std::string text = "{}";
    text.insert(1, size - text.size(), ' ');
    return text;
}

struct Case {
    const char* name;
    Operation operation;
    std::uint8_t expected;
};

// Checks every case even after one has failed, since EXPECT_EQ does not stop the loop; the trace
// adds the case's name to the failure.
void run(const std::vector<Case>& cases, const SyncLimits& limits = kLimits) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_section(c.operation, limits), c.expected);
    }
}

// Besides the names themselves, this pins which refusal wins when several apply. A reserved prefix
// is reported before the size: 70000 bytes for "addon.big" give reserved, not size. A negative
// version is also reported before the size. The dot belongs to the prefix, so "addon" alone is
// just an unknown name.
TEST(SectionCheck, SectionNames) {
    run({
        {"reserved", read_section("addon.x"), kReserved},
        {"bare reserved prefix", read_section("addon."), kReserved},
        {"short of the prefix", read_section("addon"), kInvalid},
        {"capital letter", read_section("Interface"), kInvalid},
        {"cut short", read_section("bindings"), kInvalid},
        {"trailing blank", read_section("interface "), kInvalid},
        {"touch", read_section("bindings.touch"), kAccepted},
        {"each name", read_section("action_bar"), kAccepted},
        {"reserved before size", write("addon.big", std::string(70000, ' ')), kReserved},
        {"negative version before size", write("interface", std::string(70000, ' '), -1), kInvalid},
        {"unknown name before version", write("nothing", "{}", -1), kInvalid},
    });
}

// The limit is inclusive, and length is judged before content: 65537 letters x are not JSON, yet
// the answer is size and not invalid.
TEST(SectionCheck, ValueSize) {
    run({
        {"exactly the limit", write("interface", padded_interface(65536)), kAccepted},
        {"one past", write("interface", padded_interface(65537)), kSize},
        {"size before content", write("action_bar", std::string(65537, 'x')), kSize},
    });
    // Eleven bytes are far below 65536 but one past the 10 given here, which shows that the limit
    // comes from the argument.
    run({{"the caller's limit", write("interface", padded_interface(11)), kSize}},
        SyncLimits{1024, 10});
}

// The bounds are inclusive on both sides, as 0.75 and 2.0 pass for text_scale while 2.01 does not.
// Some refusals are about range and not type: volume 101 fits its 8-bit field but exceeds 100, and
// 1e40 is beyond the largest float. Keys that the plain Settings reader skips are refused here.
// When a key is repeated, only the last value counts, so 5 then 1 passes and 1 then 5 does not.
TEST(SectionCheck, InterfaceContent) {
    run({
        {"empty object", write("interface", "{}"), kAccepted},
        {"bounds", write("interface", R"({"text_scale":2.0,"hud_scale":0.75})"), kAccepted},
        {"every lower bound",
         write("interface", R"({"text_scale":0.75,"hud_scale":0.75,)"
                            R"("camera_sensitivity":0.25,"gamepad_deadzone":0.05,)"
                            R"("volumes":{"master":0}})"),
         kAccepted},
        {"every upper bound",
         write("interface", R"({"hud_scale":1.5,"camera_sensitivity":3.0,)"
                            R"("gamepad_deadzone":0.4,"volumes":{"voices":100}})"),
         kAccepted},
        {"single_pass", write("interface", R"({"single_pass":true})"), kAccepted},
        {"text_scale 2.01", write("interface", R"({"text_scale":2.01})"), kInvalid},
        {"text_scale 5", write("interface", R"({"text_scale":5})"), kInvalid},
        {"dead zone 0.04", write("interface", R"({"gamepad_deadzone":0.04})"), kInvalid},
        {"volume 101", write("interface", R"({"volumes":{"interface":101}})"), kInvalid},
        {"infinite", write("interface", R"({"camera_sensitivity":1e40})"), kInvalid},
        {"array", write("interface", "[]"), kInvalid},
        {"string", write("interface", R"("interface")"), kInvalid},
        {"more text", write("interface", "{} {}"), kInvalid},
        {"unknown key", write("interface", R"({"future":true})"), kInvalid},
        {"wrong type", write("interface", R"({"invert_y":"yes"})"), kInvalid},
        {"unknown choice", write("interface", R"({"chat_fade":"sixty"})"), kInvalid},
        {"not UTF-8", write("interface", "{\"theme\":\"\xff\"}"), kInvalid},
        {"repeat, last out of range", write("interface", R"({"text_scale":1,"text_scale":5})"),
         kInvalid},
        {"repeat, last in range", write("interface", R"({"text_scale":5,"text_scale":1})"),
         kAccepted},
    });
}

// Each bindings section takes only controls of its own device, so gamepad_view passes for the
// gamepad and is refused for keyboard, touch and remote cases alike where they occur. The keyboard
// section also covers the mouse, hence the pointer controls and camera_distance. An empty list is
// a valid value, but an object in place of the list is not.
TEST(SectionCheck, BindingsAndActionBarContent) {
    run({
        {"camera_distance", write("bindings.keyboard_mouse", one_binding("camera_distance")),
         kAccepted},
        {"pointer_secondary", write("bindings.keyboard_mouse", one_binding("pointer_secondary")),
         kAccepted},
        {"pointer_back", write("bindings.keyboard_mouse", one_binding("pointer_back")), kAccepted},
        {"keyboard_w", write("bindings.keyboard_mouse", one_binding("keyboard_w")), kAccepted},
        {"gamepad on keyboard", write("bindings.keyboard_mouse", one_binding("gamepad_view")),
         kInvalid},
        {"touch on keyboard", write("bindings.keyboard_mouse", one_binding("touch_roll")),
         kInvalid},
        {"gamepad", write("bindings.gamepad", one_binding("gamepad_view")), kAccepted},
        {"keyboard on gamepad", write("bindings.gamepad", one_binding("keyboard_w")), kInvalid},
        {"touch_roll", write("bindings.touch", one_binding("touch_roll")), kAccepted},
        {"pointer on touch", write("bindings.touch", one_binding("pointer_move")), kInvalid},
        {"remote", write("bindings.remote", one_binding("remote_long_press")), kAccepted},
        {"gamepad on remote", write("bindings.remote", one_binding("gamepad_view")), kInvalid},
        {"empty list", write("bindings.remote", "[]"), kAccepted},
        {"refused by the reader", write("bindings.gamepad", "{}"), kInvalid},
        {"bar", write("action_bar", R"([{"slot":1,"macro_id":5}])"), kAccepted},
        {"empty bar", write("action_bar", "[]"), kAccepted},
        {"bar slot 25", write("action_bar", R"([{"slot":25,"macro_id":5}])"), kInvalid},
    });
}

// For a macro, the id's top bit and the character flag must agree: 0x80000005 goes with true and 5
// with false, while 2147483647 is the largest id without the bit. A macro with no id yet must
// carry version 0.
TEST(SectionCheck, Macros) {
    // A default record serves as the valid one; the result is dereferenced unchecked, so encoding
    // it has to succeed.
    const auto record = *macros::encode_record(MacroRecord{});
    // One byte past the 1024 in kLimits.
    const std::vector<std::uint8_t> too_long(1025, 0);
    const auto macro = [](bool character, std::optional<std::uint32_t> id, std::int64_t version,
                          std::vector<std::uint8_t> r) {
        return Operation{Operation::WriteMacro{character, id, version, std::move(r)}};
    };
    // A delete carries no character flag; bit 31 of the id alone tells the scope, so ids with and
    // without it pass. Version 0 is refused because it stands for no held copy, and there would be
    // nothing to delete.
    const auto del = [](std::uint32_t id, std::int64_t version) {
        return Operation{Operation::DeleteMacro{id, version}};
    };
    run({
        {"new macro", macro(false, std::nullopt, 0, record), kAccepted},
        {"new macro with a version", macro(false, std::nullopt, 3, record), kInvalid},
        {"negative version", macro(false, 5, -1, record), kInvalid},
        {"id 0", macro(false, 0, 1, record), kInvalid},
        {"account macro", macro(false, 5, 2, record), kAccepted},
        {"character macro", macro(true, 0x8000'0005u, 2, record), kAccepted},
        {"character without the bit", macro(true, 2147483647u, 2, record), kInvalid},
        {"account with the bit", macro(false, 0x8000'0005u, 2, record), kInvalid},
        {"1025 bytes", macro(false, 5, 1, too_long), kSize},
        {"undecodable", macro(false, 5, 1, {0xff, 0xff}), kInvalid},
        {"empty record", macro(false, 5, 1, {}), kInvalid},
        {"delete", del(5, 1), kAccepted},
        {"delete either scope", del(0x8000'0005u, 7), kAccepted},
        {"delete version 0", del(5, 0), kInvalid},
        {"delete id 0", del(0, 1), kInvalid},
        {"read macros", Operation{Operation::ReadMacros{true}}, kAccepted},
        {"read account", Operation{Operation::ReadAccount{}}, kAccepted},
    });
    // The ceiling stands whatever the caller allows; a smaller limit of the caller's counts.
    run({{"1025 under a larger limit", macro(false, 5, 1, too_long), kSize}},
        SyncLimits{4096, 65536});
    // The limit is taken from the record's own length, one byte less, so the case stays at the
    // edge if the encoding changes its length.
    run({{"over the caller's limit", macro(false, 5, 1, record), kSize}},
        SyncLimits{record.size() - 1, 65536});
}

}  // namespace
}  // namespace qm::settings
