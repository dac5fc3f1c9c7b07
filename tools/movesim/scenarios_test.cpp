// test-labels: move move_determinism
#include "tools/movesim/scenarios.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/movesim/commands.hpp"
#include "tools/movesim/fpu.hpp"

namespace {

// Allocations made on this thread while `counting` is set. Every form of the global operators
// is replaced, so that each block is freed by the allocator that made it.
thread_local bool counting = false;
// Kept per thread like the flag, so what other threads allocate doesn't enter a test's count.
thread_local std::size_t allocations = 0;

// malloc may return null for size zero, while operator new has to return a real pointer; asking
// for one byte settles that. The attempt is counted even if it then fails.
void* allocate(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
    if (counting) ++allocations;
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc is given a multiple of the alignment, so the size is rounded up: 20 bytes at
    // alignment 16 become (20 + 15) / 16 * 16 = 32.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
// allocate reports failure by throwing, and an exception leaving a noexcept function ends the
// program, so it is turned into the null that nothrow callers test for.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocate_aligned(size, a);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t& tag) noexcept {
    return operator new(size, a, tag);
}
// free accepts blocks from both malloc and aligned_alloc, so all the forms of delete can share it
// and ignore size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace qm::movesim {
namespace {

// The worlds are built once for the suite and shared by its tests, which only read them. Tests may
// therefore run in any order.
class Scenarios : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto built = Worlds::build();
        ASSERT_TRUE(built) << built.error();
        worlds_ = new Worlds(std::move(*built));
    }
    static void TearDownTestSuite() {
        delete worlds_;
        worlds_ = nullptr;
    }

    // Gives the same text as scenarios_command, from the same calls in the same order, but over
    // the suite's worlds.
    static std::string all_reports() {
        const MoveTuning tuning = scenario_tuning();
        std::string out;
        for (const Scenario& s : scenarios()) out += report(s, run(s, *worlds_, tuning));
        return out;
    }

    static Worlds* worlds_;
};

Worlds* Scenarios::worlds_ = nullptr;

// Compares bytes with the file under QM_SOURCE_DIR, which must be set. A deliberate change to
// movement, tuning, scenarios or report format has to bring that file's new text with it.
TEST_F(Scenarios, PrintTheCommittedOutput) {
    const char* source = std::getenv("QM_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream file(std::string(source) + "/tools/movesim/scenarios.txt", std::ios::binary);
    ASSERT_TRUE(file) << "tools/movesim/scenarios.txt";
    std::stringstream committed;
    committed << file.rdbuf();
    EXPECT_EQ(all_reports(), committed.str());
}

// The threads share one Worlds, so a step that wrote to it could show up as a differing report.
// The result strings exist before the threads start, each thread fills only its own, and the
// comparison waits for every join.
TEST_F(Scenarios, EightThreadsOverOneWorldGiveTheSameOutput) {
    const std::string alone = all_reports();
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::string& r : results) threads.emplace_back([&r] { r = all_reports(); });
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], alone);
    }
}

TEST_F(Scenarios, StepsAllocateNothingOnceTheThreadHasStepped) {
    const MoveTuning tuning = scenario_tuning();
    // The counter itself counts.
    allocations = 0;
    // The operator functions are called directly because a compiler may drop a new expression that
    // is paired with its delete, and then nothing would be counted.
    counting = true;
    ::operator delete(::operator new(16));
    counting = false;
    ASSERT_EQ(allocations, 1u);

    // Lambdas without captures convert to the plain function pointers StepWatch holds. They need
    // no context, since the flag is a thread-local of this file.
    StepWatch watch{[](void*) { counting = true; },
                    [](void*, const StepOutcome&) { counting = false; }, nullptr};
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        // This run lets the thread set up whatever storage it keeps between steps. Only the repeat
        // is held to zero allocations, and the equal folds show that watching didn't alter the
        // result.
        const ScenarioRun warm = run(s, *worlds_, tuning);
        allocations = 0;
        const ScenarioRun watched = run(s, *worlds_, tuning, &watch);
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(watched.fold, warm.fold);
    }
}

// Each case also checks that nothing went to the normal output, so a refused command leaves no
// partial text there.
TEST(Commands, TraceAndScenariosRefuseWhatTheyDoNotKnow) {
    struct Case {
        Command command;
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {trace_command, {}, 2, "usage: movesim trace NAME\n"},
        {trace_command, {"no such scenario"}, 1, "movesim: no scenario named no such scenario\n"},
        {scenarios_command, {"extra"}, 2, "usage: movesim scenarios\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::ostringstream out, err;
        EXPECT_EQ(c.command(c.args, out, err), c.status);
        EXPECT_EQ(err.str(), c.error);
        EXPECT_EQ(out.str(), "");
    }
}

TEST(Commands, TracePrintsEveryTickThenTheReport) {
    std::ostringstream out, err;
    ASSERT_EQ(trace_command(std::vector<std::string>{"standing"}, out, err), 0) << err.str();
    std::istringstream lines(out.str());
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_EQ(all.size(), 22u);  // 20 ticks, the head line and the final state
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this text.
    EXPECT_EQ(all[0].rfind("0 MoveState { position: [100.0, 10.0, 100.0]", 0), 0u);
    EXPECT_EQ(all[20].rfind("standing ticks=20 fold=", 0), 0u);
}

TEST(Fpu, FlushingSubnormalsIsDetected) {
    EXPECT_TRUE(subnormals_kept());
    const unsigned saved = _mm_getcsr();
    for (const unsigned bit : {kMxcsrFlushToZero, kMxcsrDenormalsAreZero}) {
        SCOPED_TRACE(bit);
        // The changed mode lasts only for the one call: MXCSR is restored before the expectation,
        // so that the test framework never runs with flushing on.
        _mm_setcsr(saved | bit);
        const bool kept = subnormals_kept();
        _mm_setcsr(saved);
        EXPECT_FALSE(kept);
    }
    EXPECT_TRUE(subnormals_kept());
}

}  // namespace
}  // namespace qm::movesim
