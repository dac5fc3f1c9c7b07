/*
 * Creates timestamp query pools on devices that have the feature, and destroys each pool with the
 * last owner of its shared state.
 */
#include "qm_render/gpu/query.hpp"

#include "qm_render/gpu/internal.hpp"

namespace qm::gpu {

using namespace internal;

QuerySetState::~QuerySetState() {
    // The state is made before its pool, so it may be destroyed without one.
    if (pool != VK_NULL_HANDLE) vkDestroyQueryPool(core->device, pool, nullptr);
}

std::expected<QuerySet, std::string> Device::create_query_set(const QuerySetDescriptor& d) const {
    DeviceCore& core = *this->core();
    if (!has(core.features, Features::timestamp_query))
        return std::unexpected("query set \"" + d.label + "\": the device was made without timestamp-query");
    if (d.count == 0 || d.count > 4096)
        return std::unexpected("query set \"" + d.label + "\": between 1 and 4096 queries");
    auto state = std::make_shared<QuerySetState>();
    // Set before the pool is created, because the destructor reaches the device through it.
    state->core = this->core();
    state->descriptor = d;
    // Recording sets a flag for each timestamp written; resolving fills zeros where the flag is
    // still false.
    state->written.assign(d.count, false);
    VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = d.count;
    const VkResult result = vkCreateQueryPool(core.device, &info, nullptr, &state->pool);
    if (result != VK_SUCCESS) return std::unexpected("query set \"" + d.label + "\": " + std::string(vk_result_name(result)));
    core.set_name(VK_OBJECT_TYPE_QUERY_POOL, reinterpret_cast<std::uint64_t>(state->pool), d.label);
    return QuerySet(std::move(state));
}

const std::string& QuerySet::label() const { return state_->descriptor.label; }
std::uint32_t QuerySet::count() const { return state_->descriptor.count; }

}  // namespace qm::gpu
