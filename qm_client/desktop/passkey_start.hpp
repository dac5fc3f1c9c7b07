#pragma once

// The desktop's passkey starter: one worker thread per ceremony on a security key that the
// starter makes for it, the key kept with the ceremony so that a stop reaches it.

#include <functional>
#include <memory>

#include "qm_client/desktop/app.hpp"
#include "qm_client/front/passkey/authenticator.hpp"

namespace qm::desktop {

using KeyMaker = std::function<std::shared_ptr<passkey::Authenticator>()>;

// Starts `passkey::start_ceremony` on a key from `make_key` for each request.
PasskeyStarter passkey_starter(KeyMaker make_key);

// The program's: the attached security keys through the system's FIDO2 library.
PasskeyStarter security_key_starter();

}  // namespace qm::desktop
