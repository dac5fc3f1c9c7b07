/*
 * Runs the real program as a child process against a loopback login server, and gives tests the
 * means to drive and observe it. start_signed_in() scripts the login answers and hands over to
 * start_on_login_server(), which starts the server, fills a home directory and launches the
 * program there. The order matters, because the server's port goes into the config that the
 * program reads. Afterwards tests act through key presses or world events, and judge the result
 * from printed markers or from the pixels of a window dump.
 */
#include "qm_client/desktop/testing/online_program.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/program_run.hpp"
#include "qm_core/files.hpp"
#include "qm_core/hex.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"

namespace qm::desktop_testing {

// The values are inserted without JSON escaping, so the server text and the root paths must not
// contain quotes or backslashes.
std::string loopback_config_json(const std::string& server, const net::testing::TestPki& pki) {
    return R"({"server":")" + server + R"(","server_name":")" + std::string(net::testing::kServerName) +
           R"(","active_root":")" + pki.root_a.string() + R"(","backup_root":")" + pki.root_b.string() + R"("})";
}

std::expected<std::unique_ptr<net::testing::LoopbackServer>, std::string> start_on_login_server(
    Program& program, asio::any_io_executor executor, const net::testing::TestPki& pki,
    const std::filesystem::path& home, std::shared_ptr<net::testing::LoginScript> script,
    const std::string& world_server, const std::filesystem::path& exe, const std::filesystem::path& sample,
    const std::string& args, const std::string& environment, PacksAt packs) {
    namespace fs = std::filesystem;
    auto login = net::testing::start_scripted_login_server(std::move(executor), pki.leaf_a, std::move(script));
    // Returns before anything is written under the home or the program is started.
    if (!login) return std::unexpected(login.error().full_text());

    // Has to come before the writes below, since an ofstream does not create missing directories.
    fs::create_directories(home / "Quillmoor");
    {
        // The temporary stream closes at the end of its statement, so the token is fully written
        // before its permissions are narrowed to the owner.
        std::ofstream(home / "Quillmoor" / "device-token") << std::string(64, 'a');
        fs::permissions(home / "Quillmoor" / "device-token", fs::perms::owner_read | fs::perms::owner_write);
        // The night theme the tests' colours are looked for in, whatever the desktop or the clock says.
        std::ofstream(home / "Quillmoor" / "front-settings.json") << R"({"theme":"night"})";
        const std::string login_server = "127.0.0.1:" + std::to_string((*login)->address().port());
        std::ofstream(home / "login.json") << loopback_config_json(login_server, pki);
        if (!world_server.empty()) std::ofstream(home / "world.json") << loopback_config_json(world_server, pki);
    }
    const bool named = packs == PacksAt::Named;
    // The place of the copy and the --packs flag below must agree: named packs lie directly in the
    // home and are passed by relative path, the others go under Quillmoor with no flag.
    fs::copy(sample, named ? home / "packs" : home / "Quillmoor" / "packs", fs::copy_options::recursive);
    const world_client::PinnedRoots pins = world_client::testing::test_pins(pki);
    // The shell prints its own process id and then uses exec, so the program ends up running under
    // that same id. After the cd, the config names resolve in the home, and so would a relative
    // path to the executable. The extra arguments and environment go in unquoted so that each may
    // hold several words, which leaves any quoting to the caller. Error output joins the normal
    // output in one stream.
    program.start("cd " + quoted(home) + " && echo $$ && exec env LC_ALL=C.UTF-8 LOCALAPPDATA=" + quoted(home) +
                  cache_environment(home) + " QUILLMOOR_UPDATE_READY= QUILLMOOR_TRACE_DESKTOP=1 QUILLMOOR_TEST_ROOT_A_SHA256=" +
                  hex::encode_lower(pins.root_a) + " QUILLMOOR_TEST_ROOT_B_SHA256=" + hex::encode_lower(pins.root_b) +
                  (environment.empty() ? "" : " " + environment) + " " + quoted(exe) + " --login-config login.json" +
                  (world_server.empty() ? "" : " --world-config world.json") + (named ? " --packs packs" : "") +
                  " --windowed --width 1280 --height 720" + (args.empty() ? "" : " " + args) + " 2>&1");
    return std::move(*login);
}

