// test-labels: formats
#include "qm_formats/sounds.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tools/packgen/sounds_writer.hpp"

namespace qm::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;
using packgen::SoundEventEntry;

TEST(SoundBank, SampleAndEmptyBanksRead) {
    const SoundBank sample = packgen::sample_sound_bank();
    const auto read = read_sound_bank(packgen::write_sound_bank(sample));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, sample);
    const Bytes empty = packgen::write_sound_bank(SoundBank{});
    // The header takes 8 bytes and the two counts, of sounds and of events, 2 each.
    EXPECT_EQ(empty.size(), 12u);
    const auto read_empty = read_sound_bank(empty);
    ASSERT_TRUE(read_empty.has_value()) << read_empty.error();
    EXPECT_EQ(*read_empty, SoundBank{});
    // With no sounds no index is below the count.
    const auto lone_event = read_sound_bank(packgen::write_sound_bank({}, {{"ring", {0}}}));
    ASSERT_FALSE(lone_event.has_value());
    EXPECT_EQ(lone_event.error(), kInvalidSoundEvent);
}

// Each case changes one sound of a valid bank, so a refusal can only come from that change. Where
// a rule has a limit, the cases take the value on it and one just beyond.
TEST(SoundBank, SoundRules) {
    struct Case {
        const char* name;
        std::function<void(Sound&)> change;
        Refusal refusal;  // empty: accepted
    };
    // A gain of -0 passes because it compares equal to 0, and it also compares equal after the
    // round trip. NaN fails every comparison, so the range tests refuse it without a separate
    // check.
    const Case cases[] = {
        {"name Step", [](Sound& s) { s.name = "Step"; }, kInvalidSoundName},
        {"name with a dash", [](Sound& s) { s.name = "a-b"; }, kInvalidSoundName},
        {"empty name", [](Sound& s) { s.name.clear(); }, kInvalidSoundName},
        {"64-byte name", [](Sound& s) { s.name = std::string(64, 'a'); }, {}},
        {"65-byte name", [](Sound& s) { s.name = std::string(65, 'a'); }, kInvalidSoundName},
        {"name of the other sound", [](Sound& s) { s.name = "step.01_a"; }, kInvalidSoundName},
        {"bus 3", [](Sound& s) { s.bus = 3; }, {}},
        {"bus 4", [](Sound& s) { s.bus = 4; }, kInvalidSoundSettings},
        {"gain 4", [](Sound& s) { s.gain = 4.0f; }, {}},
        {"gain 4.0001", [](Sound& s) { s.gain = 4.0001f; }, kInvalidSoundSettings},
        {"gain -0", [](Sound& s) { s.gain = -0.0f; }, {}},
        {"gain NaN", [](Sound& s) { s.gain = std::numeric_limits<float>::quiet_NaN(); },
         kInvalidSoundSettings},
        {"spread 0.5", [](Sound& s) { s.spread = 0.5f; }, {}},
        {"spread 0.51", [](Sound& s) { s.spread = 0.51f; }, kInvalidSoundSettings},
        {"spread NaN", [](Sound& s) { s.spread = std::numeric_limits<float>::quiet_NaN(); },
         kInvalidSoundSettings},
        {"rate 8000", [](Sound& s) { s.rate = 8000; }, {}},
        {"rate 96000", [](Sound& s) { s.rate = 96000; }, {}},
        {"rate 7999", [](Sound& s) { s.rate = 7999; }, kInvalidSoundSettings},
        {"rate 96001", [](Sound& s) { s.rate = 96001; }, kInvalidSoundSettings},
        {"no samples", [](Sound& s) { s.samples.clear(); }, kInvalidSoundSettings},
        {"480000 samples", [](Sound& s) { s.samples.assign(kMaxSamples, 7); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundBank bank = packgen::sample_sound_bank();
        // The second sound is changed and the first stays valid, which lets one case give it the
        // first one's name. The events are unaffected by a new name, since they refer to sounds by
        // index.
        c.change(bank.sounds[1]);
        const auto read = read_sound_bank(packgen::write_sound_bank(bank));
        if (c.refusal.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, bank);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.refusal);
        }
    }
}

