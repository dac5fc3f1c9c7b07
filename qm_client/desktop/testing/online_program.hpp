#pragma once
// The program run in its window for the online window tests: its printed lines gathered by a
// thread of their own, its trace heartbeat and its window; and the sign-in configuration that
// points it at a loopback server.

#include <sys/types.h>

#include <array>
#include <csignal>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_core/move_state.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/testing/world_server.hpp"
#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/movement.hpp"

namespace qm::desktop_testing {

// A login or world configuration file's text for the loopback server at `server`.
std::string loopback_config_json(const std::string& server, const net::testing::TestPki& pki);

// The program in its window, its printed lines gathered by a thread of their own.
class Program {
  public:
    void start(const std::string& command) {
        pipe_ = ::popen(command.c_str(), "r");
        if (pipe_ == nullptr) return;
        reader_ = std::thread([this] {
            std::array<char, 4096> line{};
            while (std::fgets(line.data(), line.size(), pipe_) != nullptr) {
                const std::lock_guard lock(mutex_);
                if (pid_.empty()) {
                    pid_ = std::string(line.data());
                    pid_ = pid_.substr(0, pid_.find('\n'));
                    continue;
                }
                out_ += line.data();
            }
            const std::lock_guard lock(mutex_);
            closed_ = true;
        });
    }
    // Waits for it to end of itself; its wait status.
    int wait() {
        if (reader_.joinable()) reader_.join();
        int status = -1;
        if (pipe_ != nullptr) status = ::pclose(pipe_);
        pipe_ = nullptr;
        // Ended and reaped: its number may be another's now.
        const std::lock_guard lock(mutex_);
        pid_.clear();
        return status;
    }
    // Ends it (by its own process id) and waits for it.
    void stop() {
        const std::string id = pid();
        if (!id.empty()) ::kill(std::stoi(id), SIGTERM);
        if (reader_.joinable()) reader_.join();
        if (pipe_ != nullptr) ::pclose(pipe_);
        pipe_ = nullptr;
    }
    ~Program() { stop(); }

    struct Ended {
        bool was_running = false;  // it had not ended of itself
        int status = -1;           // its wait status
    };
    // Asks it to end (by its own process id, as a desktop's session end does) and waits for it.
    Ended terminate() {
        const std::string id = pid();
        Ended ended;
        ended.was_running = !id.empty() && ::kill(std::stoi(id), 0) == 0;
        if (!id.empty()) ::kill(std::stoi(id), SIGTERM);
        ended.status = wait();
        return ended;
    }

    std::string pid() const {
        const std::lock_guard lock(mutex_);
        return pid_;
    }
    std::string out() const {
        const std::lock_guard lock(mutex_);
        return out_;
    }
    // The last lines, for a failure's report.
    std::string tail() const {
        const std::string text = out();
        return text.size() <= 6000 ? text : text.substr(text.size() - 6000);
    }
    bool printed(std::string_view text) const { return out().find(text) != std::string::npos; }
    // Whether its output has ended: it ended, and every line it printed is in `out`.
    bool closed() const {
        const std::lock_guard lock(mutex_);
        return closed_;
    }

    // A number from the last trace heartbeat, such as "keyboard_events=".
    std::optional<long> heartbeat(std::string_view key) const {
        const std::string text = out();
        const std::size_t at = text.rfind("quillmoor_desktop event=heartbeat ");
        if (at == std::string::npos) return std::nullopt;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            // The last line is still being written: take the one before.
            const std::size_t before = text.rfind("quillmoor_desktop event=heartbeat ", at == 0 ? 0 : at - 1);
            if (before == std::string::npos || before == at) return std::nullopt;
            return number_in(text.substr(before, at - before), key);
        }
        return number_in(text.substr(at, end - at), key);
    }

