// World event frames decoded as the world client decodes them, passed to the walk the way the
// session passes them, then through the receive step on a walk with a play state. The first
// byte picks a frame kind or one of the walk's own events, the second the slot bits; nothing
// the world sends may stop the program.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "qm_client/walk/receive/receive.hpp"
#include "qm_proto/wire/events.hpp"
#include "tools/fuzz/input.hpp"

namespace {

namespace we = qm::walk::world_event;
namespace ev = qm::wire::event;

// The walk's event for a decoded frame, as the session thread forwards it; none for frames
// whose walk events need the session's own state.
std::optional<qm::walk::WorldEvent> forwarded(qm::wire::ServerEvent event) {
    if (auto* e = std::get_if<ev::Progress>(&event)) return we::Progress{std::move(*e)};
    if (auto* e = std::get_if<ev::ShortList>(&event)) return we::KnownFlightPoints{std::move(e->values)};
    if (auto* e = std::get_if<ev::SpecialEvents>(&event)) return we::SpecialEvents{std::move(e->events)};
    if (auto* e = std::get_if<ev::DiscoveryGrid>(&event)) return we::Discovery{{}, std::move(e->grid)};
    if (auto* e = std::get_if<ev::DiscoveredCells>(&event)) return we::Discovery{std::move(e->cells), std::nullopt};
    if (auto* e = std::get_if<ev::StringNotice>(&event)) return we::SystemLine{e->code};
    if (auto* e = std::get_if<ev::Announcement>(&event)) return we::Announcement{std::move(e->announcement)};
    return std::nullopt;
}

// The walk's own events from raw bytes.
qm::walk::WorldEvent made(std::uint8_t pick, qm::fuzz::Input& in) {
    switch (pick % 8) {
        case 0: return we::SwitchChange{in.u64(), in.u32(), (in.byte() & 1) != 0, in.u32()};
        case 1: return we::RequestFinished{in.u32(), in.u32(), (in.byte() & 1) != 0};
        case 2: {
            qm::wire::PlayEvent play;
            if ((in.byte() & 1) != 0) {
                qm::Character c;
                c.id = static_cast<std::int64_t>(in.u64());
                c.position = qm::Position{std::bit_cast<float>(in.u32()), 0.0f, std::bit_cast<float>(in.u32())};
                play.character = c;
            }
            return we::Play{std::move(play)};
        }
        case 3: {
            qm::wire::ChatEvent chat;
            chat.press = in.u32();
            chat.channel = static_cast<qm::ChatKind>(in.byte() % 3);
            chat.error = in.byte() == 0 ? 0 : in.u32();
            chat.name = std::string(qm::fuzz::as_text(in.bytes(in.byte() % 8)));
            chat.text = std::string(qm::fuzz::as_text(in.bytes(in.byte())));
            return we::Chat{std::move(chat)};
        }
        case 4: return we::Townsfolk{qm::wire::TownsfolkEvent{.press = in.u32()}};
        case 5: return we::NewMail{};
        case 6: return we::Stopping{};
        default: return we::ServicePanel{qm::ServicePanel{}};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    qm::walk::WalkEntry entry;
    qm::walk::Walk walk = qm::walk::Walk::create(std::move(entry), sink);
    walk.play.emplace(qm::play::Play::create({}, {}));
    walk.frame.services = qm::formats::ServiceTable{std::vector<qm::formats::ServicePoint>(4)};
    auto [tx, rx] = qm::channel::unbounded<qm::walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));

    qm::fuzz::Input in(data, size);
    while (!in.empty()) {
        const std::uint8_t pick = in.byte();
        if (pick < 64) {
            tx.send(made(pick, in));
            continue;
        }
        const auto kind = qm::wire::kServerEventKinds[pick % qm::wire::kServerEventKinds.size()];
        const auto slot_bits = static_cast<std::uint8_t>(1 + in.byte() % 16);
        const std::span<const std::uint8_t> payload = in.bytes(in.u16() % 2048);
        auto event = qm::wire::read_world_event(kind, payload, slot_bits);
        if (!event) continue;
        if (auto walk_event = forwarded(std::move(*event))) tx.send(std::move(*walk_event));
    }
    // A play event naming an id of 0 or less ends the drain; the rest waits for the next one.
    for (int i = 0; i < 64; ++i) {
        if (qm::receive::apply_world_events(walk, sink, sink)) break;
    }
    return 0;
}
