// test-labels: world_thread
#include "qm_net/world_client/pinned_roots.hpp"

#include <gtest/gtest.h>

#include "qm_core/result.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"

namespace qm::world_client {
namespace {

// Stops the test through qm::check when the file cannot be read or does not hold exactly one
// certificate, so the index below has its element.
net::Certificate only(const std::filesystem::path& path) {
    auto list = net::read_pem_certificates(path);
    qm::check(list && list->size() == 1, "one test certificate");
    return (*list)[0];
}

TEST(PinnedRoots, EachRootOnlyInItsOwnRoleAndNoRootWithoutPins) {
    auto pki = net::testing::TestPki::create();
    ASSERT_TRUE(pki.has_value());
    const auto a = only(pki->root_a);
    const auto b = only(pki->root_b);
    const auto other = only(pki->root_unpinned);
    const PinnedRoots pins = testing::test_pins(*pki);
    struct Case {
        const char* name;
        // The cases only refer to the certificates, so a, b and other must outlive the table.
        const net::Certificate& active;
        const net::Certificate& backup;
        std::optional<PinnedRoots> pins;
        bool accepted;
    };
    // Swapped roots are both pinned, yet the active one is compared with Root A alone and fails.
    // Root A twice passes that first comparison and fails at the backup, so both comparisons are
    // exercised.
    const Case cases[] = {
        {"in their roles", a, b, pins, true},
        {"swapped", b, a, pins, false},
        {"Root A twice", a, a, pins, false},
        {"an unpinned active root", other, b, pins, false},
        {"a build without pins", a, b, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_pinned(c.active, c.backup, c.pins);
        EXPECT_EQ(checked.has_value(), c.accepted);
        if (!checked) {
            // Every refusal carries the same text, whichever root failed and also without pins.
            EXPECT_EQ(checked.error().text, kPinnedRootsOnly);
        }
    }
    // The digest is of the DER bytes.
    EXPECT_EQ(root_digest(a), pins.root_a);
}

}  // namespace
}  // namespace qm::world_client
