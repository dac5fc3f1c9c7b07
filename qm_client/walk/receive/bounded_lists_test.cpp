// test-labels: walk_frame kicks chat blows entities
// A long session floods every list the world grows: each keeps its bound and its newest
// entries, and takes the next entry without waiting.
#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <functional>
#include <iterator>
#include <string>

#include "qm_client/hud/chat_panel.hpp"
#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/host/host_link.hpp"
#include "qm_client/walk/frame/state.hpp"
#include "qm_client/walk/receive/entities.hpp"
#include "qm_client/walk/receive/kick_state.hpp"
#include "qm_client/walk/receive/kicks.hpp"
#include "qm_client/walk/receive/plants.hpp"

namespace qm::walk {
namespace {

// One list: how to add entry number i, how many it holds, and the number of its newest entry.
struct Flooded {
    std::string name;
    std::size_t bound;
    // Called with numbers rising from 1. The number has to survive inside the entry, since newest
    // and oldest read it back to tell which entries were kept.
    std::function<void(std::uint32_t)> add;
    // For the combat lists this also presents the lines still queued, so it has to be asked before
    // newest and oldest, which read the state as it stands.
    std::function<std::size_t()> size;
    std::function<std::uint32_t()> newest;
    std::function<std::uint32_t()> oldest;
};

// The combat presentation, 64 lines a frame, each frame a millisecond after the last.
struct Presented {
    // Lines gather in the state and reach the lists only when a frame is presented, either by the
    // 64th queued line or by an explicit flush.
    blows::CombatState state;
    EntityTable entities;
    std::uint32_t frame = 0;

