// test-labels: shell
#include "qm_client/desktop/review_args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::review_args {
namespace {

using Args = std::vector<std::string>;

TEST(ReviewArguments, ChooseTheCommand) {
    const auto interactive = parse(Args{});
    ASSERT_TRUE(interactive);
    EXPECT_TRUE(std::holds_alternative<Interactive>(*interactive));

    // The trailing --sweep would be refused after another command; here it neither fails the parse
    // nor changes the choice.
    const auto pictures = parse(Args{"--shrine-pictures", "out", "ignored", "--sweep"});
    ASSERT_TRUE(pictures);
    const auto& p = std::get<PictureCommand>(*pictures);
    EXPECT_EQ(p.pictures, Pictures::shrine);
    EXPECT_EQ(p.folder, std::filesystem::path("out"));

    const auto sweep = parse(Args{"--sweep"});
    ASSERT_TRUE(sweep);
    EXPECT_FALSE(std::get<Sweep>(*sweep).faults);
    const auto faults = parse(Args{"--sweep", "--faults"});
    ASSERT_TRUE(faults);
    EXPECT_TRUE(std::get<Sweep>(*faults).faults);

    const auto poses = parse(Args{"--poses"});
    ASSERT_TRUE(poses);
    EXPECT_TRUE(std::holds_alternative<ListPoses>(*poses));

    // The byte 0xff never occurs in valid UTF-8, so this checks that the path keeps the raw bytes
    // it was given, with no conversion or replacement on the way.
    const auto capture = parse(Args{"--capture-dir", "\xff"});
    ASSERT_TRUE(capture);
    EXPECT_EQ(std::get<CaptureDir>(*capture).path.native(), "\xff");
}

TEST(ReviewArguments, RefusalsSayWhatIsWrong) {
    struct Case {
        Args args;
        std::string_view error;
    };
    // Three kinds of refusal: a folder left out, arguments left over, and a first argument that
    // names no command. --capture-dir out more uses 2 of its 3 arguments, so it is the second
    // kind; --faults in first place and --Sweep with its capital are the third.
    const Case cases[] = {
        {{"--npc-pictures"}, kDirectoryRequired},
        {{"--pose-pictures"}, kDirectoryRequired},
        {{"--capture-dir"}, kDirectoryRequired},
        {{"--capture-dir", "out", "more"}, kUnexpected},
        {{"--sweep", "--faults", "--poses"}, kUnexpected},
        {{"--sweep", "--poses"}, kUnexpected},
        {{"--poses", "--sweep"}, kUnexpected},
        {{"--faults"}, kExpected},
        {{"--Sweep"}, kExpected},
        {{""}, kExpected},
    };
    for (const Case& c : cases) {
        // All cases share one body, so a failure has to name the arguments it came from.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto command = parse(c.args);
        // Fatal, since error() may only be read when the result holds no value.
        ASSERT_FALSE(command);
        EXPECT_EQ(command.error(), c.error);
    }
}

}  // namespace
}  // namespace qm::review_args
