// test-labels: walk_frame
#include "qm_client/walk/frame/sound_link.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <variant>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"

namespace qm::walk {
namespace {

// Puts the sending end of an unbounded channel in the link's mixer and keeps the receiving end, so
// a test can read back what the link sends without an audio device.
struct Linked {
    SoundLink link;
    audio::CommandReceiver rx;

    Linked() {
        auto [tx, receiver] = audio::command_channel::unbounded<audio::MixerCommand>();
        link.mixer.emplace(std::move(tx));
        rx = std::move(receiver);
    }

    // Takes what is waiting without blocking and leaves the channel empty, so each check sees only
    // the commands sent since the previous drain.
    std::vector<audio::MixerCommand> drain() {
        std::vector<audio::MixerCommand> out;
        while (auto command = rx.try_receive()) out.push_back(std::move(*command));
        return out;
    }
};

constexpr std::array<float, 5> kFull{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

TEST(SoundLinkTest, FocusChangesMuteAndUnmuteOnce) {
    Linked s;
    s.link.set_window_focus(false);
    // Repeating the same focus value must send nothing, so the three calls give two commands: one
    // mute and one unmute.
    s.link.set_window_focus(false);
    s.link.set_window_focus(true);
    const auto sent = s.drain();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(std::get<audio::Mute>(sent[0]).muted);
    EXPECT_FALSE(std::get<audio::Mute>(sent[1]).muted);
}

TEST(SoundLinkTest, TheListenerWaitsForTheFocusAndVolumesGoOnlyWhenChanged) {
    Linked s;
    s.link.set_window_focus(false);
    // Discards the mute from the focus loss; the empty check below then speaks for update_listener
    // alone.
    s.drain();
    s.link.update_listener({1.0, 2.5, 3.0}, 0.5, kFull);
    EXPECT_TRUE(s.drain().empty());

    s.link.set_window_focus(true);
    s.drain();
    s.link.update_listener({1.0, 2.5, 3.0}, 0.5, kFull);
    auto sent = s.drain();
    // Keep-alive, listener, master volume and four bus volumes: 1 + 1 + 1 + 4 = 7.
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_FLOAT_EQ(std::get<audio::KeepAlive>(sent[0]).seconds, 0.5f);
    const auto& listener = std::get<audio::Listener>(sent[1]);
    EXPECT_FLOAT_EQ(listener.y, 2.5f);
    EXPECT_FLOAT_EQ(listener.heading, 0.5f);
    EXPECT_FLOAT_EQ(std::get<audio::MasterVolume>(sent[2]).volume, 1.0f);

    s.link.update_listener({1.0, 2.5, 3.0}, 0.5, kFull);
    EXPECT_EQ(s.drain().size(), 2u);  // keep-alive and listener only

    // Only the voices change: all five are sent again, in their order.
    s.link.update_listener({1.0, 2.5, 3.0}, 0.5, {1.0f, 1.0f, 1.0f, 0.4f, 1.0f});
    sent = s.drain();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_FLOAT_EQ(std::get<audio::MasterVolume>(sent[2]).volume, 1.0f);
    const audio::SoundBus buses[] = {audio::SoundBus::Effects, audio::SoundBus::Creatures, audio::SoundBus::Voices,
                                     audio::SoundBus::Interface};
    for (std::size_t i = 0; i < 4; ++i) {
        // Places 0 to 2 hold the keep-alive, the listener and the master volume, so bus i sits at
        // 3 + i. The changed 0.4 is the fourth fraction, which follows the master as bus 2, the
        // voices.
        const auto& bus = std::get<audio::BusVolume>(sent[3 + i]);
        EXPECT_EQ(bus.bus, buses[i]);
        EXPECT_FLOAT_EQ(bus.volume, i == 2 ? 0.4f : 1.0f);
    }
}

TEST(SoundLinkTest, WithoutAMixerNothingIsSentAndAFailedStartIsWritten) {
    SoundLink link;
    link.set_window_focus(false);
    // The focus is recorded even with no mixer to tell.
    EXPECT_FALSE(link.focused);
    link.update_listener({0, 0, 0}, 0.0, kFull);

    const testing::TempFolder folder;
    std::FILE* err = std::tmpfile();
    // The last argument replaces the opening of the device, so the failure does not depend on the
    // machine running the test.
    start_sound(link, folder.path(), err, [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("no device")); });
    EXPECT_FALSE(link.output);
    EXPECT_FALSE(link.mixer);
    EXPECT_FALSE(link.library.cues.empty());  // the built-in cues
    std::rewind(err);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    EXPECT_STREQ(line, "quillmoor sound: no device\n");
    std::fclose(err);
}

TEST(SoundLinkTest, StartingOnTheDummyDriverGivesAMixerAndKeepsTheOutput) {
    const testing::TempFolder folder;
    SoundLink link;
    // Pretends volumes were already sent. Starting must forget them, since a new mixer has
    // received none and equal volumes would otherwise be held back.
    link.last_volumes = kFull;
    start_sound(link, folder.path());
    ASSERT_TRUE(link.output) << "SDL_AUDIODRIVER=dummy is expected";
    ASSERT_TRUE(link.mixer);
    EXPECT_FALSE(link.last_volumes);
    EXPECT_TRUE(link.mixer->receiver_alive());
    // Kept to show that the second start leaves the open device alone.
    const std::uint32_t device = link.output->stream.device();
    // A second folder reloads the library only.
    start_sound(link, folder.path());
    EXPECT_EQ(link.output->stream.device(), device);
    link.update_listener({0, 0, 0}, 0.0, kFull);
    EXPECT_TRUE(link.last_volumes);
}

}  // namespace
}  // namespace qm::walk
