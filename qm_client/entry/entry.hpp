#pragma once

// qm_client/entry holds the entry pack check: the thread that brings the packs in line after
// sign-in and obtains a world ticket.
//
// The entry pack check: after sign-in, a detached thread brings the packs folder in line with
// the login server's offer and obtains a world ticket. It runs the pack sync up to four times
// with growing pauses and reports every step to the front on a channel that the front drains
// once per frame; its last message is `Ready`, `SignInAgain` or `Failed`.
//
// Asio stays in entry.cpp: the pack sync's records are only named here.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qm_core/channel.hpp"
#include "qm_core/content_stamp.hpp"
#include "qm_net/client_config.hpp"
#include "qm_net/ticket.hpp"
#include "qm_proto/login/login_records.hpp"

namespace qm::packs {
struct PackProgress;
struct PackSyncRequest;
}  // namespace qm::packs

namespace qm::entry {

using sign_in_value::SignedWorldTicket;
using sign_in_value::WorldAddress;

// Status keys of the strings table.
inline constexpr std::string_view kCheckKey = "loading_packs_check";
inline constexpr std::string_view kDownloadKey = "loading_packs_download";
inline constexpr std::string_view kRefusedKey = "loading_packs_refused";
inline constexpr std::string_view kVerifiedKey = "loading_packs_verified";
inline constexpr std::string_view kPacksFailedKey = "loading_packs_failed";
inline constexpr std::string_view kNoContentKey = "no_content";
inline constexpr std::string_view kRateLimitedKey = "loading_rate_limited";
inline constexpr std::string_view kOutdatedKey = "game_outdated";
inline constexpr std::string_view kLoadingFailedKey = "loading_failed";

inline constexpr int kAttempts = 4;
// The pause after attempt n (from 0) is (n + 1) times this.
inline constexpr std::chrono::milliseconds kPauseStep{600};

// A failure text that an attempt threw without one of its own.
inline constexpr std::string_view kAttemptAborted = "the pack sync ended abnormally";

// What the thread works from, moved into it at the start and shared by every attempt.
struct EntryInputs {
    net::ClientConfig config;
    std::string session_token;
    std::filesystem::path packs_folder;
    std::optional<std::string> world;
    std::uint8_t packs_flag = 0;  // 1: the packs folder was named on the command line
};

// The last world address that any attempt reported; emptied when `Ready` is built.
struct WorldSlot {
    std::mutex mutex;
    std::optional<WorldAddress> address;
};

struct EntryProgress {
    struct Progress {
        std::string_view key;
        float fraction = 0.0f;
        friend bool operator==(const Progress&, const Progress&) = default;
    };
    struct Ready {
        SignedWorldTicket ticket;
        std::optional<WorldAddress> world;
        ContentStamp stamp;
        std::chrono::steady_clock::time_point ready_at;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct SignInAgain {
        friend bool operator==(const SignInAgain&, const SignInAgain&) = default;
    };
    struct Failed {
        std::string_view key;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Progress, Ready, SignInAgain, Failed> value;
    friend bool operator==(const EntryProgress&, const EntryProgress&) = default;
};

using SyncResult = std::expected<net::TicketGrant, net::TicketFailure>;

// One attempt: a fresh pack sync from the shared request, run to its end on the calling
// thread. What it throws counts as a `Message` failure with the exception's text.
using Attempt = std::function<SyncResult(const packs::PackSyncRequest&)>;

struct Seams {
    // Builds the runtime that every attempt of the thread runs on; none when it cannot be
    // built. The default runs the pack sync on one single-threaded Asio runtime, restarted
    // between attempts.
    std::function<std::optional<Attempt>()> runtime;
    // The wait after a failed attempt; the default sleeps on the thread.
    std::function<void(std::chrono::milliseconds)> pause;
};

Seams default_seams();

// Starts the thread (never joined) and returns the end its messages arrive on. A thread that
// cannot be started stops the program.
channel::Receiver<EntryProgress> start(net::ClientConfig config, std::optional<std::string> world,
                                       std::string session_token, std::filesystem::path packs_folder,
                                       std::uint8_t packs_flag);

// The thread's body. Attempts of every entry thread of the process take one lock in turn, so
// that two entries never sync one folder at once; a thread whose receiver is gone makes no
// further attempt.
void run(channel::Sender<EntryProgress> sender, EntryInputs inputs);
void run(channel::Sender<EntryProgress> sender, EntryInputs inputs, const Seams& seams);

// The sync's progress callback: one `Progress` message for each report but `World`, whose
// address replaces the slot's.
void report_progress(const channel::Sender<EntryProgress>& sender, WorldSlot& slot,
                     const packs::PackProgress& progress);

}  // namespace qm::entry
