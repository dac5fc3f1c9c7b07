#pragma once

// Early return for readers built of many fallible steps: the first refusal ends the read.
// Each works on a std::expected and returns its error unchanged.

#include <expected>
#include <utility>

#define QM_TRY_CAT_(a, b) a##b
#define QM_TRY_CAT(a, b) QM_TRY_CAT_(a, b)
#define QM_TRY_BIND_(tmp, lhs, expr)               \
    auto tmp = (expr);                             \
    if (!tmp) return std::unexpected(tmp.error()); \
    lhs = std::move(*tmp)

// Returns the refusal of `expr`, if any.
#define QM_TRY_VOID(expr)                                    \
    do {                                                     \
        if (auto qm_try_void_ = (expr); !qm_try_void_) {     \
            return std::unexpected(qm_try_void_.error());    \
        }                                                    \
    } while (false)

// Returns the refusal of `expr`, if any; else moves its value into `target`. One statement,
// so it may stand alone under an `if` or a `for`.
#define QM_TRY_SET(target, expr)                               \
    do {                                                       \
        auto qm_try_ = (expr);                                 \
        if (!qm_try_) return std::unexpected(qm_try_.error()); \
        (target) = std::move(*qm_try_);                        \
    } while (false)

// Like QM_TRY_SET, but `lhs` may declare the variable it sets
// (`QM_TRY_BIND(const std::uint8_t count, u8(r))`); more than one statement, so never
// under a brace-less `if` or `for`.
#define QM_TRY_BIND(lhs, expr) QM_TRY_BIND_(QM_TRY_CAT(qm_try_, __LINE__), lhs, expr)

// Declares `name` as the result of `expr` itself and returns its refusal, if any.
#define QM_TRY_LET(name, expr) \
    auto name = (expr);        \
    if (!name) return std::unexpected(name.error())
