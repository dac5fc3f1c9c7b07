/*
 * Defines the intents as small plain structs, gathers them in one variant, and tells the JSON
 * layer how each is spelled. A PlayRequest wraps one chosen intent with the press, tick and source
 * it came from. On serialize, the writer takes the keys from the Record specialisations and the
 * intent's name from the Variant one. A new intent needs four things kept in step: its struct, its
 * place in PlayIntent, its name at the same position in the names array, and a Record.
 */
#pragma once

// The play request: one in-world thing the client asks of the world server on the player's
// behalf. The client only writes it; the wire codec checks it first.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "qm_core/service_kind.hpp"
#include "qm_proto/play/items.hpp"
#include "qm_proto/json/record.hpp"

namespace qm {

namespace play_intent {

// An intent without fields says everything by its type. Two values of it always compare equal, and
// the variant's index is what tells it from the other empty intents.
struct List {
    friend bool operator==(const List&, const List&) = default;
};
struct Create {
    std::string name;
    std::uint8_t people = 0;
    std::uint8_t form = 0;
    std::uint8_t look = 0;
    // The underscore is there because class is a C++ keyword; the JSON key is plain "class".
    std::uint8_t class_ = 0;  // 0 together with faith 0: none chosen
    std::uint8_t faith = 0;
    friend bool operator==(const Create&, const Create&) = default;
};
struct Select {
    std::int64_t character = 0;
    friend bool operator==(const Select&, const Select&) = default;
};
// Has the same shape as Delete but is a separate type, so the two cannot be mixed up in the
// variant and are written under different names.
struct DeleteCheck {
    std::int64_t character = 0;
    friend bool operator==(const DeleteCheck&, const DeleteCheck&) = default;
};
struct Delete {
    std::int64_t character = 0;
    friend bool operator==(const Delete&, const Delete&) = default;
};
struct Logout {
    friend bool operator==(const Logout&, const Logout&) = default;
};
struct Inventory {
    friend bool operator==(const Inventory&, const Inventory&) = default;
};
struct OpenBank {
    friend bool operator==(const OpenBank&, const OpenBank&) = default;
};
// The kind is sent as a lower-case name from the ServiceKind table below, not as a number.
struct OpenService {
    ServiceKind kind = ServiceKind::Bank;
    friend bool operator==(const OpenService&, const OpenService&) = default;
};
struct TakeFlight {
    std::uint16_t destination = 0;
    friend bool operator==(const TakeFlight&, const TakeFlight&) = default;
};
struct CloseBank {
    friend bool operator==(const CloseBank&, const CloseBank&) = default;
};
// Names one item and version as the source, with an amount and a place for it. Merge, by contrast,
// names a second item instead of a place.
struct Split {
    std::int64_t item = 0;
    std::int64_t version = 0;
    std::int64_t quantity = 0;
    Place to;
    friend bool operator==(const Split&, const Split&) = default;
};
// Both items come with their own version. The pairs have the same integer type, so the compiler
// will not notice item and target, or an id and a version, given in the wrong order.
struct Merge {
    std::int64_t item = 0;
    std::int64_t version = 0;
    std::int64_t target = 0;
    std::int64_t target_version = 0;
    friend bool operator==(const Merge&, const Merge&) = default;
};
struct Move {
    std::int64_t item = 0;
    std::int64_t version = 0;
    Place to;
    friend bool operator==(const Move&, const Move&) = default;
};
// Field for field the same as Merge; only the type, and so the written name, separates the two
// requests.
struct Swap {
    std::int64_t item = 0;
    std::int64_t version = 0;
    std::int64_t target = 0;
    std::int64_t target_version = 0;
    friend bool operator==(const Swap&, const Swap&) = default;
};
struct Equip {
    std::int64_t item = 0;
    std::int64_t version = 0;
    Place to;  // in the worn-gear container
    friend bool operator==(const Equip&, const Equip&) = default;
};
// Shares its three fields with Move and Equip. Choosing the right type is what selects the action,
// since the fields alone do not show it.
struct Unequip {
    std::int64_t item = 0;
    std::int64_t version = 0;
    Place to;
    friend bool operator==(const Unequip&, const Unequip&) = default;
};
struct Destroy {
    std::int64_t item = 0;
    std::int64_t version = 0;
    friend bool operator==(const Destroy&, const Destroy&) = default;
};
// The items are bare ids without versions, unlike the item intents above.
struct OfferTrade {
    std::int64_t peer = 0;
    std::vector<std::int64_t> items;
    friend bool operator==(const OfferTrade&, const OfferTrade&) = default;
};
struct ConfirmTrade {
    friend bool operator==(const ConfirmTrade&, const ConfirmTrade&) = default;
};
struct CancelTrade {
    friend bool operator==(const CancelTrade&, const CancelTrade&) = default;
};
// The herb is an unsigned 64-bit id, as are the tree in CutWood and the entity in Target. Items,
// characters and trade peers use signed ones.
struct Harvest {
    std::uint64_t herb = 0;
    friend bool operator==(const Harvest&, const Harvest&) = default;
};
struct CutWood {
    std::uint64_t tree = 0;
    friend bool operator==(const CutWood&, const CutWood&) = default;
};
struct Say {
    std::string text;
    friend bool operator==(const Say&, const Say&) = default;
};
// Here the recipient is text, while the field of the same name in Split, Move, Equip and Unequip
// is a Place.
struct Whisper {
    std::string to;  // the character's name
    std::string text;
    friend bool operator==(const Whisper&, const Whisper&) = default;
};
struct Wake {
    friend bool operator==(const Wake&, const Wake&) = default;
};
struct Target {
    // An entity of 0 is still a value and does not clear anything; only an empty optional does.
    std::optional<std::uint64_t> entity;  // none clears the target
    friend bool operator==(const Target&, const Target&) = default;
};
// One intent covers both directions: on is true to start and false to stop, and false is the
// default.
struct Attack {
    bool on = false;
    friend bool operator==(const Attack&, const Attack&) = default;
};
struct Ability {
    std::uint8_t slot = 0;  // position in the combat state's abilities
    friend bool operator==(const Ability&, const Ability&) = default;
};

}  // namespace play_intent

using PlayIntent =
    std::variant<play_intent::List, play_intent::Create, play_intent::Select,
                 play_intent::DeleteCheck, play_intent::Delete, play_intent::Logout,
                 play_intent::Inventory, play_intent::OpenBank, play_intent::OpenService,
                 play_intent::TakeFlight, play_intent::CloseBank, play_intent::Split,
                 play_intent::Merge, play_intent::Move, play_intent::Swap, play_intent::Equip,
                 play_intent::Unequip, play_intent::Destroy, play_intent::OfferTrade,
                 play_intent::ConfirmTrade, play_intent::CancelTrade, play_intent::Harvest,
                 play_intent::CutWood, play_intent::Say, play_intent::Whisper, play_intent::Wake,
                 play_intent::Target, play_intent::Attack, play_intent::Ability>;

// A default-built request is not ready to send: its press is 0, and its action is List, because a
// variant starts out holding its first alternative.
struct PlayRequest {
    std::uint32_t press = 0;                // never 0 in a request that is sent
    std::uint32_t after = 0;                // latest own movement tick known at the press
    std::uint8_t source = 0;                // 0 or 1: panels, HUD, world input; 3: a macro step
    // Goes together with source: set it when source is 3 and leave it empty for 0 or 1. The type
    // does not tie the two fields together, so whoever fills in the request has to.
    std::optional<std::uint32_t> macro_id;  // present exactly for a macro step
    PlayIntent action;

