#pragma once

// The program's result vocabulary: a refusal is a fixed text, a result is a value or the
// refusal that stopped it, the early-return helpers pass the first refusal on, and `check`
// stops the program on a broken invariant.

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

using Refusal = std::string_view;
template <typename T>
using Result = std::expected<T, Refusal>;

// A broken invariant stops the program with its message.
[[noreturn]] inline void fail_invariant(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool condition, std::string_view message) {
    if (!condition) fail_invariant(message);
}

// For a message that costs something to build: `make_message` runs only when the check fails
// (`check(ok, [&] { return "GPU: pass \"" + label + "\" ..."; })`).
template <std::invocable F>
void check(bool condition, F&& make_message) {
    if (!condition) fail_invariant(std::forward<F>(make_message)());
}

// A std::string built in the call would be built on every pass, failing or not: give the
// message as a callable instead.
template <typename S>
requires std::same_as<S, std::string>
void check(bool condition, S&& message) = delete;

}  // namespace qm

// Early return for code built of many fallible steps: the first refusal ends it. Each works
// on a std::expected and passes its error on unchanged (moved, not copied).

#define QM_TRY_CAT_(a, b) a##b
#define QM_TRY_CAT(a, b) QM_TRY_CAT_(a, b)
#define QM_TRY_BIND_(tmp, lhs, expr)                          \
    auto tmp = (expr);                                        \
    if (!tmp) return std::unexpected(std::move(tmp).error()); \
    lhs = std::move(*tmp)

// Returns the refusal of `expr`, if any.
#define QM_TRY_VOID(expr)                                            \
    do {                                                             \
        if (auto qm_try_void_ = (expr); !qm_try_void_) {             \
            return std::unexpected(std::move(qm_try_void_).error()); \
        }                                                            \
    } while (false)

// Returns the refusal of `expr`, if any; else moves its value into `target`. One statement,
// so it may stand alone under an `if` or a `for`.
#define QM_TRY_SET(target, expr)                                          \
    do {                                                                  \
        auto qm_try_ = (expr);                                            \
        if (!qm_try_) return std::unexpected(std::move(qm_try_).error()); \
        (target) = std::move(*qm_try_);                                   \
    } while (false)

// Like QM_TRY_SET, but `lhs` may declare the variable it sets
// (`QM_TRY_BIND(const std::uint8_t count, u8(r))`); more than one statement, so never
// under a brace-less `if` or `for`.
#define QM_TRY_BIND(lhs, expr) QM_TRY_BIND_(QM_TRY_CAT(qm_try_, __LINE__), lhs, expr)

// Declares `name` as the result of `expr` itself and returns its refusal, if any.
#define QM_TRY_LET(name, expr) \
    auto name = (expr);        \
    if (!name) return std::unexpected(std::move(name).error())
