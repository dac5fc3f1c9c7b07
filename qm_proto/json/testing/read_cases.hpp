#pragma once

// Table-driven checks that a text reads or is refused, shared by the record tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qm_proto/json/record.hpp"

namespace qm::json::testing {

struct ReadCase {
    std::string text;
    bool reads;
};

// Reads the case's text with `read` (text to a Result) and checks the outcome; a refusal
// that should not happen shows its message.
template <typename ReadFn>
void expect_read_case(const ReadCase& c, ReadFn read) {
    SCOPED_TRACE(c.text);
    const auto r = read(std::string_view(c.text));
    EXPECT_EQ(r.has_value(), c.reads) << (r ? std::string() : r.error().message);
}

// The same through the generic reader of T.
template <typename T>
void expect_reads(const ReadCase& c) {
    expect_read_case(c, [](std::string_view text) { return json::read<T>(text); });
}

}  // namespace qm::json::testing