    // Appends the compact JSON text. The texts must be valid UTF-8; the wire codec checks
    // the request before it calls this.
    void serialize(std::string& out) const;
};

}  // namespace qm

template <>
struct qm::json::Enum<qm::ServiceKind> {
    // The names carry no link to the enumerators but their position, so this list must keep the
    // order in which ServiceKind numbers its kinds.
    static constexpr std::array<std::string_view, 5> names{"bank", "flight", "mailbox",
                                                           "auctioneer", "shrine"};
};

// Ties each alternative of PlayIntent to its written name by position: OpenService, for example,
// is index 8 in both lists.
template <>
struct qm::json::Variant<qm::PlayIntent> {
    static constexpr std::string_view name = "PlayIntent";
    // With external tagging the name stands outside the intent's own fields, so no intent needs a
    // field that repeats its kind.
    static constexpr Tagging tagging = Tagging::external;
    // Keep the order of PlayIntent. The static_assert in play_request.cpp compares only the
    // counts, so two swapped names would compile and send one intent under the other's name.
    // Raising 29 without adding a name also compiles, and leaves the last name empty.
    static constexpr std::array<std::string_view, 29> names{
        "List",       "Create",       "Select",      "DeleteCheck", "Delete",    "Logout",
        "Inventory",  "OpenBank",     "OpenService", "TakeFlight",  "CloseBank", "Split",
        "Merge",      "Move",         "Swap",        "Equip",       "Unequip",   "Destroy",
        "OfferTrade", "ConfirmTrade", "CancelTrade", "Harvest",     "CutWood",   "Say",
        "Whisper",    "Wake",         "Target",      "Attack",      "Ability"};
};

