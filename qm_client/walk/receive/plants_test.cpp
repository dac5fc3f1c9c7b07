// test-labels: walk_frame walk plants verification
#include "qm_client/walk/receive/plants.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::receive {
namespace {

namespace cp = wire::chunk_plant;
namespace we = walk::world_event;

// Site states of chunk 7, by default on tile (2, 3), so events built with the same class share one
// map key.
wire::event::ChunkPlants states(std::uint32_t due, std::uint8_t plant_class, std::vector<std::uint8_t> bytes,
                                std::uint32_t x = 2, std::uint32_t z = 3) {
    return {x, z, 7, due, cp::States{plant_class, std::move(bytes)}};
}

// A walk fed through a real, unbounded channel. Sent events stay in the channel until `receive`
// runs one whole receive step, so a test can set the tick or build up a burst first.
struct PlantRig {
    walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    walk::WorldEventSender tx;
    PlantRig() {
        auto [sender, receiver] = channel::unbounded<walk::WorldEvent>();
        tx = std::move(sender);
        walk.events_rx.emplace(std::move(receiver));
    }
    // A failed assertion here only leaves `send`; the calling test goes on.
    void send(wire::event::ChunkPlants event) { ASSERT_TRUE(tx.send(we::PlantStates{std::move(event)})); }
    std::expected<void, walk::Stopped> receive() {
        std::FILE* out = std::tmpfile();
        auto result = apply_world_events(walk, out);
        std::fclose(out);
        return result;
    }
    std::vector<std::uint32_t> waiting() const {
        std::vector<std::uint32_t> ticks;
        for (const auto& e : walk.frame.deferred_plants) ticks.push_back(e.stamp);
        return ticks;
    }
};

TEST(ReceivePlantsTest, DueEventsAreKeptPerSiteAndFormAndTheOthersWaitInOrder) {
    PlantRig rig;
    rig.walk.frame.snapshot_tick = 100;
    rig.send(states(99, 1, {1}));
    rig.send(states(102, 1, {3}));
    rig.send(states(100, 1, {2}));
    rig.send(states(101, 1, {4}));
    ASSERT_TRUE(rig.receive());
    // Stamps 99 and 100 are due at tick 100. The others keep the order they arrived in, so 102
    // stays ahead of 101.
    EXPECT_EQ(rig.waiting(), (std::vector<std::uint32_t>{102, 101}));
    ASSERT_EQ(rig.walk.frame.plant_map.size(), 1u);
    const auto& kept = rig.walk.frame.plant_map.at(walk::PlantKey{2, 3, 7, 1});
    EXPECT_EQ(kept.stamp, 100u);  // the later of the two due for that site

    // An empty list of site states forgets the site's class; the other forms stand beside it.
    rig.walk.frame.snapshot_tick = 101;
    rig.send({2, 3, 7, 90, cp::CrownHistory{{{5, 6, 1}}}});
    rig.send({2, 3, 7, 90, cp::Packed{}});
    rig.send({2, 3, 7, 90, cp::TileCover{}});
    // Event 101, waiting from before, comes due first and is stored for class 1. This empty list
    // then removes it although its stamp, 90, is lower, since events apply in queue order.
    rig.send(states(90, 1, {}));
    rig.send(states(90, 4, {}));  // nothing kept under that class: nothing changes
    ASSERT_TRUE(rig.receive());
    EXPECT_EQ(rig.waiting(), (std::vector<std::uint32_t>{102}));
    std::vector<std::uint8_t> codes;
    for (const auto& [key, event] : rig.walk.frame.plant_map) codes.push_back(std::get<3>(key));
    // The map iterates in key order, and the three keys left differ only in their code.
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0xFD, 0xFE, 0xFF}));
}

