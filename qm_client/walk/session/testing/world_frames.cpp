/*
 * Makes the world frames and the pack that tests feed to a session. An event is encoded and then
 * read back through the wire reader, so the session receives what a payload yields and not a
 * hand-built value. welcome_frame sends the rig's mover along that path, and update_until_loaded
 * then drives the session until its load is done.
 */
#include "qm_client/walk/session/testing/world_frames.hpp"

#include <chrono>
#include <thread>

#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/update.hpp"
#include "qm_core/result.hpp"
#include "qm_core/sky_state.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::session_testing {

world_client::event::World world_frame(const wire::ServerEvent& event) {
    const std::vector<std::uint8_t> payload = wire::encode::encode_event(event, kSlotBits);
    // The kind is passed beside the payload, and both directions have to use the same slot bits.
    auto read = wire::read_world_event(wire::encode::event_kind(event), payload, kSlotBits);
    check(read.has_value(), "the world frame reads back");
    return world_client::event::World{std::move(*read)};
}

std::shared_ptr<const Welcome> welcome_at(Position at, std::uint16_t heading) {
    auto welcome = std::make_shared<Welcome>();
    welcome->mover = offline_mover();
    welcome->sky.orbits = kDefaultOrbits;
    welcome->sky.planet_radius_m = 1'000'000.0;
    welcome->sky.continent.latitude = 10.0;
    welcome->sky.continent.longitude = 20.0;
    welcome->heading = heading;
    welcome->state.position = at;
    welcome->state.grounded = true;
    return welcome;
}

world_client::event::World welcome_frame(Position at, std::uint16_t heading) {
    return world_frame(wire::event::Welcome{welcome_at(at, heading)});
}

session::Outcome<void> update_until_loaded(session::Session& s) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (true) {
        // Updating comes before the look at the loader, so a load that this very update starts is
        // waited for as well.
        if (auto updated = session::update(s); !updated) return updated;
        if (!s.loader) break;
        // Checked after the loader, so an answer taken by the last update still counts as success.
        if (std::chrono::steady_clock::now() > give_up) return session::fail("no load answer");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

void write_sample_pack(const std::filesystem::path& folder) {
    check(packgen::write_sample_pack(folder).has_value(), "the sample pack is written");
}

const std::filesystem::path& shared_sample_pack() {
    // Declared before the flag below, so the folder exists when the pack is written. Being static,
    // it keeps the returned path valid until the program ends.
    static const qm::testing::TempFolder folder;
    static const bool written = [] {
        write_sample_pack(folder.path());
        return true;
    }();
    (void)written;
    return folder.path();
}

}  // namespace qm::session_testing
