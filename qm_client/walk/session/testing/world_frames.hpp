#pragma once

// World frames as the world client hands them to the session, and the pack the session reads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_net/world_client/messages.hpp"
#include "qm_proto/play/world_records.hpp"
#include "qm_proto/wire/events.hpp"

namespace qm::session_testing {

inline constexpr std::uint8_t kSlotBits = 10;  // as the rig's hello says

// The event written as its frame's payload and read back as the world client reads it; a
// frame that does not read back stops the test program.
world_client::event::World world_frame(const wire::ServerEvent& event);

// A welcome standing at `at` with the rig's offline mover, on a planet of 1000 km.
std::shared_ptr<const Welcome> welcome_at(Position at, std::uint16_t heading = 0);
world_client::event::World welcome_frame(Position at, std::uint16_t heading = 0);

// Updates (once at least) until no load is in flight; the update's failure, if any. A loader that gives no
// answer within a minute fails with "no load answer".
session::Outcome<void> update_until_loaded(session::Session& session);

// The failure's long form, or "" for a success.
inline std::string text_of(const session::Outcome<void>& outcome) {
    return outcome ? std::string() : session::long_form(outcome.error());
}

// packgen's sample pack written into `folder`; a pack that cannot be written stops the test.
void write_sample_pack(const std::filesystem::path& folder);

// packgen's sample pack, written once for the test program into a folder of its own.
const std::filesystem::path& shared_sample_pack();

}  // namespace qm::session_testing
