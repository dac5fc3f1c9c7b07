// test-labels: macro_editor world_client
// The macro editor's saves over an online walk: the world network thread against the loopback
// world, the walk's frame run every 16 ms as the desktop runs it.
#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_client/settings/account_copy.hpp"
#include "qm_client/settings/worker.hpp"
#include "qm_client/walk/account/macro_edits.hpp"
#include "qm_client/walk/menu/macros.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_proto/settings/settings_sync.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::walk {
namespace {

using walk_testing::bytes_of;
namespace me = macro_editor;

constexpr std::uint64_t kMacroAccount = 41;

// The write_macro requests the world has read.
std::vector<std::string> macro_writes(const std::vector<std::string>& sent) {
    std::vector<std::string> out;
    for (const std::string& s : sent) {
        // The quotes are part of the match, so the word has to stand as a whole JSON string in the
        // payload. Order and repeats are kept, which lets the tests count resends.
        if (s.find(R"("write_macro")") != std::string::npos) out.push_back(s);
    }
    return out;
}

// The request number a settings request carries; 0 when it names none.
std::uint64_t request_of(const std::string& payload) {
    constexpr std::string_view key = R"("request":)";
    const auto at = payload.find(key);
    std::uint64_t n = 0;
    // Reading starts right behind the colon and stops at the first character that is no digit, so
    // "request":12, gives 12. With no digit there, n stays 0.
    if (at != std::string::npos) std::from_chars(payload.data() + at + key.size(), payload.data() + payload.size(), n);
    return n;
}

// The operation a settings request carries.
std::optional<settings_sync::Operation> operation_of(const std::string& payload) {
    constexpr std::string_view key = R"(,"operation":)";
    const auto at = payload.find(key);
    // The operation has to be the payload's last key, since everything behind it except the outer
    // brace is taken as its text: ,"operation":X} gives X.
    if (at == std::string::npos || !payload.ends_with("}")) return std::nullopt;
    const std::string_view rest = std::string_view(payload).substr(at + key.size());
    auto op = settings_sync::Operation::deserialize(rest.substr(0, rest.size() - 1));
    if (!op) return std::nullopt;
    return std::move(*op);
}

class MacroEditsOnline : public walk_testing::OnlineWalkTest {
  protected:
    // The walk with an account; the world leaves settings requests to the test.
    net::testing::WorldServer& start() {
        auto& server = start_walk();
        server.set_answer_requests(false);
        // Without an account number the walk would keep its writes on the device and send none.
        walk_->account_number = kMacroAccount;
        return server;
    }
    // A new opener named "Opener", saved from the editor the menu opens.
    void save_opener() {
        menu::open_macro_editor(*walk_);
        me::MacroEditor& e = *walk_->macro_editor;
        // This puts the new macro in e.edited, which the next lines fill. The save only queues a
        // request; a later frame of the walk sends it.
        me::execute(e, me::MacroEditorCommand::of(me::Kind::NewOpener, 0));
        e.edited->name = "Opener";
        me::mark_changed(e);
        me::save(e);
    }
    // Call it only with the editor open and a macro in it: neither optional is checked.
    const me::EditedMacro& edited() const { return *walk_->macro_editor->edited; }

    testing::TempFolder user_{testing::LocalAppData::here};
};

// Plays the world by hand: waits for the write, answers it with the number 7, and checks what the
// editor then shows.
TEST_F(MacroEditsOnline, SaveSendsOneWriteAndTheAnswerNumbersTheMacro) {
    auto& server = start();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        save_opener();
        EXPECT_TRUE(co_await frames_until(
            [&] { return !macro_writes(sent_of(server, wire::kKindSettingsSync)).empty(); }));
        const auto writes = macro_writes(sent_of(server, wire::kKindSettingsSync));
        EXPECT_EQ(writes.size(), 1u);
        // The ASSERT macros leave with a plain return, which a coroutine may not contain, so a
        // failed EXPECT is followed by co_return where the next lines depend on it.
        if (writes.empty()) co_return;
        EXPECT_EQ(edited().save_state, me::MacroSaveState::Saving);
        const auto op = operation_of(writes[0]);
        const auto* write = op ? std::get_if<settings_sync::Operation::WriteMacro>(&op->value) : nullptr;
        EXPECT_TRUE(write != nullptr) << writes[0];
        if (write == nullptr) co_return;
        EXPECT_FALSE(write->id) << "a new macro has no number yet";
        // The server numbers the macro and sends back what it keeps.
        const std::string answer = R"({"request":)" + std::to_string(request_of(writes[0])) + R"(,"reply":{"id":7,"current":)" +
                                   settings_sync::Copy{1, write->record}.serialize() + "}}";
        // The answer repeats the request's own number and the record just as it was sent; the id 7
        // and version 1 are what it adds.
        server.send(wire::kKindSettingsAnswer, bytes_of(answer));
        EXPECT_TRUE(co_await frames_until([&] { return edited().save_state == me::MacroSaveState::Saved; }));
        EXPECT_EQ(edited().notice, "Opener is saved.");
        EXPECT_EQ(edited().id, 7u);
        const auto& list = walk_->macro_editor->list;
        EXPECT_EQ(list.size(), 1u);
        if (!list.empty()) {
            EXPECT_EQ(list[0].id, 7u);
            EXPECT_FALSE(list[0].device_only);
        }
        // Counts everything sent since the start, so a second write at any point up to here would
        // make this 2.
        EXPECT_EQ(macro_writes(sent_of(server, wire::kKindSettingsSync)).size(), 1u) << "answered: not sent again";
        EXPECT_FALSE(stopped_.has_value());
    });
}

