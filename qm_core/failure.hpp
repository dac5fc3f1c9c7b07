#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace qm {

// A failure told as a text and, optionally, what caused it. Rendered short it is its text;
// rendered in full every cause follows after ": ", outermost first, on one line.
struct Failure {
    std::string text;
    std::shared_ptr<const Failure> cause;

    static Failure of(std::string_view text) { return Failure{std::string(text), nullptr}; }
    static Failure with_cause(std::string_view text, Failure cause);
    static Failure from_error(std::error_code error) { return of(error.message()); }

    std::string full_text() const;
};

}  // namespace qm
