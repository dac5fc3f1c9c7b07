// test-labels: settings_page
#include "qm_client/front/layout/settings_page.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/settings/account_copy.hpp"
#include "qm_client/settings/settings_file.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::front::settings_page {
namespace {

namespace fs = std::filesystem;
using front::testing::Harness;
using K = ActionKind;
using settings::Theme;

// Counts the files completed in a folder: a write in place closes the file, a write through a
// temporary file moves it into place (and may close it under its new name after); either
// way one per write.
class WriteWatch {
public:
    // Non-blocking, so that `take` can drain the queue and return instead of waiting for a next
    // event. The two event kinds cover a file written in place and one renamed into the folder.
    explicit WriteWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~WriteWatch() {
        if (fd_ >= 0) close(fd_);
    }
    // The watch owns its descriptor; a copy would close the same one twice.
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    bool ok() const { return fd_ >= 0; }

    // Completed files of this name since the last call.
    int take(std::string_view name) {
        int count = 0;
        bool moved = false;  // the next close is the moved file's own
        // One read returns several records packed together, and the buffer is cast to the event
        // type, so it needs that type's alignment.
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            // An empty queue makes the non-blocking read return -1, which ends the loop.
            if (got <= 0) break;
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // The name is padded with null bytes up to `len`, so it is read as a C string; a
                // view of all `len` bytes would not compare equal. A zero `len` means the record
                // carries no name.
                if (event->len > 0 && std::string_view(event->name) == name) {
                    // Traced for a write through a temporary file: the close under the temporary
                    // name is skipped by the name test, the move counts 1, and a close under the
                    // final name is swallowed by `moved`. A lone close, from a write in place,
                    // counts 1 as well.
                    if (event->mask & IN_MOVED_TO) {
                        ++count;
                        moved = true;
                    } else if (event->mask & IN_CLOSE_WRITE) {
                        if (!moved) ++count;
                        moved = false;
                    }
                }
                // Records vary in length: the fixed header plus the padded name.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int fd_ = -1;
};

// A front over a running world with its settings page open, its front settings file and
// its user folder in a fresh folder.
struct Page {
    // Member order matters: the paths are built from the folder, and the front is made by the
    // harness with the settings path. Destruction runs the other way, so the front goes before the
    // harness and the folder.
    qm::testing::TempFolder folder{qm::testing::LocalAppData::here};
    Harness h;
    fs::path front_folder = folder.path() / "front";
    fs::path settings_file = front_folder / "front-settings.json";
    Front f = h.make(FrontOptions{front::testing::test_config(), std::nullopt, settings_file, 1});

    // A height of 900 gives the starting scale 900 / 900 = 1, so sizes in t equal pixels unless a
    // test opens another window or the content makes the page shrink.
    Page() { open(1280, 900); }

