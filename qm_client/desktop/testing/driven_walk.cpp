/*
 * Feeds window events to an online walk as a player's input would arrive, and reads back what the
 * walk printed, drew and sent. Clicks and keys all pass through event(), which needs the consumers
 * that SetUp() fills. The townsfolk fixture pins the player and a resident with place(), then
 * takes its click points from the camera or from the panel's last layout. talk_with_picks() chains
 * these steps, each waiting for the effect of the one before. The coroutines pair EXPECT with
 * co_return, since gtest's ASSERT macros use a plain return, which a coroutine may not contain.
 */
#include "qm_client/desktop/testing/driven_walk.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "qm_client/desktop/world_consumers.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/pick/project.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::desktop_testing {

namespace we = desktop::window_event;
namespace k = townsfolk::command_kind;

void DrivenGpuWalk::SetUp() {
    OnlineGpuWalk::SetUp();
    // A skip or fatal failure in the base only returns from its own SetUp(), so control still
    // arrives here and has to stop before the rest is set up.
    if (IsSkipped() || HasFatalFailure()) return;
    desktop::fill_world_consumers(consumers_);
    // The lines are read back, whatever the debugging switch does with the errors.
    io_.out = sink_;
}

void DrivenGpuWalk::event(const desktop::WindowEvent& e) { walk::world_input_event(*walk_, loop_, e, consumers_); }

// The button events carry no position, so the move has to come first to put the pointer at the
// target.
void DrivenGpuWalk::click(std::array<float, 2> at, desktop::MouseButton button) {
    event(we::PointerMoved{at[0], at[1]});
    event(we::Button{button, true});
    event(we::Button{button, false});
}

void DrivenGpuWalk::key(std::string_view name, std::optional<std::string> text) {
    we::Key down;
    down.scancode = walk::scancode_of(name);
    down.text = std::move(text);
    event(down);
    // The release copies the press to keep the same scancode, but drops the text so that it is
    // typed only once.
    we::Key up = down;
    up.pressed = false;
    up.text.reset();
    event(up);
}

// Flushing first brings text still held in the stream's buffer into the file. pread() takes its
// own offset, so the loop handles short reads without moving the descriptor's position. A read
// error ends the loop and gives what was read so far; without a sink the result is empty.
std::string DrivenGpuWalk::printed() const {
    std::string out;
    if (sink_ == nullptr) return out;
    std::fflush(sink_);
    // Read beside the stream's own position, which the walk keeps writing at.
    const int fd = ::fileno(sink_);
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return out;
}

std::size_t DrivenGpuWalk::panel_lines(std::string_view kind) const {
    // The closing newline is part of the pattern, so a kind that is merely the start of a longer
    // one does not match.
    const std::string line = "walk_panel kind=" + std::string(kind) + "\n";
    const std::string out = printed();
    std::size_t n = 0;
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + line.size())) {
        // Counts a match only at the start of a line, not where the same words end some other
        // line.
        if (at == 0 || out[at - 1] == '\n') ++n;
    }
    return n;
}

void TownsfolkGpuWalk::place() {
    stand_at(kStand);
    walk::WalkEntity& e = walk_->entities[kResident];
    walk::TrackSample s;
    // Track positions are whole 64ths of a unit. With distance 3 and yaw 0, x is (256 + 3) * 64 =
    // 16576 and z stays at the stand's own.
    s.movement.x = static_cast<std::int32_t>(std::lround((kStand.x + distance_ * std::cos(yaw_)) * 64));
    s.movement.y = static_cast<std::int32_t>(std::lround(kStand.y * 64));
    s.movement.z = static_cast<std::int32_t>(std::lround((kStand.z + distance_ * std::sin(yaw_)) * 64));
    // Replaces the whole track with one sample, so no earlier position is left in it to move from.
    e.track.assign(1, s);
    e.primary_code = 1;
}

asio::awaitable<bool> TownsfolkGpuWalk::frames(std::function<bool()> done) {
    co_return co_await frames_until(std::move(done), [this] { place(); });
}

// Compares the whole command, where regions_of_kind() looks at the kind alone, and takes the first
// region that matches.
std::optional<std::array<float, 2>> TownsfolkGpuWalk::region_of(const townsfolk::TownsfolkCommand& command) const {
    for (const townsfolk::TownsfolkHitRegion& r : walk_->play->townsfolk.layout.hit_regions) {
        if (r.command == command) return std::array{r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2};
    }
    return std::nullopt;
}

std::size_t TownsfolkGpuWalk::regions_of_kind(std::uint8_t kind) const {
    std::size_t n = 0;
    for (const townsfolk::TownsfolkHitRegion& r : walk_->play->townsfolk.layout.hit_regions) {
        n += r.command.kind == kind ? 1 : 0;
    }
    return n;
}

