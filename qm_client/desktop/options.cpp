/*
 * Turns the argument list into a DesktopOptions record, refuses bad values and bad combinations
 * with fixed messages, and prints the help. One table of options drives both parsing and help, so
 * a new option is one new row there. Parsing judges a value by itself and stops at the first
 * refusal. Rules that involve several options, and most ranges, wait for check(), which must run
 * after parse() and may still fill in a frame count. Numbers go through small readers that refuse
 * trailing characters and values too large for their integer field.
 */
#include "qm_client/desktop/options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "qm_client/walk/script/scenario.hpp"
#include "qm_core/hex.hpp"
#include "qm_core/result.hpp"

namespace qm::desktop {

namespace {

// A plain range comparison depends on no locale and takes negative char values, which std::isdigit
// does not allow.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds A to Z and leaves other bytes as they are, including those of multi-byte characters.
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds `text` alone, so `word` must be given in lower case or its capitals can match nothing.
bool equals_ignoring_case(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower_ascii(text[i]) != word[i]) return false;
    }
    return true;
}

// Digits, an optional fraction and an optional exponent, with at least one mantissa digit.
// Sets `magnitude` to the decimal exponent of the leading non-zero digit (saturated), which
// tells an overflow from an underflow when the value is out of range.
bool is_decimal_literal(std::string_view s, long& magnitude) {
    std::size_t i = 0;
    std::size_t digits = 0;
    bool seen_nonzero = false;
    long leading = 0;  // places before the point, counted from the first non-zero digit
    // Leading zeros count as digits but not as places: "0012" gives digits 4 and leading 2.
    for (; i < s.size() && is_digit(s[i]); ++i, ++digits) {
        seen_nonzero = seen_nonzero || s[i] != '0';
        if (seen_nonzero) ++leading;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_digit(s[i]); ++i, ++digits) {
            // Once a non-zero digit has been seen, further fraction digits cannot move the leading
            // one. They are still walked over so that the scan reaches the exponent.
            if (seen_nonzero) continue;
            if (s[i] != '0') {
                seen_nonzero = true;
            } else {
                // Zeros straight after the point push the first non-zero digit down: "0.001" ends
                // with leading -2, while "0.5" stays at 0.
                --leading;
            }
        }
    }
    // Refuses "." and a bare exponent such as "e5", while ".5" and "2." each have the one digit
    // that is needed.
    if (digits == 0) return false;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool negative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        // An exponent mark needs at least one digit after it and its sign, so "1e" and "1e+" are
        // refused.
        if (i == s.size()) return false;
        for (; i < s.size() && is_digit(s[i]); ++i) {
            // Digits past the limit are consumed but not added. The last step taken starts below
            // 1,000,000, so the exponent stays under 10,000,000 and cannot overflow a 32-bit long
            // however many digits are typed.
            if (exponent < 1'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // Whatever the scan did not consume makes the text invalid, such as the "x" of "1.5x".
    if (i != s.size()) return false;
    // For "1e60" this is 1 + 60 = 61, and for "1e-60" it is 1 - 60 = -59. The sign of the sum is
    // what the caller uses.
    magnitude = leading + exponent;
    return true;
}

}  // namespace

// Takes the sign off first, then tries the words for infinity and NaN, then checks the decimal
// form, and leaves the rounding to std::from_chars. The sign is put back by multiplication at the
// end.
std::expected<float, std::string_view> parse_float(std::string_view text) {
    if (text.empty()) return std::unexpected(kEmptyFloat);
    bool negative = false;
    std::string_view body = text;
    // std::from_chars accepts no leading plus, so the sign is handled here. One sign is removed; a
    // second one stays in the body and is refused by the decimal check.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const float sign = negative ? -1.0f : 1.0f;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return sign * std::numeric_limits<float>::infinity();
    }
    // The sign is dropped for NaN, so "-nan" and "nan" give the same value.
    if (equals_ignoring_case(body, "nan")) return std::numeric_limits<float>::quiet_NaN();
    long magnitude = 0;
    // Must come before std::from_chars, which would accept the minus left over from "+-1", and it
    // also supplies the magnitude for the range case below.
    if (!is_decimal_literal(body, magnitude)) return std::unexpected(kInvalidFloat);
    float value = 0.0f;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // std::from_chars reports overflow and underflow with the same code and leaves the value
    // unchanged, so the magnitude decides: 61 for "1e60" gives infinity, -59 for "1e-60" gives
    // zero.
    if (error == std::errc::result_out_of_range) {
        value = magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (error != std::errc() || end != body.data() + body.size()) {
        return std::unexpected(kInvalidFloat);
    }
    // Multiplying keeps the sign in the edge cases as well: "-1e60" becomes minus infinity and
    // "-0" becomes negative zero.
    return sign * value;
}

