#include "tools/packgen/services_writer.hpp"

#include "tools/packgen/collision_block.hpp"

namespace qm::packgen {

std::vector<std::uint8_t> write_services(const formats::ServiceTable& table,
                                         std::uint16_t version) {
    ByteWriter out;
    out.header(formats::kServicesMagic, version);
    out.u32(static_cast<std::uint32_t>(table.points.size()));
    for (const formats::ServicePoint& p : table.points) {
        out.u8(formats::stored_kind(p.kind));
        if (version >= 2) out.u16(p.registry_code);
        out.f32(p.position.x);
        out.f32(p.position.y);
        out.f32(p.position.z);
        out.f32(p.radius);
    }
    return std::move(out).take();
}

formats::ServiceTable sample_services() {
    // On the ground, where the walk reaches them (within 4 m of a centre in three dimensions).
    // The mailbox stands close enough to the bank and to the auctioneer that its reach overlaps
    // both of theirs.
    const float g = kGroundHeight;
    return formats::ServiceTable{{
        {ServiceKind::Bank, 0, {10.0f, g, 20.0f}, 3.0f},
        {ServiceKind::Flight, 1, {40.0f, g, -8.0f}, 5.0f},
        {ServiceKind::Flight, 2, {300.0f, g, 100.0f}, 5.0f},
        {ServiceKind::Mailbox, 0, {12.0f, g, 24.0f}, 1.5f},
        {ServiceKind::Auctioneer, 0, {16.0f, g, 24.0f}, 2.0f},
        {ServiceKind::Shrine, 3, {-50.0f, g, 60.0f}, 4.0f},
    }};
}

}  // namespace qm::packgen
