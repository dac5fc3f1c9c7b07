// test-labels: core
#include "qm_core/failure.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Covers a failure without a cause, then a chain three deep whose short text stays that of the
// outermost.
TEST(Failure, FullTextPutsEveryCauseAfterItsOwnTextOnOneLine) {
    const Failure alone = Failure::of("pack has no continent.bin");
    EXPECT_EQ(alone.full_text(), "pack has no continent.bin");
    EXPECT_EQ(alone.cause, nullptr);

    const Failure nested = Failure::with_cause(
        "world could not load",
        Failure::with_cause("scene",
                            Failure::from_error(std::make_error_code(std::errc::io_error))));
    EXPECT_EQ(nested.text, "world could not load");
    // The tail comes from the same error code, because the wording of system messages belongs to
    // the library and can differ.
    EXPECT_EQ(nested.full_text(), "world could not load: scene: " +
                                      std::make_error_code(std::errc::io_error).message());
}

}  // namespace
}  // namespace qm
