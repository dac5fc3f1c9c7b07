#pragma once

// The records the front holds and hands out: the started flow, the requests and token
// changes the shell carries out, the status saved under the update check, the world entry
// request, and the answers of the passkey worker and the browser hand-off listener.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "qm_client/front/clock.hpp"
#include "qm_client/front/offline_start.hpp"
#include "qm_client/front/pack_threads.hpp"
#include "qm_client/front/passkey/pin.hpp"
#include "qm_client/front/vocabulary.hpp"
#include "qm_core/channel.hpp"
#include "qm_net/client_config.hpp"
#include "qm_proto/login/login_request.hpp"
#include "qm_proto/login/sign_in_value.hpp"

namespace qm::front {

// The flow the login server started and the front still has to finish.
struct PendingFlow {
    std::string flow_id;
    std::string state;  // the browser flow's state; empty for every other method
    MethodName method;
};

// What the front asks the platform shell to do.
struct TextEntryRequest {
    std::string prompt;  // already looked up
    std::string text;    // the field's current text
    std::uint64_t number = 0;
    std::uint8_t field = 0;
};
struct PasskeyRequest {
    sign_in_value::SignInChallenge challenge;
    std::uint64_t number = 0;
    std::uint64_t expires_at = 0;  // the flow's, Unix seconds
};
using PlatformRequest = std::variant<TextEntryRequest, PasskeyRequest>;

// A change of the stored device token, applied by the shell after each event.
struct DeviceTokenChange {
    struct Store {
        std::string token;  // a device token
    };
    struct Delete {};
    std::variant<Store, Delete> value;
};

// The status screen as it was when the update check took it over.
struct SavedStatus {
    std::optional<std::uint32_t> queue_position;
    std::string status_key;
    float progress = 0;
    bool outcome = false;
};

// Everything the shell starts the world session with: the world's configuration (whose
// server the ticket's address replaces), the packs folder with the hello's flag, the sign-in
// configuration and session that fetch later tickets, and the ticket the entry check got, if
// any. An offline start names where on the local planet pack the walk begins.
struct WorldEntryRequest {
    net::ClientConfig world_config;
    std::filesystem::path packs_folder;
    net::ClientConfig signin_config;
    std::string session_token;
    std::optional<EntryProgress::Ready> ready;
    std::uint8_t entry_flag = 0;
    std::optional<walk::OfflineStart> offline;
    // An offline walk only: the built-in movement scenario it runs, and the steps of the
    // scripted input beside it (none: as many as the scenario takes).
    std::optional<std::string> movement_scenario;
    std::optional<std::uint32_t> scripted_steps;
};

// The passkey worker's answer.
enum class PasskeyFailure : std::uint8_t { Cancelled, Unavailable, Unsupported };
struct PasskeyReply {
    std::uint64_t request = 0;
    std::variant<sign_in_value::SignInProof, PasskeyFailure> outcome;
};

// A question of the passkey worker for the player while the request `request` runs: the
// key's PIN, answered once through `reply` (dropping it cancels the ceremony), or a touch of
// the key, which needs no answer.
struct PasskeyPrompt {
    struct Pin {
        std::optional<std::uint32_t> retries;  // PIN tries the key has left, when it says
        bool wrong = false;                     // the PIN given before was refused
        channel::OneshotSender<passkey::PinSecret> reply;
    };
    struct Touch {};
    std::uint64_t request = 0;
    std::variant<Pin, Touch> value;
};

// The browser hand-off listener's one answer.
struct BrowserReturn {
    struct Handoff {
        std::string text;  // 1 to 512 unreserved characters
    };
    struct Cancelled {};
    struct Unfinished {};
    std::variant<Handoff, Cancelled, Unfinished> value;
};

// A started hand-off listener.
struct BrowserSignIn {
    channel::Receiver<BrowserReturn> results;  // at most one answer
    std::shared_ptr<std::atomic<bool>> stop;   // set to stop the listener
    std::uint16_t port = 0;
    std::string address;  // the sign-in address the browser was sent to, the port included
};

// The running listener as the front keeps it, with the flow's deadline. Dropping it stops
// the listener.
struct BrowserHandOff {
    BrowserSignIn listener;
    Instant deadline;

    BrowserHandOff(BrowserSignIn listener, Instant deadline)
        : listener(std::move(listener)), deadline(deadline) {}
    BrowserHandOff(BrowserHandOff&&) noexcept = default;
    BrowserHandOff& operator=(BrowserHandOff&& other) noexcept {
        stop();
        listener = std::move(other.listener);
        deadline = other.deadline;
        return *this;
    }
    ~BrowserHandOff() { stop(); }

private:
    void stop() {
        if (listener.stop) listener.stop->store(true);
    }
};

}  // namespace qm::front
