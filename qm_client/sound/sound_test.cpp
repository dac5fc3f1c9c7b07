// test-labels: audio
#include "qm_client/sound/sound.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/sounds_writer.hpp"

namespace qm::sound {
namespace {

using audio::SoundBus;
using audio::Unplaced;
using audio::World;

// The map iterates in byte order of its keys, so the list comes out sorted and can be compared
// with a written list without sorting either.
std::vector<std::string> names_of(const SoundLibrary& library) {
    std::vector<std::string> names;
    for (const auto& [name, cue] : library.cues) names.push_back(name);
    return names;
}

// Must stay in byte order, since names_of gives that order and the vectors are compared element by
// element. "land" stands before "land.heavy" because a prefix sorts first.
const std::vector<std::string> kBuiltinNames = {
    "cast.release", "countdown_one_minute",  "countdown_zero", "land",
    "land.heavy",   "notice_warning_appear", "refuse",         "swing"};

// Fills the other fields with ordinary values, so a test changes just the ones it is about, as the
// test of odd values does with bus and rate.
formats::Sound sound_named(std::string name, std::vector<std::int16_t> samples) {
    return formats::Sound{std::move(name), 0, 1.0f, 0.0f, 8000, std::move(samples)};
}

TEST(SoundLibrary, TheBuiltInCuesAreTheEightOfTheTable) {
    SoundLibrary library;
    library.add_builtin_cues();
    // The whole list is compared first, because the loop below looks up just the names in its own
    // table and would not notice a ninth cue.
    ASSERT_EQ(names_of(library), kBuiltinNames);
    struct Case {
        const char* name;
        std::size_t samples;
        float volume;
        float pitch_variation;
        SoundBus bus;
    };
    // At 48000 samples a second, 8640 samples last 0.18 s and 24000 last half a second. The two
    // landings differ in volume alone.
    const Case cases[] = {
        {"swing", 8640, 0.5f, 0.06f, SoundBus::Effects},
        {"land", 7680, 0.7f, 0.06f, SoundBus::Effects},
        {"land.heavy", 7680, 1.0f, 0.06f, SoundBus::Effects},
        {"cast.release", 24000, 0.8f, 0.06f, SoundBus::Effects},
        {"refuse", 5760, 0.5f, 0.06f, SoundBus::Interface},
        {"notice_warning_appear", 10560, 0.6f, 0.0f, SoundBus::Interface},
        {"countdown_one_minute", 14400, 0.6f, 0.0f, SoundBus::Interface},
        {"countdown_zero", 24000, 0.6f, 0.0f, SoundBus::Interface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundCue& cue = library.cues.at(c.name);
        EXPECT_EQ(cue.next, 0u);
        // Stops here on an empty cue, since variants[0] is read next.
        ASSERT_EQ(cue.variants.size(), 1u);
        const SoundVariant& v = cue.variants[0];
        ASSERT_TRUE(v.samples);
        EXPECT_EQ(v.samples->size(), c.samples);
        // Starting from 0 matters to the output test too: it places the start of "countdown_zero"
        // one frame before the first sample that sounds.
        EXPECT_EQ(v.samples->front(), 0.0f);
        EXPECT_EQ(v.sample_rate, 48000u);
        EXPECT_EQ(v.volume, c.volume);
        EXPECT_EQ(v.pitch_variation, c.pitch_variation);
        EXPECT_EQ(v.bus, c.bus);
    }
    // The two landings have buffers of their own with the same samples.
    const auto& land = library.cues.at("land").variants[0].samples;
    const auto& heavy = library.cues.at("land.heavy").variants[0].samples;
    // This compares the pointers; the next check compares the samples behind them.
    EXPECT_NE(land, heavy);
    EXPECT_EQ(*land, *heavy);
}

// Each case leaves the pack folder unusable in a different way and expects the same outcome from
// load: the eight built-in names and no output at all. The damaged banks are made from one that
// reads, so each differs from it in a single respect.
TEST(SoundLibrary, APackWithoutAUsableBankGetsTheBuiltInCuesSilently) {
    std::vector<std::uint8_t> wrong_magic = packgen::write_sound_bank(packgen::sample_sound_bank());
    wrong_magic[0] = 'X';
    const std::vector<std::uint8_t> good = packgen::write_sound_bank(packgen::sample_sound_bank());
    // The sounds stay in this bank. It still falls back, because cues are made from events, and a
    // bank without any would leave the library empty.
    formats::SoundBank eventless = packgen::sample_sound_bank();
    eventless.events.clear();
    struct Case {
        const char* name;
        std::function<void(const testing::TempFolder& folder)> make;
    };
    // The lambdas refer to the banks above, which live until the loop that calls them has ended.
    const Case cases[] = {
        {"no file", [](const auto&) {}},
        {"wrong magic", [&](const auto& folder) { folder.write("sounds.bin", wrong_magic); }},
        {"truncated",
         [&](const auto& folder) {
             // One byte short, the smallest cut there is.
             folder.write("sounds.bin", std::span<const std::uint8_t>(good).first(good.size() - 1));
         }},
        {"sounds but no events",
         [&](const auto& folder) {
             folder.write("sounds.bin", packgen::write_sound_bank(eventless));
         }},
        {"a folder by that name",
         [](const auto& folder) {
             // The path exists here but cannot be read as a file, so finding the name in the
             // folder is not enough to choose the bank.
             std::filesystem::create_directory(folder.path() / "sounds.bin");
         }},
        // Sparse: larger than any bank the reader accepts, and never read.
        {"larger than any bank",
         [](const auto& folder) {
             // One byte past the limit, the smallest size that load must turn away. The file is
             // first written empty because resize_file needs an existing one.
             std::filesystem::resize_file(folder.write("sounds.bin", {}),
                                          formats::kMaxSoundBankBytes + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so no "sounds.bin" is left over from the one before.
        testing::TempFolder folder;
        c.make(folder);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        // Nothing but load runs while both streams are captured, so any text caught came from it.
        const SoundLibrary library = SoundLibrary::load(folder.path());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(names_of(library), kBuiltinNames);
    }
}

// A usable bank takes the place of the whole built-in set and is not merged with it: "refuse" and
// "swing" answer with nothing here, though both are built-in cues.
TEST(SoundLibrary, ABanksEventsReplaceTheBuiltInCues) {
    testing::TempFolder folder;
    folder.write("sounds.bin", packgen::write_sound_bank(packgen::sample_sound_bank()));
    SoundLibrary library = SoundLibrary::load(folder.path());
    EXPECT_EQ(names_of(library), (std::vector<std::string>{"footstep", "ui.ring"}));
    EXPECT_FALSE(library.voice("refuse", Unplaced{}).has_value());
    EXPECT_FALSE(library.voice("swing", Unplaced{}).has_value());

    // The sample bank's "bell": bus 2, gain 1, spread 0.5, 44100 Hz.
    const SoundCue& ring = library.cues.at("ui.ring");
    ASSERT_EQ(ring.variants.size(), 3u);
    const SoundVariant& bell = ring.variants[0];
    // These are 32767, -32768 and 0 divided by 32768. A float holds all three exactly, so they can
    // be compared without a tolerance.
    EXPECT_EQ(*bell.samples, (std::vector<float>{0.999969482421875f, -1.0f, 0.0f}));
    EXPECT_EQ(bell.sample_rate, 44100u);
    EXPECT_EQ(bell.volume, 1.0f);
    EXPECT_EQ(bell.pitch_variation, 0.5f);
    EXPECT_EQ(bell.bus, SoundBus::Voices);
    // One buffer per bank sound, shared by every variant made from it.
    EXPECT_EQ(ring.variants[1].samples, bell.samples);
    // The sharing reaches across cues as well, not just among the variants of one event.
    EXPECT_EQ(ring.variants[2].samples, library.cues.at("footstep").variants[0].samples);
}

// from_bank is called directly because a bank with these values would not get past the reader. It
// has to cope by itself with a bus, a rate or a sound index that is out of range.
TEST(SoundLibrary, ABankIsTakenAsItIsWithItsOddValuesMended) {
    // Values the reader refuses, given straight to the library.
    formats::SoundBank bank;
    bank.sounds.push_back(sound_named("odd", {100}));
    // No bus has the number 7, so the variant goes to Effects. The rate of 0 becomes 1, which
    // keeps SoundVariant's rule that the rate is at least 1.
    bank.sounds[0].bus = 7;
    bank.sounds[0].rate = 0;
    bank.sounds.push_back(sound_named("unused", {1, 2, 3}));
    // The bank has sounds 0 and 1, so index 9 is dropped: "ring" keeps one variant and "gone"
    // keeps none.
    bank.events["ring"] = {0, 9};
    bank.events["gone"] = {9};
    SoundLibrary library = SoundLibrary::from_bank(bank);
    const SoundCue& ring = library.cues.at("ring");
    ASSERT_EQ(ring.variants.size(), 1u);
    EXPECT_EQ(ring.variants[0].bus, SoundBus::Effects);
    EXPECT_EQ(ring.variants[0].sample_rate, 1u);
    // A count of 1 means that the variant is the buffer's single owner: from_bank has let go of
    // whatever it held while converting.
    EXPECT_EQ(ring.variants[0].samples.use_count(), 1);
    // An event whose every sound is out of range is a cue that answers with nothing, and the
    // search stops at it.
    EXPECT_TRUE(library.cues.at("gone").variants.empty());
    EXPECT_FALSE(library.voice("gone.far", Unplaced{}).has_value());
    // A request that gets nothing from the cue does not move its counter.
    EXPECT_EQ(library.cues.at("gone").next, 0u);
}

// The event lists sounds 3, 1, 3, so seven requests take variants 0, 1, 2, 0, 1, 2, 0. A sound
// listed twice is heard twice in each round.
TEST(SoundLibrary, AnEventsSoundsComeInTurn) {
    formats::SoundBank bank;
    for (int i = 0; i < 4; ++i) bank.sounds.push_back(sound_named("s" + std::to_string(i), {1}));
    bank.events["hit"] = {3, 1, 3};
    SoundLibrary library = SoundLibrary::from_bank(bank);
    const auto& variants = library.cues.at("hit").variants;
    std::vector<const void*> got;
    // The four sounds hold the same single sample, so the buffers' addresses are what tells them
    // apart.
    for (int i = 0; i < 7; ++i) got.push_back(library.voice("hit", Unplaced{})->samples.get());
    const void* s1 = variants[1].samples.get();
    const void* s3 = variants[0].samples.get();
    EXPECT_EQ(got, (std::vector<const void*>{s3, s1, s3, s3, s1, s3, s3}));
    // The counter keeps the number of requests and is not wrapped to the variant count: it stands
    // at 7, not at 7 % 3 = 1.
    EXPECT_EQ(library.cues.at("hit").next, 7u);
}

// The name is cut at its last dot until a cue matches: "land.bite.hide" becomes "land.bite", then
// "land". The longest match wins, so "land.heavy.flesh" stops at "land.heavy".
TEST(SoundLibrary, ANameFallsBackToItsDottedPrefixes) {
    SoundLibrary library;
    library.add_builtin_cues();
    struct Case {
        const char* name;
        const char* cue;  // empty: nothing
    };
    // The rows with no cue show the limits. "cast.start" shortens to "cast", which is not a cue
    // although "cast.release" is; "landing" has no dot to cut at; "Swing" differs in case.
    const Case cases[] = {
        {"land.heavy.flesh", "land.heavy"},
        {"land.heavy.hide", "land.heavy"},
        {"land.bite.hide", "land"},
        {"land.blade.flesh", "land"},
        {"swing.blade", "swing"},
        {"swing.bite", "swing"},
        {"land.", "land"},
        {"countdown_zero", "countdown_zero"},
        {"cast.start", ""},
        {"voice.hurt", ""},
        {"Swing", ""},
        {".land", ""},
        {"", ""},
        {"landing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto play = library.voice(c.name, Unplaced{});
        if (*c.cue == '\0') {
            EXPECT_FALSE(play.has_value());
            continue;
        }
        ASSERT_TRUE(play.has_value());
        // The pointers are compared because "land" and "land.heavy" hold equal samples; comparing
        // contents could not tell which of them answered.
        EXPECT_EQ(play->samples, library.cues.at(c.cue).variants[0].samples);
        EXPECT_EQ(play->volume, library.cues.at(c.cue).variants[0].volume);
    }
    // "swing.blade" and "swing.bite" both moved the counter of "swing".
    EXPECT_EQ(library.cues.at("swing").next, 2u);
    // The counters are totals over the table's rows: two rows end at "land.heavy", and
    // "land.bite.hide", "land.blade.flesh" and "land." end at "land".
    EXPECT_EQ(library.cues.at("land.heavy").next, 2u);
    EXPECT_EQ(library.cues.at("land").next, 3u);
}

TEST(SoundLibrary, AVoiceCarriesTheVariantAndTheCallersPlacement) {
    SoundLibrary library;
    library.add_builtin_cues();
    const SoundVariant& swing = library.cues.at("swing").variants[0];
    // The longer name is asked for on purpose: the variant's values must arrive unchanged through
    // the fallback too.
    const auto play = library.voice("swing.blade", World{1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(play.has_value());
    EXPECT_EQ(play->placement, audio::SoundPlacement(World{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(play->samples, swing.samples);  // the same buffer, not a copy
    EXPECT_EQ(play->sample_rate, 48000u);
    EXPECT_EQ(play->volume, 0.5f);
    // A variant has no pitch of its own, so voice sends the neutral 1 and passes the variation
    // along beside it.
    EXPECT_EQ(play->pitch, 1.0f);
    EXPECT_EQ(play->pitch_variation, 0.06f);
    EXPECT_EQ(play->bus, SoundBus::Effects);
}

}  // namespace
}  // namespace qm::sound
