// test-labels: text render
#include "qm_render/front/text.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <latch>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <hb.h>

#include "qm_render/front/fonts.hpp"

namespace qm::text {
namespace {

constexpr FontChoice regular = FontChoice::InterRegular;

// Runs `body` on a new thread, so it starts with an empty measurement cache.
void on_fresh_thread(const std::function<void()>& body) {
    // Joining before the return keeps everything the body captured by reference alive while it
    // runs.
    std::thread thread(body);
    thread.join();
}

// Comparing bits tells 0 from -0, which == treats as equal, and lets a NaN match itself.
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// At a size equal to the face's 2048 units per em the scale is 1, so the advances add up to the
// whole number 14113. The 14 characters have 13 gaps: spacing -2 gives -26 + 14113 = 14087.
TEST(MeasureWidthTest, HelloCalundeAtUnitsPerEmIsItsAdvancesPlusSpacingBetweenGlyphs) {
    for (const float spacing : {0.0f, 0.5f, -2.0f, 3.25f}) {
        SCOPED_TRACE(spacing);
        EXPECT_EQ(measure_width("Hello, Calunde", 2048.0f, regular, spacing),
                  spacing * 13.0f + 14113.0f);
    }
}

TEST(MeasureWidthTest, SpacingIsAddedOnlyBetweenGlyphs) {
    // No glyphs means no gaps, so the spacing adds nothing, yet its sign still shows in the sign
    // of the zero.
    EXPECT_EQ(bits(measure_width("", 16.0f, regular, 5.0f)), bits(0.0f));
    EXPECT_EQ(bits(measure_width("", 16.0f, regular, -5.0f)), bits(-0.0f));  // the sum starts at -0

    // The expected width is built from the raw advance of one glyph, scaled by size over this
    // face's 1000 units per em. A single glyph has no gap, so a spacing of 7 must change nothing.
    const ShapingFace& face = shaping_face(FontChoice::SerifRegular);
    hb_codepoint_t glyph = 0;
    ASSERT_TRUE(hb_font_get_nominal_glyph(face.font.get(), 'H', &glyph));
    const auto advance = static_cast<float>(hb_font_get_glyph_h_advance(face.font.get(), glyph));
    const float expected = (advance * 13.0f) / 1000.0f;
    EXPECT_EQ(measure_width("H", 13.0f, FontChoice::SerifRegular, 0.0f), expected);
    EXPECT_EQ(measure_width("H", 13.0f, FontChoice::SerifRegular, 7.0f), expected);
}

// Four glyphs have three gaps, so a spacing of -10 takes off 30. The result is not clamped at
// zero, and callers can get a negative width.
TEST(MeasureWidthTest, NegativeSpacingNarrowsAndMayGoBelowZero) {
    const float plain = measure_width("iiii", 10.0f, regular, 0.0f);
    const float narrowed = measure_width("iiii", 10.0f, regular, -10.0f);
    EXPECT_EQ(narrowed, -30.0f + plain);
    EXPECT_LT(narrowed, 0.0f);
}

// A stray byte measures as the replacement character it is drawn as, and stops nothing.
TEST(MeasureWidthTest, BytesThatAreNotUtf8MeasureAsTheReplacementCharacter) {
    const float replaced = measure_width("a\uFFFDb", 18.0f, regular, 0.0f);
    // Guards the loop below: if the replacement character had no width, dropping a stray byte
    // would pass unnoticed.
    ASSERT_GT(replaced, measure_width("ab", 18.0f, regular, 0.0f));
    // Three ways to break UTF-8: a byte that is never valid, a continuation byte with no lead, and
    // a lead byte with no continuation. The literals are split because a hex escape would
    // otherwise take in the following b.
    for (const std::string_view broken : {std::string_view("a\xFF" "b"), std::string_view("a\x80" "b"),
                                          std::string_view("a\xC3" "b")}) {
        EXPECT_EQ(measure_width(broken, 18.0f, regular, 0.0f), replaced) << broken.size();
    }
}

TEST(MeasureWidthTest, NaNSizeGivesNaN) {
    EXPECT_TRUE(std::isnan(measure_width("abc", std::nanf(""), regular, 0.0f)));
}

TEST(MeasureWidthTest, FacesMeasureApart) {
    // Bold is wider than light, and the serif face uses its own unitsPerEm.
    EXPECT_LT(measure_width("Calunde", 16.0f, FontChoice::InterLight, 0.0f),
              measure_width("Calunde", 16.0f, FontChoice::InterBold, 0.0f));
    // The limits are loose on purpose: they catch a wrong scale without pinning the exact width of
    // the face.
    const float serif = measure_width("Calunde", 16.0f, FontChoice::SerifRegular, 0.0f);
    EXPECT_GT(serif, 30.0f);
    EXPECT_LT(serif, 90.0f);
}

// One layout case. Giving the limit as the width of a sample string keeps the cases free of
// hard-coded font metrics.
struct LinesCase {
    std::string_view name;
    std::string_view text;
    std::string_view fit;  // the limit is this string's width plus `extra`
    float extra;
    std::vector<std::string> lines;
};

// The cases go from line feeds to breaks at white space to breaks inside a word. In "aaa aaaaaaa"
// with room for three letters, the first word fills a line, the space is dropped, and the seven
// letters left split into 3, 3 and 1. A leading space before a word that is too long leaves an
// empty first line.
TEST(LayoutLinesTest, BreaksAtLineFeedsThenWhiteSpaceThenCharacters) {
    const std::vector<LinesCase> cases{
        {"empty text is one line", "", "", 1000.0f, {""}},
        {"line feed at the end", "a\n", "", 1000.0f, {"a", ""}},
        {"two line feeds", "\n\n", "", 1000.0f, {"", "", ""}},
        {"carriage return is trimmed", "one\r\ntwo", "", 1000.0f, {"one", "two"}},
        {"exactly as wide fits", "abc def", "abc def", 0.0f, {"abc def"}},
        {"trailing space never forces a break", "abc def ", "abc def", 0.0f, {"abc def"}},
        {"a little too wide breaks", "abc def", "abc def", -0.01f, {"abc", "def"}},
        {"longer second word moves down", "abc defg", "abc def", 0.0f, {"abc", "defg"}},
        {"two spaces stay inside a line", "ab  cd", "", 1000.0f, {"ab  cd"}},
        {"trailing spaces dropped at a break", "aa  bb", "aa  b", 0.0f, {"aa", "bb"}},
        {"long word broken per character", "aaaaaa", "aaa", 0.0f, {"aaa", "aaa"}},
        {"word after a word", "aaa aaaaaaa", "aaa", 0.0f, {"aaa", "aaa", "aaa", "a"}},
        {"leading space then long word", " aaaaaa", "aaa", 0.0f, {"", "aaa", "aaa"}},
        {"character wider than the limit", "WW", "", 1.0f, {"W", "W"}},
        {"ideographic space is white space", "aa\u3000aa", "aa", 0.0f, {"aa", "aa"}},
        {"no-break space is white space", "aa\u00a0aa", "aa", 0.0f, {"aa", "aa"}},
        {"characters are not split", "\u00e9\u00e9\u00e9", "\u00e9", 0.0f,
         {"\u00e9", "\u00e9", "\u00e9"}},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An extra of 0 makes the limit exactly the sample's width, which must still fit; -0.01
        // puts it just below, which must break.
        const float limit = measure_width(c.fit, 16.0f, regular, 0.0f) + c.extra;
        EXPECT_EQ(layout_lines(c.text, limit, 16.0f, regular, 0.0f), c.lines);
    }
}

// Five characters have four gaps. Going from spacing 2 to 3 adds 4 to the width under the same
// limit, so the line no longer fits and breaks at the space.
TEST(LayoutLinesTest, SpacingCountsInTheFit) {
    const float limit = measure_width("ab cd", 16.0f, regular, 2.0f);
    EXPECT_EQ(layout_lines("ab cd", limit, 16.0f, regular, 2.0f),
              (std::vector<std::string>{"ab cd"}));
    EXPECT_EQ(layout_lines("ab cd", limit, 16.0f, regular, 3.0f),
              (std::vector<std::string>{"ab", "cd"}));
}

// Even empty text counts as one line, so size 16 gives 16 x 1.35 = 21.6, and a final line feed
// adds a second line. The products are written in a fixed order because the floats are compared
// exactly, and another grouping could round differently.
TEST(MeasureWrappedTest, HeightIsWholeLinesOfSizeTimes135) {
    const float size = 16.0f;
    EXPECT_EQ(measure_wrapped("", 100.0f, size, regular, 0.0f), (size * 1.0f) * 1.35f);
    EXPECT_EQ(measure_wrapped("a\n", 100.0f, size, regular, 0.0f), (size * 2.0f) * 1.35f);
    EXPECT_EQ(measure_wrapped("\n\n", 100.0f, size, regular, 0.0f), (size * 3.0f) * 1.35f);
    const float three = measure_width("aaa", size, regular, 0.0f);
    EXPECT_EQ(measure_wrapped("aaaaaa", three, size, regular, 0.0f), (size * 2.0f) * 1.35f);
}

// The limit is raised to at least 1, and NaN ends up there too. The reference count comes from
// laying out the same text at exactly 1.
TEST(MeasureWrappedTest, LimitsBelowOneAndNaNBehaveAsOne) {
    const std::size_t count = layout_lines("ab cd", 1.0f, 16.0f, regular, 0.0f).size();
    ASSERT_GT(count, 2u);  // every character gets a line of its own
    const float expected = (16.0f * static_cast<float>(count)) * 1.35f;
    for (const float limit : {1.0f, 0.0f, -0.0f, -3.0f, std::nanf("")}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(measure_wrapped("ab cd", limit, 16.0f, regular, 0.0f), expected);
    }
}

// The planted numbers are not real widths, so getting them back proves that the cache answered.
// The last argument of the key separates a plain width, 0, from a wrapped height, 1; a width has
// no limit, so its key holds 0 there.
TEST(MeasureCacheTest, AHitReturnsTheStoredResultWithoutMeasuring) {
    on_fresh_thread([] {
        // Must be fetched inside the body: the cache belongs to the calling thread, and the test's
        // main thread has another one.
        MeasureCache& cache = internal::thread_measure_cache();
        cache.insert(cache.key("Calunde", 0.0f, 12.0f, 0.0f, regular, 0), 123.0f);
        cache.insert(cache.key("Calunde", 40.0f, 12.0f, 0.0f, regular, 1), 456.0f);
        EXPECT_EQ(measure_width("Calunde", 12.0f, regular, 0.0f), 123.0f);
        EXPECT_EQ(measure_wrapped("Calunde", 40.0f, 12.0f, regular, 0.0f), 456.0f);
        // The wrapped key holds the clamped limit.
        cache.insert(cache.key("Calunde", 1.0f, 12.0f, 0.0f, regular, 1), 789.0f);
        // The limit -5 is raised to 1 before the key is built, so this finds the entry planted
        // under 1.
        EXPECT_EQ(measure_wrapped("Calunde", -5.0f, 12.0f, regular, 0.0f), 789.0f);
    });
}

// The entry count shows what counts as the same call. A repeat adds nothing, while the next float
// above 12, a spacing of -0 instead of 0, or another face each adds one entry.
TEST(MeasureCacheTest, NearlyEqualArgumentsAreSeparateEntries) {
    on_fresh_thread([] {
        const MeasureCache& cache = internal::thread_measure_cache();
        const float a = measure_width("Calunde", 12.0f, regular, 0.0f);
        EXPECT_EQ(cache.size(), 1u);
        EXPECT_EQ(measure_width("Calunde", 12.0f, regular, 0.0f), a);
        EXPECT_EQ(cache.size(), 1u);
        measure_width("Calunde", 12.000001f, regular, 0.0f);
        EXPECT_EQ(cache.size(), 2u);
        measure_width("Calunde", 12.0f, regular, -0.0f);
        EXPECT_EQ(cache.size(), 3u);
        measure_width("Calunde", 12.0f, FontChoice::InterMedium, 0.0f);
        EXPECT_EQ(cache.size(), 4u);
        // One wrapped entry; its only line "Calunde" is already cached.
        measure_wrapped("Calunde", 500.0f, 12.0f, regular, 0.0f);
        EXPECT_EQ(cache.size(), 5u);
    });
}

// A key built by hand differs from the base only in the sign of one zero, so plain float
// comparison would call the two equal.
TEST(MeasureCacheTest, KeysCompareFloatsByBitPattern) {
    const MeasureCache cache(1, 2);
    const MeasureKey base = cache.key("x", 0.0f, 0.0f, 0.0f, regular, 0);
    MeasureKey limit = base;
    limit.width_limit = -0.0f;
    MeasureKey size = base;
    size.size = -0.0f;
    MeasureKey spacing = base;
    spacing.letter_spacing = -0.0f;
    for (const MeasureKey& other : {limit, size, spacing}) EXPECT_FALSE(base == other);

    MeasureKey nan = base;
    nan.size = std::numeric_limits<float>::quiet_NaN();
    // With plain comparison a NaN never equals itself, so an entry stored under a NaN size could
    // never be found again.
    EXPECT_TRUE(nan == nan);
    MeasureCache filled(1, 2);
    filled.insert(nan, 5.0f);
    EXPECT_EQ(filled.find(nan), 5.0f);
    EXPECT_EQ(filled.find(size), std::nullopt);
}

// The cache holds 256 results and drops them in order of insertion. A read does not renew an
// entry: key 0 is read just before the 257th insert and still goes, while key 1 stays.
TEST(MeasureCacheTest, The257thResultEvictsTheOldestEvenIfItWasJustRead) {
    MeasureCache cache(1, 2);
    const auto key = [&cache](int i) {
        return cache.key("text " + std::to_string(i), 0.0f, 16.0f, 0.0f, regular, 0);
    };
    for (int i = 0; i < 256; ++i) cache.insert(key(i), static_cast<float>(i));
    EXPECT_EQ(cache.size(), 256u);
    EXPECT_EQ(cache.find(key(0)), 0.0f);
    cache.insert(key(256), 256.0f);
    EXPECT_EQ(cache.size(), 256u);
    EXPECT_EQ(cache.find(key(0)), std::nullopt);
    EXPECT_EQ(cache.find(key(1)), 1.0f);
    EXPECT_EQ(cache.find(key(256)), 256.0f);
}

// The same eviction reached through measure_width: 257 different strings push out "0", the first
// measured, and leave "1" as the oldest entry.
TEST(MeasureCacheTest, MeasuringFillsThisThreadsCacheUpToItsCapacity) {
    on_fresh_thread([] {
        const MeasureCache& cache = internal::thread_measure_cache();
        for (int i = 0; i < 257; ++i) measure_width(std::to_string(i), 16.0f, regular, 0.0f);
        EXPECT_EQ(cache.size(), 256u);
        EXPECT_EQ(cache.find(cache.key("0", 0.0f, 16.0f, 0.0f, regular, 0)), std::nullopt);
        EXPECT_TRUE(cache.find(cache.key("1", 0.0f, 16.0f, 0.0f, regular, 0)).has_value());
    });
}

TEST(MeasureCacheTest, TextHashIsKeyedSipHash) {
    // Reference vectors of SipHash-2-4 with key 00..0f.
    const MeasureCache cache(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
    // The message is the bytes 00 to 0e. The first is a zero byte, which the string keeps, so the
    // hash must go by length and not stop there.
    std::string fifteen;
    for (char c = 0; c < 15; ++c) fifteen += c;
    EXPECT_EQ(cache.key("", 0.0f, 1.0f, 0.0f, regular, 0).text_hash, 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(cache.key(fifteen, 0.0f, 1.0f, 0.0f, regular, 0).text_hash, 0xa129ca6149be45e5ULL);
    // The length is kept in the key beside the hash.
    EXPECT_EQ(cache.key(fifteen, 0.0f, 1.0f, 0.0f, regular, 0).text_length, 15u);
    // Fresh caches draw their own keys.
    EXPECT_NE(MeasureCache().key(fifteen, 0, 1, 0, regular, 0).text_hash,
              MeasureCache().key(fifteen, 0, 1, 0, regular, 0).text_hash);
}

// Eight threads measure the same samples at once, and their results must match, bit for bit, those
// of the main thread. Each thread appends only to its own entry of results, which is sized
// beforehand, so no lock is needed.
TEST(MeasureConcurrencyTest, ThreadsMeasuringAtOnceGetTheSameNumbers) {
    struct Sample {
        std::string_view text;
        float size;
        FontChoice font;
    };
    constexpr std::array<Sample, 5> samples{{
        {"Hello, Calunde", 16.0f, FontChoice::InterRegular},
        {"The market opens at dawn", 13.0f, FontChoice::InterSemiBold},
        {"Ságüa e Mântua", 21.5f, FontChoice::SerifRegular},
        {"fi fl ffi — kerning AV To", 11.0f, FontChoice::InterLight},
        {"Semibold serif", 17.0f, FontChoice::SerifSemibold},
    }};
    constexpr int thread_count = 8;
    constexpr int rounds = 50;
    // Per thread: each sample's width and its height wrapped at 60 units.
    std::vector<std::vector<std::uint32_t>> results(thread_count);
    // Holds each thread until all eight have arrived, so that their first calls overlap.
    std::latch start(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();  // the first measurements, and the font load, race
            for (int round = 0; round < rounds; ++round) {
                for (const Sample& s : samples) {
                    results[t].push_back(bits(measure_width(s.text, s.size, s.font, 0.5f)));
                    results[t].push_back(
                        bits(measure_wrapped(s.text, 60.0f, s.size, s.font, 0.5f)));
                }
            }
        });
    }
    // The results may be read only once all threads have ended.
    for (std::thread& thread : threads) thread.join();

    // Built in the same order as in the threads, width then wrapped height per sample and round,
    // so whole vectors can be compared.
    std::vector<std::uint32_t> expected;
    for (int round = 0; round < rounds; ++round) {
        for (const Sample& s : samples) {
            expected.push_back(bits(measure_width(s.text, s.size, s.font, 0.5f)));
            expected.push_back(bits(measure_wrapped(s.text, 60.0f, s.size, s.font, 0.5f)));
        }
    }
    for (int t = 0; t < thread_count; ++t) EXPECT_EQ(results[t], expected) << "thread " << t;
}

}  // namespace
}  // namespace qm::text
