// test-labels: walk verification
#include "qm_client/walk/account/sync.hpp"

#include <gtest/gtest.h>


#include "qm_client/settings/worker.hpp"
#include "qm_client/walk/account/settings_write.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using settings_sync::Operation;
using settings_sync::Reply;
using settings_sync::SyncError;
using walk_testing::bytes_of;
using walk_testing::macro_copy;
namespace cmd = world_client::command;

// Ids of character macros have the top bit set, while the account macros in these tests have small
// ids such as 3 and 5. A DeleteMacro carries no character flag, so its id alone tells whose macro
// it deletes.
constexpr std::uint32_t kCharacterMacro = 0x8000'0001u;
constexpr std::uint32_t kOtherCharacterMacro = 0x8000'0002u;

class SyncTest : public ::testing::Test {
  protected:
    // The sync does nothing without an account number, and 77 also names the settings file that
    // the tests read back through file_path(77).
    void SetUp() override { walk_.account_number = 77; }

    // The settings requests queued on the link since the last call, in order.
    std::vector<cmd::SettingsSync> take_requests() {
        std::vector<cmd::SettingsSync> out;
        // The lock is held until the queue is cleared, as moving the commands out leaves emptied
        // entries behind. std::get throws if anything but a settings request was queued, which
        // fails the test.
        auto link = walk_.host_link->lock();
        for (auto& command : link->commands) out.push_back(std::move(std::get<cmd::SettingsSync>(command)));
        link->commands.clear();
        return out;
    }
    void sync(WalkClock::time_point at) { sync_account(walk_, at, err_); }
    // A pass is due once five seconds have passed.
    void pass() { sync(walk_.last_resync + 5s); }

    // Declared before walk_, whose initializer uses its path; members are built in this order and
    // destroyed in reverse, so the folder outlives the walk.
    testing::TempFolder folder_;
    testing::TempFolder user_{testing::LocalAppData::here};
    Walk walk_ = walk_testing::make_walk(folder_.path());
    std::FILE* err_ = std::tmpfile();
};

std::string stream_text(std::FILE* f) {
    // Rewinding reads the text from its beginning, and C also demands a repositioning between
    // writing to such a stream and reading from it.
    std::rewind(f);
    std::string out;
    // The int keeps EOF apart from a byte of value 255, which a char could confuse with it.
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
}

// Turns requests into short labels so that a whole pass can be compared at once, order included.
// Macro writes and deletes have no label of their own and come out as "other".
std::vector<std::string> names(const std::vector<cmd::SettingsSync>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests) {
        const Operation& op = r.request.operation;
        if (const auto* read = std::get_if<Operation::ReadSection>(&op.value)) {
            out.push_back("read " + read->section);
        } else if (const auto* macros = std::get_if<Operation::ReadMacros>(&op.value)) {
            out.push_back(macros->character ? "read character macros" : "read macros");
        } else if (const auto* write = std::get_if<Operation::WriteSection>(&op.value)) {
            out.push_back("write " + write->section);
        } else {
            out.push_back("other");
        }
    }
    return out;
}

// The seven reads of a pass in the order they must be sent. The read of character macros is left
// out because it is sent only while a character is chosen.
const std::vector<std::string> kReads = {"read bindings.keyboard_mouse", "read bindings.gamepad", "read bindings.remote",
                                         "read bindings.touch",          "read interface",        "read action_bar",
                                         "read macros"};