    // Besides the size, sets the state the panel needs in order to show: the settings screen over
    // a running world. Tests call it again to change the window.
    void open(float width, float height) {
        f.window_size = {width, height};
        f.screen = FrontScreen::Settings;
        f.over_the_world = true;
    }
    // Account 7 is the number the tests look up with `settings::file_path(7)`. The session ends an
    // hour after the harness's own clock. Without a name the account block has to use its unnamed
    // text.
    void sign_in(std::optional<std::string> name = std::nullopt) {
        f.signed_in = true;
        f.account_number = 7;
        f.account_name = std::move(name);
        f.session = Front::Session{"session-token", h.unix_now + 3600};
    }
    std::vector<FrontAction> actions() const { return layout::screen_actions(f); }
    // A missing action fails the test but yields 0, so the caller goes on with the first entry
    // instead of reading an empty optional.
    std::size_t index_of(const FrontAction& action) const {
        const std::optional<std::size_t> at = action_index(actions(), action);
        EXPECT_TRUE(at.has_value());
        return at.value_or(0);
    }
    // Lays the page out afresh on each call, so the rectangle reflects the current scale, scroll
    // and settings. It can be indexed this way because the regions stand in the order of the
    // action list.
    Rect rect_of(const FrontAction& action) const { return layout(f).rects[index_of(action)]; }
    // The activation carries no position of its own; it acts where the preceding move left the
    // pointer, so both events are needed in this order.
    void press(float x, float y) {
        f.on_key(ControlEvent{settings::Control::pointer_move, std::array<float, 2>{x, y}});
        f.on_key(ControlEvent{settings::Control::pointer_activate, {}});
    }
    void key(settings::Control control) { f.on_key(ControlEvent{control, {}}); }
};

// Finds a row by its displayed label, looked up from the string key. The result refers into
// `groups`, so a caller that keeps it must keep the groups alive too; passing a temporary works
// within a single expression.
const SettingsRow& row_named(const std::array<std::vector<SettingsRow>, 2>& groups, std::string_view key) {
    const std::string label = strings::text(key);
    for (const auto& group : groups) {
        for (const SettingsRow& row : group) {
            if (row.label == label) return row;
        }
    }
    // The fallback keeps the reference valid after the failure is recorded. If the first row holds
    // another kind of control, the caller's `std::get` then throws.
    ADD_FAILURE() << "no row " << key;
    return groups[0][0];
}

bool has_text(const FrontFrame& frame, std::string_view text) {
    return std::any_of(frame.texts.begin(), frame.texts.end(), [&](const FrontText& t) { return t.text == text; });
}

// Compares the floats exactly, which works because the region and the drawn control come from the
// same calculation. A row scrolled out of view still has its region but no control, so this also
// tells whether it is drawn.
bool has_control_at(const FrontFrame& frame, const Rect& r) {
    return std::any_of(frame.controls.begin(), frame.controls.end(), [&](const FrontControl& c) { return c.rect == r; });
}

TEST(SettingsPage, WithoutASettingsFileThePageShowsTheDefaults) {
    Page p;
    ASSERT_FALSE(fs::exists(p.settings_file));
    const auto groups = rows(p.f);

    const auto& theme = std::get<Segmented>(row_named(groups, "theme").control);
    EXPECT_EQ(theme.choices[theme.selected], strings::text("theme_system"));
    const auto& clock = std::get<Segmented>(row_named(groups, "clock").control);
    EXPECT_EQ(clock.choices[clock.selected], strings::text("clock_24_hour"));
    const auto& fade = std::get<Segmented>(row_named(groups, "chat_fade").control);
    EXPECT_EQ(fade.choices[fade.selected], strings::text("chat_fade_15_short"));
    EXPECT_EQ(std::get<Stepper>(row_named(groups, "text_size").control).value, "100%");
    EXPECT_EQ(std::get<Stepper>(row_named(groups, "hud_size").control).value, "100%");

    // The other plate switches default to on, while the player's own plate defaults to off; a
    // single shared default would fail here.
    const std::pair<std::string_view, bool> switches[] = {
        {"reduce_flashing", false}, {"plate_own", false},       {"plate_players", true},
        {"plate_residents", true},  {"plate_creatures", true}, {"minimap_turns", false},
    };
    for (const auto& [key, on] : switches) {
        SCOPED_TRACE(key);
        EXPECT_EQ(std::get<Switch>(row_named(groups, key).control).on, on);
    }
    // What is drawn says the same.
    const FrontFrame frame = layout(p.f).frame;
    EXPECT_TRUE(has_text(frame, "100%"));
    EXPECT_TRUE(has_text(frame, strings::text("theme_system")));
    EXPECT_TRUE(has_text(frame, strings::text("controls_off")));
    EXPECT_TRUE(has_text(frame, strings::text("controls_on")));
}

TEST(SettingsPage, SignedOutOneChangeWritesTheFileOnceAndTouchesNoAccountCopy) {
    Page p;
    // inotify can only watch a folder that exists, and the front has saved nothing yet that would
    // have created it.
    fs::create_directories(p.front_folder);
    WriteWatch watch(p.front_folder);
    ASSERT_TRUE(watch.ok());

    // Goes through the keyboard path: focus on the toggle's index, then Enter, as a player would
    // without a pointer.
    p.f.focus_index = p.index_of(FrontAction::setting_toggle(0));
    p.key(settings::Control::keyboard_enter);
    EXPECT_TRUE(p.f.settings.plate_own);

    EXPECT_EQ(watch.take("front-settings.json"), 1);
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(p.front_folder)) beside.push_back(entry.path());
    // The folder must hold exactly the settings file, so a temporary file left behind by the save
    // would fail the comparison.
    EXPECT_EQ(beside, std::vector<fs::path>{p.settings_file});
    EXPECT_TRUE(settings::read_settings_file(p.settings_file).plate_own);

    // Signed out, a change must stay local: no worker started, no receiver kept, no account file
    // on disk and the copy in memory still at its default.
    EXPECT_TRUE(p.h.settings_starts.empty());
    EXPECT_FALSE(p.f.settings_receiver.has_value());
    EXPECT_FALSE(fs::exists(*settings::file_path(7)));
    EXPECT_EQ(p.f.account_copy, settings::AccountCopy{});

