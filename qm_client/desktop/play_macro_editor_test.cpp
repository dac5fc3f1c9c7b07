// test-labels: play macro_editor gpu
// test-lock: display
// The macro editor as a player reaches it over the offline walk: Escape, the menu's Macros,
// New macro, a typed name with one letter erased, and Save, which without an account keeps
// the macro on this device and says so on a notice card. Once by clicks on the buttons where
// the editor's own layout puts them for the window, once by keyboard focus, whose Down and
// Return keys pass the focused name field on to the editor. The macro kept on the device is
// listed again when the program runs a second time.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm_client/desktop/testing/pictures.hpp"
#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_client/macro_editor/editor.hpp"
#include "qm_client/panes/canvas.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/account/macro_edits.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::near;
using desktop_testing::Picture;
using desktop_testing::quoted;
using desktop_testing::read_xwd;
namespace me = macro_editor;
using me::Kind;
using Rgb = std::array<std::uint8_t, 3>;

constexpr float kWidth = 960;
constexpr float kHeight = 540;

Rgb rgb(const front::Colour& c) {
    return {static_cast<std::uint8_t>(std::lround(c[0] * 255)), static_cast<std::uint8_t>(std::lround(c[1] * 255)),
            static_cast<std::uint8_t>(std::lround(c[2] * 255))};
}

// The menu sheet's surface at night, at its centre column.
constexpr Rgb kSheetNight{0x23, 0x2E, 0x28};

// The editor's context as the walk hands it over in a 960 x 540 desktop window at scale 1.
pane::PaneContext window_context() {
    pane::PaneContext c;
    c.window = {kWidth, kHeight};
    c.area = pane::Rect{0, 0, kWidth, kHeight};
    return c;
}

void lay_out(me::MacroEditor& editor) {
    front::FrontFrame frame;
    frame.viewport = {kWidth, kHeight};
    me::view(editor, frame, window_context());
}

const pane::PaneRowBox<me::MacroEditorCommand>* box_of(const me::MacroEditor& editor, Kind kind) {
    const auto& main = editor.host.panes[me::kMainPane];
    if (!main) return nullptr;
    const auto found = std::ranges::find_if(main->layout.rows, [&](const auto& box) { return box.item && box.item->kind == kind; });
    return found == main->layout.rows.end() ? nullptr : &*found;
}

pane::Point middle(const pane::Rect& r) { return {r[0] + r[2] / 2, r[1] + r[3] / 2}; }

// Two points of a box's fill at half its height, 6 px in from either end: past its border
// and its round corners, clear of a centred label and of a card's icon and text.
std::array<pane::Point, 2> fill_points(const pane::Rect& r) {
    return {pane::Point{r[0] + 6, r[1] + r[3] / 2}, pane::Point{r[0] + r[2] - 6, r[1] + r[3] / 2}};
}

bool shows(const Picture& p, const std::array<pane::Point, 2>& points, const Rgb& colour) {
    return std::ranges::all_of(points, [&](const pane::Point& at) { return near(p.at(at[0], at[1]), colour, 2); });
}

// Where the program puts what the test clicks and reads, from the editor's own layout: the
// editor as the offline walk opens it (no macros, the offline character) driven through the
// run's states by the pointer calls the window's clicks reach.
struct Plan {
    pane::Rect new_macro{};
    pane::Rect save{};
    pane::Rect card{};  // the notice card of "macro_device_line"
};

void click_at(me::MacroEditor& editor, pane::Point at) {
    me::pointer_pressed(editor, at);
    me::pointer_released(editor, at);
}

void plan_run(Plan& plan) {
    me::MacroEditor editor = me::open({}, std::string(walk::kOfflineCharacterName));
    lay_out(editor);
    const auto* new_macro = box_of(editor, Kind::NewMacro);
    ASSERT_NE(new_macro, nullptr);
    plan.new_macro = new_macro->rect;
    click_at(editor, middle(plan.new_macro));
    ASSERT_TRUE(std::holds_alternative<me::screen::Macro>(editor.screen));
    ASSERT_TRUE(me::typing(editor)) << "the new macro's name field takes the typing";
    me::insert_text(editor, "Openerx");
    me::erase_last_char(editor);
    lay_out(editor);
    ASSERT_EQ(editor.edited->name, "Opener");
    const auto* save = box_of(editor, Kind::Save);
    ASSERT_NE(save, nullptr);
    plan.save = save->rect;
    click_at(editor, middle(plan.save));
    const std::vector<me::MacroEditorRequest> requests = std::exchange(editor.requests, {});
    ASSERT_EQ(requests.size(), 1u);
    const auto* asked = std::get_if<me::request::Save>(&requests.front());
    ASSERT_NE(asked, nullptr);
    // Without an account the walk answers the write at once: the account is out of reach.
    using settings_sync::Operation;
    const Operation written{Operation::WriteMacro{asked->character, asked->id, asked->version, asked->record}};
    const walk::SyncResult local{written, std::nullopt, static_cast<std::uint8_t>(settings_sync::SyncError::unavailable),
                                 asked->save};
    me::apply_save_result(editor, written, walk::reply_of(local), asked->save);
    lay_out(editor);
    const auto& main = *editor.host.panes[me::kMainPane];
    const auto card = std::ranges::find_if(main.layout.rows, [&](const auto& box) {
        const auto* c = std::get_if<pane::row::Card<me::MacroEditorCommand>>(&main.content.rows[box.row]);
        return c != nullptr && c->text == strings::text("macro_device_line");
    });
    ASSERT_NE(card, main.layout.rows.end());
    plan.card = card->rect;
}