// Only one character's macros are live beside the account's; the others are stored under a key
// that ends in the character's number, /7 or /9 here. Each switch must store the old set and bring
// in the new one without loss.
TEST_F(SyncTest, CharacterMacrosFollowTheChosenCharacterAndComeBackAsTheyWere) {
    walk_.account_copy.macros.emplace(3, macro_copy("account"));
    walk_.account_copy.macros.emplace(kCharacterMacro, macro_copy("of seven"));
    walk_.account_copy.characters["name@host:1/9"] = {{kOtherCharacterMacro, macro_copy("of nine")}};
    walk_.macro_character = 7;
    walk_.chosen_character = 7;
    sync(walk_.created_at);
    // The chosen character is already the current one, so nothing moves: account macro 3 and the
    // macro of seven stay live.
    EXPECT_EQ(walk_.account_copy.macros.size(), 2u);

    walk_.chosen_character = 9;
    sync(walk_.created_at);
    EXPECT_EQ(walk_.macro_character, 9);
    EXPECT_EQ(walk_.account_copy.characters.at("name@host:1/7"),
              (settings_sync::MacroMap{{kCharacterMacro, macro_copy("of seven")}}));
    EXPECT_FALSE(walk_.account_copy.macros.contains(kCharacterMacro));
    EXPECT_TRUE(walk_.account_copy.macros.contains(kOtherCharacterMacro));
    // The macro book has to follow the live copy, otherwise the walk would go on using the macros
    // of the character just left.
    EXPECT_TRUE(walk_.macro_book.records.contains(kOtherCharacterMacro));

    walk_.chosen_character = 7;
    sync(walk_.created_at);
    // Comparing the whole map also proves that the macro of nine was put away again.
    EXPECT_EQ(walk_.account_copy.macros,
              (settings_sync::MacroMap{{3, macro_copy("account")}, {kCharacterMacro, macro_copy("of seven")}}));

    // No character (0 does not count as one): the macros are put away and none stays live.
    walk_.chosen_character = 0;
    sync(walk_.created_at);
    EXPECT_EQ(walk_.macro_character, std::nullopt);
    EXPECT_EQ(walk_.account_copy.macros, (settings_sync::MacroMap{{3, macro_copy("account")}}));
    EXPECT_FALSE(walk_.macro_book.records.contains(kCharacterMacro));
}

TEST_F(SyncTest, APassSendsTheFirstPendingWriteThatIsNotACharactersThenTheReads) {
    // The first entry belongs to a character and is passed over, the second goes out, and the
    // third waits, since a pass sends one account write at most.
    walk_.account_copy.pending = {
        Operation{Operation::WriteMacro{true, kCharacterMacro, 1, {}}},
        Operation{Operation::WriteSection{"interface", 1, bytes_of("{}")}},
        Operation{Operation::WriteSection{"action_bar", 1, bytes_of("[]")}},
    };
    // Not before five whole seconds.
    sync(walk_.last_resync + 4999ms);
    EXPECT_TRUE(take_requests().empty());
    const std::uint64_t before = walk_.request_counter;
    pass();
    const auto requests = take_requests();
    std::vector<std::string> expected = {"write interface"};
    expected.insert(expected.end(), kReads.begin(), kReads.end());
    EXPECT_EQ(names(requests), expected);
    ASSERT_EQ(requests.size(), 8u);
    // Request numbers count up by one from the walk's counter: a counter at 10 before the pass
    // gives 11 to 18 for the eight requests.
    for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].request.request, before + i + 1);
    EXPECT_EQ(walk_.in_flight_syncs.size(), 8u);

    // With a character chosen the pass also reads its macros.
    walk_.in_flight_syncs.clear();
    walk_.account_copy.pending.clear();
    walk_.chosen_character = 4;
    // Already equal to the chosen character, so the sync sees no change of character and only the
    // extra read differs.
    walk_.macro_character = 4;
    pass();
    expected = kReads;
    expected.push_back("read character macros");
    EXPECT_EQ(names(take_requests()), expected);
}

TEST_F(SyncTest, AnUnansweredRequestHoldsBackTheNextPass) {
    pass();
    auto requests = take_requests();
    ASSERT_EQ(requests.size(), 7u);
    // Starts at 1 to leave the first request open; one missing answer is enough to block a pass,
    // however much time has gone by.
    for (std::size_t i = 1; i < requests.size(); ++i) std::move(requests[i].reply).send(Reply{});
    sync(walk_.last_resync + 60s);
    EXPECT_TRUE(take_requests().empty());
    EXPECT_EQ(walk_.in_flight_syncs.size(), 1u);
    // The last answer frees the way: the same frame starts the next pass.
    std::move(requests[0].reply).send(Reply{});
    // Taken before the call because the sync moves last_resync on to the time of the new pass.
    const auto at = walk_.last_resync + 60s;
    sync(at);
    EXPECT_EQ(walk_.last_resync, at);
    EXPECT_EQ(take_requests().size(), 7u);
    EXPECT_EQ(walk_.in_flight_syncs.size(), 7u);
}

