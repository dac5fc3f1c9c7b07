// The main of every test executable: GoogleTest's own, and one filter more. A test executable
// holds the tests of many files, and CTest lists each file's tests on its own (each with its
// file's labels) by the filter "@PATH", PATH being the file's path from the source root: it
// picks the tests written in that file.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The compiler names the file as it was given, absolute or relative to the build folder.
bool written_in(std::string_view written, std::string_view file) {
    if (written == file) return true;
    return written.size() > file.size() && written.ends_with(file) &&
           written[written.size() - file.size() - 1] == '/';
}

std::string tests_of_file(std::string_view file) {
    std::string filter;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            if (!written_in(test.file(), file)) continue;
            if (!filter.empty()) filter += ':';
            filter += std::string(suite.name()) + "." + test.name();
        }
    }
    // A negative pattern alone selects nothing.
    return filter.empty() ? "-*" : filter;
}

// A case given a test display by CTest ("id:99,slots:1", from tools/run-tests.sh's resource
// file) draws its windows, and runs its programs, on that display alone.
void use_given_display() {
    const char* count = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    if (count == nullptr || std::string_view(count) == "0") return;
    const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (given == nullptr) return;
    const std::string_view text(given);
    if (!text.starts_with("id:")) return;
    const std::string_view id = text.substr(3, text.find(',') - 3);
    ::setenv("DISPLAY", (":" + std::string(id)).c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    // The leak check at exit talks to a symbolizer process through a pipe; when that process
    // dies, the next write would end this test with SIGPIPE instead of its report. Ignored, the
    // check goes on unsymbolized, and suppressions by library name still hold.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    use_given_display();
    testing::InitGoogleTest(&argc, argv);
    const std::string filter = GTEST_FLAG_GET(filter);
    if (filter.starts_with('@')) GTEST_FLAG_SET(filter, tests_of_file(std::string_view(filter).substr(1)));
    return RUN_ALL_TESTS();
}
