// test-labels: text shell
#include "qm_render/front/text_chars.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::text {
namespace {

TEST(FirstChars, CountsCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string want;
    };
    const Case cases[] = {
        {"Calunde", 2, "Ca"},
        {"Calunde", 100, "Calunde"},
        {"Calunde", 0, ""},
        {"", 3, ""},
        {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},            // é t é
        {"\xE2\x80\x94x", 1, "\xE2\x80\x94"},             // long dash
        {"\xF0\x9F\x8C\x99moon", 1, "\xF0\x9F\x8C\x99"},  // a four-byte character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(first_chars(c.text, c.n), c.want);
    }
}

TEST(UpperCase, UsesTheFullUnicodeMappings) {
    struct Case {
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"world down", "WORLD DOWN"},
        {"stra\xC3\x9F"
         "e",
         "STRASSE"},                                 // ß becomes two letters
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // été
        {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92"},    // Greek
        {"\xEF\xAC\x81", "FI"},                      // the fi ligature
        {"ok \xC2\xB7 12", "OK \xC2\xB7 12"},
        {"", ""},
        {"a\xFF"
         "b",
         "A\xEF\xBF\xBD"
         "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(upper_case(c.text), c.want);
    }
    // A text that grows past the first guess of room.
    std::string sharp;
    for (int i = 0; i < 40; ++i) sharp += "\xC3\x9F";
    EXPECT_EQ(upper_case(sharp), std::string(80, 'S'));
}

TEST(LowerCase, UsesTheFullUnicodeMappings) {
    struct Case {
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"\xC3\x89P\xC3\x89"
         "E",
         "\xC3\xA9p\xC3\xA9"
         "e"},  // ÉPÉE
        {"\xCE\x91\xCE\x92", "\xCE\xB1\xCE\xB2"},       // Greek
        {"\xC4\xB0", "i\xCC\x87"},                       // dotted capital I grows a combining dot
        {"Rusty SWORD 12", "rusty sword 12"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lower_case(c.text), c.want);
    }
}

}  // namespace
}  // namespace qm::text
