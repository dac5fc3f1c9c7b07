#pragma once

// qm_client/front/passkey holds the passkey ceremonies: the worker, its checks and CBOR, the PIN,
// and the security keys through libfido2.
//
// The passkey worker: one thread per ceremony. It checks the challenge, asks the security
// key (through the player for a PIN when the key wants one), checks the key's answer and
// sends exactly one reply, a proof or a failure kind.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "qm_client/front/passkey/authenticator.hpp"
#include "qm_client/front/records.hpp"
#include "qm_core/channel.hpp"
#include "qm_proto/login/login_request.hpp"
#include "qm_proto/login/sign_in_value.hpp"

namespace qm::passkey {

struct PasskeyJob {
    bool window_available = false;  // the desktop has a window to show the prompts in
    channel::Sender<front::PasskeyReply> reply;
    sign_in_value::SignInChallenge challenge;
    std::shared_ptr<std::atomic<bool>> cancel;  // also held by the desktop
    std::shared_ptr<Authenticator> authenticator;
    channel::Sender<front::PasskeyPrompt> prompts;
    std::uint64_t expires_at = 0;  // the flow's, Unix seconds
    std::uint64_t request = 0;
};

// Why a ceremony ended without a proof; the text never leaves the worker.
struct CeremonyError {
    front::PasskeyFailure kind = front::PasskeyFailure::Unavailable;
    std::string text;
};

// The ceremony itself, with the clock read as whole Unix seconds.
std::expected<sign_in_value::SignInProof, CeremonyError> run_ceremony(PasskeyJob& job, std::uint64_t now);

// The thread's body: runs the ceremony and sends its one reply.
void worker_main(PasskeyJob job);

// What the desktop keeps of the ceremony in flight.
struct Ceremony {
    std::uint64_t request = 0;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<Authenticator> authenticator;

    // The front no longer waits: the worker answers Cancelled.
    void stop() const;
};

// Starts a worker thread for the front's passkey request; it stops when `cancel` is set (a
// fresh flag when none is given).
Ceremony start_ceremony(front::PasskeyRequest request, bool window_available,
                        channel::Sender<front::PasskeyReply> replies,
                        channel::Sender<front::PasskeyPrompt> prompts,
                        std::shared_ptr<Authenticator> authenticator,
                        std::shared_ptr<std::atomic<bool>> cancel = nullptr);

}  // namespace qm::passkey
