/*
 * Turns one resolved combat item into the flat line that the blows presentation takes, or into
 * nothing. The fields that the kinds share are filled first from the item, then a visit over the
 * wire detail overwrites what a kind reads differently, so the order of the two steps matters.
 * Nothing is kept between calls.
 */
#include "qm_client/walk/blows/combat_line.hpp"

#include "qm_core/overloaded.hpp"

namespace qm::blows {

namespace {

namespace cd = wire::combat_detail;

// Ability flag in the low half, index in the high half; no amount word is a weapon act.
std::uint32_t ability_word(const std::optional<std::uint16_t>& amount) {
    // The set low bit keeps ability 0 apart from no ability: 0 gives 1, 4 gives 0x40001, none
    // gives 0.
    return amount ? (std::uint32_t{*amount} << 16) | 1u : 0u;
}

}  // namespace

std::optional<CombatLine> combat_line(const walk::world_event::CombatItem& item) {
    CombatLine line;
    line.kind = item.kind;
    line.actor = item.source;
    line.target = item.target;
    line.seconds = item.seconds.value_or(0.0f);
    const std::optional<std::uint16_t>& word = item.line.amount;
    line.argument = ability_word(word);
    // A return inside a visitor leaves just that lambda, so kinds that show nothing clear this
    // flag and the check after the visit drops the line.
    bool presented = true;
    std::visit(Overloaded{
                   [&](const cd::Kind0& d) { line.state = d.byte; },
                   [&](const cd::Kind1& d) {
                       // flag0 a landed blow, flag1 a heal, flag2 a killing blow.
                       line.argument = d.value24;
                       line.amount = d.value24;
                       line.state = d.byte;
                       line.ability_flag = word ? 1 : 0;
                       line.ability_index = word.value_or(0);
                       // The heal is tested first because a heal need not carry flag0; in the
                       // other order such a heal would be marked as a miss. The killing blow bit
                       // is added on top of either outcome.
                       if (d.flag1) {
                           line.flags |= kHeal;
                       } else if (!d.flag0) {
                           line.flags |= kMissed;
                       }
                       if (d.flag2) line.flags |= kKillingBlow;
                   },
                   [&](const cd::Kind3& d) {
                       line.argument = d.value24;
                       line.amount = d.value24;
                       line.ability_flag = word ? 1 : 0;
                       line.ability_index = word.value_or(0);
                       line.flags = kHeal;
                   },
                   [&](const cd::Kind4& d) {
                       line.state = d.byte;
                       line.flag_word = d.word_a;
                   },
                   [&](const cd::Kind5& d) {
                       // The one losing the effect is named second on the wire.
                       line.state = d.byte;
                       line.actor = item.target;
                       line.target = item.source;
                   },
                   [&](const cd::Kind6& d) {
                       line.amount = d.value24;
                       line.state = d.byte;
                       line.flag_word = d.flag ? 1 : 0;
                   },
                   [&](const cd::Kind7& d) { line.state = d.flag ? 1 : 0; },
                   [&](const cd::Kind9&) {
                       // Here the amount word is passed on as the amount itself, and flag_word
                       // tells a word of 0 from no word.
                       line.flag_word = word ? 1 : 0;
                       line.amount = word.value_or(0);
                   },
                   [&](const cd::Kind10&) {
                       if (!item.area) {
                           presented = false;
                           return;
                       }
                       const walk::world_event::AreaEffect& a = *item.area;
                       line.seconds = a.duration;
                       line.shape = MarkShape{a.x, a.y, a.z, a.radius, a.width, a.heading, a.angle,
                                              static_cast<std::uint8_t>(a.full ? 1 : 0)};
                       // For a ground mark bit 0 says that the shape is full; it is not one of the
                       // blow outcomes.
                       line.flags = a.full ? 1u : 0u;
                   },
                   [&](const cd::Kind12&) { presented = false; },
                   [](const auto&) {},
               },
               item.line.detail);
    if (!presented || line.kind == line_kind::kNone) return std::nullopt;
    return line;
}

}  // namespace qm::blows
