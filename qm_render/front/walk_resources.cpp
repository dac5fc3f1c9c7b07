/*
 * Makes a new surfaceless renderer from another one's device, queue and configuration, then tries
 * to add a globe in steps that each return the set as it stands when their input is absent or
 * unreadable.
 */
#include "qm_render/front/walk_resources.hpp"

#include "qm_formats/chunk_file.hpp"

namespace qm::gpu {

namespace {

// The largest overview: 2049 x 2049 samples of ground, water and four colours (20 bytes),
// and its header.
constexpr std::uint64_t kMaxOverviewBytes = 64 + 20ull * 2049 * 2049;

}  // namespace

std::expected<front::FrontRenderer, std::string> create_walk_front_resources(
    const front::FrontRenderer& renderer, const overview::Planet* planet,
    const std::optional<std::filesystem::path>& packs) {
    auto made = front::FrontRenderer::create_resources(std::nullopt, renderer.device(), renderer.queue(),
                                                       renderer.config(), renderer.adapter_text(),
                                                       renderer.status().adapter_name);
    if (!made) return std::unexpected(std::move(made.error()));
    if (!planet || planet->places.empty() || !packs) return made;
    const std::string name = overview::continent_overview_name(planet->places.front().continent);
    // The limit follows from the widest accepted span: 8 * 255 + 9 = 2049 samples a side.
    const auto bytes = packs::read_bounded_file(*packs / name, kMaxOverviewBytes);
    if (!bytes) return made;
    const auto continent = overview::read_continent_overview(*bytes);
    if (!continent) return made;
    // The globe is built into the new set itself, so a refusal here drops the whole set and hands
    // back only the error.
    if (auto built = made->create_universe_globe(*planet, *continent); !built)
        return std::unexpected(std::move(built.error()));
    return made;
}

}  // namespace qm::gpu
