#include "qm_client/desktop/offline.hpp"

#include <string>

#include "qm_client/desktop/config.hpp"
#include "qm_client/desktop/start_up.hpp"
#include "qm_client/settings/settings_file.hpp"
#include "qm_client/walk/start.hpp"

namespace qm::desktop {

namespace {

void write_line(std::FILE* err, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), err);
    std::fputc('\n', err);
    std::fflush(err);
}

}  // namespace

std::expected<walk::WalkEntry, Error> offline_walk_entry(const DesktopOptions& options) {
    auto packs = packs_folder(options.packs);
    if (!packs) return std::unexpected(Error{std::string(kNoPacksFolder), {}});
    auto bindings = settings::walk_bindings();
    if (!bindings) return std::unexpected(Error{std::move(bindings.error()), {}});
    walk::WalkEntry entry;
    entry.packs_folder = std::move(*packs);
    entry.walk_bindings = std::move(*bindings);
    entry.offline = walk::OfflineStart{0, 0.0f, kOfflineStartHeight, kOfflineStartZ, 0.0f};
    return entry;
}

std::optional<walk::Stopped> offline_frame(walk::Walk& walk) {
    if (!walk.events_rx) return std::nullopt;
    while (auto event = walk.events_rx->try_receive()) {
        if (auto* stopped = std::get_if<walk::Stopped>(&*event)) return std::move(*stopped);
        if (const auto* phase = std::get_if<walk::world_event::Phase>(&*event)) walk.phase = phase->phase;
    }
    // Every sender gone without a stop: the session thread is over.
    if (walk.events_rx->try_receive().error() == channel::ReceiveError::closed) {
        return walk::Stopped{"", "world_failed"};
    }
    return std::nullopt;
}

std::expected<void, Error> run_offline(const DesktopOptions& options, std::FILE* err, const OfflineLoop& loop) {
    auto entry = offline_walk_entry(options);
    if (!entry) return std::unexpected(entry.error());
    walk::Walk walk = walk::Walk::create(std::move(*entry), err);
    walk::replace_macro_book(walk, std::nullopt, settings::AccountCopy{});
    walk::start(walk);
    if (walk.loading_failure) {
        write_line(err, std::string(kWorldCouldNotStart) + *walk.loading_failure);
        return std::unexpected(Error{*walk.loading_failure, {}});
    }
    for (std::uint64_t frames = 0; !options.exit_after_frames || frames < *options.exit_after_frames; ++frames) {
        if (auto stopped = offline_frame(walk)) {
            write_line(err, std::string(kWorldEnded) + walk::to_string(*stopped));
            return {};
        }
        loop.sleep(kOfflineFramePeriod);
    }
    return {};
}

}  // namespace qm::desktop
