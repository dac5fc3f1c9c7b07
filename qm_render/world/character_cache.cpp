/*
 * Keeps finished character builds on the GPU and decides which one a character is drawn with.
 * choose_build looks for the wanted build, sends a job when it is absent and falls back to the
 * build last shown; take_builds later receives the result, uploads it and stores it under its key
 * and level, or notes the failure. mark_shown stamps the entry as used in this frame, and evict
 * removes the entries with the oldest stamps. The pending and failed records link the two halves:
 * while a request is in either, it is not sent again.
 */
#include "qm_render/world/character_cache.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "qm_core/result.hpp"

namespace qm::world {

// The character id counts only when the mode is not 0. In mode 0, characters 7 and 9 with the same
// body and appearance compare as equal and share one build. The mode is compared first, so both
// sides follow the same rule by the time ids matter.
std::strong_ordering operator<=>(const CharacterBuildKey& a, const CharacterBuildKey& b) {
    if (auto c = a.mode <=> b.mode; c != 0) return c;
    if (a.mode != 0) {
        if (auto c = a.character_id <=> b.character_id; c != 0) return c;
    }
    if (auto c = a.body <=> b.body; c != 0) return c;
    return a.appearance <=> b.appearance;
}

character::CharacterBuildJob job_of(const CharacterBuildRequest& request) {
    return {.renderer = request.key.mode,
            .entity_key = request.key.character_id,
            .build = request.key.body,
            .gear = request.key.appearance,
            .level = request.level};
}

// Exact inverse of job_of. take_builds relies on it to find the pending request again from the job
// that comes back, so a field added to one has to be added to the other.
CharacterBuildRequest request_of(const character::CharacterBuildJob& job) {
    return {{job.renderer, job.entity_key, job.build, job.gear}, job.level};
}

CacheBounds cache_bounds(bool high_quality) {
    return high_quality ? CacheBounds{3, 300} : CacheBounds{2, 120};
}

namespace {

// A build can only be drawn with its body's skeleton when the body holds the level and every
// bone of the level's list is a bone of the skeleton.
std::optional<std::string> unusable_build(std::span<const character::Body> bodies, const CharacterBuildRequest& request) {
    // The order matters: the body index is checked before the body is read, and the level before
    // its bones. A bone equal to the skeleton's size is already out of range.
    if (request.key.body >= bodies.size()) return std::string(character::kNoCharacterBuild);
    const character::Body& body = bodies[request.key.body];
    if (request.level >= body.levels.size()) return std::string(character::kBodyLevels);
    for (const std::uint8_t bone : body.levels[request.level].bones) {
        if (bone >= body.skeleton.size()) return std::string(character::kLevelUnknownBone);
    }
    return std::nullopt;
}

}  // namespace

// Takes at most `limit` results without waiting, and failed ones count towards the limit as well.
// Each failure adds one line to the intake, and the loop goes on with the next result.
Intake CharacterGpuCache::take_builds(channel::BoundedReceiver<character::CharacterBuildResult>& results,
                                      std::uint32_t limit, std::span<const character::Body> bodies,
                                      const BuildUpload& upload, std::chrono::steady_clock::time_point now) {
    // New bodies may build what the old ones could not; otherwise a failure waits its time.
    if (bodies.data() != failed_with.data() || bodies.size() != failed_with.size()) failed.clear();
    failed_with = bodies;
    // Once a failure is dropped here, choose_build is free to ask for that build again.
    std::erase_if(failed, [&](const auto& f) { return now - f.second >= kFailedBuildRetry; });
    Intake intake;
    while (intake.taken < limit) {
        auto message = results.try_receive();
        if (!message) break;
        ++intake.taken;
        const CharacterBuildRequest request = request_of(message->job);
        // Done before the outcome is looked at, for success and failure alike; a request left in
        // pending would never be sent again.
        pending.erase(request);
        // The worker only answers what was asked, so its level is one of ours.
        check(request.level < kCharacterLevels, "a finished build's level is 0 to 2");
        // Each step runs only if the ones before it succeeded: the worker's outcome, the check
        // against the body, then the upload. An unusable build is thus turned away before it costs
        // any GPU work.
        std::optional<std::string> failure;
        if (!message->outcome) failure = std::string(message->outcome.error());
        if (!failure) failure = unusable_build(bodies, request);
        std::optional<gear::CharacterGpu> uploaded;
        if (!failure) {
            auto set = upload(*message->outcome);
            if (set) uploaded = std::move(*set);
            else failure = std::move(set.error());
        }
        // Levels already stored under the same key stay as they are, so a failed level does not
        // take away one that can be drawn.
        if (failure) {
            failed.insert_or_assign(request, now);
            intake.failures.push_back("character_build_failed mode=" + std::to_string(request.key.mode) +
                                      " character=" + std::to_string(request.key.character_id) +
                                      " body=" + std::to_string(request.key.body) +
                                      " level=" + std::to_string(request.level) + " error=" + *failure);
            continue;
        }
        auto [entry, inserted] = entries.try_emplace(request.key);
        // A new entry gets the current frame, or it could be evicted as the oldest before it was
        // ever drawn. An existing entry keeps its stamp: receiving another level is not a use.
        if (inserted) entry->second.last_used = frame;
        entry->second.levels[request.level] = std::move(uploaded);
    }
    return intake;
}

// Removes whole entries, with all their levels, until at most `bound` remain; 0 empties the cache.
// Entries used in this frame go too if the bound is small enough, and pointers from find into a
// removed entry are no longer valid.
void CharacterGpuCache::evict(std::size_t bound) {
    while (entries.size() > bound) {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->second.last_used < oldest->second.last_used) oldest = it;
        }
        // Copied, because the key inside the entry is gone after the erase and is still needed to
        // drop the last_shown records that name it.
        const CharacterBuildKey key = oldest->first;
        entries.erase(oldest);
        std::erase_if(last_shown, [&](const auto& shown) { return shown.second.key == key; });
    }
}