std::expected<std::array<std::uint8_t, 32>, std::string> parse_sha256_arg(std::string_view text) {
    // Wrong length and wrong digits end in the same message, as the decoder's result is tested
    // just for success.
    if (auto bytes = hex::decode_sha256(text)) return *bytes;
    return std::unexpected(std::string(kBadSha256));
}

namespace {

using Applied = std::expected<void, std::string>;
using Path = std::filesystem::path;

// One option: its word, the message when its value is missing (empty for a flag), its value's
// name and line in --help, and what it does with its value.
struct OptionSpec {
    std::string_view name;
    // Also decides whether the option takes a value: parse() consumes the next argument exactly
    // when this is not empty. A valued option without this text would be treated as a flag.
    std::string_view required;
    std::string_view value_name;
    std::string_view help;
    // A plain function pointer, so the table's lambdas cannot capture. They write through the
    // record they are given and return a message when they refuse the value.
    Applied (*apply)(DesktopOptions&, const std::string& value);
};

// The limit is the field's own maximum, so the cast cannot cut off digits: 4294967296 for a 32-bit
// width is refused as too large. On a refusal the field keeps its old value.
template <typename T>
Applied read_unsigned_into(T& field, const std::string& value) {
    auto n = parse_unsigned(value, std::numeric_limits<T>::max());
    if (!n) return std::unexpected(std::string(n.error()));
    field = static_cast<T>(*n);
    return {};
}

// Reads into a local first, so the optional is set after a successful read and not before. Zero
// passes here; a range, where there is one, belongs to check().
Applied read_count_into(std::optional<std::uint64_t>& field, const std::string& value) {
    std::uint64_t n = 0;
    if (auto r = read_unsigned_into(n, value); !r) return r;
    field = n;
    return {};
}

// Rows appear in --help in this order. Names must stay distinct, since the lookup compares whole
// words and would take the last of two equal ones. Two rows may share a field, as --login-config
// and --signin-config do, and then the later argument wins.
constexpr OptionSpec kOptions[] = {
    {"--tile", "tile path required", "FILE", "the local tile the front's globe shows",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         o.tile = Path(v);
         return {};
     }},
    {"--packs", "pack folder required", "DIR", "the folder of content packs (with --offline: the content to walk on)",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         o.packs = Path(v);
         return {};
     }},
    {"--width", "width required", "N", "the window's width in pixels (at least 640)",
     [](DesktopOptions& o, const std::string& v) { return read_unsigned_into(o.width, v); }},
    {"--height", "height required", "N", "the window's height in pixels (at least 480)",
     [](DesktopOptions& o, const std::string& v) { return read_unsigned_into(o.height, v); }},
    {"--screen", "screen required", "NAME", "the first front screen: title, signin or settings",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         o.screen = v;
         return {};
     }},
    // The size is written when the flag is read, so a later --width or --height wins.
    {"--tv-tier", "", "", "the television layout at 1920 x 1080",
     [](DesktopOptions& o, const std::string&) -> Applied {
         o.tv_tier = true;
         o.width = 1920;
         o.height = 1080;
         return {};
     }},
    {"--capture", "capture path required", "FILE", "write a picture of a frame to FILE (PNG)",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         o.capture = Path(v);
         return {};
     }},
    {"--settings", "settings path required", "FILE", "the settings file to read and keep",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         o.settings = Path(v);
         return {};
     }},
    {"--windowed", "", "", "a window rather than the full screen",
     [](DesktopOptions& o, const std::string&) -> Applied {
         o.windowed = true;
         return {};
     }},
    {"--text-scale", "scale required", "X", "the interface text scale",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         auto f = parse_float(v);
         if (!f) return std::unexpected(std::string(f.error()));
         o.text_scale = *f;
         return {};
     }},
    {"--capture-on", "capture screen required", "WHEN", "when --capture is taken: loading or loading-complete",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         o.capture_on = v;
         return {};
     }},
    {"--tile-sha256", "hash required", "HEX", "the SHA-256 the local tile must have (64 hexadecimal digits)",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         QM_TRY_LET(hash, parse_sha256_arg(v));
         o.tile_sha256 = *hash;
         return {};
     }},
    {"--single-pass", "", "", "draw the front screens in one pass",
     [](DesktopOptions& o, const std::string&) -> Applied {
         o.single_pass = true;
         return {};
     }},
    {"--login-config", "configuration path required", "FILE", "the login server configuration",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         o.signin_config = Path(v);
         return {};
     }},
    {"--world-config", "world configuration path required", "FILE", "the world configuration (needs --login-config)",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         o.world_config = Path(v);
         return {};
     }},
    {"--signin-config", "configuration path required", "FILE", "the same as --login-config",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         o.signin_config = Path(v);
         return {};
     }},
    {"--measure-frames", "frame count required", "N", "measure N frames and print the figures",
     [](DesktopOptions& o, const std::string& v) { return read_count_into(o.measure_frames, v); }},
    {"--reduce-flashing", "", "", "calm combat effects: no flashes",
     [](DesktopOptions& o, const std::string&) -> Applied {
         o.reduce_flashing = true;
         return {};
     }},
    {"--no-auto-fallback", "", "", "never fall back to one pass when frames are slow",
     [](DesktopOptions& o, const std::string&) -> Applied {
         o.no_auto_fallback = true;
         return {};
     }},
    {"--measure-backdrop", "", "", "draw and measure the backdrop alone",
     [](DesktopOptions& o, const std::string&) -> Applied {
         o.measure_backdrop = true;
         return {};
     }},
    {"--headless-measure", "", "", "measure frames without a window",
     [](DesktopOptions& o, const std::string&) -> Applied {
         o.headless_measure = true;
         return {};
     }},
    {"--headless-capture", "", "", "write --capture without a window",
     [](DesktopOptions& o, const std::string&) -> Applied {
         o.headless_capture = true;
         return {};
     }},
    {"--offline", "", "", "walk on local content without a server (needs --packs)",
     [](DesktopOptions& o, const std::string&) -> Applied {
         o.offline = true;
         return {};
     }},
    {"--movement-scenario", "--movement-scenario needs a scenario name", "NAME",
     "run a built-in movement scenario and end with it (with --offline)",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         o.movement_scenario = v;
         return {};
     }},
    {"--scripted-steps", "--scripted-steps needs a step count", "N", "walk forward and jump for N steps (with --offline)",
     [](DesktopOptions& o, const std::string& v) -> Applied {
         auto n = parse_unsigned(v, std::numeric_limits<std::uint32_t>::max());
         if (!n) return std::unexpected(std::string(kStepCount) + std::string(n.error()));
         if (*n == 0) return std::unexpected(std::string(kStepCountRange));
         o.scripted_steps = static_cast<std::uint32_t>(*n);
         return {};
     }},
    {"--exit-after-frames", "frame count required", "N", "end the program after N frames",
     [](DesktopOptions& o, const std::string& v) {
         return read_count_into(o.exit_after_frames, v);
     }},
    {"--measurement-timeout-seconds", "timeout required", "N", "end a measurement after N seconds (1-3600)",
     [](DesktopOptions& o, const std::string& v) {
         return read_unsigned_into(o.timeout_seconds, v);
     }},
};

}  // namespace