// Generates the Record of an intent that has no fields, with #T turning the type's name into its
// string. The semicolon after each use ends the struct definition.
#define QM_UNIT_INTENT(T)                            \
    template <>                                      \
    struct qm::json::Record<qm::play_intent::T> {    \
        static constexpr std::string_view name = #T; \
        static constexpr auto fields = std::tuple{}; \
    }
// Only for intents without members. If one of these gains a member, replace its line with a full
// Record: the empty tuple would still compile, and the new member would never be written.
QM_UNIT_INTENT(List);
QM_UNIT_INTENT(Logout);
QM_UNIT_INTENT(Inventory);
QM_UNIT_INTENT(OpenBank);
QM_UNIT_INTENT(CloseBank);
QM_UNIT_INTENT(ConfirmTrade);
QM_UNIT_INTENT(CancelTrade);
QM_UNIT_INTENT(Wake);
#undef QM_UNIT_INTENT

template <>
struct qm::json::Record<qm::play_intent::Create> {
    using T = qm::play_intent::Create;
    static constexpr std::string_view name = "Create";
    // The tuple's order is the order of the keys in the text. The play request records set no
    // unknown_keys, unlike the movement records, which are read as well as written.
    static constexpr auto fields =
        std::tuple{field("name", &T::name), field("people", &T::people), field("form", &T::form),
                   field("look", &T::look), field("class", &T::class_),  field("faith", &T::faith)};
};

template <>
struct qm::json::Record<qm::play_intent::Select> {
    static constexpr std::string_view name = "Select";
    // Written in full instead of through an alias, as in the other records with a single field.
    static constexpr auto fields =
        std::tuple{field("character", &qm::play_intent::Select::character)};
};

template <>
struct qm::json::Record<qm::play_intent::DeleteCheck> {
    static constexpr std::string_view name = "DeleteCheck";
    static constexpr auto fields =
        std::tuple{field("character", &qm::play_intent::DeleteCheck::character)};
};

template <>
struct qm::json::Record<qm::play_intent::Delete> {
    static constexpr std::string_view name = "Delete";
    static constexpr auto fields =
        std::tuple{field("character", &qm::play_intent::Delete::character)};
};

template <>
struct qm::json::Record<qm::play_intent::OpenService> {
    static constexpr std::string_view name = "OpenService";
    // The value goes through the Enum table for ServiceKind, so a default OpenService has the kind
    // "bank".
    static constexpr auto fields = std::tuple{field("kind", &qm::play_intent::OpenService::kind)};
};

template <>
struct qm::json::Record<qm::play_intent::TakeFlight> {
    static constexpr std::string_view name = "TakeFlight";
    static constexpr auto fields =
        std::tuple{field("destination", &qm::play_intent::TakeFlight::destination)};
};

template <>
struct qm::json::Record<qm::play_intent::Split> {
    using T = qm::play_intent::Split;
    static constexpr std::string_view name = "Split";
    // The destination is a Place, a nested value that is written by its own JSON description.
    static constexpr auto fields =
        std::tuple{field("item", &T::item), field("version", &T::version),
                   field("quantity", &T::quantity), field("to", &T::to)};
};

template <>
struct qm::json::Record<qm::play_intent::Merge> {
    using T = qm::play_intent::Merge;
    static constexpr std::string_view name = "Merge";
    // The key order keeps each id next to its version: the item's pair first, then the target's.
    static constexpr auto fields =
        std::tuple{field("item", &T::item), field("version", &T::version),
                   field("target", &T::target), field("target_version", &T::target_version)};
};

template <>
struct qm::json::Record<qm::play_intent::Move> {
    using T = qm::play_intent::Move;
    static constexpr std::string_view name = "Move";
    // Equip and Unequip list the same three keys. A change to how a moved item is described has to
    // be made in all three records.
    static constexpr auto fields =
        std::tuple{field("item", &T::item), field("version", &T::version), field("to", &T::to)};
};

