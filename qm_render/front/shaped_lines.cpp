/*
 * Keeps shaped glyph runs between frames, so that a repeated line is shaped once. A lookup stamps
 * its entry with the current frame; `next_frame` advances that stamp and sweeps out stale entries
 * every 64th frame, so it has to be called once per frame.
 */
#include "qm_render/front/shaped_lines.hpp"

#include <iterator>

namespace qm::text {

ShapedLineCache::ShapedLineCache() : key0_(internal::random_hash_key()), key1_(internal::random_hash_key()) {}

std::size_t ShapedLineCache::KeyHash::operator()(const Key& key) const {
    return static_cast<std::size_t>(key.hash ^ (key.length * 0x9e3779b97f4a7c15ULL) ^
                                    (static_cast<std::uint64_t>(key.font) << 56));
}

const std::vector<ShapedGlyph>& ShapedLineCache::shaped(std::string_view text, FontChoice font) {
    const Key key{internal::keyed_hash(key0_, key1_, text), text.size(), font};
    if (auto found = lines_.find(key); found != lines_.end()) {
        found->second.last_used = frame_;
        return found->second.glyphs;
    }
    if (lines_.size() >= capacity) {
        // Keep what this frame uses; a frame that alone fills the cache shapes the rest anew.
        std::erase_if(lines_, [&](const auto& line) { return line.second.last_used != frame_; });
        if (lines_.size() >= capacity) {
            // The single overflow slot is overwritten by the next line that does not fit, so a
            // caller must finish with the returned glyphs before asking for another line.
            uncached_ = shape(text, font);
            return uncached_;
        }
    }
    return lines_.emplace(key, Entry{shape(text, font), frame_}).first->second.glyphs;
}

void ShapedLineCache::next_frame() {
    ++frame_;
    if (frame_ % 64 != 0) return;
    std::erase_if(lines_, [&](const auto& line) { return frame_ - line.second.last_used > max_age; });
}

}  // namespace qm::text
