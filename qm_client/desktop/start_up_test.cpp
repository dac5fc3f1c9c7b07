// test-labels: shell
#include "qm_client/desktop/start_up.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qm_client/desktop/config.hpp"
#include "qm_client/desktop/front_start.hpp"
#include "qm_client/desktop/testing/fake_window.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Holds a relative "a.pem" as its third element, the active root. It is resolved against the
// folder of the file it was read from, so a test can tell from the resulting path which
// configuration was taken.
constexpr std::string_view kConfig =
    R"(["login.example.org:4433","login.example.org","a.pem","b.pem"])";
const std::string kSavedToken(64, 'c');
// Has 64 hexadecimal digits, which decode to 32 bytes with 0xab as the last one, at index 31.
// Dropping its first character leaves 63 digits, one too few.
const std::string kHash = std::string(62, '0') + "ab";

// Sets or removes environment variables for one test and puts them back afterwards.
class Environment {
  public:
    // An empty optional records that the variable was unset, so it is removed again instead of
    // being set to an empty text. The difference matters because an empty QUILLMOOR_UPDATE_READY
    // still counts as set.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, std::optional<std::string> value) {
        // Only the first change of a name saves the old value. SetUp clears QUILLMOOR_UPDATE_READY
        // and a test may then set it to "1"; saving again at that point would put back the cleared
        // state and lose what the process started with.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            // The text is copied before the variable is changed, because setenv and unsetenv may
            // invalidate the pointer that getenv returned.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// A program installed as bin/quillmoor beside Resources/, and a user folder.
class StartUpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both variables change which steps start_up makes, so values inherited from the calling
        // shell must not reach a test.
        env_.set("QUILLMOOR_UPDATE_READY", std::nullopt);
        env_.set("QUILLMOOR_UPDATE_SIGNIN", std::nullopt);
        // The bin folder has to exist although nothing is installed in it: the resource folder is
        // spelled bin/../Resources, and the file system resolves that only through a real bin. The
        // executable is just a path and is not created.
        fs::create_directories(root() / "bin");
        fs::create_directories(resources());
    }
    fs::path root() const { return folder_.path() / "install"; }
    fs::path exe() const { return root() / "bin" / "quillmoor"; }
    fs::path resources() const { return root() / "Resources"; }
    fs::path user() const { return folder_.path() / "Quillmoor"; }
    // A failed ASSERT leaves only this helper. The test is marked as failed but its body runs on.
    void write(const fs::path& path, std::string_view text) {
        ASSERT_TRUE(files::create_folders(path.parent_path()));
        ASSERT_TRUE(files::write_file(path, text));
    }
    std::expected<StartUp, Error> run(const Args& args) { return start_up(args, exe()); }
    // With all three variables unset no user folder is found, so there is no default for the
    // settings path, the window preference or the packs folder. The changes go through env_ and
    // are undone after the test.
    void no_user_folder() {
        env_.set("LOCALAPPDATA", std::nullopt);
        env_.set("XDG_DATA_HOME", std::nullopt);
        env_.set("HOME", std::nullopt);
    }

    // Declared before env_ and therefore destroyed after it: the variables are put back while the
    // temporary folder still exists.
    qm::testing::TempFolder folder_{qm::testing::LocalAppData::here};
    Environment env_;
};

// Tells only whether a step of this type is present. Tests that depend on order look at front() or
// back(), and one that depends on the number counts for itself.
template <typename Step>
bool has_step(const StartUp& s) {
    for (const auto& step : s.front_steps) {
        if (std::holds_alternative<Step>(step)) return true;
    }
    return false;
}

TEST_F(StartUpTest, TheResourceFolderIsBesideTheExecutablesFolderAsWritten) {
    // Paths compare element by element without being resolved, so "/opt/q/Resources" would not be
    // equal here even though it names the same folder.
    EXPECT_EQ(resource_folder("/opt/q/bin/quillmoor"), fs::path("/opt/q/bin/../Resources"));
}