template <>
struct qm::json::Record<qm::play_intent::Swap> {
    using T = qm::play_intent::Swap;
    static constexpr std::string_view name = "Swap";
    // Repeats the keys of Merge on purpose of the type alone: each struct needs its own
    // specialisation, even when the fields match.
    static constexpr auto fields =
        std::tuple{field("item", &T::item), field("version", &T::version),
                   field("target", &T::target), field("target_version", &T::target_version)};
};

template <>
struct qm::json::Record<qm::play_intent::Equip> {
    using T = qm::play_intent::Equip;
    static constexpr std::string_view name = "Equip";
    static constexpr auto fields =
        std::tuple{field("item", &T::item), field("version", &T::version), field("to", &T::to)};
};

template <>
struct qm::json::Record<qm::play_intent::Unequip> {
    using T = qm::play_intent::Unequip;
    static constexpr std::string_view name = "Unequip";
    static constexpr auto fields =
        std::tuple{field("item", &T::item), field("version", &T::version), field("to", &T::to)};
};

template <>
struct qm::json::Record<qm::play_intent::Destroy> {
    using T = qm::play_intent::Destroy;
    static constexpr std::string_view name = "Destroy";
    static constexpr auto fields =
        std::tuple{field("item", &T::item), field("version", &T::version)};
};

template <>
struct qm::json::Record<qm::play_intent::OfferTrade> {
    using T = qm::play_intent::OfferTrade;
    static constexpr std::string_view name = "OfferTrade";
    // The vector becomes a JSON array of ids in the order they were added.
    static constexpr auto fields = std::tuple{field("peer", &T::peer), field("items", &T::items)};
};

template <>
struct qm::json::Record<qm::play_intent::Harvest> {
    static constexpr std::string_view name = "Harvest";
    // These ids can use all 64 bits. A reader that keeps JSON numbers as doubles would lose digits
    // above 2 to the 53rd, so both ends need integer parsing.
    static constexpr auto fields = std::tuple{field("herb", &qm::play_intent::Harvest::herb)};
};

template <>
struct qm::json::Record<qm::play_intent::CutWood> {
    static constexpr std::string_view name = "CutWood";
    static constexpr auto fields = std::tuple{field("tree", &qm::play_intent::CutWood::tree)};
};

template <>
struct qm::json::Record<qm::play_intent::Say> {
    static constexpr std::string_view name = "Say";
    static constexpr auto fields = std::tuple{field("text", &qm::play_intent::Say::text)};
};

template <>
struct qm::json::Record<qm::play_intent::Whisper> {
    using T = qm::play_intent::Whisper;
    static constexpr std::string_view name = "Whisper";
    // Both strings are free text and must be valid UTF-8 by the time serialize runs.
    static constexpr auto fields = std::tuple{field("to", &T::to), field("text", &T::text)};
};

// A none entity is written as null: it clears the target.
template <>
struct qm::json::Record<qm::play_intent::Target> {
    static constexpr std::string_view name = "Target";
    // There is no kOmitNone here, in contrast to macro_id in PlayRequest, so the key stays in the
    // text even when no entity is set.
    static constexpr auto fields = std::tuple{field("entity", &qm::play_intent::Target::entity)};
};

template <>
struct qm::json::Record<qm::play_intent::Attack> {
    static constexpr std::string_view name = "Attack";
    // The field has no option, so false is spelled out too; it is a request in its own right, not
    // an absent value.
    static constexpr auto fields = std::tuple{field("on", &qm::play_intent::Attack::on)};
};

template <>
struct qm::json::Record<qm::play_intent::Ability> {
    static constexpr std::string_view name = "Ability";
    static constexpr auto fields = std::tuple{field("slot", &qm::play_intent::Ability::slot)};
};

// Without a macro the "macro_id" key is left out, never written as null.
template <>
struct qm::json::Record<qm::PlayRequest> {
    using T = qm::PlayRequest;
    static constexpr std::string_view name = "PlayRequest";
    // kOmitNone applies to macro_id alone. The action comes last and is written through the
    // Variant table, which picks the name and then the Record of the intent held.
    static constexpr auto fields = std::tuple{
        field("press", &T::press), field("after", &T::after), field("source", &T::source),
        field("macro_id", &T::macro_id, kOmitNone), field("action", &T::action)};
};
