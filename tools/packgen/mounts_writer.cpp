/*
 * Packs mounts into a binary file of a header, a 16-bit count and one record per mount. The table
 * form only copies its entries into a list and passes them on, so both forms share one layout. The
 * two sample mounts differ in may_fly, which also sets the fifth speed to 24 or 1.
 */
#include "tools/packgen/mounts_writer.hpp"

namespace qm::packgen {

std::vector<std::uint8_t> write_mounts(const std::vector<MountEntry>& mounts) {
    ByteWriter out;
    out.header(formats::kMountsMagic, 1);
    out.u16(static_cast<std::uint16_t>(mounts.size()));
    for (const auto& [code, m] : mounts) {
        out.u16(code);
        const MoverBody& b = m.body;
        // The order of these nine floats is the file's layout, 36 bytes in all, and doesn't follow
        // from how MoverBody declares them.
        for (float v : {b.radius, b.height, b.step_height, b.snap_distance, b.steep_step_height,
                        b.min_ground_upness, b.gravity, b.jump_speed, b.swim_depth}) {
            out.f32(v);
        }
        for (float v : m.speeds) out.f32(v);
        for (float v : m.further) out.f32(v);
        out.u8(m.may_fly ? 1 : 0);
    }
    return std::move(out).take();
}

std::vector<std::uint8_t> write_mounts(const formats::MountTable& table) {
    return write_mounts(std::vector<MountEntry>(table.begin(), table.end()));
}

formats::Mount sample_mount(bool may_fly) {
    formats::Mount mount;
    mount.body = MoverBody{0.9f, 2.2f, 0.6f, 0.4f, 0.3f, 0.64f, 20.0f, 7.5f, 1.5f};
    mount.speeds = {14.0f, 4.0f, 3.0f, 2.0f, may_fly ? 24.0f : 1.0f};
    mount.further = {0.0f, -2.0f, 0.5f, 3.0f, 1.25f};
    mount.may_fly = may_fly;
    return mount;
}

formats::MountTable sample_mounts() { return {{3, sample_mount(false)}, {9, sample_mount(true)}}; }

}  // namespace qm::packgen
