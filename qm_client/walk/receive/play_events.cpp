/*
 * Applies the play, chat, townsfolk and service events the receive step hands over, and refuses
 * requests that never left. A play event passes through in two stages: `entry_candidate` judges it
 * before the play state takes it, and `receive_entry_ground` places the character afterwards.
 * Queued events, refusals and panel changes land in the play state and are dropped when there is
 * none, while speech bubbles belong to the walk and are set either way.
 */
#include "qm_client/walk/receive/play_events.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "qm_client/play/chat.hpp"
#include "qm_client/play/market/market.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_move/text.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::receive {

namespace {

constexpr double kTileMetres = 512.0;

// The new event always gets in; a full queue gives up its front entry for it, reported as a
// refusal of `kind`.
template <typename Queue, typename Item>
void push_bounded(walk::Walk& walk, Queue& queue, Item item, std::size_t kind, std::FILE* err, Instant now) {
    if (queue.size() >= play::kEventQueueLimit) {
        queue.pop_front();
        refuse(walk, kind, "queue full, the oldest event dropped", err, now);
    }
    queue.push_back(std::move(item));
}

}  // namespace

double bubble_seconds(std::size_t characters) {
    // 10 characters give 0.7 s, raised to 1; 30 give 2.1 s; 60 give 4.2 s, cut to 4.
    return std::clamp(static_cast<double>(characters) * 0.07, 1.0, 4.0);
}

std::size_t utf8_characters(std::string_view s) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a sequence,
        // such as a continuation byte.
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // Checking the length against the end first keeps the loop from reading past it. The bytes
        // E2 82 AC count as one; a cut-off E2 82 counts as two, because after a failure only one
        // byte is skipped.
        bool valid = length != 0 && i + length <= s.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        }
        i += valid ? length : 1;
        ++count;
    }
    return count;
}

std::int32_t tile_index(double v) {
    // NaN would slip through both limits below, as its comparisons are false, and converting it to
    // an integer is undefined.
    if (std::isnan(v)) return 0;
    // `floor` and not truncation: -1 m belongs to tile -1, 511 to tile 0 and 512 to tile 1.
    const double t = std::floor(v / kTileMetres);
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(t);
}

std::expected<bool, walk::Stopped> entry_candidate(walk::Walk& walk, const wire::PlayEvent& event) {
    if (!event.character) {
        walk.entry_state.reset();
        return false;
    }
    if (event.character->id <= 0) {
        return std::unexpected(walk::Stopped{std::string(kInvalidPlayEventCharacter), "world_failed"});
    }
    // Has to be asked before the play state takes the event, since afterwards its snapshot could
    // already hold this character.
    return walk.play && !walk.play->snapshot.character;
}

void receive_entry_ground(walk::Walk& walk, const wire::PlayEvent& event, bool candidate, std::FILE* err,
                          Instant now) {
    // The own character is placed by the entry ground accepted first; a play event without a
    // character lets the next entry start afresh.
    if (!candidate || !event.character || walk.entry_state) return;
    const Character& c = *event.character;
    const std::array<double, 3> at{c.position.x, c.position.y, c.position.z};
    walk::EntryState entry;
    entry.start = now;
    entry.position = at;
    entry.character = c.id;
    walk.entry_state = entry;

    const TileKey tile{tile_index(at[0]), tile_index(at[2])};
    // Looked up for the trace line alone; the entry is accepted even if no ground is loaded there.
    bool resident = false;
    std::uint64_t tiles = 0;
    if (const world::WorldRenderer* renderer = walk.world_renderer.get(); renderer && renderer->continent()) {
        const scene::Scene& scene = renderer->continent()->scene;
        resident = scene.ground_height_at(at[0], at[2]).has_value();
        tiles = scene.tiles.size();
    }
    const std::string line = "entry_ground accepted tile=" + move::to_string(tile) +
                             " tile_resident=" + (resident ? "true" : "false") +
                             " resident_tiles=" + std::to_string(tiles) + " coarse=planet_and_continent\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);

    host::release_input(walk, now);
    walk.received.entry_flags = {0, 1, 1};
}

void chat_line(walk::Walk& walk, wire::ChatEvent event, Instant now) {
    // A line with an error gets no bubble but is still passed to the chat panel below.
    if (event.error == 0 && event.channel == ChatKind::Say) {
        const auto duration = std::chrono::duration_cast<Instant::duration>(
            std::chrono::duration<double>(bubble_seconds(utf8_characters(event.text))));
        if (event.press != 0) {
            walk.received.own_bubble_end = now + duration;
        } else if (!event.name.empty()) {
            for (auto& [id, entity] : walk.entities) {
                if (entity.name == event.name) {
                    // Overwrites the end of a bubble still showing, so a short line can end it
                    // earlier than the line before would have.
                    entity.speech_bubble_end = now + duration;
                    break;
                }
            }
        }
    }
    // Comes last because the event is moved away, and the bubble needs its text and name.
    if (walk.play) play::receive_chat_line(*walk.play, std::move(event), now);
}

void townsfolk_event(walk::Walk& walk, wire::TownsfolkEvent event, std::FILE* err, Instant now) {
    if (walk.play) push_bounded(walk, walk.play->townsfolk_events, std::move(event), 11, err, now);
}

void not_sent(walk::Walk& walk, const walk::world_event::NotSent& refused, Instant now) {
    if (!walk.play) return;
    play::Play& p = *walk.play;
    using Kind = walk::world_event::NotSent;
    switch (refused.kind) {
        case Kind::ChatLine:
            play::refuse_chat_line(p, refused.press, Kind::kCode, refused.reason, now);
            break;
        case Kind::TownsfolkRequest:
            townsfolk::refuse_request(p, refused.press, Kind::kCode, refused.reason);
            break;
        // Any kind without a case above lands here, a newly added one included.
        default:
            p.refuse_unsent(refused.press, Kind::kCode, refused.reason, now);
            break;
    }
}

void service_event(walk::Walk& walk, qm::ServicePanel panel) {
    if (walk.play) market::apply_service_event(*walk.play, panel);
}

}  // namespace qm::receive
