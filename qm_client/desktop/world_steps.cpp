/*
 * Fills the step table with the program's real walk, renderer and pack sync functions, and
 * converts records between the walk's forms and the front's. The table's entries hold no state of
 * their own: each call works on the presenter and walk passed to it, while the ticket job's
 * factory carries its own request. The surface steps act only on a walk that holds a world
 * renderer.
 */
#include "qm_client/desktop/world_steps.hpp"

#include <utility>

#include "qm_client/desktop/app.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_net/packs.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::desktop {

WorldError world_error(const walk::Stopped& stopped) {
    WorldError out;
    // A stop with label "world_session_ended" and no detail gives that label as both message and
    // status key. With an empty label the key stays unset.
    out.error.message = stopped.detail.empty() ? std::string(stopped.label) : stopped.detail;
    if (!stopped.label.empty()) out.status_key = std::string(stopped.label);
    return out;
}

world_client::TicketSource ticket_source(const std::optional<front::EntryProgress::Ready>& ready,
                                         world_client::TicketFactory job) {
    // Without a finished entry check the source starts with no stored ticket and has only the job
    // to get one from.
    std::optional<world_client::WorldTicket> stored;
    if (ready) stored = world_client::WorldTicket{ready->ticket, ready->stamp, ready->ready_at, ready->world};
    return world_client::TicketSource(std::move(stored), std::move(job));
}

WorldSteps system_world_steps() {
    WorldSteps steps;
    steps.new_walk = [](walk::WalkEntry entry, std::FILE* err) { return walk::Walk::create(std::move(entry), err); };
    steps.create_world_renderer = [](FramePresenter& renderer, bool desktop_tier) {
        return renderer.create_world_renderer(desktop_tier);
    };
    steps.start = [](walk::Walk& walk, walk::WorldRendererBox renderer) { walk::start(walk, std::move(renderer)); };
    steps.frame = [](walk::Walk& walk, bool drawing, const walk::FrameIo& io) {
        return walk::frame(walk, drawing, io);
    };
    steps.receive = [](walk::Walk& walk, std::FILE* out) { return receive::apply_world_events(walk, out); };
    steps.release_input = [](walk::Walk& walk) { host::release_input(walk); };
    steps.readiness = [](const walk::Walk& walk) {
        const world::WorldRenderer* renderer = walk.world_renderer.get();
        // The null test comes first, so the continent is never asked of an absent renderer; both
        // flags are then false.
        return WorldReadiness{renderer != nullptr, renderer != nullptr && renderer->continent() != nullptr};
    };
    steps.lend_surface = [](FramePresenter& renderer, walk::Walk& walk) {
        return walk.world_renderer && renderer.lend_surface_to_world(*walk.world_renderer);
    };
    steps.take_back_surface =
        [](FramePresenter& renderer, walk::Walk& walk) -> std::optional<std::array<std::uint32_t, 2>> {
        if (!walk.world_renderer) return std::nullopt;
        return renderer.take_back_surface(*walk.world_renderer);
    };
    // The factory owns the request and does not change it, so each call starts a sync from the
    // same sign-in, folder and world. The empty last field leaves the progress callback unset.
    steps.ticket_job = [](TicketJob job) -> world_client::TicketFactory {
        // The flag does not change how a ticket is fetched.
        return [request = packs::PackSyncRequest{std::move(job.config), std::move(job.session_token),
                                                 std::move(job.packs_folder), std::move(job.world), {}}] {
            return packs::start_sync(request);
        };
    };
    return steps;
}

}  // namespace qm::desktop