    // The next change is the next write.
    p.key(settings::Control::keyboard_enter);
    // The previous `take` drained the queue, so this counts the second change alone.
    EXPECT_EQ(watch.take("front-settings.json"), 1);
    EXPECT_FALSE(settings::read_settings_file(p.settings_file).plate_own);
}

TEST(SettingsPage, SignedInAChangeStoresTheInterfaceSectionAndStartsOneWorker) {
    Page p;
    p.sign_in();
    // Follows one change through its places: the front's settings, the account copy on disk, the
    // same copy in memory, the worker start for account 7 and the front's own settings file.
    p.f.focus_index = p.index_of(FrontAction::setting_toggle(3));
    p.key(settings::Control::keyboard_enter);
    EXPECT_FALSE(p.f.settings.plate_creatures);

    const std::optional<fs::path> copy_path = settings::file_path(7);
    ASSERT_TRUE(copy_path);
    // Read back from disk rather than from the front, so the comparison with `account_copy` below
    // shows that file and memory agree.
    const settings::AccountCopy stored = settings::AccountCopy::deserialize(*copy_path);
    const std::optional<settings::Settings> section = settings::interface_from_sections(stored);
    ASSERT_TRUE(section);
    EXPECT_FALSE(section->plate_creatures);
    EXPECT_EQ(stored, p.f.account_copy) << "the front holds the saved copy";
    EXPECT_EQ(p.h.settings_starts, std::vector<std::uint64_t>{7});
    EXPECT_EQ(p.h.settings_read_first, std::vector<bool>{false});
    EXPECT_TRUE(p.f.settings_receiver.has_value());
    EXPECT_FALSE(settings::read_settings_file(p.settings_file).plate_creatures);

    // A second change starts a second worker, whose receiver is the one the front keeps.
    p.key(settings::Control::keyboard_enter);
    EXPECT_EQ(p.h.settings_starts.size(), 2u);
    // Sent after the second start, so it can arrive only if the receiver the front now holds is
    // connected to the harness's current reply channel.
    p.h.settings_replies.send(settings::AccountCopy{});
    ASSERT_TRUE(p.f.settings_receiver);
    EXPECT_TRUE(p.f.settings_receiver->try_receive().has_value());
}

TEST(SettingsPage, AValueOutOfTheAccountsRangeGoesToTheAccountInRange) {
    Page p;
    p.sign_in();
    // Out of the account's range (another build wrote it); the page does not show it, and a
    // section carrying it would be refused with every later change.
    p.f.settings.camera_sensitivity = 9.0f;
    // Changes an unrelated option on purpose: the whole interface section is stored with it, so
    // the bad sensitivity travels along unless it is brought into range.
    p.f.focus_index = p.index_of(FrontAction::plain(K::ReduceFlashing));
    p.key(settings::Control::keyboard_enter);

    EXPECT_TRUE(p.f.settings.reduce_flashing);
    EXPECT_EQ(p.h.settings_starts, std::vector<std::uint64_t>{7});
    const std::optional<settings::Settings> section =
        settings::interface_from_sections(settings::AccountCopy::deserialize(*settings::file_path(7)));
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->reduce_flashing);
    // 9.0 is cut to 3.0 for the account's section, while the front's own value stays 9.0 as
    // checked below. The limiting therefore has to work on a copy.
    EXPECT_FLOAT_EQ(section->camera_sensitivity, 3.0f);
    const settings::Settings file = settings::read_settings_file(p.settings_file);
    EXPECT_TRUE(file.reduce_flashing) << "the front file is still written";
    EXPECT_FLOAT_EQ(p.f.settings.camera_sensitivity, 9.0f) << "the front's own copy is left as it was";
    EXPECT_TRUE(std::get<Switch>(row_named(rows(p.f), "reduce_flashing").control).on);
}

// One press: `before` sets a value other than the expected one, so the press has to change
// something, and `after` is checked both on the front and on the saved file.
struct SegmentPress {
    std::string_view name;
    FrontAction action;
    float fraction;  // across the row's region
    std::function<void(settings::Settings&)> before;
    std::function<bool(const settings::Settings&)> after;
};

