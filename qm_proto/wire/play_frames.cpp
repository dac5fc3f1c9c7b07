/*
 * Checks play requests and writes them as JSON, and reads play events back from JSON. Writing
 * starts with check_play_request, so only a request that passed it is serialized, and the finished
 * text is then tested for UTF-8. Reading is driven by the field table of the Record
 * specialization, which must stand before the json::read call that uses it. The functions keep no
 * state between calls, and failures come back as one of the fixed error texts.
 */
#include "qm_proto/wire/play_frames.hpp"

#include <tuple>
#include <utility>
#include <variant>

#include "qm_core/result.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_proto/json/reader.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/wire/player_text.hpp"

// The play event refuses unknown keys. In the array form the first seven values stand even
// where they may be null; the later ones may be left off.
template <>
struct qm::json::Record<qm::wire::PlayEvent> {
    using T = qm::wire::PlayEvent;
    static constexpr std::string_view name = "PlayEvent";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The order here is the order of the array form, so moving or inserting a field changes what a
    // position means. kDefault marks what may be missing. character and trade lack it, yet an
    // object may omit them because they are optional.
    static constexpr auto fields = std::tuple{field("press", &T::press),
                                              field("character", &T::character),
                                              field("characters", &T::characters),
                                              field("items", &T::items),
                                              field("bank_open", &T::bank_open),
                                              field("trade", &T::trade),
                                              field("error", &T::error),
                                              field("work", &T::work, kDefault),
                                              field("coin", &T::coin, kDefault),
                                              field("breath", &T::breath, kDefault),
                                              field("combat", &T::combat, kDefault),
                                              field("skills", &T::skills, kDefault),
                                              field("combat_only", &T::combat_only, kDefault),
                                              field("hp", &T::hp, kDefault)};
};

namespace qm::wire {

namespace {

// A typical request fits without growing.
constexpr std::size_t kRequestBufferBytes = 128;

// Checks UTF-8 here, so a name with broken bytes is refused as a bad name. Chat texts get that
// check only after serialization, under another error.
bool is_character_name(std::string_view name) {
    return text_rules::is_valid_utf8(name) &&
           internal::is_player_text(name, kMaxCharacterNameBytes);
}

bool is_valid_create(const play_intent::Create& c) {
    // Class and faith are both 0 or both set: class 2 with faith 0 compares false with true and is
    // refused.
    const bool chosen_together = (c.class_ == 0) == (c.faith == 0);
    // class_ and faith have no lower bound because 0 means not chosen, while people, form and look
    // start at 1.
    return is_character_name(c.name) && c.class_ <= 6 && c.faith <= 3 && chosen_together &&
           c.people >= 1 && c.people <= 6 && c.form >= 1 && c.form <= 2 && c.look >= 1 &&
           c.look <= 12;
}

bool is_valid_source(const PlayRequest& r) {
    if (r.press == 0) return false;
    switch (r.source) {
        // Sources 0 and 1 must not carry a macro id, not even 0.
        case 0:
        case 1:
            return !r.macro_id.has_value();
        case 3:
            // A macro step may only speak or take a flight.
            return r.macro_id.value_or(0) != 0 &&
                   (std::holds_alternative<play_intent::Say>(r.action) ||
                    std::holds_alternative<play_intent::TakeFlight>(r.action));
        default:
            return false;
    }
}

}  // namespace

// The source is checked before the action, so a request that breaks both rules reports the intent
// error. Actions without a branch below pass unchecked.
Result<void> check_play_request(const PlayRequest& request) {
    if (!is_valid_source(request)) return std::unexpected(kInvalidPlayIntent);
    const PlayIntent& action = request.action;
    if (const auto* create = std::get_if<play_intent::Create>(&action)) {
        if (!is_valid_create(*create)) return std::unexpected(kInvalidCharacterName);
    } else if (const auto* say = std::get_if<play_intent::Say>(&action)) {
        if (!internal::is_player_text(say->text, kMaxChatTextBytes))
            return std::unexpected(kInvalidChatMessage);
    } else if (const auto* whisper = std::get_if<play_intent::Whisper>(&action)) {
        if (!internal::is_player_text(whisper->text, kMaxChatTextBytes) ||
            !internal::is_player_text(whisper->to, kMaxCharacterNameBytes))
            return std::unexpected(kInvalidChatMessage);
    } else if (const auto* offer = std::get_if<play_intent::OfferTrade>(&action)) {
        // 256 items pass and 257 do not; an empty offer is allowed.
        if (offer->items.size() > kMaxTradeItems) return std::unexpected(kTooManyTradeItems);
    }
    return {};
}

Result<std::string> write_play_request(const PlayRequest& request) {
    QM_TRY_VOID(check_play_request(request));
    std::string out;
    out.reserve(kRequestBufferBytes);
    request.serialize(out);
    // The writer copies texts as they stand; bytes that are not UTF-8 make no JSON text.
    if (!text_rules::is_valid_utf8(out)) return std::unexpected(kUnencodablePlayRequest);
    return out;
}

Result<PlayEvent> read_play_event(std::span<const std::uint8_t> payload) {
    // A view over the caller's bytes without a copy, so the payload must stay alive until the read
    // is done.
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    auto event = json::read<PlayEvent>(text, json::ParseOptions{});
    // The reader's own reason is dropped here, so callers cannot tell a syntax error from a
    // missing key.
    if (!event) return std::unexpected(kInvalidPlayEvent);
    return std::move(*event);
}

}  // namespace qm::wire
