#pragma once

// One GPU device for a benchmark program, made on first use by the caller; a device that
// cannot be made ends the program with its reason.

#include <cstdio>
#include <cstdlib>

#include "qm_render/gpu/gpu.hpp"

namespace qm::bench {

struct BenchGpu {
    gpu::Instance instance;
    gpu::Adapter adapter;
    gpu::Device device;
};

inline BenchGpu make_gpu(const char* label, bool timestamps) {
    auto instance = gpu::Instance::create(gpu::InstanceDescriptor::from_env());
    if (!instance) std::fprintf(stderr, "%s\n", instance.error().c_str()), std::exit(1);
    auto adapter = instance->request_adapter({});
    if (!adapter) std::fprintf(stderr, "%s\n", adapter.error().c_str()), std::exit(1);
    gpu::DeviceDescriptor d;
    d.label = label;
    if (timestamps) d.required_features = gpu::Features::timestamp_query;
    d.required_limits.max_texture_dimension_2d = adapter->limits().max_texture_dimension_2d;
    auto device = adapter->request_device(d);
    if (!device) std::fprintf(stderr, "%s\n", device.error().c_str()), std::exit(1);
    return BenchGpu{*instance, *adapter, *device};
}

}  // namespace qm::bench