TEST(SettingsPage, APressPicksTheSegmentUnderThePointer) {
    // The segment is the fraction times the number of choices, rounded down: 0.85 x 3 = 2.55 gives
    // index 2, system; 0.1 x 3 gives 0, day; 0.5 x 3 = 1.5 gives 1, night. The starting themes are
    // chosen so that cycling one step would give a different answer: from day it would reach
    // night, not system.
    const SegmentPress presses[] = {
        {"theme right third", FrontAction::plain(K::Theme), 0.85f, [](auto& s) { s.theme = Theme::day; },
         [](const auto& s) { return s.theme == Theme::system; }},
        {"theme left third", FrontAction::plain(K::Theme), 0.1f, [](auto& s) { s.theme = Theme::night; },
         [](const auto& s) { return s.theme == Theme::day; }},
        {"theme middle", FrontAction::plain(K::Theme), 0.5f, [](auto& s) { s.theme = Theme::system; },
         [](const auto& s) { return s.theme == Theme::night; }},
        {"clock left half", FrontAction::setting_toggle(5), 0.2f, [](auto& s) { s.clock_12_hour = false; },
         [](const auto& s) { return s.clock_12_hour; }},
        {"clock right half", FrontAction::setting_toggle(5), 0.8f, [](auto& s) { s.clock_12_hour = true; },
         [](const auto& s) { return !s.clock_12_hour; }},
        {"chat fade middle", FrontAction::setting_toggle(6), 0.5f, [](auto& s) { s.chat_fade = settings::ChatFade::never; },
         [](const auto& s) { return s.chat_fade == settings::ChatFade::thirty; }},
    };
    for (const SegmentPress& press : presses) {
        SCOPED_TRACE(press.name);
        // A fresh page and folder for each press, so a file saved by an earlier case cannot
        // satisfy the check on the saved value.
        Page p;
        press.before(p.f.settings);
        const Rect r = p.rect_of(press.action);
        // The region must be drawn, not just laid out, or the press would land on something out of
        // view.
        ASSERT_TRUE(has_control_at(layout(p.f).frame, r));
        p.press(r[0] + press.fraction * r[2], r[1] + r[3] / 2.0f);
        EXPECT_TRUE(press.after(p.f.settings));
        // A pointer press also moves the focus to its row, so a following Enter acts on the same
        // option.
        EXPECT_EQ(p.f.focus_index, p.index_of(press.action));
        EXPECT_TRUE(press.after(settings::read_settings_file(p.settings_file))) << "saved";
    }
}

TEST(SettingsPage, APressOnAnyOtherRowActivatesIt) {
    Page p;
    const Rect larger = p.rect_of(FrontAction::plain(K::TextLarger));
    // Pressed near the button's left edge, and the switch below near its right edge: outside
    // segmented rows the position within the region makes no difference. One step up from 100% is
    // 125%.
    p.press(larger[0] + 0.1f * larger[2], larger[1] + larger[3] / 2.0f);
    EXPECT_EQ(p.f.settings.text_scale, 1.25f);
    // Looked up after the text size changed, because larger text may move the rows and an earlier
    // rectangle could be stale.
    const Rect own = p.rect_of(FrontAction::setting_toggle(0));
    p.press(own[0] + 0.9f * own[2], own[1] + own[3] / 2.0f);
    EXPECT_TRUE(p.f.settings.plate_own);
    const settings::Settings saved = settings::read_settings_file(p.settings_file);
    EXPECT_EQ(saved.text_scale, 1.25f);
    EXPECT_TRUE(saved.plate_own);
    const Rect back = p.rect_of(FrontAction::plain(K::Back));
    // Back leads to whatever screen is stored here, and leaving this way also clears
    // `over_the_world`.
    p.f.return_screen = FrontScreen::Title;
    p.press(back[0] + 1.0f, back[1] + 1.0f);
    EXPECT_EQ(p.f.screen, FrontScreen::Title);
    EXPECT_FALSE(p.f.over_the_world);
}

TEST(SettingsPage, HudMetricsWithASystemSafeAreaSetTheScaleAndTheMargins) {
    Page p;
    // The height alone would give 1800 / 900 = 2, limited to 1.5. The device's scale of 1.25
    // differs from that, so the test can tell which source was used.
    p.open(2400, 1800);
    hud_layout::HudMetrics m;
    m.device_class = hud_layout::kSystemSafeArea;
    m.ui_scale = 1.25f;
    m.insets = {90, 0, 70, 0};
    p.f.hud_metrics = m;
    const std::array<float, 4> insets = safe_area(p.f);
    // The expected insets are worked out for the front's window size, which `m` itself was not
    // given.
    hud_layout::HudMetrics sized = m;
    sized.size = p.f.window_size;
    const hud_layout::SafeArea want = hud_layout::safe_area(sized);
    EXPECT_EQ(insets, (std::array<float, 4>{want.top, want.right, want.bottom, want.left}));

    const PageLayout page = layout(p.f);
    EXPECT_EQ(page.scale, 1.25f);
    const Rect card = page.frame.surfaces.front().rect;
    // The card keeps the larger of the system inset and the page's own margin, here 16 x 1.25 =
    // 20. The 0.01 on the bottom edge allows for float rounding.
    EXPECT_GE(card[1], std::max(want.top, 16.0f * 1.25f));
    EXPECT_LE(card[1] + card[3], 1800.0f - std::max(want.bottom, 16.0f * 1.25f) + 0.01f);

    // Other devices start from the window's height.
    m.device_class = hud_layout::kTv;
    p.f.hud_metrics = m;
    EXPECT_EQ(layout(p.f).scale, 1.5f);
}

