#pragma once

#include <expected>

#include "qm_core/failure.hpp"

namespace qm::net {

// The network clients' failures are the shared failure values.
using Failure = qm::Failure;

template <typename T>
using Result = std::expected<T, Failure>;

}  // namespace qm::net
