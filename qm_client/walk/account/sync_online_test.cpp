// test-labels: walk world_client
// The account copy kept in step over an online walk: the world network thread against the
// loopback world, which reads every settings request of the walk's passes and answers it as the
// account's server would; the walk's frame runs every 16 ms as the desktop runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/settings/account_copy.hpp"
#include "qm_client/walk/account/macro_edits.hpp"
#include "qm_client/walk/account/sync.hpp"
#include "qm_client/walk/menu/macros.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/macros.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_proto/settings/settings_sync.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using settings_sync::Copy;
using settings_sync::Operation;
using walk_testing::bytes_of;
using walk_testing::macro_copy;
namespace me = macro_editor;

constexpr std::uint64_t kAccount = 52;
constexpr std::uint32_t kMine = 0x8000'0001u;  // a character's macro

using Ask = walk_testing::SettingsAsk;
using walk_testing::settings_ask_of;

std::string name_of(const Operation& op) {
    if (const auto* read = std::get_if<Operation::ReadSection>(&op.value)) return "read " + read->section;
    if (const auto* macros = std::get_if<Operation::ReadMacros>(&op.value)) {
        return macros->character ? "read character macros" : "read macros";
    }
    if (std::holds_alternative<Operation::WriteMacro>(op.value)) return "write macro";
    if (const auto* write = std::get_if<Operation::WriteSection>(&op.value)) return "write " + write->section;
    return "other";
}

std::vector<std::string> names_of(const std::vector<Ask>& asks) {
    std::vector<std::string> out;
    for (const Ask& ask : asks) out.push_back(name_of(ask.operation));
    return out;
}

// A pass of a walk whose character plays: its six sections, then the account's and the
// character's macros.
const std::vector<std::string> kPlayingPass = {
    "read bindings.keyboard_mouse", "read bindings.gamepad", "read bindings.remote", "read bindings.touch",
    "read interface",               "read action_bar",       "read macros",          "read character macros"};

std::vector<Operation> macro_writes(const std::vector<Ask>& asks) {
    std::vector<Operation> out;
    for (const Ask& ask : asks) {
        if (std::holds_alternative<Operation::WriteMacro>(ask.operation.value)) out.push_back(ask.operation);
    }
    return out;
}

std::string playing(std::int64_t character) {
    return R"({"press":0,"characters":[],"items":[],"bank_open":false,"error":0,"character":{"id":)" +
           std::to_string(character) + R"(,"name":"Ana","position":[0,0,0],"heading":0,"hp":10}})";
}

class SyncOnline : public walk_testing::OnlineWalkTest {
  protected:
    // The walk with the account's copy as the desktop hands it over and no pass until the test
    // lets one start; the settings answers are the test's.
    net::testing::WorldServer& start(settings::AccountCopy copy = {}) {
        auto& server = start_walk();
        server.set_answer_requests(false);
        replace_macro_book(*walk_, kAccount, std::move(copy), sink_);
        walk_->last_resync = WalkClock::now() + 1h;
        return server;
    }

    // Before each frame: the world answers every settings request it read since the last
    // frame with `reply_of`'s reply.
    void answer_new() {
        const auto sent = sent_of(*server_, wire::kKindSettingsSync);
        for (; read_ < sent.size(); ++read_) {
            std::optional<Ask> ask = settings_ask_of(sent[read_]);
            if (!ask) {
                ADD_FAILURE() << "not a settings request: " << sent[read_];
                continue;
            }
            const std::string answer =
                R"({"request":)" + std::to_string(ask->request) + R"(,"reply":)" + reply_of(ask->operation) + "}";
            server_->send(wire::kKindSettingsAnswer, bytes_of(answer));
            asks_.push_back(std::move(*ask));
        }
    }
    asio::awaitable<bool> frames_until(std::function<bool()> done, std::chrono::seconds limit = 20s) {
        return OnlineWalkTest::frames_until(std::move(done), [this] { answer_new(); }, limit);
    }
    bool settled() const { return walk_->in_flight_syncs.empty() && read_ == asks_.size(); }