TEST(SettingsPage, EnterOnTheSegmentedRowsCyclesTheirValues) {
    Page p;
    p.f.focus_index = p.index_of(FrontAction::plain(K::Theme));
    // The page starts at system, so three presses of Enter pass through day and night and return
    // to system; the wrap at the end is part of the check.
    const Theme themes[] = {Theme::day, Theme::night, Theme::system};
    for (Theme want : themes) {
        p.key(settings::Control::keyboard_enter);
        EXPECT_EQ(p.f.settings.theme, want);
    }
    p.f.focus_index = p.index_of(FrontAction::setting_toggle(5));
    p.key(settings::Control::keyboard_enter);
    EXPECT_TRUE(p.f.settings.clock_12_hour);
    p.key(settings::Control::keyboard_enter);
    EXPECT_FALSE(p.f.settings.clock_12_hour);
    // From the default of fifteen, one step reaches thirty.
    p.f.focus_index = p.index_of(FrontAction::setting_toggle(6));
    p.key(settings::Control::keyboard_enter);
    EXPECT_EQ(p.f.settings.chat_fade, settings::ChatFade::thirty);
}

TEST(SettingsPage, ChooseSegmentTakesOnlySegmentedRowsAndKeepsFractionsInRange) {
    Page p;
    EXPECT_FALSE(choose_segment(p.f, K::TextLarger, 0, 0.9f));
    // The toggles for clock and chat fade share this action kind with plain switches, so the kind
    // alone does not decide; the toggle index does. Index 0 is a switch and is refused.
    EXPECT_FALSE(choose_segment(p.f, K::SettingToggle, 0, 0.9f));
    EXPECT_FALSE(p.f.settings.plate_own);
    EXPECT_FALSE(fs::exists(p.settings_file)) << "nothing saved for a press it does not take";

    // Values outside 0 to 1 go to the nearest end. Exactly 1.0 needs this as well: 1.0 x 3 = 3
    // lies past the last index, 2. NaN passes no ordinary range comparison and has to end at the
    // first segment.
    const std::pair<float, Theme> cases[] = {
        {-0.5f, Theme::day}, {0.0f, Theme::day}, {1.0f, Theme::system}, {7.0f, Theme::system}, {NAN, Theme::day}};
    for (const auto& [fraction, want] : cases) {
        SCOPED_TRACE(fraction);
        // Reset to the middle choice each time, so that both ends count as a change and no case
        // passes on the result of the one before.
        p.f.settings.theme = Theme::night;
        EXPECT_TRUE(choose_segment(p.f, K::Theme, 0, fraction));
        EXPECT_EQ(p.f.settings.theme, want);
    }
    // The same kind as the refused press above, but index 6 is segmented: 0.99 x 3 = 2.97 gives
    // the last choice.
    EXPECT_TRUE(choose_segment(p.f, K::SettingToggle, 6, 0.99f));
    EXPECT_EQ(p.f.settings.chat_fade, settings::ChatFade::never);
}

TEST(SettingsPage, SizeRowsReadWholePercentagesAndStopAtTheirEnds) {
    // 1.1 and 0.8 have no exact float form, so these two check that the percentage comes out
    // whole.
    const std::pair<float, std::string_view> values[] = {
        {0.75f, "75%"}, {1.0f, "100%"}, {1.5f, "150%"}, {2.0f, "200%"}, {1.1f, "110%"}, {0.8f, "80%"}};
    for (const auto& [scale, text] : values) EXPECT_EQ(percent_text(scale), text);

    Page p;
    p.f.settings.text_scale = 0.75f;
    EXPECT_EQ(std::get<Stepper>(row_named(rows(p.f), "text_size").control).value, "75%");
    p.f.focus_index = p.index_of(FrontAction::plain(K::TextLarger));
    // From 0.75 in steps of 0.25, five presses reach 2.0; the sixth would give 2.25 and must
    // change nothing.
    for (int i = 0; i < 6; ++i) p.key(settings::Control::keyboard_enter);
    EXPECT_EQ(std::get<Stepper>(row_named(rows(p.f), "text_size").control).value, "200%");

    p.f.focus_index = p.index_of(FrontAction::plain(K::HudLarger));
    // Two presses go from 1.0 to 1.5, and the remaining three must be held there. The limit is
    // checked after each press, so a brief overshoot would show.
    for (int i = 0; i < 5; ++i) {
        p.key(settings::Control::keyboard_enter);
        EXPECT_LE(p.f.settings.hud_scale, 1.5f);
    }
    const Stepper hud = std::get<Stepper>(row_named(rows(p.f), "hud_size").control);
    EXPECT_EQ(hud.value, "150%");
    EXPECT_TRUE(hud.highest);
    EXPECT_FALSE(hud.lowest);
    // A hand-edited value between steps lands on the next quarter.
    p.f.settings.hud_scale = 1.1f;
    p.key(settings::Control::keyboard_enter);
    EXPECT_EQ(std::get<Stepper>(row_named(rows(p.f), "hud_size").control).value, "125%");
}

