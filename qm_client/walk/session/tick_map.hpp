#pragma once

// A map keyed by server tick, ordered by the tick's wrapping offset from the session's tick
// origin rather than by its plain value, so that entries stay in time order across a u32 wrap.

#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

namespace qm::session {

template <typename V>
class TickMap {
  public:
    using Inner = std::map<std::uint32_t, V>;  // keyed by offset from the origin

    std::uint32_t origin() const { return origin_; }
    std::uint32_t offset(std::uint32_t tick) const { return tick - origin_; }
    std::uint32_t tick_of(std::uint32_t offset) const { return origin_ + offset; }

    // Keeps every entry under its tick; the order follows the new origin.
    void set_origin(std::uint32_t origin) {
        Inner moved;
        for (auto& [off, value] : entries_) moved.emplace(off + origin_ - origin, std::move(value));
        entries_ = std::move(moved);
        origin_ = origin;
    }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

    void insert_or_assign(std::uint32_t tick, V value) {
        entries_.insert_or_assign(offset(tick), std::move(value));
    }
    V* find(std::uint32_t tick) {
        auto it = entries_.find(offset(tick));
        return it == entries_.end() ? nullptr : &it->second;
    }
    const V* find(std::uint32_t tick) const {
        auto it = entries_.find(offset(tick));
        return it == entries_.end() ? nullptr : &it->second;
    }
    bool erase(std::uint32_t tick) { return entries_.erase(offset(tick)) != 0; }

    // The entry with the greatest tick at or before `tick`.
    const V* at_or_before(std::uint32_t tick) const {
        auto it = entries_.upper_bound(offset(tick));
        if (it == entries_.begin()) return nullptr;
        return &std::prev(it)->second;
    }
    // Removes the entries at `tick` and after it.
    void erase_from(std::uint32_t tick) { entries_.erase(entries_.lower_bound(offset(tick)), entries_.end()); }
    // Removes the entries at `tick` and before it.
    void erase_through(std::uint32_t tick) {
        entries_.erase(entries_.begin(), entries_.upper_bound(offset(tick)));
    }

    // In time order; each element is (offset, value): tick_of gives the tick.
    const Inner& entries() const { return entries_; }
    Inner& entries() { return entries_; }

  private:
    std::uint32_t origin_ = 0;
    Inner entries_;
};

}  // namespace qm::session
