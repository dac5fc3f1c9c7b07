/*
 * Hands each passkey request to its own ceremony with a key made just for it, and leaves that key
 * and the cancel flag in the caller's worker, so the caller can reach both while the ceremony
 * runs.
 */
#include "qm_client/desktop/passkey_start.hpp"

#include "qm_client/front/passkey/fido2_authenticator.hpp"
#include "qm_client/front/passkey/worker.hpp"

namespace qm::desktop {

PasskeyStarter passkey_starter(KeyMaker make_key) {
    return [make_key = std::move(make_key)](front::PasskeyRequest request, PasskeyWorker& worker,
                                            bool window_available, channel::Sender<front::PasskeyReply> replies,
                                            channel::Sender<front::PasskeyPrompt> prompts) {
        // Without a window the worker answers Unavailable before it touches a key.
        worker.authenticator = window_available ? make_key() : nullptr;
        // The key is stored in the worker before this call, which reads it from there: both refer
        // to the same object.
        passkey::start_ceremony(std::move(request), window_available, std::move(replies), std::move(prompts),
                                worker.authenticator, worker.cancel);
    };
}

PasskeyStarter security_key_starter() {
    return passkey_starter([]() -> std::shared_ptr<passkey::Authenticator> {
        return passkey::Fido2Authenticator::create();
    });
}

}  // namespace qm::desktop
