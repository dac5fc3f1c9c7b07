// Random world frames through the session and the walk's receive step, as a connection hands
// them over: each frame that the world event decoder takes goes through the session's update,
// and every event the session reports is applied to a walk on packgen's sample pack. An input
// is a list of frames, each a kind byte (254 and on), a u16 length and the payload. Whatever
// the frames hold, the session either ends with a reason or goes on, and the walk takes every
// event it is handed without stopping the process.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <variant>

#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/session/update.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_proto/wire/events.hpp"
#include "tools/fuzz/input.hpp"
#include "tools/fuzz/temp_folder.hpp"

namespace {

using namespace qm;

// A walk's frame count of events at most, so that one input cannot run for ever.
constexpr int kMostFrames = 256;

const std::filesystem::path& sample_pack() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path pack = fuzz::temp_folder() / "pack";
        session_testing::write_sample_pack(pack);
        return pack;
    }();
    return folder;
}

std::FILE* sink() {
    static std::FILE* const file = std::fopen("/dev/null", "w");
    return file;
}

// The session's reports so far into the walk; false once the walk has stopped.
bool hand_over(session_testing::SessionRig& rig, walk::Walk& walk) {
    for (walk::WorldEvent& event : rig.take_events()) {
        if (!receive::apply_world_event(walk, std::move(event), sink(), sink())) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (sink() == nullptr) return 0;
    walk::Walk walk = walk_testing::make_walk(sample_pack());
    session_testing::SessionRig rig = session_testing::SessionRig::make();
    rig.send(session_testing::connected());
    if (!session::update(*rig.session) || !hand_over(rig, walk)) return 0;

    fuzz::Input in(data, size);
    for (int frame = 0; frame < kMostFrames && !in.empty(); ++frame) {
        const auto kind = static_cast<std::uint16_t>(254 + in.byte() % 38);
        const auto payload = in.bytes(in.u16());
        auto event = wire::read_world_event(kind, payload, session_testing::kSlotBits);
        if (!event) continue;
        // A welcome starts a continent load on a thread of its own, and the environment's
        // sky is checked by its own target.
        if (std::holds_alternative<wire::event::Welcome>(*event)) continue;
        rig.send(world_client::event::World{std::move(*event)});
        if (!session::update(*rig.session)) break;
        if (!hand_over(rig, walk)) break;
    }
    return 0;
}
