// test-labels: walk_frame kicks chat
// A long session floods every list the world grows: each keeps its bound and its newest
// entries, and takes the next entry without waiting.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "qm_client/hud/chat_panel.hpp"
#include "qm_client/walk/frame/state.hpp"
#include "qm_client/walk/receive/kick_state.hpp"
#include "qm_client/walk/receive/kicks.hpp"
#include "qm_client/walk/receive/plants.hpp"

namespace qm::walk {
namespace {

// One list: how to add entry number i, how many it holds, and the number of its newest entry.
struct Flooded {
    std::string name;
    std::size_t bound;
    std::function<void(std::uint32_t)> add;
    std::function<std::size_t()> size;
    std::function<std::uint32_t()> newest;
    std::function<std::uint32_t()> oldest;
};

TEST(BoundedLists, AFloodKeepsTheBoundAndTheNewestEntries) {
    FrameState f;
    play::ChatPanel chat;
    const auto effect = [](std::uint32_t i) {
        KickEffect e;
        e.kicker = 5;
        e.value = kick_value(i, 10, 1);
        e.start_tick = i + 2;
        return e;
    };
    const std::vector<Flooded> lists{
        {"confirmed kick effects", kMaxKickEffects,
         [&](std::uint32_t i) { receive::kick_effect(f, nullptr, effect(i)); },
         [&] { return f.kick_effects.size(); }, [&] { return f.kick_effects.rbegin()->first.first; },
         [&] { return f.kick_effects.begin()->first.first; }},
        {"deferred plant events", receive::kMaxDeferredPlantEvents,
         [&](std::uint32_t i) {
             wire::event::ChunkPlants event;
             event.stamp = i;
             receive::defer_plant_event(f, std::move(event));
         },
         [&] { return f.deferred_plants.size(); }, [&] { return f.deferred_plants.back().stamp; },
         [&] { return f.deferred_plants.front().stamp; }},
        {"chat lines", play::kMostChatLines,
         [&](std::uint32_t i) { chat.push_line(play::ChatLine{.name = "a", .text = std::to_string(i)}, false); },
         [&] { return chat.lines.size(); },
         [&] { return static_cast<std::uint32_t>(std::stoul(chat.lines.back().text)); },
         [&] { return static_cast<std::uint32_t>(std::stoul(chat.lines.front().text)); }},
    };
    for (const Flooded& list : lists) {
        SCOPED_TRACE(list.name);
        const auto flood = static_cast<std::uint32_t>(list.bound * 10 + 3);
        for (std::uint32_t i = 1; i <= flood; ++i) list.add(i);
        EXPECT_EQ(list.size(), list.bound);
        EXPECT_EQ(list.newest(), flood);
        // The oldest kept is the first of the newest `bound`.
        EXPECT_EQ(list.oldest(), flood - static_cast<std::uint32_t>(list.bound) + 1);
    }
}

}  // namespace
}  // namespace qm::walk
