// test-labels: shell
#include "qm_client/desktop/options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qm_core/result.hpp"

namespace qm::desktop {
namespace {

using Args = std::vector<std::string>;

// Parses without the combination checks, so a test can look at values that check() would refuse or
// change.
std::expected<DesktopOptions, std::string> parse(const Args& args) {
    return DesktopOptions::parse(args);
}

// Parses and checks, as the start-up does when no resource default applies.
std::expected<DesktopOptions, std::string> parse_checked(const Args& args) {
    auto o = DesktopOptions::parse(args);
    if (!o) return o;
    // Runs on the parsed record itself, so a frame count that check() fills in is visible to the
    // test.
    QM_TRY_VOID(o->check());
    return o;
}

// Goes through the checks as well, which shows that the defaults are themselves an accepted
// combination.
TEST(DesktopOptions, NoOptionsGiveTheDefaults) {
    const auto o = parse_checked({});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->width, 1280u);
    EXPECT_EQ(o->height, 720u);
    EXPECT_EQ(o->timeout_seconds, 180u);
    EXPECT_FALSE(o->measure_frames || o->exit_after_frames || o->capture || o->capture_on);
    EXPECT_FALSE(o->headless_measure || o->headless_capture || o->windowed || o->tv_tier);
    EXPECT_FALSE(o->signin_config || o->world_config || o->packs || o->tile || o->settings);
}

// An unknown word is named in the refusal, which points at --help.
std::string unknown(std::string_view word) {
    // The closing words are spelled out instead of taken from kSeeHelp, so a change to that
    // constant shows up as a failure.
    return std::string(kUnknownArgument) + " \"" + std::string(word) + "\"; see --help";
}

TEST(DesktopOptions, ParsingRefusesWithTheOptionsMessages) {
    struct Case {
        // Copies the expected text into a string. The rows pass literals, constants and the
        // temporary that unknown() returns, and a stored view of that temporary would dangle.
        Case(Args a, std::string_view e) : args(std::move(a)), error(e) {}
        Args args;
        std::string error;
    };
    // The number rows sit on the limits: 4294967296 is one past a 32-bit width, and
    // 18446744073709551616 is one past a 64-bit frame count. The hash rows miss by one character
    // in length or in one digit, and the one with a plus has the right length but still fails.
    const Case cases[] = {
        {{"--width"}, "width required"},
        {{"--height"}, "height required"},
        {{"--tile"}, "tile path required"},
        {{"--packs"}, "pack folder required"},
        {{"--screen"}, "screen required"},
        {{"--capture"}, "capture path required"},
        {{"--settings"}, "settings path required"},
        {{"--text-scale"}, "scale required"},
        {{"--capture-on"}, "capture screen required"},
        {{"--tile-sha256"}, "hash required"},
        {{"--login-config"}, "configuration path required"},
        {{"--signin-config"}, "configuration path required"},
        {{"--world-config"}, "world configuration path required"},
        {{"--measure-frames"}, "frame count required"},
        {{"--exit-after-frames"}, "frame count required"},
        {{"--measurement-timeout-seconds"}, "timeout required"},
        {{"--width", "-800"}, kInvalidDigit},
        {{"--width", "+"}, kInvalidDigit},
        {{"--width", "-"}, kInvalidDigit},
        {{"--width", "++8"}, kInvalidDigit},
        {{"--width", " 800"}, kInvalidDigit},
        {{"--width", "8e2"}, kInvalidDigit},
        {{"--width", "4294967296"}, kIntegerTooLarge},
        {{"--width", "99999999999999999999999"}, kIntegerTooLarge},
        {{"--width", ""}, kEmptyInteger},
        {{"--measure-frames", "18446744073709551616"}, kIntegerTooLarge},
        {{"--text-scale", "abc"}, kInvalidFloat},
        {{"--text-scale", "."}, kInvalidFloat},
        {{"--text-scale", "1e"}, kInvalidFloat},
        {{"--text-scale", "1.5x"}, kInvalidFloat},
        {{"--text-scale", ""}, kEmptyFloat},
        {{"--tile-sha256", std::string(63, 'a')}, kBadSha256},
        {{"--tile-sha256", std::string(65, 'a')}, kBadSha256},
        {{"--tile-sha256", std::string(63, 'a') + "g"}, kBadSha256},
        {{"--tile-sha256", "+" + std::string(63, 'a')}, kBadSha256},
        {{"--Width", "800"}, unknown("--Width")},
        {{"--width=800"}, unknown("--width=800")},
        {{"--hud-review"}, unknown("--hud-review")},
        {{"--windowed", "--hud-review"}, unknown("--hud-review")},
        {{"800"}, unknown("800")},
        // Parsing stops at the first refusal, before later options are looked at.
        {{"--bogus", "--width"}, unknown("--bogus")},
    };
    for (const Case& c : cases) {
        // Prints the row's arguments with a failure, since all rows share the same assertions.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto o = parse(c.args);
        ASSERT_FALSE(o);
        EXPECT_EQ(o.error(), c.error);
    }
}

TEST(DesktopOptions, ValuesAreTakenWhateverTheyLookLike) {
    // Three values that could be mistaken: one that looks like an option, a number with a plus
    // sign, and a screen name whose capital is kept.
    const auto o = parse({"--packs", "--windowed", "--width", "+800", "--screen", "Title"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->packs, std::filesystem::path("--windowed"));
    // The word was consumed as the folder for --packs, so it must not act as a flag as well.
    EXPECT_FALSE(o->windowed);
    EXPECT_EQ(o->width, 800u);
    EXPECT_EQ(o->screen, "Title");
    // A value that is not valid UTF-8 is kept as the bytes it is.
    const auto raw = parse({"--tile", "ti\xffle", "--screen", "\xff"});
    ASSERT_TRUE(raw);
    // native() gives the path's stored characters without conversion, so the comparison sees the
    // byte 0xff itself.
    EXPECT_EQ(raw->tile->native(), "ti\xffle");
    EXPECT_EQ(raw->screen, "\xff");
}

// Both configuration options write the same field. They are tried in both orders, which shows that
// position decides and not the spelling.
TEST(DesktopOptions, LaterOptionsReplaceEarlierOnes) {
    const auto o = parse({"--login-config", "a.json", "--signin-config", "b.json", "--width", "900",
                          "--width", "1000", "--windowed", "--windowed"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->signin_config, std::filesystem::path("b.json"));
    EXPECT_EQ(o->width, 1000u);
    // Giving a flag twice is accepted and has the same effect as giving it once.
    EXPECT_TRUE(o->windowed);
    const auto back = parse({"--signin-config", "b.json", "--login-config", "a.json"});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->signin_config, std::filesystem::path("a.json"));
}

TEST(DesktopOptions, TvTierWritesTheSizeWhenItIsRead) {
    struct Case {
        Args args;
        std::uint32_t width;
        std::uint32_t height;
    };
    // The flag writes both sizes at its place in the list. In the third row the later width
    // replaces 1920 and leaves 1080, while in the second row the earlier 800 is lost.
    const Case cases[] = {
        {{"--tv-tier"}, 1920, 1080},
        {{"--width", "800", "--tv-tier"}, 1920, 1080},
        {{"--tv-tier", "--width", "800"}, 800, 1080},
        {{"--height", "600", "--tv-tier", "--height", "700"}, 1920, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto o = parse(c.args);
        ASSERT_TRUE(o);
        // Holds for all rows, as a later size changes the window and not the tier.
        EXPECT_TRUE(o->tv_tier);
        EXPECT_EQ(o->width, c.width);
        EXPECT_EQ(o->height, c.height);
    }
}

TEST(DesktopOptions, TextScaleReadsTheUsualFloatForms) {
    struct Case {
        std::string text;
        float want;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Covers a missing digit on either side of the point, signs, both exponent letters and both
    // words for infinity. The last two are out of range: 1e60 must give infinity and 1e-60 zero,
    // instead of a refusal.
    const Case cases[] = {
        {"1.5", 1.5f},       {"+2", 2.0f},  {".5", 0.5f},    {"3.", 3.0f},
        {"1e-1", 0.1f},      {"2E0", 2.0f}, {"-0.5", -0.5f}, {"inf", inf},
        {"-Infinity", -inf}, {"1e60", inf}, {"1e-60", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto o = parse({"--text-scale", c.text});
        ASSERT_TRUE(o);
        // Exact equality is intended, even for 0.1: the parser rounds to the nearest float, as the
        // compiler does for the literal.
        EXPECT_EQ(*o->text_scale, c.want);
    }
    // Kept out of the table because NaN compares unequal to itself and would fail the equality
    // test there.
    const auto nan = parse({"--text-scale", "NaN"});
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan->text_scale));
}

TEST(DesktopOptions, TileHashDigitsOfEitherCaseGiveTheSameBytes) {
    const std::string lower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string upper = lower;
    // The cast to unsigned char is required, since std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto a = parse({"--tile-sha256", lower});
    const auto b = parse({"--tile-sha256", upper});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->tile_sha256, b->tile_sha256);
    // The first pair of digits, "01", must land in byte 0 and the last pair, "ef", in byte 31,
    // which fixes the byte order as that of the text.
    EXPECT_EQ((*a->tile_sha256)[0], 0x01);
    EXPECT_EQ((*a->tile_sha256)[31], 0xef);
}

TEST(DesktopOptions, CombinationChecksRunInOrder) {
    struct Case {
        Args args;
        // A view is enough in this table, because its rows use constants and literals that outlive
        // it.
        std::string_view error;  // empty: accepted
    };
    // Limits are tried on both sides, such as 639 and 640 for the width. Rows that break two rules
    // pin the order: a width of 10 with a timeout of 0 must report the window. An exit count of 0
    // is accepted, as check() sets no range for it.
    const Case cases[] = {
        {{"--width", "639"}, kWindowTooSmall},
        {{"--height", "479"}, kWindowTooSmall},
        {{"--width", "640", "--height", "480"}, ""},
        {{"--width", "10", "--measurement-timeout-seconds", "0"}, kWindowTooSmall},
        {{"--measurement-timeout-seconds", "0"}, kTimeoutRange},
        {{"--measurement-timeout-seconds", "3601"}, kTimeoutRange},
        {{"--measurement-timeout-seconds", "1"}, ""},
        {{"--measurement-timeout-seconds", "3600"}, ""},
        {{"--measure-frames", "0"}, kFrameCountRange},
        {{"--measure-frames", "1000001"}, kFrameCountRange},
        {{"--measure-frames", "1"}, ""},
        {{"--measure-frames", "1000000"}, ""},
        {{"--exit-after-frames", "0"}, ""},
        {{"--headless-measure", "--capture-on", "loading"}, kHeadlessWindowOptions},
        {{"--headless-capture", "--capture", "a.rgba", "--exit-after-frames", "3"},
         kHeadlessWindowOptions},
        {{"--headless-measure", "--headless-capture"}, kHeadlessBoth},
        {{"--headless-measure", "--offline"}, kHeadlessOffline},
        {{"--headless-capture", "--capture", "a.rgba", "--offline"}, kHeadlessOffline},
        {{"--headless-capture"}, kHeadlessCaptureNeeds},
        {{"--headless-capture", "--capture", "a.rgba", "--measure-frames", "5"},
         kHeadlessCaptureNeeds},
        {{"--headless-capture", "--capture", "a.rgba"}, ""},
        {{"--headless-measure", "--capture", "a.rgba"}, ""},
        {{"--offline"}, ""},
        {{"--capture-on", "Loading", "--capture", "a.rgba"}, kCaptureOnNeeds},
        {{"--capture-on", "loading"}, kCaptureOnNeeds},
        {{"--capture-on", "loading", "--capture", "a.rgba"}, ""},
        {{"--capture-on", "loading-complete", "--capture", "a.rgba"}, ""},
        // The sidecar would be written over the capture itself.
        {{"--capture", "shot.json"}, kCaptureJson},
        {{"--headless-capture", "--capture", "dir/shot.json"}, kCaptureJson},
        {{"--capture", "shot.json.rgba"}, ""},
        {{"--capture", "shot"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto o = parse_checked(c.args);
        if (c.error.empty()) {
            // The error is read just when the expectation fails, because the streamed part is not
            // evaluated on success. Reading it from an accepted result would be undefined.
            EXPECT_TRUE(o) << o.error();
        } else {
            ASSERT_FALSE(o);
            EXPECT_EQ(o.error(), c.error);
        }
    }
}

TEST(DesktopOptions, AMovementScenarioIsABuiltInOneOnAnOfflineWalk) {
    struct Case {
        Args args;
        // Owns its text, unlike a view, because many rows join a prefix with a quoted name or a
        // number message.
        std::string error;  // empty: accepted
    };
    // The refusals come from two stages. Missing values and bad step counts are refused while
    // parsing, as the count 4294967296 is, while a missing --offline, an unknown name and the door
    // scripts are refused by check(). "Roll" shows that scenario names are case-sensitive.
    const Case cases[] = {
        {{"--offline", "--movement-scenario", "roll"}, ""},
        {{"--offline", "--movement-scenario", "ferry_moving", "--scripted-steps", "4294967295"}, ""},
        {{"--offline", "--scripted-steps", "1"}, ""},
        {{"--movement-scenario", "roll"}, std::string(kScenarioNeedsOffline)},
        {{"--scripted-steps", "5"}, std::string(kStepsNeedOffline)},
        {{"--offline", "--movement-scenario", "Roll"}, std::string(kUnknownScenario) + "\"Roll\""},
        {{"--offline", "--movement-scenario", ""}, std::string(kUnknownScenario) + "\"\""},
        {{"--offline", "--movement-scenario", "door"}, std::string(kDoorScenario) + "\"door\""},
        {{"--offline", "--movement-scenario", "door_use"}, std::string(kDoorScenario) + "\"door_use\""},
        {{"--offline", "--scripted-steps", "0"}, std::string(kStepCountRange)},
        {{"--offline", "--scripted-steps", "4294967296"}, std::string(kStepCount) + std::string(kIntegerTooLarge)},
        {{"--offline", "--scripted-steps", "-1"}, std::string(kStepCount) + std::string(kInvalidDigit)},
        {{"--offline", "--scripted-steps", ""}, std::string(kStepCount) + std::string(kEmptyInteger)},
        {{"--offline", "--movement-scenario"}, "--movement-scenario needs a scenario name"},
        {{"--offline", "--scripted-steps"}, "--scripted-steps needs a step count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto o = parse_checked(c.args);
        if (c.error.empty()) {
            EXPECT_TRUE(o) << o.error();
            // Accepted rows stop here, as there is no error to compare.
            continue;
        }
        ASSERT_FALSE(o);
        EXPECT_EQ(o.error(), c.error);
        // Every refusal names the option it is about.
        EXPECT_TRUE(o.error().starts_with(c.args[1]) || o.error().starts_with(c.args[0]));
    }
    // A scenario and a step count may be given together, and the count accepts a plus sign, so
    // "+12" is stored as 12.
    const auto o = parse_checked({"--offline", "--movement-scenario", "lift", "--scripted-steps", "+12"});
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(o->movement_scenario, "lift");
    EXPECT_EQ(o->scripted_steps, 12u);
}

TEST(DesktopOptions, HeadlessMeasurementCountsSixHundredFramesUnlessTold) {
    // The default comes from check() and not from parse(), so the test has to use the checked
    // helper.
    const auto plain = parse_checked({"--headless-measure"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->measure_frames, 600u);
    const auto ten = parse_checked({"--headless-measure", "--measure-frames", "10"});
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->measure_frames, 10u);
    const auto window = parse_checked({});
    ASSERT_TRUE(window);
    // Without a headless mode the count stays unset, which tells later code that no measurement
    // was asked for.
    EXPECT_FALSE(window->measure_frames);
}

}  // namespace
}  // namespace qm::desktop
