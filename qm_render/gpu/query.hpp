#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qm_render/gpu/device.hpp"

namespace qm::gpu {

namespace internal {
struct QuerySetState;
}

enum class QueryType : std::uint8_t { timestamp };

struct QuerySetDescriptor {
    std::string label;
    QueryType type = QueryType::timestamp;
    std::uint32_t count = 0;
};

// Timestamp queries: u64 ticks, resolved into a buffer by CommandEncoder::resolve_query_set;
// Queue::timestamp_period converts ticks to nanoseconds. A query never written resolves to 0.
class QuerySet {
public:
    const std::string& label() const;
    std::uint32_t count() const;

    const std::shared_ptr<internal::QuerySetState>& state() const { return state_; }
    explicit QuerySet(std::shared_ptr<internal::QuerySetState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::QuerySetState> state_;
};

}  // namespace qm::gpu