// Runs in two stages: the walk loses its connection and leaves the write in the account's file,
// then a settings worker picks it up from there with no walk involved.
TEST_F(MacroEditsOnline, ASaveLeftUnansweredStaysOnTheDeviceUntilTheSettingsWorkerSendsIt) {
    auto& server = start();
    // Lives outside the coroutine because the second stage compares it with what the worker
    // stored.
    std::vector<std::uint8_t> record;
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        save_opener();
        EXPECT_TRUE(co_await frames_until(
            [&] { return !macro_writes(sent_of(server, wire::kKindSettingsSync)).empty(); }));
        // The connection ends with the write unanswered.
        server.close(1, "restarting");
        EXPECT_TRUE(co_await frames_until([&] { return edited().save_state == me::MacroSaveState::DeviceOnly; }));
        EXPECT_EQ(walk_->account_copy.pending.size(), 1u) << "kept for a later pass";
        if (walk_->account_copy.pending.size() == 1) {
            if (const auto* w = std::get_if<settings_sync::Operation::WriteMacro>(&walk_->account_copy.pending[0].value)) {
                record = w->record;
            }
        }
    });
    ASSERT_FALSE(record.empty()) << "the pending write is the save";
    const auto path = settings::file_path(kMacroAccount);
    ASSERT_TRUE(path.has_value());
    // The worker is given the account number and not the walk's copy, so the write has to reach it
    // through this file.
    ASSERT_EQ(settings::AccountCopy::deserialize(*path).pending.size(), 1u) << "the file holds the pending write";

    // The settings worker of the next sign-in sends it through the login server.
    auto script = std::make_shared<net::testing::LoginScript>();
    // The answer carries version 3 with the same record, so the final comparison shows that the
    // stored version comes from the server.
    script->answer("settings", {R"({"status":"settings","request":1,"reply":{"id":7,"current":)" +
                                settings_sync::Copy{3, record}.serialize() + "}}"});
    asio::io_context login_io;
    // Keeps run() from returning while the server has no work waiting.
    auto guard = asio::make_work_guard(login_io);
    auto login = net::testing::start_scripted_login_server(login_io.get_executor(), pki().leaf_a, script);
    ASSERT_TRUE(login.has_value());
    std::thread login_thread([&] { login_io.run(); });
    {
        // The inner scope ends the worker before the server's loop is stopped.
        auto worker = settings::SettingsWorker::spawn(kMacroAccount, config_for((*login)->address()), "session-T");
        ASSERT_TRUE(worker.has_value());
        auto copies = worker->run(false);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Drains the copies until the channel closes, which marks the end of the worker's run. The
        // deadline only bounds the wait; if it passes, the checks below decide.
        while (std::chrono::steady_clock::now() < give_up) {
            auto got = copies.try_receive();
            if (!got && got.error() == channel::ReceiveError::closed) break;
            if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    guard.reset();
    // Stopping makes run() return on the login thread even if the server still has work, so the
    // join comes to an end.
    login_io.stop();
    login_thread.join();

    EXPECT_EQ(std::count(script->ops.begin(), script->ops.end(), "settings"), 1);
    if (!script->bodies.empty()) {
        EXPECT_NE(script->bodies.back().find(R"("op":"write_macro")"), std::string::npos) << script->bodies.back();
    }
    // Read afresh from the file, since the number must outlive the worker that received it.
    const settings::AccountCopy kept = settings::AccountCopy::deserialize(*path);
    EXPECT_TRUE(kept.pending.empty());
    const auto numbered = kept.macros.find(7);
    ASSERT_NE(numbered, kept.macros.end()) << "the copy keeps the server's number";
    EXPECT_EQ(numbered->second, (settings_sync::Copy{3, record}));
}

}  // namespace
}  // namespace qm::walk
