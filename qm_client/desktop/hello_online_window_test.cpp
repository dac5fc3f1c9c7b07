// test-labels: online_entry gpu verification
// test-lock: display
// The world's hello follows where the packs folder came from, through the program: its online
// test build signs in by device token at a scripted loopback login server, its title's Start
// runs the entry check, whose ready answer starts the world, and the loopback world reads the
// client hello. A folder named with --packs asks for 150 characters within 160 metres at full
// size; the user folder's own packs for 60 within 120, reduced.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "qm_client/desktop/testing/online_program.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using desktop_testing::PacksAt;

struct HelloCase {
    const char* name;
    PacksAt packs;
    std::uint16_t characters;
    std::uint16_t radius_m;
    std::uint8_t reduced;
};

class OnlineHello : public world_client::testing::WorldClientFixture {};

TEST_F(OnlineHello, TheClientHelloAsksForWhatThePacksFoldersFlagChooses) {
    net::testing::WorldServerOptions options;
    options.hello = net::testing::default_server_hello();
    net::testing::WorldServer& world = start_server(std::move(options));
    const std::string world_server = "127.0.0.1:" + std::to_string(world.address().port());

    const HelloCase cases[] = {{"a folder named with --packs", PacksAt::Named, 150, 160, 0},
                               {"the user folder's packs", PacksAt::UserFolder, 60, 120, 1}};
    for (const HelloCase& c : cases) {
        SCOPED_TRACE(c.name);
        qm::testing::TempFolder home;
        desktop_testing::Program program;
        auto run = desktop_testing::start_signed_in(program, io_.get_executor(), pki(), home.path(), world_server,
                                                    QUILLMOOR_ONLINE_EXE, QM_SAMPLE_DIR, "", c.packs);
        ASSERT_TRUE(run.has_value()) << run.error();
        const std::size_t before = world.log().hellos.size();
        const std::size_t ended = world.log().ends.size();

        // The runtime stopped at the end of the case before.
        io_.restart();
        net::testing::run_test(io_, [&]() -> asio::awaitable<void> {
            // Signed in by the token, the title's Start checks the packs and asks for the ticket.
            if (!co_await eventually([&] { return desktop_testing::at_title(program, *run->script); }, 180s)) {
                ADD_FAILURE() << program.tail();
                co_return;
            }
            const std::string window = program.window();
            EXPECT_FALSE(window.empty()) << program.out();
            if (window.empty()) co_return;
            EXPECT_TRUE(desktop_testing::keys_into(window, "key Return"));
            if (!co_await eventually([&] { return world.log().hellos.size() > before; }, 180s)) {
                ADD_FAILURE() << "the world read no hello\n" << program.tail();
                co_return;
            }
            // Asked to end, the program says goodbye to the world, which answers while it runs.
            const std::string id = program.pid();
            if (!id.empty()) ::kill(std::stoi(id), SIGTERM);
            EXPECT_TRUE(co_await eventually([&] { return world.log().ends.size() > ended; }, 60s)) << program.tail();
        }, 600s);
        program.stop();
        ASSERT_GT(world.log().hellos.size(), before);
        const wire::ClientHello& hello = world.log().hellos[before];
        EXPECT_EQ(hello.characters, c.characters);
        EXPECT_EQ(hello.radius_m, c.radius_m);
        EXPECT_EQ(hello.reduced, c.reduced);
    }
}

}  // namespace
}  // namespace qm::desktop
