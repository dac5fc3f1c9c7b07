// The main of every test executable: GoogleTest's own, and one filter more. A test executable
// holds the tests of many files: the filter "@PATH", PATH being the file's path from the source
// root, picks the tests written in that file.
//
// "--qm-list-by-file FILE..." lists the tests of the given files (paths from the source root)
// once, for the build's test registration (cmake/discover_tests.cmake): one line for each
// test, "FILE<tab>CTEST NAME<tab>GTEST NAME<tab>DISABLED", the names as CTest has always
// shown them, so that one run of each executable registers every file's tests.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// The compiler names the file as it was given, absolute or relative to the build folder.
bool written_in(std::string_view written, std::string_view file) {
    if (written == file) return true;
    return written.size() > file.size() && written.ends_with(file) &&
           written[written.size() - file.size() - 1] == '/';
}

std::string tests_of_file(std::string_view file) {
    std::string filter;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(t);
            if (!written_in(test.file(), file)) continue;
            if (!filter.empty()) filter += ':';
            filter += std::string(suite.name()) + "." + test.name();
        }
    }
    // A negative pattern alone selects nothing.
    return filter.empty() ? "-*" : filter;
}

// The name CTest has shown for a test: a value-parameterized case's index gives way to its
// value, a typed suite's index to its type, and a DISABLED_ prefix goes.
std::string shown_name(const ::testing::TestSuite& suite, const ::testing::TestInfo& test) {
    static const std::regex disabled("^DISABLED_");
    std::string shown_suite = suite.name();
    std::string type;
    if (suite.type_param() != nullptr) {
        shown_suite = shown_suite.substr(0, shown_suite.find('/'));
        type = std::string("<") + suite.type_param() + ">";
    }
    shown_suite = std::regex_replace(shown_suite, disabled, "");
    std::string shown_test = test.name();
    if (test.value_param() != nullptr) {
        static const std::regex index("/[0-9]+[ #]+GetParam\\(\\) = ");
        shown_test = std::regex_replace(shown_test + "  # GetParam() = " + test.value_param(),
                                        index, "/");
    }
    shown_test = std::regex_replace(shown_test, disabled, "");
    return shown_suite + "." + shown_test + type;
}

int list_by_file(const std::vector<std::string_view>& files) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    int unmatched = 0;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(t);
            std::string_view file;
            for (const std::string_view f : files)
                if (written_in(test.file(), f)) file = f;
            if (file.empty()) {
                std::fprintf(stderr, "%s.%s: written in %s, which is not among the files listed\n",
                             suite.name(), test.name(), test.file());
                ++unmatched;
                continue;
            }
            const bool disabled = std::strncmp(suite.name(), "DISABLED_", 9) == 0 ||
                                  std::strncmp(test.name(), "DISABLED_", 9) == 0;
            std::printf("%.*s\t%s\t%s.%s\t%d\n", static_cast<int>(file.size()), file.data(),
                        shown_name(suite, test).c_str(), suite.name(), test.name(), disabled ? 1 : 0);
        }
    }
    return unmatched == 0 ? 0 : 1;
}

// Whether CTest gave this case resources: the only ones are the test displays.
bool given_resources() {
    const char* count = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    return count != nullptr && std::string_view(count) != "0";
}

// A case given a test display by CTest ("id:99,slots:1", from tools/run-tests.sh's resource
// file) draws its windows, and runs its programs, on that display alone.
void use_given_display() {
    if (!given_resources()) return;
    const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (given == nullptr) return;
    const std::string_view text(given);
    if (!text.starts_with("id:")) return;
    const std::string_view id = text.substr(3, text.find(',') - 3);
    ::setenv("DISPLAY", (":" + std::string(id)).c_str(), 1);
}

// tools/run-tests.sh asks the cases without a display to yield the processor to those with
// one: a window case's software frames are the suite's longest runs, and beside a full
// machine they take half as long again.
void yield_to_window_cases() {
    if (given_resources()) return;
    const char* amount = std::getenv("QM_TEST_NICE_WITHOUT_DISPLAY");
    if (amount == nullptr) return;
    const int by = std::atoi(amount);
    if (by <= 0) return;
    // A case that cannot lower its priority still runs, as before.
    [[maybe_unused]] const int now = ::nice(by);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(QM_ADDRESS_SANITIZER)
    // The leak check at exit talks to a symbolizer process through a pipe; when that process
    // dies, the next write would end this test with SIGPIPE instead of its report. Ignored, the
    // check goes on unsymbolized, and suppressions by library name still hold.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (argc >= 2 && std::string_view(argv[1]) == "--qm-list-by-file") {
        std::vector<std::string_view> files;
        for (int i = 2; i < argc; ++i)
            if (!std::string_view(argv[i]).starts_with("--gtest_")) files.emplace_back(argv[i]);
        int one = 1;
        ::testing::InitGoogleTest(&one, argv);
        return list_by_file(files);
    }
    use_given_display();
    yield_to_window_cases();
    ::testing::InitGoogleTest(&argc, argv);
    const std::string filter = GTEST_FLAG_GET(filter);
    if (filter.starts_with('@')) GTEST_FLAG_SET(filter, tests_of_file(std::string_view(filter).substr(1)));
    return RUN_ALL_TESTS();
}
