// test-labels: token_path
#include "qm_client/desktop/token_changes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "qm_client/front/device_token.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;
using front::testing::Harness;
using LR = sign_in_value::LoginRequest;
using R = sign_in_value::LoginResponse;

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// As long as kToken but different from it, so a read of the file tells which of the two was
// stored.
const std::string kOtherToken(64, 'e');
const std::string kSession = "session-5f2c9e";
const std::string kCode = "482913";

// Permission bits with the set-id and sticky bits, without the file type. A path that cannot be
// read gives 0, which matches neither 0600 nor 0700, so a missing file fails the checks.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// What the shell wrote on its error stream while draining.
struct Drain {
    // Grows over every call on the same Drain, so one check at the end of a test covers all its
    // drains.
    std::string err;
    void operator()(std::deque<front::DeviceTokenChange>& changes) {
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* out = ::open_memstream(&buffer, &size);
        ASSERT_NE(out, nullptr);
        apply_device_token_changes(changes, out);
        // The stream must be closed before `buffer` and `size` are read: open_memstream settles
        // them only on a flush or close. The buffer is then the caller's to free.
        std::fclose(out);
        err.append(buffer, size);
        std::free(buffer);
    }
};

// Spells out the expected folder and file names itself, so the tests also pin where the token is
// kept.
class TokenPath : public ::testing::Test {
protected:
    fs::path folder() const { return local_.path() / "Quillmoor"; }
    fs::path file() const { return folder() / "device-token"; }

    qm::testing::TempFolder local_{qm::testing::LocalAppData::here};
};

TEST_F(TokenPath, TheFrontsTokenChangesReachTheFileAndNoTextOfTheFrontHoldsASecret) {
    Harness h;
    front::Front f = h.make_online();
    f.loading_trace = true;
    Drain drain;
    std::vector<std::string> texts;  // every text the front produced on the way
    // Copies the texts as they stand, because later steps overwrite the same fields; it has to be
    // called after each step whose texts should be searched.
    const auto keep_texts = [&] {
        texts.push_back(f.sign_in_message);
        texts.push_back(f.status_key);
        texts.push_back(f.status_detail);
        texts.push_back(f.account_name.value_or(""));
    };

    // A code flow's last answer.
    f.show(front::FrontScreen::SignIn);
    f.current_method = sign_in_value::kEmailCode;
    f.entry_fields[front::kCodeField].text = kCode;
    f.step = front::SignInStep::Completing;
    f.send_job(LR{LR::Finish{"flow-1", sign_in_value::SignInProof{sign_in_value::SignInProof::Code{kCode}}}});
    keep_texts();
    // One answer brings both the session and the device token, and both are among the secrets
    // searched for at the end.
    h.answer(f, R{R::Authenticated{7, {"Ada", false, {}, std::nullopt}, kSession, h.unix_now + 3600, kToken, std::nullopt}});
    f.update(0.016f);
    keep_texts();
    ASSERT_EQ(f.device_token_changes.size(), 1u);
    drain(f.device_token_changes);
    EXPECT_TRUE(f.device_token_changes.empty());
    EXPECT_EQ(files::read_file(file()), kToken);
    // 64 bytes is the token alone, with no line ending after it.
    EXPECT_EQ(fs::file_size(file()), 64u);
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(mode_of(folder()), 0700u);

    // The local scene's steps, for the trace lines they write.
    f.local_tile = front::LocalTileSource{"tile.bin", std::nullopt, std::nullopt};
    f.show(front::FrontScreen::Loading);
    f.local_read_requested = true;
    f.after_present();
    h.local_messages.send(front::LoadingProgress{front::LoadingProgress::Progress{"loading_read", 0.6f}});
    f.update(0.016f);
    keep_texts();

    f.toggle_stay_signed_in();
    drain(f.device_token_changes);
    EXPECT_FALSE(fs::exists(file())) << "staying signed in turned off removes it";
    // No new sign-in happens between the two toggles, so the token stored again can only come from
    // what the front still holds.
    f.toggle_stay_signed_in();
    drain(f.device_token_changes);
    EXPECT_EQ(files::read_file(file()), kToken) << "and turned on again stores the held token";

    f.sign_out();
    keep_texts();
    drain(f.device_token_changes);
    EXPECT_FALSE(fs::exists(file())) << "signing out removes it";
    EXPECT_FALSE(f.device_token);
    EXPECT_FALSE(f.session);
    EXPECT_EQ(f.sign_in_message, strings::text("signed_out"));

    EXPECT_TRUE(drain.err.empty()) << drain.err;
    // Without this the search below would pass for the trace lines even if none had been written.
    EXPECT_FALSE(h.lines.empty());
    texts.insert(texts.end(), h.lines.begin(), h.lines.end());
    texts.push_back(drain.err);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        for (const std::string& secret : {kToken, kSession, kCode}) EXPECT_EQ(text.find(secret), std::string::npos);
    }
}