TEST_F(StartUpTest, SignInConfigurationInResourcesWinsOverTheOneBesideTheProgram) {
    write(resources() / "signin.json", kConfig);
    // The losing file is damaged on purpose: had it been read, the run would be refused.
    write(root() / "bin" / "signin.json", "not json");
    const auto s = run({});
    ASSERT_TRUE(s) << s.error().message;
    // The resource folder keeps its "..", as found.
    EXPECT_EQ(s->options.signin_config, resource_folder(exe()) / "signin.json");
    ASSERT_TRUE(s->front.signin);
    EXPECT_EQ(s->front.signin->active_root, resource_folder(exe()) / "a.pem");
}

// A default is taken only if it is a file. The folder in Resources is passed over for the file
// beside the program, and once that is gone too, the option stays empty and the start still
// succeeds.
TEST_F(StartUpTest, AFolderNamedLikeTheConfigurationIsNotTaken) {
    fs::create_directories(resources() / "signin.json");
    write(root() / "bin" / "signin.json", kConfig);
    const auto s = run({});
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->options.signin_config, root() / "bin" / "signin.json");

    fs::remove(root() / "bin" / "signin.json");
    const auto none = run({});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->options.signin_config);
}

TEST_F(StartUpTest, TheCommandLineWinsOverResourceDefaults) {
    // Reading this damaged default would refuse the run, so success shows that the named file
    // replaced it.
    write(resources() / "signin.json", "not json");
    write(folder_.path() / "mine.json", kConfig);
    const auto s = run({"--signin-config", (folder_.path() / "mine.json").string()});
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->front.signin->active_root, folder_.path() / "a.pem");
}

// A world.json found in Resources is not even parsed while there is no sign-in configuration,
// which is why the damaged one passes at first. Once signin.json exists it is read and refused.
// Named on the command line without a sign-in configuration, it is refused for the combination
// itself, before w.json is opened.
TEST_F(StartUpTest, WorldConfigurationNeedsASignInConfiguration) {
    write(resources() / "world.json", "not json");
    const auto ignored = run({});
    ASSERT_TRUE(ignored) << ignored.error().message;
    EXPECT_FALSE(ignored->options.world_config);

    write(resources() / "signin.json", kConfig);
    const auto read = run({});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, config::kInvalid);

    const auto given = start_up(Args{"--world-config", "w.json"}, std::nullopt);
    ASSERT_FALSE(given);
    EXPECT_EQ(given.error().message, kWorldNeedsSignIn);
}

TEST_F(StartUpTest, WorldConfigurationBecomesTheWorldEntry) {
    write(resources() / "signin.json", kConfig);
    // The optional fifth element is the world's name, which arrives as config.world.
    write(resources() / "world.json",
          R"(["world.example.org:1","world.example.org","w.pem","v.pem","East"])");
    const auto s = run({"--packs", "/packs"});
    ASSERT_TRUE(s) << s.error().message;
    ASSERT_FALSE(s->front_steps.empty());
    // The world entry has to be the first step. std::get throws if another kind stands there, and
    // the check above keeps front() from being called on an empty vector.
    const auto& entry = std::get<front_step::SetWorldEntry>(s->front_steps.front()).entry;
    EXPECT_EQ(entry.config.server, "world.example.org:1");
    EXPECT_EQ(entry.config.world, "East");
    EXPECT_EQ(entry.packs, fs::path("/packs"));
    EXPECT_EQ(entry.packs_flag, 1) << "the folder was named on the command line";
}