TEST_F(SyncTest, AnswersKeepOrDropTheirPendingOperation) {
    struct Case {
        const char* name;
        // The inner optional is the reply's reason, and an empty one means accepted. The accepted
        // case therefore needs an explicit empty inner value, as a plain nullopt would mean no
        // answer at all.
        std::optional<std::optional<SyncError>> answer;  // none: the slot closes unanswered
        bool stays_pending;
        std::uint8_t reason;
        std::string line;
    };
    // Accepted and finally refused operations leave the pending list, while rate, unavailable and
    // a missing answer keep them for another try. Only invalid, limit and size print a line; a
    // conflict is dropped without one. A missing answer gets the same reason, 6, as unavailable.
    const Case cases[] = {
        {"accepted", std::optional<SyncError>{}, false, kAccepted, ""},
        {"conflict", SyncError::conflict, false, static_cast<std::uint8_t>(SyncError::conflict), ""},
        {"invalid", SyncError::invalid, false, 0, "quillmoor settings: write_macro refused: invalid\n"},
        {"limit", SyncError::limit, false, 4, "quillmoor settings: write_macro refused: limit\n"},
        // What the world client answers for a request too long for its frame.
        {"size", SyncError::size, false, 1, "quillmoor settings: write_macro refused: size\n"},
        {"rate", SyncError::rate, true, 7, ""},
        {"unavailable", SyncError::unavailable, true, 6, ""},
        {"no answer", std::nullopt, true, 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stream for each case, so that the comparison sees only the lines of this one.
        std::FILE* err = std::tmpfile();
        walk_.sync_results.clear();
        // Results of macro edits are recorded only while the editor is kept.
        walk_.macro_editor_kept = true;
        const Operation write{Operation::WriteMacro{false, 5, 1, macro_copy("five").value}};
        walk_.account_copy.pending = {write};
        host::send_request(walk_, write);
        auto requests = take_requests();
        ASSERT_EQ(requests.size(), 1u);
        if (c.answer) {
            Reply reply;
            reply.reason = *c.answer;
            reply.id = 5;
            std::move(requests[0].reply).send(reply);
        } else {
            // Destroying the request destroys its reply end, which closes the slot without an
            // answer.
            requests.clear();
        }
        sync_account(walk_, walk_.created_at, err);
        EXPECT_TRUE(walk_.in_flight_syncs.empty());
        EXPECT_EQ(walk_.account_copy.pending.size(), c.stays_pending ? 1u : 0u);
        ASSERT_EQ(walk_.sync_results.size(), 1u);
        EXPECT_EQ(walk_.sync_results[0].reason, c.reason);
        EXPECT_EQ(walk_.sync_results[0].reply.has_value(), c.answer.has_value());
        EXPECT_EQ(stream_text(err), c.line);
        // A change of the copy is saved at once.
        const auto saved = settings::AccountCopy::deserialize(*settings::file_path(77));
        // An operation that stays was put into the copy in memory only and the answer changes
        // nothing, so the file need not hold it.
        if (!c.stays_pending) {
            EXPECT_EQ(saved.pending, walk_.account_copy.pending);
        }
        std::fclose(err);
    }
}

// Both requests are answered and leave the in-flight list, but with no editor kept no result is
// stored for it.
TEST_F(SyncTest, AnswersOfMacroEditsReachOnlyAKeptMacroEditor) {
    walk_.macro_editor_kept = false;
    host::send_request(walk_, Operation{Operation::DeleteMacro{5, 1}});
    host::send_request(walk_, Operation{Operation::ReadSection{"interface"}});
    for (auto& r : take_requests()) std::move(r.reply).send(Reply{});
    sync(walk_.created_at);
    EXPECT_TRUE(walk_.sync_results.empty());
    EXPECT_TRUE(walk_.in_flight_syncs.empty());
}

// The flagged read and the delete, known by its id, belong to character seven and are forgotten.
// The account's macro read stays in flight because it does not depend on the character.
TEST_F(SyncTest, ACharacterChangeAbandonsTheOldCharactersRequests) {
    walk_.chosen_character = 7;
    walk_.macro_character = 7;
    host::send_request(walk_, Operation{Operation::ReadMacros{true}});
    host::send_request(walk_, Operation{Operation::DeleteMacro{kCharacterMacro, 1}});
    host::send_request(walk_, Operation{Operation::ReadMacros{false}});
    walk_.chosen_character = 8;
    sync(walk_.created_at);
    ASSERT_EQ(walk_.in_flight_syncs.size(), 1u);
    EXPECT_EQ(walk_.in_flight_syncs[0].operation, (Operation{Operation::ReadMacros{false}}));
}

// The frame's own step, a pass being due.
void frame_pass(Walk& walk, std::FILE* err) {
    // The fixture's folder holds no item tables; the sync does not need them.
    walk.loading_failure.reset();
    // frame() is given no time, so the last pass is set six seconds back from the real clock, past
    // the five that make a pass due.
    walk.last_resync = WalkClock::now() - 6s;
    FrameIo io;
    io.out = err;
    io.err = err;
    const FrameResult result = frame(walk, false, io);
    // ASSERT_TRUE leaves only this helper, not the test that called it.
    ASSERT_TRUE(result) << to_string(result.error());
}

// Answers every request; the character macro writes with `character_answer`.
void answer_all(std::vector<cmd::SettingsSync>& requests, std::optional<SyncError> character_answer) {
    for (auto& r : requests) {
        Reply reply;
        // An empty character_answer accepts the write. All other requests get a default reply,
        // which is an acceptance too.
        if (std::holds_alternative<Operation::WriteMacro>(r.request.operation.value)) reply.reason = character_answer;
        std::move(r.reply).send(reply);
    }
}

// Counts every macro write; the only one the test queues is the character's.
std::size_t character_writes(const std::vector<cmd::SettingsSync>& requests) {
    return static_cast<std::size_t>(std::ranges::count_if(requests, [](const cmd::SettingsSync& r) {
        return std::holds_alternative<Operation::WriteMacro>(r.request.operation.value);
    }));
}

TEST_F(SyncTest, ACharacterWriteIsResentWhileThatCharacterPlaysAndNeverForAnother) {
    // tx stays in scope to the end of the test, so the events channel keeps its sending end while
    // the frames run.
    auto [tx, rx] = channel::unbounded<WorldEvent>();
    walk_.events_rx.emplace(std::move(rx));
    const Operation write{Operation::WriteMacro{true, kCharacterMacro, 1, macro_copy("of seven").value}};
    walk_.account_copy.character_pending["name@host:1/7"] = {write};
    walk_.account_copy.pending = {Operation{Operation::WriteSection{"interface", 1, bytes_of("{}")}}};
    walk_.chosen_character = 7;
    walk_.macro_character = 7;

    // After the account's first change and before the reads.
    frame_pass(walk_, err_);
    auto requests = take_requests();
    // Ten requests: the interface write, the character's write, seven reads and the read of the
    // character's macros.
    ASSERT_EQ(requests.size(), 10u);
    EXPECT_EQ(requests[1].request.operation, write);
    answer_all(requests, SyncError::unavailable);
    frame_pass(walk_, err_);  // takes the answers
    EXPECT_EQ(walk_.account_copy.character_pending.at("name@host:1/7"), std::vector<Operation>{write});
    // No answer at all keeps it as well.
    requests = take_requests();
    ASSERT_EQ(character_writes(requests), 1u);
    // Dropped without replies, so their slots close unanswered.
    requests.clear();

    // Another character never sends it; it waits in the file for its own.
    walk_.chosen_character = 9;
    frame_pass(walk_, err_);
    frame_pass(walk_, err_);
    requests = take_requests();
    EXPECT_EQ(character_writes(requests), 0u);
    answer_all(requests, std::nullopt);
    frame_pass(walk_, err_);
    const auto saved = settings::load_character_pending(settings::character_pending_path(*settings::file_path(77)));
    EXPECT_EQ(saved.at("name@host:1/7"), std::vector<Operation>{write});

    // Its character back, the next accepted answer settles it.
    walk_.chosen_character = 7;
    // These were sent for character nine; left open they would hold back the pass that resends the
    // write.
    answer_all(requests = take_requests(), std::nullopt);
    frame_pass(walk_, err_);
    frame_pass(walk_, err_);
    requests = take_requests();
    // Two frames ran, yet the write is there once, as the open requests of the first pass hold
    // back a second.
    ASSERT_EQ(character_writes(requests), 1u);
    answer_all(requests, std::nullopt);
    frame_pass(walk_, err_);
    // The key goes as well, not just the operation under it.
    EXPECT_FALSE(walk_.account_copy.character_pending.contains("name@host:1/7"));
}

TEST_F(SyncTest, CharacterChangesWaitingInTheFileSurviveTheSettingsWorker) {
    const Operation write{Operation::WriteMacro{true, kCharacterMacro, 1, macro_copy("of seven").value}};
    const Operation section{Operation::WriteSection{"interface", 0, bytes_of("{}")}};
    walk_.account_copy.character_pending["name@host:1/7"] = {write};
    walk_.account_copy.pending = {section};
    ASSERT_TRUE(save_account_copy(walk_));
    const auto path = *settings::file_path(77);
    // The worker sends the account's changes only and merges each answer through the file.
    settings::AccountCopy copy = settings::AccountCopy::deserialize(path);
    // The character's write was saved along with the section, but the worker must get only the
    // section to send.
    EXPECT_EQ(settings::account_operations(copy.pending), std::vector<Operation>{section});
    const Reply accepted;
    ASSERT_TRUE(settings::apply_result(&copy, path, section, accepted));
    EXPECT_TRUE(settings::AccountCopy::deserialize(path).pending.empty());
    // The next walk finds the character's change where the worker never writes.
    Walk next = walk_testing::make_walk(folder_.path());
    next.entry.client_config = walk_.entry.client_config;
    replace_macro_book(next, 77, copy, err_);
    EXPECT_EQ(next.account_copy.character_pending.at("name@host:1/7"), std::vector<Operation>{write});
}

TEST_F(SyncTest, AnOlderFilesCharacterChangesDropAtWalkStart) {
    settings::AccountCopy copy;
    const Operation section{Operation::WriteSection{"interface", 0, bytes_of("{}")}};
    // One character change is known by its flag, the other by its id; both go and are counted, and
    // the account's section write between them stays.
    copy.pending = {Operation{Operation::WriteMacro{true, kCharacterMacro, 1, {}}}, section,
                    Operation{Operation::DeleteMacro{kOtherCharacterMacro, 1}}};
    std::FILE* err = std::tmpfile();
    replace_macro_book(walk_, 77, copy, err);
    EXPECT_EQ(walk_.account_copy.pending, std::vector<Operation>{section});
    EXPECT_EQ(stream_text(err), "quillmoor settings: dropped 2 character macro changes of an older file\n");
    std::fclose(err);
}

TEST_F(SyncTest, NothingRunsWithoutAnAccount) {
    walk_.account_number.reset();
    walk_.chosen_character = 3;
    // A pass would be long due, so only the missing account can hold it back. The chosen character
    // is not taken up either.
    sync(walk_.last_resync + 60s);
    EXPECT_TRUE(take_requests().empty());
    EXPECT_EQ(walk_.macro_character, std::nullopt);
}

}  // namespace
}  // namespace qm::walk