// Null covers an unknown key, a level out of range and a level not yet built. The pointer refers
// into the cache, so it must not be kept across eviction or the arrival of a new build for that
// slot.
const gear::CharacterGpu* CharacterGpuCache::find(const CharacterBuildKey& key, std::uint64_t level) const {
    const auto entry = entries.find(key);
    if (entry == entries.end() || level >= kCharacterLevels) return nullptr;
    const auto& slot = entry->second.levels[level];
    return slot ? &*slot : nullptr;
}

CharacterByteTotals byte_totals(const CharacterGpuCache& cache, const gpu::CharacterTextures& default_bodies,
                                std::uint64_t continent_texture_bytes, std::uint64_t targets_bytes) {
    CharacterByteTotals totals;
    std::uint64_t cached_buffer = 0;
    std::uint64_t cached_texture = 0;
    for (const auto& [key, entry] : cache.entries) {
        for (const auto& set : entry.levels) {
            if (!set) continue;
            cached_buffer += set->buffer_bytes;
            cached_texture += set->texture_bytes;
            totals.texels += set->texel_count;
        }
    }
    for (const auto& slot : default_bodies.slots) {
        for (const gear::CharacterGpu& set : slot) totals.texels += set.texel_count;
    }
    // Resident bytes add the targets and all textures but leave out the buffer bytes. Of the two
    // last totals, b holds the texture bytes of default and cached sets, and a their buffer bytes.
    totals.resident = targets_bytes + default_bodies.texture_bytes + continent_texture_bytes + cached_texture;
    totals.buffer_bytes_b = default_bodies.texture_bytes + cached_texture;
    totals.buffer_bytes_a = default_bodies.buffer_bytes + cached_buffer;
    return totals;
}

std::uint64_t character_level(const character::CharacterDraw& draw, const DVec3& camera, bool full_detail,
                              std::size_t level_count) {
    if (full_detail) return 0;
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Subtracted before narrowing to float, so large coordinates cancel first and the small
        // difference keeps its precision.
        const float d = static_cast<float>(draw.position[i] - camera[i]);
        sum += d * d;
    }
    const float distance = std::sqrt(sum);
    // Each limit passed adds one level: 12 m is still 0, 20 m is 1, 35 m is still 1 and 40 m is 2.
    // A body with two levels stops at 1, and one without levels gives 0.
    const std::uint64_t level = (distance > 12.0f ? 1u : 0u) + (distance > 35.0f ? 1u : 0u);
    const std::uint64_t last = level_count == 0 ? 0 : level_count - 1;
    return std::min(level, last);
}

ChosenBuild choose_build(CharacterGpuCache& cache, const character::CharacterDraw& draw, std::uint64_t body,
                         const character::Body& body_record, const BuildChoiceInputs& inputs) {
    ChosenBuild chosen;
    chosen.level = character_level(draw, inputs.camera, inputs.full_detail, body_record.levels.size());
    // The ranges are half open: a body equal to `end` is outside.
    const bool geared = std::any_of(inputs.ranges.begin(), inputs.ranges.end(),
                                    [&](const scene::CharacterBuild& r) { return r.start <= body && body < r.end; });
    if (!geared) return chosen;
    const bool bare = std::all_of(draw.gear.begin(), draw.gear.end(), [](std::uint32_t w) { return w == 0; });
    if (bare) {
        // Forgetting the last build keeps an old outfit from reappearing as the fallback when gear
        // is put on again.
        cache.last_shown.erase(draw.entity_key);
        return chosen;
    }
    // Mode 0 makes the key independent of the character, so a build made for another character
    // with the same body and gear is found here.
    const CharacterBuildRequest asked{{0, draw.entity_key, body, draw.gear}, chosen.level};
    if (cache.find(asked.key, asked.level) != nullptr) {
        chosen.cached = asked;
        chosen.exact = true;
        return chosen;
    }
    if (!cache.pending.contains(asked) && !cache.failed.contains(asked) && inputs.jobs != nullptr) {
        // A full queue or an ended worker records nothing; a later frame asks again.
        if (inputs.jobs->try_send(job_of(asked))) cache.pending.insert(asked);
    }
    // The fallback has to be of the same body, whose skeleton it is drawn with, and still be
    // cached. A character moving from level 0 to 1 keeps its level 0 build, with exact false,
    // until level 1 arrives.
    const auto shown = cache.last_shown.find(draw.entity_key);
    if (shown != cache.last_shown.end() && shown->second.key.body == body &&
        cache.find(shown->second.key, shown->second.level) != nullptr) {
        chosen.cached = shown->second;
        chosen.exact = shown->second.level == asked.level && shown->second.key.appearance == asked.key.appearance;
    }
    return chosen;
}

// Has to follow choose_build with no eviction in between, or the entry may be gone and the check
// fails. The stamp makes the entry one of the last to be evicted, and the record becomes the
// character's next fallback.
void mark_shown(CharacterGpuCache& cache, std::uint64_t character_id, const CharacterBuildRequest& shown) {
    cache.last_shown.insert_or_assign(character_id, shown);
    const auto entry = cache.entries.find(shown.key);
    check(entry != cache.entries.end(), "a build chosen this frame is cached");
    entry->second.last_used = cache.frame;
}

}  // namespace qm::world
