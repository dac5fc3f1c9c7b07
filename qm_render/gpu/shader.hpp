#pragma once

// Shaders are GLSL 450 text embedded in the program and compiled at start-up. One text holds
// several entry points, like a WGSL module: compiling entry point E of stage S defines
// QM_VERTEX or QM_FRAGMENT, QM_ENTRY_E, and E as `main`, so the text guards each entry's
// inputs and outputs with `#ifdef QM_ENTRY_E` and names its function E.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/types.hpp"

namespace qm::gpu {

namespace internal {
struct ShaderModuleState;
}

struct EntryPoint {
    std::string name;
    ShaderStage stage = ShaderStage::vertex;
};

struct ShaderModuleDescriptor {
    std::string label;
    std::string glsl;
    std::vector<EntryPoint> entry_points;
};

// The text compiled for one entry point: the module text with the entry's definitions
// after its #version line, line numbers kept.
std::string entry_point_source(std::string_view glsl, ShaderStage stage, std::string_view entry);

// Compiles one entry point to SPIR-V for Vulkan 1.3. A failure reads
// "shader \"{label}\" {stage} entry {entry}, line {n}: {message}" for its first error.
std::expected<std::vector<std::uint32_t>, std::string> compile_glsl(
    std::string_view label, std::string_view glsl, ShaderStage stage, std::string_view entry);

class ShaderModule {
public:
    const std::string& label() const;

    const std::shared_ptr<internal::ShaderModuleState>& state() const { return state_; }
    explicit ShaderModule(std::shared_ptr<internal::ShaderModuleState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<internal::ShaderModuleState> state_;
};

// Compilations are cached per device by the hash of the compiled text.
struct ShaderCacheStats {
    std::uint64_t compiled = 0;
    std::uint64_t reused = 0;
};
ShaderCacheStats shader_cache_stats(const Device& device);

}  // namespace qm::gpu