    // Lets the walk's next pass start at once and runs frames until all of it is answered;
    // gives the requests of the pass.
    asio::awaitable<std::vector<Ask>> pass() {
        const std::size_t before = asks_.size();
        const WalkClock::time_point since = WalkClock::now();
        walk_->last_resync = since - kResyncPeriod;
        EXPECT_TRUE(co_await frames_until([&] { return walk_->last_resync >= since && settled(); }));
        co_return std::vector<Ask>(asks_.begin() + static_cast<std::ptrdiff_t>(before), asks_.end());
    }
    asio::awaitable<bool> play_as(std::int64_t character) {
        server_->send(wire::kKindPlayEvent, bytes_of(playing(character)));
        co_return co_await frames_until([this, character] { return walk_->macro_character == character; });
    }
    // What the file holds now.
    static settings::AccountCopy saved() { return settings::AccountCopy::deserialize(*settings::file_path(kAccount)); }
    // The characters' waiting changes, kept beside the copy's file.
    static settings::CharacterPending saved_waiting() {
        return settings::load_character_pending(settings::character_pending_path(*settings::file_path(kAccount)));
    }

    std::function<std::string(const Operation&)> reply_of = [](const Operation&) { return std::string("{}"); };
    std::vector<Ask> asks_;  // every settings request the world read, in order
    std::size_t read_ = 0;
    testing::TempFolder user_{testing::LocalAppData::here};
};

TEST_F(SyncOnline, APassReadsTheAccountAndTheNextFollowsFiveSecondsOn) {
    auto& server = start();
    const Copy bar{3, bytes_of(R"([{"slot":2,"macro_id":3}])")};
    reply_of = [&](const Operation& op) -> std::string {
        const std::string name = name_of(op);
        if (name == "read action_bar") return R"({"current":)" + bar.serialize() + "}";
        if (name == "read macros") return R"({"macros":{"3":)" + macro_copy("Three", 2).serialize() + "}}";
        if (name == "read character macros") return R"({"macros":{"2147483649":)" + macro_copy("Mine", 4).serialize() + "}}";
        return "{}";
    };
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        EXPECT_TRUE(co_await play_as(7));
        EXPECT_TRUE(asks_.empty()) << "no pass before one is due";

        const std::vector<Ask> first = co_await pass();
        EXPECT_EQ(names_of(first), kPlayingPass);
        const WalkClock::time_point first_at = walk_->last_resync;
        // The answers are merged, saved and shown in the bar.
        const auto held = walk_->account_copy.sections.find("action_bar");
        EXPECT_TRUE(held != walk_->account_copy.sections.end() && held->second == bar);
        EXPECT_EQ(walk_->action_bar_slots, (std::vector<settings::BarSlot>{{2, 3}}));
        EXPECT_EQ(walk_->account_copy.macros,
                  (settings_sync::MacroMap{{3, macro_copy("Three", 2)}, {kMine, macro_copy("Mine", 4)}}));
        EXPECT_TRUE(walk_->macro_book.records.contains(3));
        const settings::AccountCopy file = saved();
        EXPECT_EQ(file.sections, walk_->account_copy.sections);
        const auto three = file.macros.find(3);
        EXPECT_TRUE(three != file.macros.end() && three->second == macro_copy("Three", 2));
        const auto stashed = file.characters.find(character_key(*walk_, 7));
        EXPECT_TRUE(stashed != file.characters.end() && stashed->second.contains(kMine));

        // The next pass on the walk's own clock.
        EXPECT_TRUE(co_await frames_until([&] { return asks_.size() >= 2 * first.size(); }));
        const double gap = std::chrono::duration<double>(walk_->last_resync - first_at).count();
        EXPECT_GE(gap, 5.0);
        EXPECT_LT(gap, 7.0);
        EXPECT_EQ(names_of(std::vector<Ask>(asks_.begin() + static_cast<std::ptrdiff_t>(first.size()), asks_.end())),
                  kPlayingPass);
        EXPECT_TRUE(co_await frames_until([&] { return settled(); }));
        EXPECT_FALSE(co_await frames_until([&] { return asks_.size() > 2 * first.size(); }, 1s))
            << "all answered: nothing goes again before the pass after";
        EXPECT_FALSE(stopped_.has_value());
        std::printf("sync_online: pass of %zu requests answered, the next %.3f s on, %zu requests in all, answered\n",
                    first.size(), gap, asks_.size());
    });
}

