// test-labels: blows
#include "qm_client/walk/blows/combat_line.hpp"

#include <gtest/gtest.h>

#include "qm_client/walk/session/combat_lines.hpp"

namespace qm::blows {
namespace {

namespace cd = wire::combat_detail;
namespace we = walk::world_event;

// The alternative's index in the variant serves both as the wire kind and as the index into the
// session's kind table, so the expected kinds below also check that table and variant stay in
// step. Source and target differ so that a swap shows.
we::CombatItem item_of(wire::CombatDetail detail, std::optional<std::uint16_t> amount = std::nullopt) {
    we::CombatItem item;
    const std::size_t wire_kind = detail.index();
    item.kind = session::kCombatItemKinds[wire_kind];
    item.source = 5;
    item.target = 6;
    item.line.kind = static_cast<std::uint8_t>(wire_kind);
    item.line.amount = amount;
    item.line.detail = std::move(detail);
    return item;
}

// The amount word goes to the ability fields while the number shown comes from the detail: the
// ability hit has word 3 and value 40, and must give index 3 and amount 40.
TEST(CombatLines, BlowResultsCarryAmountAbilityAndOutcome) {
    const struct {
        const char* name;
        wire::CombatDetail detail;
        std::optional<std::uint16_t> amount;
        std::uint32_t flags;
        std::uint16_t ability_flag;
        std::uint16_t ability_index;
    } cases[] = {
        {"weapon hit", cd::Kind1{40, 90, true, false, false}, std::nullopt, 0, 0, 0},
        {"ability hit", cd::Kind1{40, 90, true, false, false}, 3, 0, 1, 3},
        {"miss", cd::Kind1{0, 90, false, false, false}, std::nullopt, kMissed, 0, 0},
        {"heal", cd::Kind1{40, 90, false, true, false}, std::nullopt, kHeal, 0, 0},
        {"killing blow", cd::Kind1{40, 1, true, false, true}, std::nullopt, kKillingBlow, 0, 0},
        {"heal of its own kind", cd::Kind3{40}, std::nullopt, kHeal, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CombatLine> line = combat_line(item_of(c.detail, c.amount));
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->kind, line_kind::kBlow);
        EXPECT_EQ(line->actor, 5u);
        EXPECT_EQ(line->target, 6u);
        // The Kind3 case holds no Kind1, so std::get would throw for it; its 40 is written out
        // instead.
        EXPECT_EQ(line->amount, std::get_if<cd::Kind3>(&c.detail) ? 40u : std::get<cd::Kind1>(c.detail).value24);
        EXPECT_EQ(line->flags, c.flags);
        EXPECT_EQ(line->ability_flag, c.ability_flag);
        EXPECT_EQ(line->ability_index, c.ability_index);
    }
}

TEST(CombatLines, OtherKindsKeepTheirWordsAndTheirActors) {
    // An announced ability swing names its skill in the argument's high half.
    we::CombatItem swing = item_of(cd::Kind0{12}, 4);
    swing.seconds = 0.6f;
    const CombatLine s = *combat_line(swing);
    EXPECT_EQ(s.kind, line_kind::kSwing);
    EXPECT_EQ(s.argument, (4u << 16) | 1u);
    // The seconds pass through without arithmetic, so exact float equality holds.
    EXPECT_EQ(s.seconds, 0.6f);

    // The one that loses an effect is named second on the wire.
    const CombatLine removed = *combat_line(item_of(cd::Kind5{14}));
    EXPECT_EQ(removed.kind, line_kind::kEffectRemoved);
    EXPECT_EQ(removed.actor, 6u);
    EXPECT_EQ(removed.target, 5u);
    EXPECT_EQ(removed.state, 14);

    const CombatLine heal = *combat_line(item_of(cd::Kind6{25, 200, true}));
    EXPECT_EQ(heal.kind, line_kind::kAmount);
    EXPECT_EQ(heal.amount, 25u);
    EXPECT_EQ(heal.flag_word, 1);

    // The word 2 arrives as the amount with flag_word 1; without a word the flag falls to 0.
    const CombatLine finished = *combat_line(item_of(cd::Kind9{}, 2));
    EXPECT_EQ(finished.kind, line_kind::kCastFinish);
    EXPECT_EQ(finished.flag_word, 1);
    EXPECT_EQ(finished.amount, 2u);
    EXPECT_EQ(combat_line(item_of(cd::Kind9{}))->flag_word, 0);

    we::CombatItem area = item_of(cd::Kind10{});
    // The first number is the duration, which ends up in seconds. The other eight become the
    // mark's shape in the same order, with the closing false turned into 0.
    area.area = we::AreaEffect{3.0f, 1.0f, 2.0f, 3.0f, 4.0f, 0.5f, 16384, 90, false};
    const CombatLine mark = *combat_line(area);
    EXPECT_EQ(mark.kind, line_kind::kGroundMark);
    EXPECT_EQ(mark.seconds, 3.0f);
    EXPECT_EQ(mark.shape, (MarkShape{1.0f, 2.0f, 3.0f, 4.0f, 0.5f, 16384, 90, 0}));

    // A place line and an area without its shape present nothing.
    EXPECT_FALSE(combat_line(item_of(cd::Kind12{})).has_value());
    EXPECT_FALSE(combat_line(item_of(cd::Kind10{})).has_value());
    // Kind13 has no handler of its own and falls to the catch-all visitor, so it keeps the shared
    // fields and still yields a line.
    EXPECT_EQ(combat_line(item_of(cd::Kind13{}))->kind, line_kind::kAlert);
}

}  // namespace
}  // namespace qm::blows