    // The window's id, by the shell's process id that the program kept through exec.
    std::string window() const {
        const std::string ask = "xdotool search --onlyvisible --pid " + pid() + " | head -n 1";
        std::string id;
        if (std::FILE* found = ::popen(ask.c_str(), "r")) {
            std::array<char, 256> line{};
            if (std::fgets(line.data(), line.size(), found) != nullptr) id = line.data();
            ::pclose(found);
        }
        return id.substr(0, id.find('\n'));
    }

  private:
    static std::optional<long> number_in(const std::string& line, std::string_view key) {
        const std::size_t at = line.find(std::string(" ") + std::string(key));
        if (at == std::string::npos) return std::nullopt;
        try {
            return std::stol(line.substr(at + 1 + key.size()));
        } catch (...) {
            return std::nullopt;
        }
    }

    std::FILE* pipe_ = nullptr;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string pid_;
    std::string out_;
    bool closed_ = false;
};

// The loopback login server of a run that `start_signed_in` started, and its script.
struct SignedInRun {
    std::shared_ptr<net::testing::LoginScript> script;
    std::unique_ptr<net::testing::LoopbackServer> login;
};

// Where a run's packs folder is: named on the command line ("--packs packs"), or the user
// folder's own "packs", which the program takes when none is named.
enum class PacksAt { Named, UserFolder };

// Starts `exe` in a 1280 x 720 window on a loopback login server answering as `script` says.
// The user folder in `home` holds a device token, the night theme and the login configuration,
// and the world configuration for `world_server` unless that is empty; the packs folder the
// whole `sample`. The run has no update check and prints the trace heartbeat; `args` follow the
// window's size and `environment` (NAME=VALUE words) joins the program's. The login server, or
// its failure when it does not start.
std::expected<std::unique_ptr<net::testing::LoopbackServer>, std::string> start_on_login_server(
    Program& program, asio::any_io_executor executor, const net::testing::TestPki& pki,
    const std::filesystem::path& home, std::shared_ptr<net::testing::LoginScript> script,
    const std::string& world_server, const std::filesystem::path& exe, const std::filesystem::path& sample,
    const std::string& args, const std::string& environment, PacksAt packs = PacksAt::Named);

// Starts `exe` in a 1280 x 720 window, signed in by its device token on a scripted loopback
// login server that renews the token and hands out a ticket to the world at `world_server`.
// The user folder in `home` holds the token, the night theme and both configurations; the
// packs folder the whole `sample`, so only a ticket is asked for. The run has no update check
// and prints the trace heartbeat; `extra_args` follow the window's size. The login server's
// failure when it does not start.
std::expected<SignedInRun, std::string> start_signed_in(Program& program, asio::any_io_executor executor,
                                                        const net::testing::TestPki& pki,
                                                        const std::filesystem::path& home,
                                                        const std::string& world_server,
                                                        const std::filesystem::path& exe,
                                                        const std::filesystem::path& sample,
                                                        const std::string& extra_args,
                                                        PacksAt packs = PacksAt::Named);

// Whether the program that `start_signed_in` started has renewed its device token and drawn
// its window: its title takes keys.
bool at_title(const Program& program, const net::testing::LoginScript& script);

// Keys (any xdotool command) into `window`, focused first; whether they went.
bool keys_into(const std::string& window, const std::string& args);

// An event on the world server's current connection, written for 8 slot bits.
void send_event(net::testing::WorldServer& world, wire::ServerEvent event);

// The counts of every "walk_markers" line in `out`, by name: the largest for plates, summed
// for the rest (each line counts since the one before).
std::map<std::string, long> marker_counts(const std::string& out);

// The window's picture, taken through the file `scratch`; none when it could not be taken.
std::optional<Picture> window_shot(const std::string& window, const std::filesystem::path& scratch);

// The share of the pixels in columns [x0, x1) of the window's width that are the characters
// card's fill.
double card_share(const Picture& p, double x0, double x1);

// A move record standing at `at` with that health byte.
wire::MoveRecord standing_at(const Position& at, std::uint8_t health);

}  // namespace qm::desktop_testing