TEST(SettingsPage, ColumnsFollowTheTwoColumnRule) {
    // W - 40t >= 2w + 28t, with W the window less both 16t margins.
    int checked = 0;
    for (const float height : {720.0f, 900.0f, 1080.0f}) {
        for (const float text_scale : {1.0f, 1.5f}) {
            Page p;
            p.f.settings.text_scale = text_scale;
            p.open(4000, height);
            // The starting scale as the page works it out: heights of 720, 900 and 1080 give 0.8,
            // 1 and 1.2.
            const float t = std::clamp(height / 900.0f, 0.8f, 1.5f);
            const Sizes z = sizes(t, text_scale);
            const auto groups = rows(p.f);
            const float w = std::max(widest_row(groups[0], z), widest_row(groups[1], z));
            // The rule solved for the window width: 2w + 28t + 40t, plus 32t for the two margins,
            // so 2w + 100t. With w = 300 and t = 1 the edge is 700: a window of 698 takes one
            // column and one of 702 takes two.
            const float edge = 2.0f * w + 28.0f * t + 40.0f * t + 32.0f * t;
            const std::pair<float, int> cases[] = {{edge - 2.0f, 1}, {edge + 2.0f, 2}, {edge + 600.0f, 2}, {edge - 300.0f, 1}};
            for (const auto& [width, columns] : cases) {
                SCOPED_TRACE(::testing::Message() << width << " x " << height << " text " << text_scale);
                // Rounding moves the width by at most half a pixel, so the cases 2 pixels either
                // side of the edge stay on their side.
                p.open(std::round(width), height);
                const PageLayout page = layout(p.f);
                if (page.scale != t) continue;  // a shrunk pass has its own edge
                ++checked;
                EXPECT_EQ(page.columns, columns);
                const Rect theme = page.rects[p.index_of(FrontAction::plain(K::Theme))];
                const Rect flashing = page.rects[p.index_of(FrontAction::plain(K::ReduceFlashing))];
                if (columns == 2) {
                    EXPECT_GT(flashing[0], theme[0] + theme[2]) << "the second group stands right of the first";
                } else {
                    // The larger HUD button belongs to the last row of the first group, so
                    // anything below it is below the whole group.
                    const Rect hud = page.rects[p.index_of(FrontAction::plain(K::HudLarger))];
                    EXPECT_GT(flashing[1], hud[1] + hud[3]) << "the second group stands below the first";
                }
            }
        }
    }
    // There are 3 heights x 2 text sizes x 4 widths = 24 cases. Without this lower bound, the skip
    // above could leave the test passing with almost nothing checked.
    EXPECT_GE(checked, 16) << "most cases lay out at their first scale";
}

TEST(SettingsPage, AShortWindowShrinksTheScaleToNoLessThanFourFifths) {
    struct Case {
        float height;
        float text_scale;
        bool signed_in;
    };
    // The first scales are 1 for 900, 1.5 for 1350 and 0.8 for the four shorter windows, where
    // height / 900 falls below the lower limit. A page starting at 0.8 may shrink to 0.8 x 0.8 =
    // 0.64.
    for (const Case c : {Case{900, 1.0f, false}, Case{600, 1.0f, false}, Case{500, 1.0f, true}, Case{420, 2.0f, true},
                         Case{300, 1.0f, false}, Case{1350, 2.0f, true}}) {
        SCOPED_TRACE(::testing::Message() << c.height << " text " << c.text_scale);
        Page p;
        if (c.signed_in) p.sign_in("Ada");
        p.f.settings.text_scale = c.text_scale;
        p.open(700, c.height);
        const float first = std::clamp(c.height / 900.0f, 0.8f, 1.5f);
        // A single pass without shrinking; its fit decides which of the two outcomes below is
        // expected.
        const PageLayout start = layout_at(p.f, first);
        const PageLayout page = layout(p.f);
        // The starting pass plus at most three further ones.
        EXPECT_LE(page.passes, 4u);
        EXPECT_GE(page.scale, 0.8f * first - 1e-5f);
        EXPECT_LE(page.scale, first);
        if (start.fit >= 1.0f) {
            EXPECT_EQ(page.passes, 1u);
            EXPECT_EQ(page.scale, first);
        } else {
            EXPECT_LT(page.scale, first);
            EXPECT_GT(page.passes, 1u);
            // It stops once the content fits or the floor is reached.
            EXPECT_TRUE(page.fit >= 1.0f || page.passes == 4u || page.scale <= 0.8f * first + 1e-5f)
                << page.fit << " " << page.passes << " " << page.scale;
        }
    }
}

