#pragma once

// Shaders are GLSL 450 text embedded in the program and compiled at start-up. One text holds
// several entry points, like a WGSL module: compiling entry point E of stage S defines
// QM_VERTEX or QM_FRAGMENT, QM_ENTRY_E, and E as `main`, so the text guards each entry's
// inputs and outputs with `#ifdef QM_ENTRY_E` and names its function E.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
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

// Words compiled from one entry point's text when the program was built, named by the
// module's label, the entry and its stage, and by the SHA-256 of the text compiled
// (`entry_point_source`), so that a text changed since is compiled again.
struct PrebuiltEntry {
    std::string_view label;
    std::string_view entry;
    ShaderStage stage = ShaderStage::vertex;
    std::array<std::uint8_t, 32> text_sha256{};
    std::span<const std::uint32_t> words;
};

std::array<std::uint8_t, 32> entry_text_sha256(std::string_view glsl, ShaderStage stage, std::string_view entry);

// The prebuilt words of this entry of this text, if `prebuilt` holds them.
const PrebuiltEntry* find_prebuilt(std::span<const PrebuiltEntry> prebuilt, std::string_view label,
                                   std::string_view glsl, ShaderStage stage, std::string_view entry);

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