// The line ending after the digits is dropped before they are counted, so the 64 digits followed
// by "\r\n" are accepted. A text of 63 digits is refused rather than ignored, unlike a file that
// is not text at all.
TEST_F(StartUpTest, TileHashResourceIsTrimmedAndMustHoldSixtyFourDigits) {
    write(resources() / "tile.bin", "tile");
    write(resources() / "tile.sha256", kHash + "\r\n");
    const auto s = run({});
    ASSERT_TRUE(s) << s.error().message;
    ASSERT_TRUE(s->front.local_tile);
    EXPECT_EQ(s->front.local_tile->tile, resource_folder(exe()) / "tile.bin");
    ASSERT_TRUE(s->front.local_tile->sha256);
    EXPECT_EQ((*s->front.local_tile->sha256)[31], 0xab);

    write(resources() / "tile.sha256", kHash.substr(1));
    const auto short_hash = run({});
    ASSERT_FALSE(short_hash);
    EXPECT_EQ(short_hash.error().message, kBadSha256);

    // A file that is not text is skipped, and so is one that cannot be read.
    write(resources() / "tile.sha256", "\xff\xfe");
    EXPECT_TRUE(run({}));
    // Given on the command line, the resource is not looked at.
    write(resources() / "tile.sha256", "nonsense");
    EXPECT_TRUE(run({"--tile-sha256", kHash}));
}

// A bare "quillmoor" has an empty parent path, so it is handled like having no executable path.
TEST_F(StartUpTest, WithoutAnExecutableFolderNoDefaultIsTaken) {
    write(resources() / "signin.json", "not json");
    EXPECT_TRUE(start_up(Args{}, std::nullopt));
    EXPECT_TRUE(start_up(Args{}, fs::path("quillmoor")));
}

TEST_F(StartUpTest, OptionRefusalsComeBeforeAnyFileIsRead) {
    write(resources() / "signin.json", "not json");
    const auto s = run({"--width"});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, "width required");
    // The combination checks come after the defaults, before the configuration is read.
    const auto small = run({"--width", "639"});
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().message, kWindowTooSmall);
}

// The packs folder comes from --packs or, failing that, from the user folder. With neither, a
// sign-in configuration is refused, since its world entry would have nowhere to keep packs.
TEST_F(StartUpTest, AnOnlineConfigurationNeedsAPacksFolder) {
    write(resources() / "signin.json", kConfig);
    no_user_folder();
    const auto s = run({});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, kNoPacksFolder);
    EXPECT_TRUE(run({"--packs", "/packs"}));
    // A local tile turns the online entry off, and with it the need for a packs folder.
    write(resources() / "tile.bin", "tile");
    EXPECT_TRUE(run({}));
}

TEST_F(StartUpTest, UserFilesComeFromTheUserFolder) {
    write(resources() / "signin.json", kConfig);
    const auto s = run({});
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->front.settings_path, user() / "front-settings.json");
    // The window preference is kept beside the settings file, whatever that file is called, so
    // --settings moves both. Neither file has to exist.
    EXPECT_EQ(s->window_preference, user() / "window-settings.json");
    // A sign-in configuration alone is enough for a world entry; no world.json was written here.
    const auto& entry = std::get<front_step::SetWorldEntry>(s->front_steps.front()).entry;
    EXPECT_EQ(entry.packs, user() / "packs");
    EXPECT_EQ(entry.packs_flag, 0) << "the default folder";

    const auto given = run({"--settings", "/elsewhere/mine.json"});
    ASSERT_TRUE(given);
    EXPECT_EQ(given->front.settings_path, fs::path("/elsewhere/mine.json"));
    EXPECT_EQ(given->window_preference, fs::path("/elsewhere/window-settings.json"));
}