TEST_F(TokenPath, AWiderExistingFolderIsNarrowed) {
    ASSERT_TRUE(fs::create_directories(folder()));
    // Set explicitly because the mode a new folder gets depends on the process's umask; the test
    // needs it to begin wider than 0700.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    std::deque<front::DeviceTokenChange> changes{front::DeviceTokenChange{front::DeviceTokenChange::Store{kToken}}};
    Drain drain;
    drain(changes);
    EXPECT_EQ(mode_of(folder()), 0700u);
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(files::read_file(file()), kToken);
}

// In a child whose files may not grow past 32 bytes (a limit that holds for root too), a
// store fails: the shell says so and the old file stays byte for byte.
TEST_F(TokenPath, AFailedWriteKeepsTheOldFile) {
    std::deque<front::DeviceTokenChange> first{front::DeviceTokenChange{front::DeviceTokenChange::Store{kToken}}};
    Drain drain;
    drain(first);
    ASSERT_EQ(files::read_file(file()), kToken);

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // The size limit is set in a child because lowering the hard limit cannot be undone without
    // privilege, and it would hold for the tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_ends[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // The 64-byte token passes the 32-byte limit, and with SIGXFSZ ignored the write returns
        // an error instead of killing the child. The 47-byte message still gets through, since the
        // limit covers regular files and not pipes.
        const rlimit limit{32, 32};
        // Exit codes tell the parent what happened: 2 when the limit could not be set, 3 when
        // changes were left in the queue, 0 when it was drained. _exit skips destructors, so the
        // child does not clean up the temporary folder the parent still uses.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        std::FILE* err = ::fdopen(pipe_ends[1], "w");
        std::deque<front::DeviceTokenChange> second{
            front::DeviceTokenChange{front::DeviceTokenChange::Store{kOtherToken}}};
        apply_device_token_changes(second, err);
        std::fclose(err);
        ::_exit(second.empty() ? 0 : 3);
    }
    ::close(pipe_ends[1]);
    std::string said;
    char buffer[256];
    // Reads until end of file, which comes only once every write end is closed; that is why the
    // parent closes its own copy first.
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case the exit code below would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(said, "quillmoor could not keep this device signed in\n");
    EXPECT_EQ(files::read_file(file()), kToken);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"device-token"}) << "no temporary file stays behind";
}

TEST_F(TokenPath, WithoutAUserFolderAStoreFailsAndADeleteDoesNothing) {
    std::deque<front::DeviceTokenChange> first{front::DeviceTokenChange{front::DeviceTokenChange::Store{kToken}}};
    Drain drain;
    // Puts a file in place first, so that a delete that does nothing can be told from one that had
    // nothing to remove.
    drain(first);
    ASSERT_TRUE(fs::exists(file()));
    // Put back when the test ends (LOCALAPPDATA by the folder).
    struct Saved {
        std::vector<std::pair<const char*, std::optional<std::string>>> values;
        // Runs on an early return from a failed assertion too, and before the fixture's folder is
        // destroyed. A variable that was unset is held as nullopt and stays unset.
        ~Saved() {
            for (const auto& [name, value] : values) {
                if (value) ::setenv(name, value->c_str(), 1);
            }
        }
    } saved;
    for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        // The value is copied before the variable is unset, as getenv's pointer may not outlive
        // that.
        saved.values.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
    std::deque<front::DeviceTokenChange> changes{front::DeviceTokenChange{front::DeviceTokenChange::Store{kToken}},
                                                 front::DeviceTokenChange{front::DeviceTokenChange::Delete{}}};
    drain(changes);
    // One line for two changes: the store reports its failure and the delete is silent.
    EXPECT_EQ(drain.err, "quillmoor could not keep this device signed in\n");
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(fs::exists(file()));
}

}  // namespace
}  // namespace qm::desktop
