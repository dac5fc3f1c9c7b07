// test-labels: local_packs desktop gpu
// test-lock: display
// The local tile through the program: its online test build, given a tile on the command line,
// reads no device token and has no world to enter. In its window the player presses Start,
// signs in with an e-mail code at a scripted loopback login server and presses Start again,
// which reads the tile, puts it on the GPU and shows it on its own screen. The loading trace
// tells each step as the program takes it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/desktop/testing/online_program.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::Program;

class LocalSceneRun : public world_client::testing::WorldClientFixture {
  protected:
    // Keys into the window by the X test extension, the window focused first.
    void keys(const std::string& args) { EXPECT_TRUE(desktop_testing::keys_into(window_, args)) << args; }
    // The screen the program's last whole heartbeat line names.
    bool shows(std::string_view screen) const {
        const std::string out = program_.out();
        const std::size_t end = out.rfind('\n');
        if (end == std::string::npos) return false;
        const std::size_t at = out.rfind("quillmoor_desktop event=heartbeat ", end);
        if (at == std::string::npos) return false;
        return out.substr(at, end - at).find(" screen=" + std::string(screen) + " ") != std::string::npos;
    }
    // What the program printed but its heartbeat, for a failure's report.
    std::string story() const {
        std::istringstream in(program_.out());
        std::string kept, line, heartbeat;
        while (std::getline(in, line)) {
            if (line.find("event=heartbeat ") == std::string::npos) {
                kept += line + "\n";
            } else {
                heartbeat = line;
            }
        }
        return kept + heartbeat;
    }
    std::string stored_token() const {
        std::ifstream in(home_.path() / "Quillmoor" / "device-token");
        std::string token;
        std::getline(in, token);
        return token;
    }

    qm::testing::TempFolder home_;
    std::unique_ptr<net::testing::LoopbackServer> login_;
    Program program_;
    std::string window_;
};

// Where each line is first printed in `out`, in the order given; npos for a line missing or
// printed before the one before it.
std::vector<std::size_t> in_order(const std::string& out, const std::vector<std::string_view>& lines) {
    std::vector<std::size_t> at;
    std::size_t from = 0;
    for (const std::string_view line : lines) {
        const std::size_t found = out.find(std::string(line) + "\n", from);
        at.push_back(found);
        if (found != std::string::npos) from = found + line.size();
    }
    return at;
}

TEST_F(LocalSceneRun, StartWithoutAWorldSignsInAndShowsTheLocalTile) {
    ASSERT_TRUE(packgen::write_sample_resources(home_.path()));
    const std::string token(64, 'b');
    const std::string expires = std::to_string(std::time(nullptr) + 3600);
    auto script = std::make_shared<net::testing::LoginScript>();
    script->answer("start", {R"({"status":"started","flow_id":"flow-1","expires_at":)" + expires +
                             R"(,"challenge":{"kind":"email_code"}})"});
    script->answer("finish", {R"({"status":"authenticated","account_id":42,"identity":{"display_name":"Ada",)"
                              R"("created":false,"methods":["email_code"]},"session_token":"session-E","session_expires":)" +
                              expires + R"(,"device_token":")" + token + R"(","pack":null})"});
    auto login = desktop_testing::start_on_login_server(program_, io_.get_executor(), pki(), home_.path(), script, "",
                                                        QUILLMOOR_ONLINE_EXE, QM_SAMPLE_DIR, "--tile tile.bin",
                                                        "QUILLMOOR_TRACE_LOADING=1");
    ASSERT_TRUE(login.has_value()) << login.error();
    login_ = std::move(*login);
    const auto asked = [&](const std::string& op) { return std::ranges::count(script->ops, op) > 0; };

    constexpr std::string_view kSceneLine = "quillmoor_loading event=surface_submission_acknowledged screen=LocalScene";
    net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
        if (!co_await eventually([&] { return !program_.pid().empty() && shows("Title"); }, 180s)) {
            ADD_FAILURE() << story();
            co_return;
        }
        window_ = program_.window();
        if (window_.empty()) {
            ADD_FAILURE() << "no window\n" << story();
            co_return;
        }
        // No token was read: Start opens the sign-in screen, its address field focused.
        keys("key Return");
        if (!co_await eventually([&] { return shows("SignIn"); }, 120s)) {
            ADD_FAILURE() << story();
            co_return;
        }
        keys("type ada@example.org");
        keys("key Return");
        if (!co_await eventually([&] { return asked("start"); }, 120s)) {
            ADD_FAILURE() << story();
            co_return;
        }
        // The code field shows once the front has the started answer. Until then the focus is
        // on the settings button: the code's keys reach nothing and Return opens the settings
        // page, which Escape leaves again. So the code is typed (over what the field holds)
        // until it has gone out.
        for (int attempt = 0; !asked("finish"); ++attempt) {
            if (attempt == 8) {
                ADD_FAILURE() << "the code never went out\n" << story();
                co_return;
            }
            keys("key ctrl+a");
            keys("type 123456");
            keys("key Return");
            co_await eventually([&] { return asked("finish") || shows("Settings"); }, 30s);
            if (!asked("finish") && shows("Settings")) {
                keys("key Escape");
                if (!co_await eventually([&] { return shows("SignIn"); }, 60s)) {
                    ADD_FAILURE() << story();
                    co_return;
                }
            }
        }
        // Signed in, the new token stored and Start focused.
        if (!co_await eventually([&] { return stored_token() == token; }, 120s)) {
            ADD_FAILURE() << story();
            co_return;
        }
        keys("key Return");
        if (!co_await eventually([&] { return program_.printed(kSceneLine); }, 180s)) {
            ADD_FAILURE() << story();
        }
    }, 900s);
    const Program::Ended ended = program_.terminate();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(ended.was_running) << program_.tail();
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status << "\n" << program_.tail();

    const std::string out = program_.out();
    for (const std::size_t at :
         in_order(out, {"quillmoor_loading event=surface_submission_acknowledged screen=Loading progress=0.000",
                        "quillmoor_loading event=worker_progress_received phase=decode progress=0.900",
                        "quillmoor_loading event=gpu_upload_acknowledged progress=1.000",
                        "quillmoor_loading event=surface_submission_acknowledged screen=Loading progress=1.000",
                        kSceneLine})) {
        EXPECT_NE(at, std::string::npos) << out;
    }
    EXPECT_EQ(out.find("local_tile_failed"), std::string::npos) << out;
    EXPECT_FALSE(asked("ticket")) << "no world to enter";
}

}  // namespace
}  // namespace qm::desktop
