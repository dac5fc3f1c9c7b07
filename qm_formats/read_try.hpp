#pragma once

// Early return for the pack readers: the first refusal ends a read, and the readers have many
// fields, so these keep each read on one line.

#include <expected>
#include <utility>

// Returns the refusal of `expr`, if any.
#define QM_TRY(expr)                                 \
    do {                                             \
        if (auto qm_try_ = (expr); !qm_try_) {       \
            return std::unexpected(qm_try_.error()); \
        }                                            \
    } while (0)

// Returns the refusal of `expr`, if any; else moves its value into `target`.
#define QM_TRY_SET(target, expr)                               \
    do {                                                       \
        auto qm_try_ = (expr);                                 \
        if (!qm_try_) return std::unexpected(qm_try_.error()); \
        (target) = std::move(*qm_try_);                        \
    } while (0)

// Declares `name` as the result of `expr` and returns its refusal, if any.
#define QM_TRY_LET(name, expr) \
    auto name = (expr);        \
    if (!name) return std::unexpected(name.error())
