// test-labels: walk_input
#include "qm_client/walk/input/macro_entries.hpp"

#include <gtest/gtest.h>

#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

// The gate is 0 unless a test passes one, so a nonzero last field in a StepValue below can be
// traced to the step that set it.
MacroAction step(MacroAction::Command command, std::uint8_t gate = 0) { return MacroAction{std::move(command), gate}; }

// Step numbers run on across the rules of one row: the single rule takes 0 and the sequence's
// three steps take 1 to 3. With one row, step 4 and row 1 both lie past the end and give nothing.
TEST(MacroEntriesTest, StepValuesCountTheRulesStepsInOrder) {
    MacroRecord record;
    record.rules.push_back(MacroRule{{}, MacroRule::Single{step(MacroAction::Say{"hello"}, 1)}});
    record.rules.push_back(MacroRule{
        {}, MacroRule::Sequence{{step(MacroAction::Ability{3}), step(MacroAction::Flight{12}), step(MacroAction::Attack{})}}});
    const std::vector<MacroRow> rows{MacroRow{record, 1, 5, false}};
    EXPECT_EQ(macro_step_value(0, 0, rows), (StepValue{2, std::string("hello"), 1}));
    EXPECT_EQ(macro_step_value(0, 1, rows), (StepValue{6, std::uint8_t{3}, 0}));
    EXPECT_EQ(macro_step_value(0, 2, rows), (StepValue{3, std::uint16_t{12}, 0}));
    EXPECT_EQ(macro_step_value(0, 3, rows), (StepValue{5, std::monostate{}, 0}));
    EXPECT_FALSE(macro_step_value(0, 4, rows).has_value());
    EXPECT_FALSE(macro_step_value(1, 0, rows).has_value());
}

// The number has its top bit set, so it must come back unchanged as an unsigned value.
TEST(MacroEntriesTest, AStoredEntryDecodesWithItsNumberOrNotAtAll) {
    const auto decoded = decode_macro_entry(0x8000'0002u, walk_testing::macro_copy("Charge"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->first.name, "Charge");
    EXPECT_EQ(decoded->second, 0x8000'0002u);
    EXPECT_FALSE(decode_macro_entry(1, walk_testing::text_copy("not a macro")).has_value());
}

}  // namespace
}  // namespace qm::walk