// The saved token travels one of two ways. While an update check is due it waits in
// pending_device_token and no sign-in step is made; when the helper has just started the program
// there is no check, and the token becomes a step at once.
TEST_F(StartUpTest, TheUpdateCheckRunsUnlessJustUpdatedOrHeadless) {
    write(resources() / "signin.json", kConfig);
    ASSERT_TRUE(files::create_folders(user()));
    ASSERT_TRUE(files::write_file(user() / "device-token", kSavedToken));

    const auto checked = run({});
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_TRUE(checked->update_check);
    EXPECT_TRUE(has_step<front_step::ShowUpdateCheck>(*checked));
    EXPECT_FALSE(has_step<front_step::SignInWithDeviceToken>(*checked));
    EXPECT_EQ(checked->pending_device_token, kSavedToken);

    // Any value, even an empty one, marks a run the update helper has just started.
    env_.set("QUILLMOOR_UPDATE_READY", "");
    const auto ready = run({});
    ASSERT_TRUE(ready);
    EXPECT_FALSE(ready->update_check);
    EXPECT_FALSE(has_step<front_step::ShowUpdateCheck>(*ready));
    EXPECT_FALSE(ready->pending_device_token);
    ASSERT_FALSE(ready->front_steps.empty());
    // Taking back() also checks the order: the token is used after the other steps have been
    // carried out.
    EXPECT_EQ(std::get<front_step::SignInWithDeviceToken>(ready->front_steps.back()).token, kSavedToken);
    // Cleared again so that the headless run below loses its update check for being headless and
    // not because of this variable.
    env_.set("QUILLMOOR_UPDATE_READY", std::nullopt);

    // A headless run has no settings path of its own, no update check and no window entry.
    const auto headless = run({"--headless-measure"});
    ASSERT_TRUE(headless);
    EXPECT_FALSE(headless->update_check);
    EXPECT_FALSE(headless->front.settings_path);
    EXPECT_FALSE(headless->window_preference);
    EXPECT_TRUE(headless->front_steps.empty());
}