TEST(SettingsPage, TheWindowedRowIsAbsentWhileNotOfferedAndRegionsStayOnePerAction) {
    // 0 offers the row switched off, 1 offers it switched on, and 2 withholds it. The action and
    // the row must appear and vanish together, or the regions would no longer line up with the
    // actions.
    for (const std::uint8_t preference : {0, 1, 2}) {
        for (const bool signed_in : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "preference " << int(preference) << " signed in " << signed_in);
            Page p;
            p.f.windowed_preference = preference;
            if (signed_in) p.sign_in();
            const std::vector<FrontAction> actions = p.actions();
            const bool offered = preference != 2;
            EXPECT_EQ(std::count(actions.begin(), actions.end(), FrontAction::plain(K::Windowed)), offered ? 1 : 0);
            const auto groups = rows(p.f);
            const bool row = std::any_of(groups[1].begin(), groups[1].end(),
                                         [](const SettingsRow& r) { return r.label == strings::text("windowed"); });
            EXPECT_EQ(row, offered);
            if (offered) {
                EXPECT_EQ(std::get<Switch>(row_named(groups, "windowed").control).on, preference == 1);
            }
            std::size_t row_actions = 0;
            for (const auto& group : groups) {
                // A stepper row counts twice, once for smaller and once for larger; the other rows
                // carry one action each.
                for (const SettingsRow& r : group) row_actions += r.actions.size();
            }
            EXPECT_EQ(row_actions + method_labels(actions).size() + 1, actions.size()) << "rows, methods and Back";

            const layout::Pass pass = layout::layout_front(p.f);
            ASSERT_EQ(pass.rects.size(), actions.size());
            EXPECT_EQ(pass.frame.controls.size(), actions.size()) << "all in view at 1280 x 900";
            // The pointer over each region finds that region: the order is the list's.
            for (std::size_t i = 0; i < actions.size(); ++i) {
                const Rect& r = pass.rects[i];
                ASSERT_GT(r[2], 0.0f);
                ASSERT_TRUE(has_control_at(pass.frame, r)) << i;
                // Points at the middle of each region. Overlapping regions, or regions in another
                // order than the list, would report a different index.
                p.f.on_key(ControlEvent{settings::Control::pointer_move,
                                        std::array<float, 2>{r[0] + r[2] / 2.0f, r[1] + r[3] / 2.0f}});
                EXPECT_TRUE(p.f.hover);
                EXPECT_EQ(p.f.hover_region, i);
            }
        }
    }
}

TEST(SettingsPage, TheAccountBlockNamesTheAccountWhenItCan) {
    Page p;
    EXPECT_FALSE(has_text(layout(p.f).frame, strings::text("settings_account")));

    p.sign_in();
    const FrontFrame unnamed = layout(p.f).frame;
    EXPECT_TRUE(has_text(unnamed, strings::text("settings_account")));
    for (const std::string_view key : {"settings_add_email", "settings_add_phone", "settings_add_passkey"}) {
        SCOPED_TRACE(key);
        // Button texts are carried as labels of the controls, so they are looked for there rather
        // than among the frame's texts.
        EXPECT_TRUE(std::any_of(unnamed.controls.begin(), unnamed.controls.end(),
                                [&](const FrontControl& c) { return c.label == strings::text(key); }));
    }

    p.f.account_name = "Ada Quill";
    const FrontFrame named = layout(p.f).frame;
    const std::string want = strings::text_with("settings_account_named", {{"name", "Ada Quill"}});
    // Makes sure the string really takes in the name; otherwise the next check could pass on a
    // text that names nobody.
    EXPECT_NE(want.find("Ada Quill"), std::string::npos);
    EXPECT_TRUE(has_text(named, want));
    // The named text replaces the plain one instead of standing beside it.
    EXPECT_FALSE(has_text(named, strings::text("settings_account")));
}

TEST(SettingsPage, MethodLabelsNameEachAddMethod) {
    const std::vector<FrontAction> actions{FrontAction::plain(K::Theme), FrontAction::add_method(sign_in_value::kEmailCode),
                                           FrontAction::add_method(sign_in_value::kTextCode),
                                           FrontAction::add_method(sign_in_value::kPasskeyCreate),
                                           FrontAction::add_method(sign_in_value::kApple), FrontAction::plain(K::Back)};
    const auto labels = method_labels(actions);
    ASSERT_EQ(labels.size(), 4u);
    const std::string_view keys[] = {"settings_add_email", "settings_add_phone", "settings_add_passkey",
                                     "settings_add_apple"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Theme and Back are left out and the order is kept, so label i belongs to action i + 1.
        EXPECT_EQ(labels[i].first, actions[i + 1]);
        EXPECT_EQ(labels[i].second, strings::text(keys[i]));
    }
}