std::expected<DesktopOptions, std::string> DesktopOptions::parse(
    std::span<const std::string> args) {
    DesktopOptions options;
    // Gives flags something to refer to, so that both kinds of option are applied through the same
    // call.
    static const std::string kNoValue;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const OptionSpec* spec = nullptr;
        for (const auto& candidate : kOptions) {
            if (args[i] == candidate.name) spec = &candidate;
        }
        if (spec == nullptr) {
            return std::unexpected(std::string(kUnknownArgument) + " \"" + args[i] + "\"; " +
                                   std::string(kSeeHelp));
        }
        const std::string* value = &kNoValue;
        if (!spec->required.empty()) {
            // A valued option at the very end of the list is refused with its own message from the
            // table.
            if (i + 1 >= args.size()) return std::unexpected(std::string(spec->required));
            // Steps over the value so that the loop does not read it as an option. It is not
            // inspected here: in "--packs --windowed" the second word becomes the folder.
            value = &args[++i];
        }
        // A refusal leaves parse() at once with the option's message, and the half-filled record
        // is dropped.
        QM_TRY_VOID(spec->apply(options, *value));
    }
    return options;
}

std::string help_text() {
    std::string text =
        "Usage:\n"
        "  quillmoor [OPTION...]                  sign in, choose a character and play\n"
        "  quillmoor --offline --packs DIR [OPTION...]\n"
        "                                         walk on local content without a server\n"
        "  quillmoor --hud-review [COMMAND]       the HUD review tool (no world needed)\n"
        "  quillmoor --apply-update ...           the update helper, started by the game itself\n"
        "  quillmoor --help                       print this help and exit\n"
        "  quillmoor --version                    print the release line and exit\n"
        "\nOptions:\n";
    for (const OptionSpec& spec : kOptions) {
        std::string usage = "  " + std::string(spec.name);
        if (!spec.value_name.empty()) usage += " " + std::string(spec.value_name);
        // Pads the left column to 41 characters: "  --width N" has 11 and gets 30 spaces. The size
        // plus one keeps at least one space before the help text when a usage is longer than the
        // column.
        usage.resize(std::max<std::size_t>(usage.size() + 1, 41), ' ');
        text += usage + std::string(spec.help) + "\n";
    }
    return text;
}