// The saved window mode reaches the front, which offers it on its settings page; turned off
// there, the window goes full screen and the choice is what the next start reads.
TEST_F(StartUpTest, TheSavedWindowModeIsOfferedOnTheSettingsPageAndAChangeIsKept) {
    using front::ActionKind;
    using front::FrontAction;
    // No sign-in configuration: no update check stands over the front.
    const fs::path saved = user() / "window-settings.json";
    // Outlives the app and the loop below, which read its clock by reference.
    front::testing::Harness harness;
    const auto built = [&](const StartUp& s) {
        auto f = build_front(s, harness.hooks());
        EXPECT_TRUE(f.has_value());
        return std::move(*f);
    };
    // Leaves the front on the settings page. Comparing the count with 1 catches a switch that is
    // offered twice as well as one that is missing.
    const auto offers = [](front::Front& f) {
        f.show(front::FrontScreen::Settings);
        return std::ranges::count(front::layout::screen_actions(f), FrontAction::plain(ActionKind::Windowed)) == 1;
    };
    struct Case {
        const char* name;
        std::optional<std::string_view> file;
        Args args;
        // 0 stands for full screen and 1 for windowed.
        std::uint8_t preference;  // 2: not offered
    };
    // A missing file and a damaged one both mean full screen, and --windowed wins over a saved
    // full screen. The headless run has no settings path, so even a saved preference leaves the
    // switch off the page.
    const Case cases[] = {
        {"no file yet", std::nullopt, {}, 0},
        {"saved windowed", R"({"windowed":true})", {}, 1},
        {"saved full screen", R"({"windowed":false})", {}, 0},
        {"--windowed over a saved full screen", R"({"windowed":false})", {"--windowed"}, 1},
        {"a damaged file", "windowed", {}, 0},
        {"headless, with nowhere to keep it", R"({"windowed":true})", {"--headless-measure"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the file of one case from reaching the next. Removing a file that does not exist
        // is no error, which covers the first round.
        fs::remove(saved);
        if (c.file) write(saved, *c.file);
        const auto s = run(c.args);
        ASSERT_TRUE(s) << s.error().message;
        front::Front f = built(*s);
        EXPECT_EQ(f.windowed_preference, c.preference);
        EXPECT_EQ(offers(f), c.preference != 2);
    }

    // Windowed by the saved choice, the player clicks the page's Windowed switch.
    write(saved, R"({"windowed":true})");
    const auto s = run({});
    ASSERT_TRUE(s) << s.error().message;
    // Receives what the app prints to its output and error streams, and must stay open until the
    // app has finished its work below.
    std::FILE* quiet = std::tmpfile();
    auto window = std::make_shared<testing::FakeWindow>();
    DesktopApp app{.front = built(*s), .clock = [&harness] { return harness.now; }};
    app.out = app.err = quiet;
    app.window = window;
    app.renderer = std::make_unique<testing::QuietPresenter>();
    app.last_front_frame = app.next_frame_due = harness.now;
    // Starts as true, in step with the saved choice, so the only full-screen request expected
    // later is the one caused by the click.
    app.applied_windowed = s->windowed;
    app.window_preference = s->window_preference;
    app.front.show(front::FrontScreen::Settings);
    // The actions and the rectangles of the layout run in parallel, and the index found in one is
    // used in the other. Both must be taken from the same state of the front, after the page is
    // shown and before an event changes it.
    const std::vector<FrontAction> actions = front::layout::screen_actions(app.front);
    const front::layout::Pass pass = front::layout::layout_front(app.front);
    const auto at = std::ranges::find(actions, FrontAction::plain(ActionKind::Windowed));
    ASSERT_NE(at, actions.end());
    // A rectangle is x, y, width and height, so the pointer goes to its centre: {100, 40, 60, 20}
    // would give (130, 50).
    const front::Rect r = pass.rects.at(static_cast<std::size_t>(at - actions.begin()));
    auto loop = ActiveLoop([&harness] { return harness.now; });
    // The button events carry no position, so the pointer has to be moved first. A click is a
    // press followed by a release.
    for (const WindowEvent& e : std::vector<WindowEvent>{window_event::PointerMoved{r[0] + r[2] / 2, r[1] + r[3] / 2},
                                                         window_event::Button{MouseButton::left, true},
                                                         window_event::Button{MouseButton::left, false}}) {
        app.window_event(loop, e);
    }
    // Called after the events, as the loop does before it sleeps; the results are checked only
    // once this has run.
    app.about_to_wait(loop);
    EXPECT_EQ(app.front.windowed_preference, 0);
    EXPECT_EQ(window->fullscreen_requests, std::vector<bool>{true});
    // The file must hold the new choice in full, because the start below knows of the click only
    // through it.
    EXPECT_EQ(files::read_file(saved), R"({"windowed":false})");
    std::fclose(quiet);
    const auto next = run({});
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->windowed);
    EXPECT_EQ(built(*next).windowed_preference, 0);
}

TEST_F(StartUpTest, TheSignInRelaunchOpensSignInAndReadsNoToken) {
    write(resources() / "signin.json", kConfig);
    ASSERT_TRUE(files::create_folders(user()));
    ASSERT_TRUE(files::write_file(user() / "device-token", kSavedToken));
    // Turns the update check off, so that a token that was read would show up as a step. Its
    // absence then shows that the token was skipped.
    env_.set("QUILLMOOR_UPDATE_READY", "1");
    struct Case {
        std::optional<std::string> value;
        bool opens;
    };
    // Only the exact text "1" counts. An empty value does not, although it is enough for
    // QUILLMOOR_UPDATE_READY.
    const Case cases[] = {{"1", true}, {"true", false}, {" 1", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset"));
        env_.set("QUILLMOOR_UPDATE_SIGNIN", c.value);
        const auto s = run({"--screen", "signin"});
        ASSERT_TRUE(s);
        std::size_t opens = 0;
        for (const auto& step : s->front_steps)
            opens += std::holds_alternative<front_step::OpenSignIn>(step);
        // The --screen option adds one OpenSignIn by itself and the relaunch adds another, which
        // gives 2 with "1" and 1 otherwise.
        EXPECT_EQ(opens, c.opens ? 2u : 1u);
        EXPECT_EQ(has_step<front_step::SignInWithDeviceToken>(*s), !c.opens);
    }
}

// A tile leaves the front without a world entry, so there is nothing to sign in to and the token
// stays unused. A world configuration brings back both the entry and the token step. The tile
// t.bin is never created, as start_up does not need it to exist.
TEST_F(StartUpTest, ALocalTileReadsNoTokenUnlessAWorldIsConfigured) {
    write(resources() / "signin.json", kConfig);
    ASSERT_TRUE(files::create_folders(user()));
    ASSERT_TRUE(files::write_file(user() / "device-token", kSavedToken));
    env_.set("QUILLMOOR_UPDATE_READY", "");
    const auto tile = run({"--tile", "t.bin"});
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->front_steps.empty());
    write(resources() / "world.json", kConfig);
    const auto world = run({"--tile", "t.bin"});
    ASSERT_TRUE(world);
    EXPECT_TRUE(has_step<front_step::SetWorldEntry>(*world));
    EXPECT_TRUE(has_step<front_step::SignInWithDeviceToken>(*world));
}

// Names are compared exactly: another letter case, an empty name and a byte that is not UTF-8 all
// get the same refusal. The sign-in screen is accepted without a sign-in configuration.
TEST_F(StartUpTest, StartScreensAreTheThreeNamesExactly) {
    struct Case {
        std::string screen;
        bool ok;
        bool settings;
        bool sign_in;
    };
    const Case cases[] = {
        {"title", true, false, false},   {"signin", true, false, true},
        {"settings", true, true, false}, {"Title", false, false, false},
        {"", false, false, false},       {"\xff", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const auto s = run({"--screen", c.screen});
        ASSERT_EQ(bool(s), c.ok);
        if (!s) {
            EXPECT_EQ(s.error().message, kBadScreen);
            continue;
        }
        EXPECT_EQ(has_step<front_step::ShowSettings>(*s), c.settings);
        EXPECT_EQ(has_step<front_step::OpenSignIn>(*s), c.sign_in);
    }
}

// Finite values are brought into 0.75..2.0, so 3 becomes 2 and 0.5 becomes 0.75. NaN and infinity
// are dropped instead, leaving the front's own scale. The expected numbers are exact in binary, so
// comparing them for equality is sound.
TEST_F(StartUpTest, FrontOptionsAreCopiedAndTheTextScaleClamped) {
    struct Case {
        std::string scale;
        std::optional<float> want;
    };
    const Case cases[] = {
        {"3", 2.0f}, {"0.5", 0.75f}, {"1.25", 1.25f}, {"NaN", std::nullopt}, {"inf", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const auto s = run({"--text-scale", c.scale, "--tv-tier", "--reduce-flashing"});
        ASSERT_TRUE(s);
        EXPECT_EQ(s->front.text_scale, c.want);
        EXPECT_TRUE(s->front.tv_tier);
        EXPECT_TRUE(s->front.reduce_flashing);
        EXPECT_FALSE(s->front.single_pass);
        EXPECT_EQ(s->front.host_kind, 1);
    }
}

TEST_F(StartUpTest, WindowedComesFromTheSwitchOrTheSavedPreference) {
    struct Case {
        std::optional<std::string> file;
        bool flag;
        bool want;
    };
    // The switch wins over a saved false. White space in the file is accepted, but an extra member
    // makes the whole file count for nothing, even with "windowed" set to true.
    const Case cases[] = {
        {std::nullopt, false, false},
        {R"({"windowed":true})", false, true},
        {R"({"windowed":false})", true, true},
        {R"({"windowed":true,"x":1})", false, false},
        {"{ \"windowed\" : true }\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.value_or("no file"));
        std::error_code ec;
        fs::remove(user() / "window-settings.json", ec);
        if (c.file) write(user() / "window-settings.json", *c.file);
        Args args;
        if (c.flag) args.push_back("--windowed");
        const auto s = run(args);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->windowed, c.want);
        if (c.file) {
            // Starting only reads the preference. In particular, --windowed holds for this run and
            // does not replace the saved choice.
            EXPECT_EQ(files::read_file(user() / "window-settings.json"), *c.file);
        }
    }
    // Without a settings path there is no preference at all.
    no_user_folder();
    write(folder_.path() / "window-settings.json", R"({"windowed":true})");
    const auto none = run({});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->window_preference);
    EXPECT_FALSE(none->windowed);
}

}  // namespace
}  // namespace qm::desktop
