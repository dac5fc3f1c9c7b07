// test-labels: passkey
#include "qm_client/front/passkey/fido2_authenticator.hpp"

#include <gtest/gtest.h>

#include <fido.h>

#include "qm_client/front/passkey/checks.hpp"

namespace qm::passkey {
namespace {

// Four slots are enough for a yes or no. It needs the library initialised, so the test calls
// create() first.
bool key_attached() {
    fido_dev_info_t* list = fido_dev_info_new(4);
    std::size_t found = 0;
    const bool listed = list && fido_dev_info_manifest(list, 4, &found) == FIDO_OK;
    fido_dev_info_free(&list, 4);
    return listed && found > 0;
}

// Without a key the library answers at once, and a cancel with nothing in flight is harmless.
TEST(Fido2Authenticator, WithoutAKeyFailsAtOnce) {
    auto key = Fido2Authenticator::create();
    // No device is open yet, so this just sets the flag.
    key->cancel();
    if (key_attached()) GTEST_SKIP() << "a security key is attached";
    // A cancel stays with its object, so the requests need a fresh one.
    key = Fido2Authenticator::create();
    const Bytes client_data{'{', '}'};
    const std::vector<Bytes> none;
    const std::string rp(game_web_domain());
    bool touched = false;
    AssertionRequest request{.rp_id = rp, .client_data = &client_data, .allowed = &none, .timeout_ms = 1000,
                             .on_touch = [&] { touched = true; }};
    auto answer = key->get_assertion(request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, AuthenticatorError::Kind::Failed);
    EXPECT_EQ(answer.error().text, kNoSecurityKey);

    const Bytes user{1};
    CredentialRequest create{.rp_id = rp, .rp_name = kRelyingPartyName, .user_id = &user, .account_label = "Ana",
                             .client_data = &client_data, .excluded = &none, .timeout_ms = 1000};
    // The same object serves again because the failed call left no key open. This request sets no
    // on_touch, which is allowed.
    auto made = key->make_credential(create);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text, kNoSecurityKey);
    // Opening fails before the touch callback is reached, so the player is not prompted for a key
    // that is not there.
    EXPECT_FALSE(touched);
}

}  // namespace
}  // namespace qm::passkey