// Where New macro sits once the list holds one macro.
pane::Rect new_macro_below_one() {
    MacroRecord kept;
    kept.name = "Opener";
    me::MacroEditor editor = me::open({me::MacroListEntry{kept, 0, 0x7FFF'FFFFu, true}}, std::string(walk::kOfflineCharacterName));
    lay_out(editor);
    const auto* box = box_of(editor, Kind::NewMacro);
    return box == nullptr ? pane::Rect{} : box->rect;
}

// The program run again from the same home: the menu's Macros, and whether New macro shows
// where it sits below one listed macro (the macro saved before); an empty list has it higher.
bool lists_one_macro_after_a_restart(const std::filesystem::path& home, const pane::Rect& below_one) {
    const std::filesystem::path err = home / "err-again.txt";
    const std::string command = desktop_testing::offline_window_command(
        QUILLMOOR_EXE, home, QM_SAMPLE_DIR,
        "--width 960 --height 540 --exit-after-frames 100000 --measurement-timeout-seconds 900", err);
    const Rgb accent = rgb(pane::palette(false).accent);
    std::atomic<bool> listed{false};
    desktop_testing::run_in_window(command, [&](desktop_testing::WindowRun& run) {
        desktop_testing::focus_window(run.window);
        for (const char* name : {"space", "Escape", "Down Down Down Down", "Return"}) {
            std::system((std::string("xdotool key ") + name).c_str());
            run.frame_past_key();
        }
        const std::filesystem::path to = home / "again.xwd";
        run.until([&] {
            if (std::system(("xwd -silent -id " + run.window + " > " + quoted(to)).c_str()) != 0) return false;
            const auto bytes = files::read_file(to);
            if (!bytes) return false;
            const auto p = read_xwd(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
            return listed = p && p->width == 960 && p->height == 540 && shows(*p, fill_points(below_one), accent);
        });
        std::system(("kill " + run.pid).c_str());
    });
    return listed;
}

enum class Route { Clicks, Keys };

void run_editor(Route route) {
    Plan plan;
    plan_run(plan);
    if (::testing::Test::HasFatalFailure()) return;
    std::printf("New macro at %.0f %.0f %.0f x %.0f, Save at %.0f %.0f %.0f x %.0f, the card at %.0f %.0f %.0f x %.0f\n",
                plan.new_macro[0], plan.new_macro[1], plan.new_macro[2], plan.new_macro[3], plan.save[0], plan.save[1],
                plan.save[2], plan.save[3], plan.card[0], plan.card[1], plan.card[2], plan.card[3]);
    const pane::Palette& night = pane::palette(false);
    const Rgb card_fill = rgb(night.control_hover);
    const Rgb accent = rgb(night.accent);
    EXPECT_EQ(card_fill, (Rgb{27, 36, 31}));

    const qm::testing::TempFolder home;
    // The night theme the colours are checked in, whatever the desktop or the clock says.
    std::filesystem::create_directories(home.path() / "Quillmoor");
    std::ofstream(home.path() / "Quillmoor" / "front-settings.json") << R"({"theme":"night"})";
    const std::filesystem::path err = home.path() / "err.txt";
    const std::string command = desktop_testing::offline_window_command(
        QUILLMOOR_EXE, home.path(), QM_SAMPLE_DIR,
        "--width 960 --height 540 --exit-after-frames 100000 --measurement-timeout-seconds 900", err);
    std::atomic<bool> focused{false};
    std::atomic<bool> quit_sent{false};
    std::optional<Picture> list_shot;    // New macro's fill where the layout puts it
    std::optional<Picture> before_shot;  // Save live once the name is typed
    std::optional<Picture> saved_shot;   // the card after Save
    const auto xdo = [](const std::string& what) { return std::system(("xdotool " + what).c_str()) == 0; };
    const desktop_testing::WindowRunEnd end = desktop_testing::run_in_window(command, [&](desktop_testing::WindowRun& run) {
        const auto shoot = [&]() -> std::optional<Picture> {
            const std::filesystem::path to = home.path() / "shot.xwd";
            if (std::system(("xwd -silent -id " + run.window + " > " + quoted(to)).c_str()) != 0) return std::nullopt;
            const auto bytes = files::read_file(to);
            if (!bytes) return std::nullopt;
            auto picture = read_xwd(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
            if (!picture || picture->width != 960 || picture->height != 540) return std::nullopt;
            return picture;
        };
        // A software frame may take a second or more on a busy machine: a picture is taken
        // again until it shows what is asked.
        const auto shot_showing = [&](const std::array<pane::Point, 2>& points, const Rgb& colour) -> std::optional<Picture> {
            std::optional<Picture> p;
            if (!run.until([&] {
                    p = shoot();
                    return p && shows(*p, points, colour);
                }))
                return std::nullopt;
            return p;
        };
        const auto key = [&](const char* name) {
            xdo(std::string("key ") + name);
            run.frame_past_key();
        };
        const auto click = [&](pane::Point at) {
            xdo("mousemove --window " + run.window + " " + std::to_string(std::lround(at[0])) + " " +
                std::to_string(std::lround(at[1])));
            run.frame_past_key();
            xdo("click 1");
            run.frame_past_key();
        };
        focused = desktop_testing::focus_window(run.window);
        key("space");  // skips the arrival
        key("Escape");
        // Resume, Map, Settings, Controls, Macros.
        key("Down Down Down Down");
        key("Return");
        list_shot = shot_showing(fill_points(plan.new_macro), accent);
        if (route == Route::Clicks) {
            click(middle(plan.new_macro));
        } else {
            // The scope tabs, then New macro.
            key("Down");
            key("Return");
        }
        xdo("type --delay 60 Openerx");
        run.frame_past_key();
        key("BackSpace");
        before_shot = shot_showing(fill_points(plan.save), accent);
        if (route == Route::Clicks) {
            click(middle(plan.save));
        } else {
            // Name, Icon, Add rule, Save.
            key("Down Down Down");
            key("Return");
        }
        saved_shot = shot_showing(fill_points(plan.card), card_fill);
        // Back to the List, and the editor closes.
        key("Escape");
        key("Escape");
        const std::optional<Picture> menu = shoot();
        if (!menu || !near(menu->at(306, 270), kSheetNight, 6)) key("Escape");
        key("Down Down Down Down Down Down Down Down");  // Quit is last
        xdo("key Return");
        quit_sent = true;
    });
    const int status = end.status;
    const std::string& out = end.out;
    const std::string errors = files::read_file(err).value_or("");

    ASSERT_TRUE(focused) << "the program's window never took the focus";
    EXPECT_TRUE(list_shot) << "New macro never showed at " << plan.new_macro[0] << ", " << plan.new_macro[1];
    EXPECT_TRUE(before_shot) << "Save never came up live at " << plan.save[0] << ", " << plan.save[1];
    // Before Save the card's place holds no card, after it the card's fill.
    if (before_shot) {
        EXPECT_FALSE(shows(*before_shot, fill_points(plan.card), card_fill));
    }
    EXPECT_TRUE(saved_shot) << "no card at " << plan.card[0] << ", " << plan.card[1] << " after Save";
    ASSERT_TRUE(quit_sent);
    ASSERT_TRUE(WIFEXITED(status)) << out << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << errors;

    // The macro kept on this device is still there for the next run.
    if (route == Route::Clicks && saved_shot) {
        const pane::Rect below_one = new_macro_below_one();
        ASSERT_NE(below_one[1], plan.new_macro[1]) << "one listed macro moves New macro down";
        ASSERT_TRUE(std::filesystem::exists(home.path() / "Quillmoor" / "settings" / "offline.json"))
            << "the first run kept nothing on disk";
        EXPECT_TRUE(lists_one_macro_after_a_restart(home.path(), below_one))
            << "the second run does not list the macro saved in the first";
    }
}

TEST(PlayMacroEditor, ClicksOnNewMacroAndSaveKeepANewMacroOnTheDeviceAndShowItsCard) { run_editor(Route::Clicks); }

TEST(PlayMacroEditor, KeyboardFocusReachesNewMacroAndSavePastTheTypedName) { run_editor(Route::Keys); }

}  // namespace
}  // namespace qm::desktop