    void line(blows::CombatLine l) {
        state.lines.push_back(l);
        if (state.lines.size() == 64) flush();
    }
    // Presents the lines still queued.
    void flush() {
        // With nothing queued no frame is made and the clock stays put, so asking for the size
        // again changes nothing.
        if (state.lines.empty()) return;
        blows::PresentView view;
        // The counter rises before use, so the first frame is at one hour and 1 ms and later
        // frames come strictly after it.
        view.now = blows::Instant{} + std::chrono::hours(1) + std::chrono::milliseconds(++frame);
        view.entities = &entities;
        view.play_present = true;
        blows::present_blows(state, view);
    }
    // A line that lasts the whole flood.
    static blows::CombatLine lasting(std::uint8_t kind, std::uint64_t actor, std::uint32_t argument = 0) {
        blows::CombatLine l;
        l.kind = kind;
        l.actor = actor;
        // Actor and target are the same, so the number given identifies the entry whichever of the
        // two a list files it under.
        l.target = actor;
        // Ten minutes far outlasts a flood at 64 lines a millisecond: 10003 lines would take 157
        // frames, or 157 ms. Entries therefore leave because of the bound and not because their
        // time ran out.
        l.seconds = 600.0f;
        l.argument = argument;
        return l;
    }
};

TEST(BoundedLists, AFloodKeepsTheBoundAndTheNewestEntries) {
    FrameState f;
    play::ChatPanel chat;
    EntityTable entities;
    // Each list its own presentation, so that the clock of each flood starts afresh.
    Presented floaters, marks, casts, effects, characters;
    // Throws when the character has no effects, so a lost character fails the test rather than
    // reading as an empty list. The effects flood puts its number in the upper 16 bits of the
    // argument and reads it back from the source, which works for numbers up to 65535, hence for a
    // bound of at most 6553.
    const auto effects_of = [&](std::uint64_t id) -> const std::vector<blows::TimedEffect>& {
        return effects.state.blows.effects.at(id);
    };
    // One fixed character for the floaters, ground marks and effects, so that these pile up on a
    // single target; the casts and the characters with effects use the number itself as the
    // character.
    constexpr std::uint64_t kTarget = 9;
    host::HostLinkState link;
    // The number goes into the kick value and is read back from the first part of the map's key;
    // the kicker stays the same throughout.
    const auto effect = [](std::uint32_t i) {
        KickEffect e;
        e.kicker = 5;
        e.value = kick_value(i, 10, 1);
        e.start_tick = i + 2;
        return e;
    };
    // Where a list is an ordered map, begin and rbegin give the lowest and highest key, not the
    // first and last arrival. They stand for oldest and newest only because the numbers are added
    // in rising order.
    const std::vector<Flooded> lists{
        {"confirmed kick effects", kMaxKickEffects,
         [&](std::uint32_t i) { receive::kick_effect(f, nullptr, effect(i)); },
         [&] { return f.kick_effects.size(); }, [&] { return f.kick_effects.rbegin()->first.first; },
         [&] { return f.kick_effects.begin()->first.first; }},
        {"deferred plant events", receive::kMaxDeferredPlantEvents,
         [&](std::uint32_t i) {
             // The stamp serves as the entry's number here; the event is otherwise left at its
             // defaults.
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
        {"the walk's queues to the session", host::kMaxHostQueue,
         [&](std::uint32_t i) { host::push_bounded(link.macro_steps, host::MacroStepHandoff{.macro = i}); },
         [&] { return link.macro_steps.size(); }, [&] { return link.macro_steps.back().macro; },
         [&] { return link.macro_steps.front().macro; }},
        {"entity table", kMaxEntities,
         [&](std::uint32_t i) { receive::apply_entity_event(entities, world_event::Level{i, 3}); },
         [&] { return entities.size(); }, [&] { return static_cast<std::uint32_t>(entities.rbegin()->first); },
         [&] { return static_cast<std::uint32_t>(entities.begin()->first); }},
        {"floaters", blows::kMaxFloaters,
         [&](std::uint32_t i) {
             blows::CombatLine l = Presented::lasting(blows::line_kind::kAmount, kTarget);
             // The floater's text is parsed back to a number, so it has to begin with the plain
             // amount.
             l.amount = i;
             floaters.line(l);
         },
         [&] { return floaters.flush(), floaters.state.floaters.size(); },
         [&] { return static_cast<std::uint32_t>(std::stoul(floaters.state.floaters.back().text)); },
         [&] { return static_cast<std::uint32_t>(std::stoul(floaters.state.floaters.front().text)); }},
        {"ground marks", blows::kMaxGroundMarks,
         [&](std::uint32_t i) {
             blows::CombatLine l = Presented::lasting(blows::line_kind::kGroundMark, kTarget);
             // The number travels as a float, which holds whole numbers exactly up to 16777216,
             // well beyond what a flood of a modest bound reaches.
             l.extra = {static_cast<float>(i), 0.0f};
             marks.line(l);
         },
         [&] { return marks.flush(), marks.state.blows.ground_marks.size(); },
         [&] { return static_cast<std::uint32_t>(marks.state.blows.ground_marks.back().extra[0]); },
         [&] { return static_cast<std::uint32_t>(marks.state.blows.ground_marks.front().extra[0]); }},
        {"casts", blows::kMaxCasts,
         [&](std::uint32_t i) { casts.line(Presented::lasting(blows::line_kind::kCastStart, i)); },
         [&] { return casts.flush(), casts.state.blows.casts.size(); },
         [&] { return static_cast<std::uint32_t>(casts.state.blows.casts.rbegin()->first); },
         [&] { return static_cast<std::uint32_t>(casts.state.blows.casts.begin()->first); }},
        {"effects on one character", blows::kMaxEffectsPerCharacter,
         [&](std::uint32_t i) { effects.line(Presented::lasting(blows::line_kind::kEffect, kTarget, i << 16)); },
         [&] { return effects.flush(), effects_of(kTarget).size(); }, [&] { return effects_of(kTarget).back().source >> 16; },
         [&] { return effects_of(kTarget).front().source >> 16; }},
        {"characters with effects", blows::kMaxEffectCharacters,
         [&](std::uint32_t i) { characters.line(Presented::lasting(blows::line_kind::kEffect, i)); },
         [&] { return characters.flush(), characters.state.blows.effects.size(); },
         [&] { return static_cast<std::uint32_t>(characters.state.blows.effects.rbegin()->first); },
         [&] { return static_cast<std::uint32_t>(characters.state.blows.effects.begin()->first); }},
    };
    for (const Flooded& list : lists) {
        SCOPED_TRACE(list.name);
        // Ten times the bound replaces the contents many times over, and the 3 extra ends the
        // flood partway through a round. A bound of 64 gives 643 entries, of which 580 to 643 must
        // remain: 643 - 64 + 1 = 580.
        const auto flood = static_cast<std::uint32_t>(list.bound * 10 + 3);
        // Starting at 1 makes the flood's length also the number of its last entry, which the
        // newest check relies on.
        for (std::uint32_t i = 1; i <= flood; ++i) list.add(i);
        EXPECT_EQ(list.size(), list.bound);
        EXPECT_EQ(list.newest(), flood);
        // The oldest kept is the first of the newest `bound`.
        EXPECT_EQ(list.oldest(), flood - static_cast<std::uint32_t>(list.bound) + 1);
    }
}

}  // namespace
}  // namespace qm::walk