std::expected<SignedInRun, std::string> start_signed_in(Program& program, asio::any_io_executor executor,
                                                        const net::testing::TestPki& pki,
                                                        const std::filesystem::path& home,
                                                        const std::string& world_server,
                                                        const std::filesystem::path& exe,
                                                        const std::filesystem::path& sample,
                                                        const std::string& extra_args, PacksAt packs) {
    SignedInRun run;
    run.script = std::make_shared<net::testing::LoginScript>();
    // Both answers are in the script before the launch, since the program may ask as soon as it
    // runs. The script stays shared with the caller, who can look at the recorded operations
    // later.
    run.script->answer("device", {R"({"status":"renewed","account_id":7,"session_token":"session-7",)"
                                  R"("session_expires":4102444800,"pack":null})"});
    run.script->answer("ticket", {net::testing::ticket_answer(
                                     sign_in_value::SignedWorldTicket{{1, 2, 3}, {4, 5}},
                                     sign_in_value::WorldAddress{world_server, std::string(net::testing::kServerName)})});
    auto login = start_on_login_server(program, std::move(executor), pki, home, run.script, world_server, exe, sample,
                                       extra_args, "", packs);
    if (!login) return std::unexpected(login.error());
    run.login = std::move(*login);
    return run;
}

// True once the login server has seen a device request, the process id has been read and at least
// one draw was attempted. A heartbeat that has not come yet counts as zero draws, so this can be
// polled from the start.
bool at_title(const Program& program, const net::testing::LoginScript& script) {
    return std::ranges::count(script.ops, std::string("device")) > 0 && !program.pid().empty() &&
           program.heartbeat("draw_attempts=").value_or(0) > 0;
}

bool keys_into(const std::string& window, const std::string& args) {
    // --sync waits for the focus to take effect, and && keeps the keys from being sent to another
    // window when focusing fails. The arguments reach the shell as they stand.
    const std::string command = "xdotool windowfocus --sync " + window + " && xdotool " + args;
    return std::system(command.c_str()) == 0;
}

void send_event(net::testing::WorldServer& world, wire::ServerEvent event) {
    world.send(wire::encode::event_kind(event), wire::encode::encode_event(event, 8));
}

// Sums each name over the complete marker lines, except plates, which keeps its largest value.
// Lines with plates=3 a=1 and plates=2 a=4 give plates 3 and a 5.
std::map<std::string, long> marker_counts(const std::string& out) {
    std::map<std::string, long> counts;
    std::size_t at = 0;
    while ((at = out.find("walk_markers ", at)) != std::string::npos) {
        const std::size_t end = out.find('\n', at);
        // A last line without its newline may still be in the middle of being written, and its
        // final number cut short, so it is left out.
        if (end == std::string::npos) break;
        std::istringstream line(out.substr(at + 13, end - at - 13));
        std::string pair;
        while (line >> pair) {
            const std::size_t eq = pair.find('=');
            if (eq == std::string::npos) continue;
            const std::string name = pair.substr(0, eq);
            // std::stol throws when no number follows the equals sign, so marker values have to be
            // numeric.
            const long value = std::stol(pair.substr(eq + 1));
            counts[name] = name == "plates" ? std::max(counts[name], value) : counts[name] + value;
        }
        at = end;
    }
    return counts;
}

std::optional<Picture> window_shot(const std::string& window, const std::filesystem::path& scratch) {
    const std::string command = "xwd -silent -id " + window + " > " + quoted(scratch);
    // The shell creates the scratch file even when xwd fails, so the exit status is checked before
    // the file is read.
    if (std::system(command.c_str()) != 0) return std::nullopt;
    auto bytes = files::read_file(scratch);
    if (!bytes) return std::nullopt;
    return read_xwd(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

// Gives the share of pixels near the fill colour over the full height, between two fractions of
// the width. The right edge is left out: at 1280 wide, 0.25 to 0.5 covers columns 320 to 639. The
// fractions must stay within 0 and 1, or the index would run out of its row. An empty range gives
// 0.
double card_share(const Picture& p, double x0, double x1) {
    const std::array<int, 3> fill{0xF5, 0xF0, 0xEA};
    std::size_t n = 0, on = 0;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (auto x = static_cast<std::uint32_t>(x0 * p.width); x < static_cast<std::uint32_t>(x1 * p.width); ++x) {
            const auto& c = p.pixels[std::size_t{y} * p.width + x];
            bool near = true;
            // Every channel must lie within 2 of the fill, so red 0xF5 (245) accepts 243 to 247.
            for (int i = 0; i < 3; ++i) near = near && std::abs(int{c[i]} - fill[i]) <= 2;
            on += near ? 1 : 0;
            ++n;
        }
    }
    return n == 0 ? 0.0 : static_cast<double>(on) / static_cast<double>(n);
}

wire::MoveRecord standing_at(const Position& at, std::uint8_t health) {
    wire::MoveRecord r;
    // Positions become whole 64ths, so 2.5 turns into 160. lround() goes to the nearest value on
    // both sides of zero: -0.01 gives -1, where a plain cast would give 0.
    r.x = static_cast<std::int32_t>(std::lround(at.x * 64));
    r.y = static_cast<std::int32_t>(std::lround(at.y * 64));
    r.z = static_cast<std::int32_t>(std::lround(at.z * 64));
    r.aux_a = health;
    return r;
}

}  // namespace qm::desktop_testing
