/*
 * Measures single lines, wraps text to a width and gives the height of the wrapped block. Both
 * measuring functions look in a cache owned by the calling thread before they do any work.
 * layout_lines asks measure_width about every possible break, and measure_wrapped turns its line
 * count into a height, so one wrapped measurement may add many width entries before its own. The
 * cache identifies a text by keyed hash and length, and when full drops the entry inserted first.
 */
#include "qm_render/front/text.hpp"

#include <cmath>
#include <cstring>
#include <random>
#include <utility>

#include "qm_core/text_rules.hpp"
#include "qm_render/front/fonts.hpp"
#include "qm_render/front/shaping.hpp"

namespace qm::text {

namespace {

// SipHash-2-4: a keyed hash, so texts chosen by others cannot be made to collide on purpose.
class SipHash {
public:
    SipHash(std::uint64_t k0, std::uint64_t k1)
        : v0_(k0 ^ 0x736f6d6570736575ULL),
          v1_(k1 ^ 0x646f72616e646f6dULL),
          v2_(k0 ^ 0x6c7967656e657261ULL),
          v3_(k1 ^ 0x7465646279746573ULL) {}

    // Changes the state it starts from, so an object can hash one text only; keyed_hash makes a
    // new one for each call.
    std::uint64_t hash(std::string_view bytes) {
        // Rounds down to a multiple of 8: 13 bytes give one whole word and a tail of 5.
        const std::size_t whole = bytes.size() & ~std::size_t{7};
        for (std::size_t i = 0; i < whole; i += 8) compress(load(bytes.data() + i, 8));
        // The tail has at most 7 bytes, so the top byte is free for the length, of which the shift
        // keeps the low 8 bits. An empty text still compresses this one word.
        std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
        last |= load(bytes.data() + whole, bytes.size() - whole);
        compress(last);
        v2_ ^= 0xff;
        for (int i = 0; i < 4; ++i) round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    // Puts the first byte lowest whatever the machine's byte order, and needs no alignment.
    // Without the cast to unsigned char, bytes from 0x80 up could sign-extend over the rest of the
    // word.
    static std::uint64_t load(const char* p, std::size_t n) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < n; ++i) {
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        }
        return word;
    }
    void compress(std::uint64_t m) {
        v3_ ^= m;
        round();
        round();
        v0_ ^= m;
    }
    void round() {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = std::rotl(v2_, 32);
    }

    std::uint64_t v0_, v1_, v2_, v3_;
};

std::uint64_t random_key() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// The end of the character that starts at `at`. Texts are valid UTF-8; a stray byte would be
// taken as one character of its own, never as white space (the shaper replaces it too).
std::size_t character_end(std::string_view text, std::size_t at, char32_t& code_point) {
    std::size_t next = at;
    if (const auto decoded = text_rules::decode_next(text, next)) {
        code_point = *decoded;
        return next;
    }
    code_point = U'\uFFFD';
    // The callers loop until the text ends, so a failed decode must still move on by a byte.
    return at + 1;
}

std::string_view trimmed(std::string_view text) { return text_rules::trim_trailing_white_space(text); }

float shaped_width(std::string_view text, float size, FontChoice font, float spacing) {
    return advance_width(shape(text, font), size, shaping_face(font).units_per_em, spacing);
}

}  // namespace

MeasureCache::MeasureCache() : MeasureCache(random_key(), random_key()) {}

MeasureCache::MeasureCache(std::uint64_t key0, std::uint64_t key1) : key0_(key0), key1_(key1) {
    // insert keeps the map within capacity, so reserving it here means no rehash while it fills.
    results_.reserve(capacity);
}

// wrapped keeps the two kinds of result apart: measure_width stores widths under 0 and
// measure_wrapped stores heights under 1.
MeasureKey MeasureCache::key(std::string_view text, float width_limit, float size, float spacing,
                             FontChoice font, std::uint8_t wrapped) const {
    return MeasureKey{internal::keyed_hash(key0_, key1_, text), text.size(), width_limit, size, spacing,
                      font, wrapped};
}

std::optional<float> MeasureCache::find(const MeasureKey& key) const {
    const auto found = results_.find(key);
    if (found == results_.end()) return std::nullopt;
    return found->second;
}

// order_ lists each stored key once, oldest first. Overwriting a value leaves the key's place
// alone, and lookups do not move it either, so eviction goes by first insertion and not by last
// use.
void MeasureCache::insert(const MeasureKey& key, float value) {
    if (const auto found = results_.find(key); found != results_.end()) {
        found->second = value;
        return;
    }
    if (results_.size() >= capacity) {
        // erase reads the key out of order_.front(), so pop_front has to wait until after it.
        results_.erase(order_.front());
        order_.pop_front();
    }
    results_.emplace(key, value);
    order_.push_back(key);
}

