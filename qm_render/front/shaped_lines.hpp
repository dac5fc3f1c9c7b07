#pragma once

// Shaped lines kept between frames: interface texts repeat every frame, and shaping costs
// far more than the rest of placing a line. Glyphs are kept in font units, so one entry
// serves every size.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qm_render/front/shaping.hpp"
#include "qm_render/front/text.hpp"

namespace qm::text {

class ShapedLineCache {
public:
    static constexpr std::size_t capacity = 1024;
    // Frames an entry may go unused before it is dropped.
    static constexpr std::uint64_t max_age = 600;

    ShapedLineCache();

    // The shaped glyphs of `text` in `font`. The reference holds until the next call.
    const std::vector<ShapedGlyph>& shaped(std::string_view text, FontChoice font);
    // Starts a frame: entries unused for more than max_age frames go.
    void next_frame();
    std::size_t size() const { return lines_.size(); }

private:
    // The text is kept only as a keyed hash and its length, as the measurement cache does.
    struct Key {
        std::uint64_t hash = 0;
        std::uint64_t length = 0;
        FontChoice font = FontChoice::InterRegular;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        std::vector<ShapedGlyph> glyphs;
        std::uint64_t last_used = 0;
    };

    std::uint64_t key0_;
    std::uint64_t key1_;
    std::uint64_t frame_ = 0;
    std::unordered_map<Key, Entry, KeyHash> lines_;
    std::vector<ShapedGlyph> uncached_;  // a line shaped while the cache is full of this frame's
};

}  // namespace qm::text
