#pragma once

// Text measuring in the seven built-in fonts: one-line widths, wrapped heights and the greedy
// line breaker shared with the drawing of wrapped texts. Any thread may measure.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::text {

// One of the built-in fonts. Only these seven values are valid.
enum class FontChoice : std::uint8_t {
    InterLight = 0,
    InterRegular = 1,
    InterMedium = 2,
    InterSemiBold = 3,
    InterBold = 4,
    SerifRegular = 5,
    SerifSemibold = 6,
};
inline constexpr std::size_t font_count = 7;

// The width of `text` set on one line at `size` layout units, with `spacing` added between
// glyphs. Line feeds are shaped like any other character.
float measure_width(std::string_view text, float size, FontChoice font, float spacing);

// The height of `text` broken into lines no wider than `max_width` (at least 1; NaN counts as 1):
// size x line count x 1.35.
float measure_wrapped(std::string_view text, float max_width, float size, FontChoice font,
                      float spacing);

// The lines of `text`: split at line feeds, then broken greedily at white space, and per
// character where a word alone is wider than `max_width`. A line exactly as wide fits.
std::vector<std::string> layout_lines(std::string_view text, float max_width, float size,
                                      FontChoice font, float spacing);

// A cached measurement. Floats compare by bit pattern, so 0.0 and -0.0 are different keys and a
// NaN key finds itself.
struct MeasureKey {
    std::uint64_t text_hash = 0;
    std::uint64_t text_length = 0;
    float width_limit = 0.0f;
    float size = 0.0f;
    float letter_spacing = 0.0f;
    FontChoice font = FontChoice::InterRegular;
    std::uint8_t wrapped = 0;

    friend bool operator==(const MeasureKey& a, const MeasureKey& b) {
        return a.text_hash == b.text_hash && a.text_length == b.text_length &&
               std::bit_cast<std::uint32_t>(a.width_limit) ==
                   std::bit_cast<std::uint32_t>(b.width_limit) &&
               std::bit_cast<std::uint32_t>(a.size) == std::bit_cast<std::uint32_t>(b.size) &&
               std::bit_cast<std::uint32_t>(a.letter_spacing) ==
                   std::bit_cast<std::uint32_t>(b.letter_spacing) &&
               a.font == b.font && a.wrapped == b.wrapped;
    }
};

// Up to 256 measured results, evicted oldest-inserted first. The text is kept only as a keyed
// hash and a length; the hash keys are random per cache.
class MeasureCache {
public:
    static constexpr std::size_t capacity = 256;

    MeasureCache();
    MeasureCache(std::uint64_t key0, std::uint64_t key1);

    MeasureKey key(std::string_view text, float width_limit, float size, float spacing,
                   FontChoice font, std::uint8_t wrapped) const;
    // A hit does not refresh the entry: eviction follows insertion order only.
    std::optional<float> find(const MeasureKey& key) const;
    void insert(const MeasureKey& key, float value);
    std::size_t size() const { return results_.size(); }

private:
    struct KeyHash {
        std::size_t operator()(const MeasureKey& key) const;
    };

    std::uint64_t key0_;
    std::uint64_t key1_;
    std::unordered_map<MeasureKey, float, KeyHash> results_;
    std::deque<MeasureKey> order_;
};

namespace internal {

// The keyed 64-bit hash of the measurement keys (SipHash-2-4).
std::uint64_t keyed_hash(std::uint64_t key0, std::uint64_t key1, std::string_view bytes);
// A fresh random hash key.
std::uint64_t random_hash_key();

// This thread's cache, made on its first measurement and dropped when the thread ends.
MeasureCache& thread_measure_cache();

}  // namespace internal

}  // namespace qm::text