TEST_F(SyncOnline, ACharacterSaveLeftUnavailableGoesAgainOnlyWhileItsCharacterPlays) {
    std::string seven;
    bool accept_writes = false;
    reply_of = [&](const Operation& op) -> std::string {
        if (const auto* write = std::get_if<Operation::WriteMacro>(&op.value)) {
            if (!accept_writes) return R"({"reason":"unavailable"})";
            return R"({"id":2147483649,"current":)" + Copy{2, write->record}.serialize() + "}";
        }
        if (name_of(op) == "read character macros" && walk_->macro_character == 7) {
            return R"({"macros":{"2147483649":)" + macro_copy("Mine").serialize() + "}}";
        }
        return "{}";
    };
    auto& server = start();
    seven = character_key(*walk_, 7);
    walk_->account_copy.characters[seven] = {{kMine, macro_copy("Mine")}};
    const auto waiting = [&]() -> std::vector<Operation> {
        const auto found = walk_->account_copy.character_pending.find(seven);
        return found == walk_->account_copy.character_pending.end() ? std::vector<Operation>{} : found->second;
    };
    // Whether the editor's list marks the macro as kept on this device only; none when unlisted.
    const auto device_only = [&]() -> std::optional<bool> {
        if (!walk_->macro_editor) return std::nullopt;
        const auto& list = walk_->macro_editor->list;
        const auto at = std::ranges::find(list, kMine, &me::MacroListEntry::id);
        if (at == list.end()) return std::nullopt;
        return at->device_only;
    };
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] { return server.joined(); }));
        EXPECT_TRUE(co_await play_as(7));
        EXPECT_TRUE(walk_->account_copy.macros.contains(kMine)) << "the character's macros are the live ones";

        // Renamed in the editor and saved while the world cannot take it.
        menu::open_macro_editor(*walk_);
        me::MacroEditor& e = *walk_->macro_editor;
        me::execute(e, me::MacroEditorCommand::of(me::Kind::OpenMacro, kMine));
        EXPECT_TRUE(e.edited.has_value()) << "the character's macro opens";
        if (!e.edited) co_return;
        e.edited->name = "Mine too";
        me::mark_changed(e);
        me::save(e);
        EXPECT_TRUE(co_await frames_until([&] { return !macro_writes(asks_).empty() && settled(); }));
        const std::vector<Operation> saves = macro_writes(asks_);
        EXPECT_EQ(saves.size(), 1u);
        if (saves.size() != 1) co_return;
        const Operation save = saves[0];
        EXPECT_TRUE(concerns_character_macros(save));
        EXPECT_EQ(waiting(), std::vector<Operation>{save}) << "kept for its character";
        EXPECT_TRUE(walk_->account_copy.pending.empty()) << "not with the account's own changes";
        EXPECT_EQ(device_only(), true);

        // Every pass while the character plays offers it again, ahead of the reads.
        std::vector<Ask> sent = co_await pass();
        std::vector<std::string> expected = {"write macro"};
        expected.insert(expected.end(), kPlayingPass.begin(), kPlayingPass.end());
        EXPECT_EQ(names_of(sent), expected);
        EXPECT_EQ(macro_writes(sent), std::vector<Operation>{save});
        EXPECT_EQ(waiting(), std::vector<Operation>{save});

        // Another character's passes never send it; the file keeps it for its own.
        EXPECT_TRUE(co_await play_as(9));
        sent = co_await pass();
        EXPECT_EQ(names_of(sent), kPlayingPass);
        const auto kept = saved_waiting();
        EXPECT_EQ(kept, (std::map<std::string, std::vector<Operation>>{{seven, {save}}}));
        EXPECT_FALSE(walk_->account_copy.macros.contains(kMine));

        // Its character back, the next pass sends it and the accepted answer settles it.
        accept_writes = true;
        EXPECT_TRUE(co_await play_as(7));
        sent = co_await pass();
        EXPECT_EQ(macro_writes(sent), std::vector<Operation>{save});
        EXPECT_TRUE(waiting().empty());
        const auto live = walk_->account_copy.macros.find(kMine);
        EXPECT_TRUE(live != walk_->account_copy.macros.end()) << "the character's macro is live again";
        if (live == walk_->account_copy.macros.end()) co_return;
        EXPECT_EQ(live->second.version, 2);
        const auto record = macros::decode_record(live->second.value);
        EXPECT_EQ(record ? record->name : std::string(), "Mine too");
        EXPECT_EQ(device_only(), false);
        const settings::AccountCopy file = saved();
        EXPECT_TRUE(saved_waiting().empty());
        EXPECT_FALSE(std::filesystem::exists(settings::character_pending_path(*settings::file_path(kAccount))))
            << "with nothing waiting the file beside the copy goes";
        const auto stashed = file.characters.find(seven);
        EXPECT_TRUE(stashed != file.characters.end() && stashed->second.contains(kMine) &&
                    stashed->second.find(kMine)->second.version == 2);

        // Settled: later passes send it no more.
        sent = co_await pass();
        EXPECT_TRUE(macro_writes(sent).empty());
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::walk
