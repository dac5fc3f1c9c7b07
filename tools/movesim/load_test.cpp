// test-labels: move_load
#include "tools/movesim/load.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/commands.hpp"

namespace qm::movesim {
namespace {

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Calls the command in-process with string streams in place of the console, keeping both outputs
// apart.
Outcome load(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = load_command(args, out, err);
    return {status, out.str(), err.str()};
}

// Has packgen's collision command write a pack folder at dir, with the options choosing the state
// of its tree. It returns void because ASSERT_EQ can only be used in such a function.
void write_block(const std::string& dir, std::vector<std::string> options) {
    std::vector<std::string> args{"collision", dir};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(packgen::run(args, out, err), 0) << err.str();
}

// The output without its last line, the load's wall-clock time.
std::string without_time(const std::string& out) {
    // Searches from the end, since the time is printed last.
    const auto last = out.rfind("loaded in ");
    EXPECT_NE(last, std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
    return out.substr(0, last);
}

// Each case writes the same block with another tree state and compares the full text, so the order
// of switches and the number format are fixed too.
TEST(MovesimLoad, PrintsTheCountsAndEverySwitchOfTheLoadedWorld) {
    struct Case {
        std::vector<std::string> options;
        // What follows "site 7 " on the trunk's line; log is the same for the log's line.
        std::string trunk;
        std::string log;
    };
    // Trunk and log switch separately: stage 5 keeps a smaller trunk standing with its log off,
    // and log flag 0 turns off the log alone. An empty tree prints radius 0 and height 0.
    const Case cases[] = {
        {{"--tree-empty"}, "off radius 0 height 0", "off"},
        {{}, "on radius 0.5 height 9", "on"},
        {{"--tree-stage", "5"}, "on radius 0.4 height 7.5", "off"},
        {{"--log-flag", "0"}, "on radius 0.5 height 9", "off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        qm::testing::TempFolder folder;
        const std::string dir = (folder.path() / "block").string();
        write_block(dir, c.options);
        const Outcome run = load({dir, "0", "0"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The counts are the same in all cases, because switches that are off are still counted
        // and listed.
        EXPECT_EQ(without_time(run.out),
                  "tile 0 0: 9 server tiles, 7 colliders, 2 switches\n"
                  "switch 0x8000000000000007 trunk of client tile 0 0 site 7 " +
                      c.trunk +
                      "\n"
                      "switch 0xc000000000000007 log of client tile 0 0 site 7 " +
                      c.log + "\n");
    }

    // The same block loaded around another centre: fewer server tiles, 4 in place of 9, but the
    // same colliders and switches. Only the first line is compared.
    qm::testing::TempFolder folder;
    const std::string dir = (folder.path() / "block").string();
    write_block(dir, {});
    const Outcome corner = load({dir, "1", "-1"});
    ASSERT_EQ(corner.status, 0) << corner.err;
    EXPECT_EQ(corner.out.substr(0, corner.out.find('\n')),
              "tile 1 -1: 4 server tiles, 7 colliders, 2 switches");
}

// A bad command line gives 2 and a failed load 1. The folder does not exist in any case, yet the
// usage cases report only the usage, as arguments are checked first.
TEST(MovesimLoad, RefusesABadCommandLineAndReportsAFailedLoad) {
    qm::testing::TempFolder folder;
    const std::string missing = (folder.path() / "missing").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The cases are no arguments, one too few, a tile that is no number, and 2147483648, one above
    // the largest int32. The last has valid arguments and fails in the load, with the system's own
    // text for a missing folder.
    const Case cases[] = {
        {{}, 2, "usage: movesim load DIR X Z (X and Z the centre tile, i32)\n"},
        {{missing, "0"}, 2, "usage: movesim load DIR X Z (X and Z the centre tile, i32)\n"},
        {{missing, "0", "z"}, 2, "usage: movesim load DIR X Z (X and Z the centre tile, i32)\n"},
        {{missing, "0", "2147483648"},
         2,
         "usage: movesim load DIR X Z (X and Z the centre tile, i32)\n"},
        {{missing, "0", "0"},
         1,
         "movesim: " + std::make_error_code(std::errc::no_such_file_or_directory).message() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome run = load(c.args);
        EXPECT_EQ(run.status, c.status);
        // Nothing may reach out on failure, not even a partial summary.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace qm::movesim
