// test-labels: move move_determinism
// Our sine, cosine and arc tangent against what musl's own routines print for the same inputs.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "qm_move/tables.hpp"
#include "qm_move/trig.hpp"

// POSIX leaves it to the program to declare this; it passes our environment on to the spawned
// oracle.
extern char** environ;

namespace qm::move {
namespace {

// Results are compared as bit patterns, not as floats: that tells -0 from +0 and lets a NaN equal
// itself, neither of which == would do.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
float from_bits(std::uint32_t u) { return std::bit_cast<float>(u); }

// Has to stay in step with fnv in oracle.c, byte order and constants included, or the table and
// grid hashes differ even when the values agree.
std::uint64_t fnv(std::uint64_t h, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        h ^= (word >> (8 * i)) & 0xffu;
        h *= 1099511628211ull;
    }
    return h;
}

std::uint64_t table_hash(std::span<const SinCos, kTableEntries> table) {
    std::uint64_t h = 1469598103934665603ull;
    // The sine goes in before the cosine, the order in which the oracle hashes its entries.
    for (const SinCos& e : table) h = fnv(fnv(h, bits(e.sin)), bits(e.cos));
    return h;
}

// Covers 401 * 401 = 160801 points, among them both axes and the origin. Bounds, divisors, float
// division and loop order mirror the oracle's, since the hash depends on each of them.
std::uint64_t atan2_grid_hash() {
    std::uint64_t h = 1469598103934665603ull;
    for (int i = -200; i <= 200; ++i) {
        for (int j = -200; j <= 200; ++j) {
            h = fnv(h, bits(atan2(static_cast<float>(i) / 37.0f, static_cast<float>(j) / 53.0f)));
        }
    }
    return h;
}

// The oracle's standard output; empty when it cannot be run.
std::string oracle_output() {
    int out[2];
    if (::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and the read end, which only the
    // parent uses, is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = MUSL_ORACLE_EXE;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // Reading ends only when no write end is left open, so the parent's own had to be closed above
    // or this would wait forever. If the spawn failed, the loop is skipped.
    for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (spawned != 0) return {};
    int status = 0;
    // The wait comes after the pipe is drained, because a child blocked on a full pipe would never
    // exit. A signal or a nonzero status discards the text, so partial output isn't taken for a
    // full one.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {};
    }
    return text;
}

TEST(MuslOracle, EveryLineMatchesOurRoutines) {
    const std::string text = oracle_output();
    ASSERT_FALSE(text.empty()) << "could not run " << MUSL_ORACLE_EXE
                               << " (musl-gcc from musl-tools builds it)";
    // Records which kinds of line were seen. Without it, an oracle that printed only some of them
    // would pass, as each line is checked only if it is there.
    std::set<std::string> kinds;
    std::set<std::uint32_t> sincos_arguments;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        kinds.insert(kind);
        if (kind == "table") {
            std::string which;
            std::uint64_t want = 0;
            in >> which >> std::hex >> want;
            ASSERT_TRUE(which == "heading" || which == "pitch");
            EXPECT_EQ(table_hash(which == "heading" ? heading_table() : pitch_table()), want);
            kinds.insert(kind + " " + which);
        } else if (kind == "atan2grid") {
            std::uint64_t want = 0;
            in >> std::hex >> want;
            EXPECT_EQ(atan2_grid_hash(), want);
        } else if (kind == "heading" || kind == "pitch") {
            // The index is printed in decimal and the two results in hex, so the stream switches
            // to hex only after the index is read.
            int index = 0;
            std::uint32_t s = 0, c = 0;
            in >> index >> std::hex >> s >> c;
            // A negative pitch picks its entry by its 16-bit pattern: -1 reads entry 65535 and
            // -32768 reads entry 32768. Headings are already in 0 to 65535.
            const SinCos got = kind == "heading"
                                   ? heading_table()[static_cast<std::size_t>(index)]
                                   : pitch_table()[static_cast<std::uint16_t>(index)];
            EXPECT_EQ(bits(got.sin), s);
            EXPECT_EQ(bits(got.cos), c);
        } else if (kind == "atan2") {
            std::uint32_t y = 0, x = 0, want = 0;
            in >> std::hex >> y >> x >> want;
            EXPECT_EQ(bits(atan2(from_bits(y), from_bits(x))), want);
        } else if (kind == "sincos") {
            std::uint32_t x = 0, s = 0, c = 0;
            in >> std::hex >> x >> s >> c;
            const SinCos got = sin_cos(from_bits(x));
            EXPECT_EQ(bits(got.sin), s);
            EXPECT_EQ(bits(got.cos), c);
            sincos_arguments.insert(x);
        } else {
            ADD_FAILURE() << "unknown oracle line";
        }
        // A failed read can leave a zero that happens to equal a true result, so the stream's
        // state is checked as well as the values.
        EXPECT_FALSE(in.fail()) << "unreadable oracle line";
    }
    // Each table line adds both "table" and its full name, so losing either the heading or the
    // pitch hash is noticed.
    const std::set<std::string> all{"table",   "table heading", "table pitch", "atan2grid",
                                    "heading", "pitch",         "atan2",       "sincos"};
    EXPECT_EQ(kinds, all);
    // 10, 100, 1e4, 2^20 and the largest argument the reduction takes: past 9 pi / 4 every one
    // goes through the general reduction.
    for (const std::uint32_t x : {0x41200000u, 0x42c80000u, 0x461c4000u, 0x49800000u, 0x4dc90fdau}) {
        EXPECT_TRUE(sincos_arguments.contains(x)) << std::hex << x;
    }
}

TEST(MuslOracleDeathTest, ArgumentsFromTwoToTheTwentyEightQuarterTurnsStop) {
    // The threadsafe style runs the test binary afresh for each expected death instead of carrying
    // on in a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 2^28 * pi / 2 and beyond need the multi-word reduction, which no table ever asks for.
    EXPECT_DEATH(sin_cos(from_bits(0x4dc90fdbu)), "sine argument within the reduced range");
    EXPECT_DEATH(sin_cos(from_bits(0xcdc90fdbu)), "sine argument within the reduced range");
    EXPECT_DEATH(sin_cos(3.0e38f), "sine argument within the reduced range");
}

}  // namespace
}  // namespace qm::move