TEST(ReceivePlantsTest, TicksCompareAcrossTheWrapAndNothingIsDueBeforeATickIsKnown) {
    PlantRig rig;
    // No tick is set yet, so even a low stamp has to wait.
    rig.send(states(5, 0, {1}));
    ASSERT_TRUE(rig.receive());
    EXPECT_EQ(rig.waiting(), (std::vector<std::uint32_t>{5}));

    rig.walk.frame.snapshot_tick = 0xFFFF'FFF0u;  // 5 is 21 ticks ahead
    ASSERT_TRUE(rig.receive());
    EXPECT_EQ(rig.waiting(), (std::vector<std::uint32_t>{5}));

    // Without a channel the waiting events are still looked at.
    rig.walk.events_rx.reset();
    // Put straight into the queue because the channel is gone. At tick 10 its signed difference is
    // -26 and that of stamp 5 is -5, so both are due.
    rig.walk.frame.deferred_plants.push_back(states(0xFFFF'FFF0u, 0, {2}, 9, 9));
    rig.walk.frame.snapshot_tick = 10;
    ASSERT_TRUE(rig.receive());
    EXPECT_TRUE(rig.waiting().empty());
    // The tiles (2, 3) and (9, 9) have separate keys, hence two entries.
    EXPECT_EQ(rig.walk.frame.plant_map.size(), 2u);
}

// The desktop trace variable set to a value, or unset, for as long as it lives.
class TraceVariable {
public:
    explicit TraceVariable(const std::optional<std::string>& value) {
        // Copied into a string before the variable changes, since `setenv` may invalidate the
        // pointer `getenv` returned.
        if (const char* old = std::getenv(kPlantDropsTraceVariable)) saved_ = old;
        if (value) {
            ::setenv(kPlantDropsTraceVariable, value->c_str(), 1);
        } else {
            ::unsetenv(kPlantDropsTraceVariable);
        }
    }
    ~TraceVariable() {
        if (saved_) {
            ::setenv(kPlantDropsTraceVariable, saved_->c_str(), 1);
        } else {
            ::unsetenv(kPlantDropsTraceVariable);
        }
    }

private:
    // Empty when the variable was not set before, so the destructor unsets it again instead of
    // leaving an empty value.
    std::optional<std::string> saved_;
};

// The receive step with its error output kept: what it wrote there.
std::string receive_traced(PlantRig& rig) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // `EXPECT_TRUE` and not `ASSERT_TRUE`: a fatal assertion returns without a value, which a
    // function returning a string cannot do.
    EXPECT_TRUE(apply_world_events(rig.walk, out, err));
    std::string written;
    // The position stands behind the written bytes, and a stream must be repositioned between
    // writing and reading.
    std::rewind(err);
    // `c` is an int so that a byte 0xFF is not taken for `EOF`.
    for (int c = std::fgetc(err); c != EOF; c = std::fgetc(err)) written.push_back(static_cast<char>(c));
    std::fclose(out);
    std::fclose(err);
    return written;
}

// A burst before the first tick overflows the waiting queue: the oldest events go, one trace
// line says how many, and the walk's tick line counts them all. Nothing dropped, nothing said.
TEST(ReceivePlantsTest, EventsAFullQueueLetsGoAreTracedOncePerBurstAndCounted) {
    // Only the value 1 turns the trace on; the drops are counted in all three cases.
    const struct {
        const char* name;
        std::optional<std::string> variable;
        bool traced;
    } cases[] = {{"trace on", "1", true}, {"trace set to true", "true", false}, {"trace unset", std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TraceVariable variable(c.variable);
        PlantRig rig;
        // No tick is known, so all 4097 events, stamps 1000 to 5096, have to wait, one more than
        // the queue holds.
        for (std::uint32_t i = 0; i < kMaxDeferredPlantEvents + 1; ++i) rig.send(states(1000 + i, 0, {1}));
        const std::string first = receive_traced(rig);
        EXPECT_EQ(first, c.traced ? "quillmoor_desktop event=plants_dropped count=1 total=1 bound=4096\n" : "");
        ASSERT_EQ(rig.walk.frame.deferred_plants.size(), kMaxDeferredPlantEvents);
        EXPECT_EQ(rig.walk.frame.deferred_plants.front().stamp, 1001u);  // the first one went
        EXPECT_EQ(rig.walk.frame.plants_dropped, 1u);
        EXPECT_NE(walk::walk_tick_line(rig.walk.frame).find(" plants_dropped=1 "), std::string::npos);

        // A step that drops nothing says nothing; the next burst has a line of its own.
        EXPECT_EQ(receive_traced(rig), "");
        for (std::uint32_t i = 0; i < 3; ++i) rig.send(states(9000 + i, 0, {1}));
        // The three new events push out stamps 1001 to 1003. `count` covers this step alone,
        // `total` the whole walk: 1 + 3 = 4.
        EXPECT_EQ(receive_traced(rig), c.traced ? "quillmoor_desktop event=plants_dropped count=3 total=4 bound=4096\n" : "");
        EXPECT_EQ(rig.walk.frame.plants_dropped, 4u);
        EXPECT_NE(walk::walk_tick_line(rig.walk.frame).find(" plants_dropped=4 "), std::string::npos);

        // Once the tick comes, the events still held are applied.
        rig.walk.frame.snapshot_tick = 9002;
        // The queue holds stamps 1004 to 5096 and 9000 to 9002, all due at tick 9002. Leaving the
        // queue by being applied is no drop.
        EXPECT_EQ(receive_traced(rig), "");
        EXPECT_TRUE(rig.walk.frame.deferred_plants.empty());
    }
}

TEST(ReceivePlantsTest, TheForestTakesTheTileChunkAndTickOfTheEvent) {
    // Tile -4 travels as 0xFFFFFFFC and has to come back as -4.
    const forest::PlantEvent sites = forest_event({static_cast<std::uint32_t>(-4), 6, 17, 1234, cp::States{2, {1, 0, 3}}});
    const auto* s = std::get_if<forest::Sites>(&sites);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tile_x, -4);
    EXPECT_EQ(s->tile_z, 6);
    EXPECT_EQ(s->chunk, 17);
    EXPECT_EQ(s->plant_class, 2);
    EXPECT_EQ(s->tick, 1234u);
    EXPECT_EQ(s->states, (std::vector<std::uint8_t>{1, 0, 3}));

    // 70000 does not fit in 16 bits, so a narrowed field would fail here, and three different
    // numbers would show a swapped order.
    const forest::PlantEvent crowns = forest_event({1, 2, 3, 0, cp::CrownHistory{{{70000, 12, 4}}}});
    const auto* c = std::get_if<forest::CrownSites>(&crowns);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->entries.size(), 1u);
    EXPECT_EQ(c->entries[0].value, 70000u);
    EXPECT_EQ(c->entries[0].site, 12);
    EXPECT_EQ(c->entries[0].state, 4);

    cp::Packed packed;
    packed.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    const forest::PlantEvent amounts = forest_event({1, 2, 3, 0, packed});
    ASSERT_TRUE(std::holds_alternative<forest::TilePlants>(amounts));
    EXPECT_EQ(std::get<forest::TilePlants>(amounts).amounts, packed.bytes);
    const forest::PlantEvent cover = forest_event({1, 2, 3, 0, cp::TileCover{}});
    ASSERT_TRUE(std::holds_alternative<forest::OverviewColours>(cover));
    // A cover built without any bytes given still yields 256 colours.
    EXPECT_EQ(std::get<forest::OverviewColours>(cover).colours.size(), 256u);
}

}  // namespace
}  // namespace qm::receive