TEST(SettingsPage, ActionIndexMatchesKindAndItsPayload) {
    const std::vector<FrontAction> list{
        FrontAction::plain(K::Theme),          FrontAction::setting_toggle(5), FrontAction::setting_toggle(9),
        FrontAction::add_method(sign_in_value::kTextCode), FrontAction::text_field(2), FrontAction::keyboard_key(4),
        FrontAction::plain(K::Back)};
    // Entries of the right kind with the wrong payload must not match: toggles 5 and 9 are listed
    // but 7 is not, and text field 2 is listed but 1 is not.
    const std::pair<FrontAction, std::optional<std::size_t>> cases[] = {
        {FrontAction::plain(K::Theme), 0},
        {FrontAction::setting_toggle(9), 2},
        {FrontAction::setting_toggle(7), std::nullopt},
        {FrontAction::add_method(sign_in_value::kTextCode), 3},
        {FrontAction::add_method(sign_in_value::kEmailCode), std::nullopt},
        {FrontAction::text_field(2), 4},
        {FrontAction::text_field(1), std::nullopt},
        {FrontAction::keyboard_key(4), 5},
        {FrontAction::plain(K::Back), 6},
        {FrontAction::plain(K::Windowed), std::nullopt},
    };
    for (const auto& [action, want] : cases) EXPECT_EQ(action_index(list, action), want);
}

TEST(SettingsPage, FocusingTheLastToggleBelowTheBandScrollsByItsOverhangAndEight) {
    Page p;
    p.sign_in();
    // Narrow enough for one column and too short for all the rows, so the end of the list falls
    // below the band even after the page has shrunk.
    p.open(420, 420);
    const FrontAction last = FrontAction::setting_toggle(9);
    const PageLayout before = layout(p.f);
    ASSERT_EQ(before.columns, 1);
    const Rect r = before.rects[p.index_of(last)];
    const float band_bottom = before.band[1] + before.band[3];
    ASSERT_GT(r[1] + r[3], band_bottom) << "the case needs the toggle below the band";
    EXPECT_FALSE(has_control_at(before.frame, r)) << "out of the band it is not drawn";

    p.f.focus_index = p.index_of(last);
    layout::scroll_focus_into_view(p.f);
    // With the offset starting at 0, a region ending at 500 over a band ending at 300 scrolls by
    // 200 + 8 = 208. The 8 leaves a small gap under the row and is not scaled.
    EXPECT_FLOAT_EQ(p.f.scroll_offset, (r[1] + r[3]) - band_bottom + 8.0f);
    const PageLayout after = layout(p.f);
    const Rect moved = after.rects[p.index_of(last)];
    // The region has to move up by the new offset, and only then, being inside the band, is it
    // drawn.
    EXPECT_LE(moved[1] + moved[3], after.band[1] + after.band[3]);
    EXPECT_TRUE(has_control_at(after.frame, moved));

    // Back sits outside the list and moves nothing; the first row brings the list back.
    const float scrolled = p.f.scroll_offset;
    p.f.focus_index = p.index_of(FrontAction::plain(K::Back));
    layout::scroll_focus_into_view(p.f);
    EXPECT_EQ(p.f.scroll_offset, scrolled);
    p.f.focus_index = 0;
    layout::scroll_focus_into_view(p.f);
    EXPECT_EQ(p.f.scroll_offset, 0.0f);

    // A focus past the regions goes back to the first.
    p.f.focus_index = 99;
    layout::scroll_focus_into_view(p.f);
    EXPECT_EQ(p.f.focus_index, 0u);
}

TEST(SettingsPage, ThePanelReplacesTheLayoutOnlyOverTheWorldWithNothingOverIt) {
    Page p;
    // The overline text appears in the panel and not in the list form, so its presence tells which
    // of the two was laid out.
    const std::string overline = strings::text("settings_overline");
    EXPECT_TRUE(has_text(layout::layout_front(p.f).frame, overline));

    Page list;
    list.f.over_the_world = false;
    EXPECT_FALSE(has_text(layout::layout_front(list.f).frame, overline));

    Page typing;
    // A focused text field brings up the on-screen keyboard, and the panel then gives way although
    // the screen and the world are unchanged.
    typing.f.focused_text_field = 1;
    EXPECT_FALSE(is_open(typing.f));
    EXPECT_FALSE(has_text(layout::layout_front(typing.f).frame, overline));

    // A press on the list form's theme button cycles, as ever.
    list.f.settings.theme = Theme::day;
    const layout::Pass pass = layout::layout_front(list.f);
    const std::vector<FrontAction> actions = list.actions();
    const std::size_t theme = *action_index(actions, FrontAction::plain(K::Theme));
    const Rect r = pass.rects[theme];
    // Pressed far to the right, where the panel would pick system. The list form ignores the
    // position and steps from day to night.
    list.press(r[0] + 0.95f * r[2], r[1] + r[3] / 2.0f);
    EXPECT_EQ(list.f.settings.theme, Theme::night);
}

}  // namespace
}  // namespace qm::front::settings_page
