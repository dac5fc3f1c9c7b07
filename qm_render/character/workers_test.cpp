// test-labels: character_gpu
#include "qm_render/character/workers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/character_layouts.hpp"

namespace qm::workers {
namespace {

using namespace std::chrono_literals;

// Polls the slot as the people figures do, once a frame, until the loader has answered.
void poll_until_answered(character::PackSlot& slot) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Three ways out: packs arrived, the receiver was dropped after a failure, or a minute passed.
    // Watching the packs alone would spin until the deadline on a failed load.
    while (!slot.packs && slot.receiver && std::chrono::steady_clock::now() < deadline) {
        slot.poll();
        std::this_thread::sleep_for(1ms);
    }
    // A fatal assertion in a helper returns from the helper alone, so the tests check the slot
    // again themselves.
    ASSERT_TRUE(slot.packs || !slot.receiver) << "the loader never answered";
}

// Starts two loads into one slot before polling once. The folders hold different layouts, so the
// number of packs tells which loader was heard: 12 for the second folder, 6 for the first.
TEST(PackLoader, OnlyTheLatestWalksPacksArrive) {
    testing::TempFolder first;
    testing::TempFolder second;
    ASSERT_TRUE(packgen::write_legacy_layout(first.path()).has_value());
    ASSERT_TRUE(packgen::write_people_layout(second.path()).has_value());
    character::PackSlot slot;
    spawn_pack_loader(slot, first.path());
    // Replaces the first loader's receiver, so whatever that loader sends can no longer reach the
    // slot, whichever thread finishes first.
    spawn_pack_loader(slot, second.path());
    poll_until_answered(slot);
    ASSERT_TRUE(slot.packs.has_value());
    EXPECT_FALSE(slot.receiver.has_value());
    ASSERT_EQ(slot.packs->size(), 12u);
    for (std::uint64_t s = 0; s < 12; ++s) EXPECT_EQ((*slot.packs)[s].body.code, packgen::layout_body_code(s, 0));

    // A new walk forgets the old packs until its own loader answers.
    spawn_pack_loader(slot, first.path());
    // No race here: the loader thread was given the sender and the folder but not the slot, so the
    // slot cannot change before the next poll.
    EXPECT_FALSE(slot.packs.has_value());
    EXPECT_TRUE(slot.receiver.has_value());
    poll_until_answered(slot);
    ASSERT_TRUE(slot.packs.has_value());
    EXPECT_EQ(slot.packs->size(), 6u);
}

TEST(PackLoader, AFailedLoadLeavesNoPacksAndNothingToPoll) {
    testing::TempFolder empty;
    character::PackSlot slot;
    spawn_pack_loader(slot, empty.path());
    poll_until_answered(slot);
    EXPECT_FALSE(slot.packs.has_value());
    EXPECT_FALSE(slot.receiver.has_value());
    EXPECT_EQ(slot.failure, "characters.bin: missing");
    // Polling a slot without a receiver must be harmless, as the frame loop may go on doing it
    // after a failure.
    slot.poll();
    EXPECT_FALSE(slot.packs.has_value());
}

// Plays the loader by hand, with no thread, so that the waiting and the closed state of the
// channel can each be seen in turn.
TEST(PackLoader, ALoaderGoneWithoutAWordDropsTheReceiver) {
    character::PackSlot slot;
    auto [sender, receiver] = channel::unbounded<character::CharacterPackMessage>();
    slot.receiver = std::move(receiver);
    slot.poll();
    EXPECT_TRUE(slot.receiver.has_value());  // nothing yet: wait for a later frame
    EXPECT_FALSE(slot.failure.has_value());
    // Giving up the sender without a message closes the channel, which the next poll must report
    // as a failure and not as more waiting.
    sender.reset();
    slot.poll();
    EXPECT_FALSE(slot.receiver.has_value());
    EXPECT_FALSE(slot.packs.has_value());
    EXPECT_EQ(slot.failure, std::string(character::kLoaderEndedSilently));
}

// Records the thread that destroys it.
struct DropWitness {
    std::shared_ptr<std::promise<std::thread::id>> dropped;
    DropWitness() = default;
    // Declaring the move rules out copies, and it leaves the source's pointer null, so just the
    // last holder reports.
    DropWitness(DropWitness&& other) noexcept = default;
    ~DropWitness() {
        // Setting a promise twice throws, and a throw from a destructor ends the program, hence
        // the need for emptied sources to skip this.
        if (dropped) dropped->set_value(std::this_thread::get_id());
    }
};

TEST(ContinentDrop, TheOldContinentIsDroppedOnAThreadOfItsOwn) {
    auto promise = std::make_shared<std::promise<std::thread::id>>();
    auto dropped = promise->get_future();
    DropWitness old;
    old.dropped = std::move(promise);
    spawn_continent_drop(std::move(old));
    ASSERT_EQ(dropped.wait_for(60s), std::future_status::ready);
    // The id was taken inside the destructor, so it names the thread that really released the
    // object.
    EXPECT_NE(dropped.get(), std::this_thread::get_id());
}

TEST(ContinentDrop, TheFollowUpRunsOnTheDropThreadAfterTheContinentIsGone) {
    auto promise = std::make_shared<std::promise<std::thread::id>>();
    // Shared because both the follow-up and the test body read the result, and a plain future
    // gives it up once.
    std::shared_future<std::thread::id> dropped = promise->get_future().share();
    DropWitness old;
    old.dropped = std::move(promise);
    auto followed = std::make_shared<std::promise<std::pair<std::thread::id, bool>>>();
    auto after = followed->get_future();
    spawn_continent_drop(std::move(old), [followed, dropped] {
        // Asks without waiting. If the follow-up ran before the destruction, this would be false
        // instead of hiding the wrong order behind a wait.
        const bool gone = dropped.wait_for(0s) == std::future_status::ready;
        followed->set_value({std::this_thread::get_id(), gone});
    });
    ASSERT_EQ(after.wait_for(60s), std::future_status::ready);
    const auto [thread, gone] = after.get();
    EXPECT_TRUE(gone) << "the continent goes first";
    EXPECT_EQ(thread, dropped.get());
}

}  // namespace
}  // namespace qm::workers