// The first failing rule gives the message, so the order of the tests is part of the behaviour.
// Not const, because headless measurement gets its frame count here; callers that read the count
// must call this first.
std::expected<void, std::string> DesktopOptions::check() {
    // Copies the text into the error, which the scenario messages need: they are passed as
    // temporary strings that are gone after the return statement.
    const auto refuse = [](std::string_view text) { return std::unexpected(std::string(text)); };
    if (height < 480 || width < 640) return refuse(kWindowTooSmall);
    if (timeout_seconds < 1 || timeout_seconds > 3600) return refuse(kTimeoutRange);
    // An absent count is accepted. The limits apply to a count that was given, so 0 and 1,000,001
    // are refused and 1 and 1,000,000 pass.
    if (measure_frames && (*measure_frames < 1 || *measure_frames > 1'000'000)) {
        return refuse(kFrameCountRange);
    }
    if (headless()) {
        // Tested before the two headless modes are compared, so a window option is reported first
        // even when both modes are set.
        if (capture_on || exit_after_frames) return refuse(kHeadlessWindowOptions);
        if (headless_measure && headless_capture) return refuse(kHeadlessBoth);
        if (offline) return refuse(kHeadlessOffline);
        if (headless_measure) {
            // Fills in 600 when no count was given; a count from the command line has already
            // passed the range test above and is kept.
            if (!measure_frames) measure_frames = kHeadlessFrames;
        } else if (measure_frames || !capture) {
            // Reached for capture without measurement, which needs a path to write to and must not
            // carry a frame count.
            return refuse(kHeadlessCaptureNeeds);
        }
    } else if (capture_on) {
        if (!capture || (*capture_on != "loading" && *capture_on != "loading-complete" && *capture_on != kCaptureOnWorld)) {
            // The words are matched exactly, so "Loading" is refused. Besides the two loading
            // words, kCaptureOnWorld is accepted.
            return refuse(kCaptureOnNeeds);
        }
    }
    if (movement_scenario) {
        if (!offline) return refuse(kScenarioNeedsOffline);
        const std::string quoted = "\"" + *movement_scenario + "\"";
        // The name is looked up after the --offline test and before the door test, so an unknown
        // name gets its own message, with the name quoted even when it is empty.
        if (!script::builtin_scenario(*movement_scenario)) return refuse(std::string(kUnknownScenario) + quoted);
        // The door's scripts wait for a switch that only a world answers.
        if (*movement_scenario == "door" || *movement_scenario == "door_use") {
            return refuse(std::string(kDoorScenario) + quoted);
        }
    }
    // A step count of zero needs no test here, as parsing has already refused it.
    if (scripted_steps && !offline) return refuse(kStepsNeedOffline);
    // The sidecar takes the capture's name with the extension "json": it must not be the
    // capture itself.
    if (capture && std::filesystem::path(*capture).replace_extension("json") == *capture) {
        // "shot.json" is unchanged by the replacement and is refused. "shot.json.rgba" becomes
        // "shot.json" and "shot" becomes "shot.json"; both differ from the capture and pass. This
        // stands outside the branches above, so it holds for headless captures too.
        return refuse(kCaptureJson);
    }
    return {};
}

}  // namespace qm::desktop