std::size_t MeasureCache::KeyHash::operator()(const MeasureKey& key) const {
    // The text hash is already keyed and well mixed; fold the other fields in.
    std::uint64_t h = key.text_hash;
    const auto mix = [&h](std::uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    };
    mix(key.text_length);
    mix(std::bit_cast<std::uint32_t>(key.width_limit));
    // Two 32-bit patterns share one word, the size in the upper half and the letter spacing in the
    // lower.
    mix((static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(key.size)) << 32) |
        std::bit_cast<std::uint32_t>(key.letter_spacing));
    // wrapped takes 8 bits, so the font starts above it and the two cannot overlap.
    mix((static_cast<std::uint64_t>(key.font) << 8) | key.wrapped);
    return static_cast<std::size_t>(h);
}

namespace internal {

std::uint64_t keyed_hash(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) {
    return SipHash(key0, key1).hash(bytes);
}

std::uint64_t random_hash_key() { return random_key(); }

// A cache per thread needs no lock. Each draws its own random keys, so hashes from different
// threads cannot be compared.
MeasureCache& thread_measure_cache() {
    thread_local MeasureCache cache;
    return cache;
}

}  // namespace internal

float measure_width(std::string_view text, float size, FontChoice font, float spacing) {
    MeasureCache& cache = internal::thread_measure_cache();
    const MeasureKey key = cache.key(text, 0.0f, size, spacing, font, 0);
    if (const auto hit = cache.find(key)) return *hit;
    const float width = shaped_width(text, size, font, spacing);
    cache.insert(key, width);
    return width;
}

float measure_wrapped(std::string_view text, float max_width, float size, FontChoice font,
                      float spacing) {
    // Done before the key is built, so limits of -5, 0, 1 and NaN share one entry.
    const float limit = std::isnan(max_width) ? 1.0f : std::fmax(max_width, 1.0f);
    MeasureCache& cache = internal::thread_measure_cache();
    const MeasureKey key = cache.key(text, limit, size, spacing, font, 1);
    if (const auto hit = cache.find(key)) return *hit;
    const auto lines = static_cast<float>(layout_lines(text, limit, size, font, spacing).size());
    // Three lines at size 20 give 60 * 1.35 = 81. Empty text counts as one line and gives 27.
    const float height = (size * lines) * 1.35f;
    cache.insert(key, height);
    return height;
}

// Fills lines greedily. A piece ends just after a white space character, so "ab cd ef" is tried as
// "ab ", "cd " and "ef". The result has at least one line, even for empty text.
std::vector<std::string> layout_lines(std::string_view text, float max_width, float size,
                                      FontChoice font, float spacing) {
    const auto width = [&](std::string_view s) { return measure_width(s, size, font, spacing); };
    std::vector<std::string> lines;
    std::string current;

    const auto add_piece = [&](std::string_view piece) {
        // Trailing white space is trimmed before measuring, so a space that would hang over the
        // limit does not push its word to the next line.
        if (!current.empty() && width(trimmed(current + std::string(piece))) > max_width) {
            lines.emplace_back(trimmed(current));
            current.clear();
        }
        if (width(trimmed(piece)) > max_width) {
            for (std::size_t at = 0; at < piece.size();) {
                char32_t code_point = 0;
                const std::size_t next = character_end(piece, at, code_point);
                const std::string_view c = piece.substr(at, next - at);
                at = next;
                // A line takes its first character even if that alone is too wide, so a tiny limit
                // gives one character per line and no empty lines. What is left at the end stays
                // in current, and the next piece may join it.
                if (!current.empty() && width(current + std::string(c)) > max_width) {
                    lines.push_back(std::move(current));
                    // A moved-from string has no specified content, so it is cleared before it is
                    // filled again.
                    current.clear();
                }
                current += c;
            }
        } else {
            current += piece;
        }
    };

    std::size_t paragraph_start = 0;
    while (true) {
        const std::size_t feed = text.find('\n', paragraph_start);
        const std::string_view paragraph = text.substr(
            paragraph_start, feed == std::string_view::npos ? std::string_view::npos
                                                            : feed - paragraph_start);
        std::size_t piece_start = 0;
        for (std::size_t at = 0; at < paragraph.size();) {
            char32_t code_point = 0;
            at = character_end(paragraph, at, code_point);
            if (text_rules::is_white_space(code_point)) {
                add_piece(paragraph.substr(piece_start, at - piece_start));
                piece_start = at;
            }
        }
        if (piece_start < paragraph.size()) add_piece(paragraph.substr(piece_start));
        // Runs for empty paragraphs too: "a\n\nb" gives three lines, and a feed at the very end
        // adds an empty last one.
        lines.emplace_back(trimmed(current));
        current.clear();
        if (feed == std::string_view::npos) break;
        paragraph_start = feed + 1;
    }
    return lines;
}

}  // namespace qm::text