namespace {
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
}  // namespace

asio::awaitable<bool> TownsfolkGpuWalk::beside_resident(net::testing::WorldServer& server, double turn) {
    const bool arrived = co_await in_world(server, kStand);
    EXPECT_TRUE(arrived);
    if (!arrived) co_return false;
    // Read once after arrival, so a later turn of the camera does not carry the resident along.
    // The turn is added to the resident's bearing and the camera itself is left alone; 0 puts the
    // resident straight along its yaw.
    yaw_ = walk::frame_camera(walk_->frame)->yaw + turn;
    const bool shown = co_await frames([&] { return walk_->entities[kResident].shown_position.has_value(); });
    EXPECT_TRUE(shown);
    co_return shown;
}

std::optional<std::array<float, 2>> TownsfolkGpuWalk::resident_on_screen() const {
    const std::optional<CameraView> camera = walk::frame_camera(walk_->frame);
    const auto found = walk_->entities.find(kResident);
    if (!camera || found == walk_->entities.end() || !found->second.shown_position) return std::nullopt;
    const auto& shown = *found->second.shown_position;
    // Projects a point 0.9 above the shown position, not the position itself. The shown position
    // is used rather than the track, because a click has to land on what was drawn.
    return pick::project_point(*camera, kWidth, kHeight, {shown[0], shown[1] + 0.9, shown[2]});
}

asio::awaitable<bool> TownsfolkGpuWalk::talk_with_picks(net::testing::WorldServer& server) {
    if (!co_await beside_resident(server)) co_return false;
    const auto on_screen = resident_on_screen();
    EXPECT_TRUE(on_screen.has_value());
    if (!on_screen) co_return false;

    // The world acts on a tap of the secondary button.
    click(*on_screen, desktop::MouseButton::right);
    // All three are awaited together because the steps below need each: the request for its text,
    // the open panel for its tab, and the hit regions for finding the Talk tab.
    EXPECT_TRUE(co_await frames([&] {
        return walk_->play->townsfolk.panel_open && !sent_of(server, wire::kKindVendorRequest).empty() &&
               !walk_->play->townsfolk.layout.hit_regions.empty();
    }));
    const auto vendor = sent_of(server, wire::kKindVendorRequest);
    // A failed EXPECT does not stop the coroutine, so this guards the uses of vendor[0] and talk
    // that follow.
    if (vendor.empty() || !walk_->play->townsfolk.talk) co_return false;
    EXPECT_NE(vendor[0].find(R"("VendorList":{"resident":78})"), std::string::npos) << vendor[0];
    EXPECT_EQ(walk_->play->townsfolk.tab, townsfolk::tab::Overview);
    // The panel as drawn is titled with the resident's name.
    const std::string& name = walk_->play->townsfolk.talk->name;
    const auto drawn = townsfolk::panel_frame(*walk_->play, {kWidth, kHeight}, walk_->interface.text_scale);
    EXPECT_TRUE(drawn && std::ranges::any_of(drawn->texts, [&](const front::FrontText& t) { return t.text == name; }))
        << name;

    const auto talk_tab = region_of(townsfolk::TownsfolkCommand::with_byte(k::Tab, townsfolk::tab::Talk));
    EXPECT_TRUE(talk_tab.has_value());
    if (!talk_tab) co_return false;
    click(*talk_tab);
    EXPECT_TRUE(co_await frames([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 1; }));
    const auto greet = sent_of(server, wire::kKindTownsfolkRequest);
    if (greet.size() != 1) co_return false;
    EXPECT_NE(greet[0].find(R"("press":1,)"), std::string::npos) << greet[0];
    EXPECT_NE(greet[0].find(R"("conversation":1,"action":{"Greet":{"resident":78}})"), std::string::npos) << greet[0];

    // The reply repeats the press and conversation numbers, both 1, that the greeting was just
    // checked to carry. It offers two quick picks, hence the count of 2 awaited next.
    server.send(wire::kKindTownsfolkEvent,
                bytes_of(R"({"press":1,"conversation":1,"resident":78,"input_max_characters":40,"error":0,)"
                         R"("state":{"Reply":{"reply":{"Text":"Well met."},"quick_picks":[{"Text":"Who are you?"},)"
                         R"({"Text":"Farewell"}]}}})"));
    const bool shown_picks = co_await frames([&] { return regions_of_kind(k::QuickPick) == 2; });
    EXPECT_TRUE(shown_picks);
    co_return shown_picks;
}

}  // namespace qm::desktop_testing