// The events are given to the writer as a list, because the map in SoundBank could not hold the
// same name twice.
TEST(SoundBank, EventRules) {
    const std::vector<Sound> sounds = packgen::sample_sound_bank().sounds;
    struct Case {
        const char* name;
        std::vector<SoundEventEntry> events;
        Refusal refusal;
    };
    // The sample has two sounds, so index 1 is the last valid one and 2 is refused. Eight entries
    // are reached by repeating 0 and 1, which is allowed. Sounds and events have separate names,
    // so the two may share one.
    const Case cases[] = {
        {"eight sounds", {{"e", {0, 1, 0, 1, 0, 1, 0, 1}}}, {}},
        {"nine sounds", {{"e", {0, 1, 0, 1, 0, 1, 0, 1, 0}}}, kInvalidSoundEvent},
        {"no sounds", {{"e", {}}}, kInvalidSoundEvent},
        {"index past the sounds", {{"e", {2}}}, kInvalidSoundEvent},
        {"capital in the name", {{"Ring", {0}}}, kInvalidSoundEvent},
        {"named twice", {{"e", {0}}, {"e", {1}}}, kEventNamedTwice},
        // Found while reading, before the bad sound is checked.
        {"named twice and invalid", {{"e", {9}}, {"e", {9}}}, kEventNamedTwice},
        {"event named like a sound", {{"bell", {1}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_sound_bank(packgen::write_sound_bank(sounds, c.events));
        if (c.refusal.empty()) {
            EXPECT_TRUE(read.has_value()) << read.error();
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.refusal);
        }
    }
    // A rate of 1 would be refused by check_sound_bank, but the repeated event stops the read
    // before that check runs.
    std::vector<Sound> bad_sound = sounds;
    bad_sound[0].rate = 1;
    const auto twice =
        read_sound_bank(packgen::write_sound_bank(bad_sound, {{"e", {0}}, {"e", {0}}}));
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error(), kEventNamedTwice);

    std::vector<SoundEventEntry> many;
    // The names e1000 to e1599 are all different, so the number of events is the only thing wrong.
    for (int i = 0; i < 600; ++i) many.push_back({"e" + std::to_string(1000 + i), {0}});
    const auto too_many = read_sound_bank(packgen::write_sound_bank(sounds, many));
    ASSERT_FALSE(too_many.has_value());
    EXPECT_EQ(too_many.error(), kTooManySounds);
    // Dropping the last 88 leaves exactly kMaxSoundEvents, which is still accepted.
    many.resize(512);
    EXPECT_TRUE(read_sound_bank(packgen::write_sound_bank(sounds, many)).has_value());
}

TEST(SoundBank, RefusedFiles) {
    const SoundBank sample = packgen::sample_sound_bank();
    const Bytes good = packgen::write_sound_bank(sample);
    const auto resized = [](Bytes b, std::size_t size) {
        b.resize(size, 0);
        return b;
    };
    // A sound whose count claims 480,001 samples, with the file ending after the count.
    std::vector<Sound> one{sample.sounds[0]};
    // The header and the sound count take 10 bytes and the name 1 + 9. The next 13 are the bus,
    // gain, spread and rate, so the cut falls just before the sample count, and the claimed one is
    // appended in its place.
    Bytes huge = packgen::write_sound_bank(one, {});
    huge.resize(10 + 1 + 9 + 13);
    const std::uint32_t claimed = kMaxSamples + 1;
    huge.insert(huge.end(), reinterpret_cast<const std::uint8_t*>(&claimed),
                reinterpret_cast<const std::uint8_t*>(&claimed) + 4);
    Bytes count_513 = packgen::write_sound_bank(SoundBank{});
    // Low byte first, 0x01 and 0x02 make 0x0201, which is 513, one above kMaxSounds.
    count_513[8] = 0x01;
    count_513[9] = 0x02;
    Bytes bad_utf8 = good;
    bad_utf8[11] = 0xFF;  // inside the first sound's name
    // The events: "footstep" (12 bytes), then "ui.ring" (15 bytes).
    const std::size_t event_name_at = good.size() - (1 + 7 + 1 + 6) - (1 + 8 + 1 + 2);
    Bytes bad_event_utf8 = good;
    // 0xC0 never occurs in valid UTF-8, and neither does the 0xFF used above.
    bad_event_utf8[event_name_at + 1] = 0xC0;
    struct File {
        const char* name;
        Bytes bytes;
        Refusal refusal;
    };
    // The cuts fall inside a field. 9 bytes leave half of the sound count, 16 bytes of settings
    // are one short of the fixed 17, and 7 bytes of samples end in the middle of the fourth. The
    // excessive sample count is reported as invalid settings, not as a truncated record, because
    // the reader tests it before it asks for the samples.
    const File cases[] = {
        {"480001 samples", huge, kInvalidSoundSettings},
        {"513 sounds", count_513, kTooManySounds},
        {"sound name not UTF-8", bad_utf8, kNameNotText},
        {"event name not UTF-8", bad_event_utf8, kNameNotText},
        {"no sound count", resized(good, 9), kTruncatedRecord},
        {"cut in a sound's settings", resized(good, 10 + 1 + 9 + 16), kTruncatedRecord},
        {"cut in the samples", resized(good, 10 + 1 + 9 + 17 + 7), kTruncatedRecord},
        {"no event count", resized(packgen::write_sound_bank(SoundBank{}), 11), kTruncatedRecord},
        {"cut in the events", resized(good, good.size() - 1), kTruncatedRecord},
        {"trailing byte", resized(good, good.size() + 1), kTrailingBytes},
    };
    for (const File& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_sound_bank(c.bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.refusal);
    }
}

// The size limit follows the layout: one sound and one event at their largest add exactly
// what each of the 512 adds to the limit.
TEST(SoundBank, TheSizeLimitIsTheLargestAcceptedBank) {
    // Name, bus, gain, spread and rate are all at their upper limits. Only the name and the
    // samples affect the size.
    Sound largest{std::string(kMaxSoundNameBytes, 's'), 3, 4.0f, 0.5f, 96000, {}};
    largest.samples.assign(kMaxSamples, -1);
    // Eight times index 0 is a valid event, so one sound is enough to build the largest one.
    const std::vector<std::uint16_t> indices(kMaxEventSounds, 0);
    const Bytes one =
        packgen::write_sound_bank({largest}, {{std::string(kMaxSoundNameBytes, 'e'), indices}});
    // Shows that the reader accepts a sound and an event of this size, so the limit is not made up
    // of parts it would refuse.
    ASSERT_TRUE(read_sound_bank(one).has_value());
    const std::uint64_t empty = packgen::write_sound_bank(SoundBank{}).size();
    // The differences isolate what one entry adds: 1 + 64 + 17 + 960000 = 960082 bytes for the
    // sound and 1 + 64 + 1 + 16 = 82 for the event. With the 12 bytes of an empty bank and 512 of
    // each, the limit is 491603980.
    const std::uint64_t sound = packgen::write_sound_bank({largest}, {}).size() - empty;
    const std::uint64_t event = one.size() - empty - sound;
    EXPECT_EQ(kMaxSoundBankBytes, empty + kMaxSounds * sound + kMaxSoundEvents * event);
}

}  // namespace
}  // namespace qm::formats
