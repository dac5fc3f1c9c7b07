/*
 * Turns GLSL text into SPIR-V, one entry point at a time. A module text is first rewritten so that
 * the chosen function becomes `main`, and that rewritten text is what gets compiled, hashed for
 * the device cache and checked against prebuilt words. Device::create_shader_module runs each
 * entry through the cache and gathers the words in entry order into a shared state. The cache and
 * its counters belong to the device core and are touched only while holding its shader_mutex.
 */
#include "qm_render/gpu/shader.hpp"

#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>

#include <charconv>
#include <mutex>

#include "qm_core/result.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_render/gpu/internal.hpp"

namespace qm::gpu {

using namespace internal;

namespace {

std::string_view stage_name(ShaderStage stage) { return stage == ShaderStage::vertex ? "vertex" : "fragment"; }

// The starting hash is a parameter so that calls can be chained: passing one result as the next
// call's `hash` covers both texts in order.
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = 14695981039346656037ull) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// glslang reports "ERROR: <string>:<line>: <message>"; the first error is named.
std::string describe_error(std::string_view label, ShaderStage stage, std::string_view entry, std::string_view log) {
    std::string head = "shader \"" + std::string(label) + "\" " + std::string(stage_name(stage)) + " entry " +
                       std::string(entry);
    constexpr std::string_view kError = "ERROR: ";
    std::size_t at = log.find(kError);
    while (at != std::string_view::npos) {
        std::string_view line = log.substr(at + kError.size());
        line = line.substr(0, line.find('\n'));
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string_view rest = line.substr(colon + 1);
            unsigned number = 0;
            auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
            // The number must be followed directly by a colon. Summary lines that merely count
            // errors fail this or the colon test above, and the search moves on to the next
            // marker.
            if (ec == std::errc() && end < rest.data() + rest.size() && *end == ':') {
                std::string_view message = std::string_view(end + 1, rest.data() + rest.size() - end - 1);
                while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
                return head + ", line " + std::to_string(number) + ": " + std::string(message);
            }
        }
        at = log.find(kError, at + kError.size());
    }
    std::string whole(log);
    while (!whole.empty() && (whole.back() == '\n' || whole.back() == ' ')) whole.pop_back();
    return head + ": " + whole;
}

}  // namespace

// Text before the #version line is kept, since GLSL allows comments there, and the defines go
// right after it because no other directive may precede #version.
std::string entry_point_source(std::string_view glsl, ShaderStage stage, std::string_view entry) {
    std::string defines = stage == ShaderStage::vertex ? "#define QM_VERTEX 1\n" : "#define QM_FRAGMENT 1\n";
    defines += "#define QM_ENTRY_" + std::string(entry) + " 1\n";
    // This is a macro, so `void vs()` becomes `void main()` for entry vs, but every other use of
    // that name in the text is replaced too.
    defines += "#define " + std::string(entry) + " main\n";
    std::size_t line_start = 0;
    unsigned line_number = 1;
    while (line_start <= glsl.size()) {
        std::size_t end = glsl.find('\n', line_start);
        if (end == std::string_view::npos) end = glsl.size();
        std::string_view line = glsl.substr(line_start, end - line_start);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line.substr(first).starts_with("#version")) {
            std::string out(glsl.substr(0, end));
            out += '\n';
            out += defines;
            // Errors keep naming lines of the embedded text.
            out += "#line " + std::to_string(line_number + 1) + "\n";
            // When #version is the last line and has no newline, end equals the size and
            // substr(end + 1) would throw.
            if (end < glsl.size()) out += glsl.substr(end + 1);
            return out;
        }
        if (end == glsl.size()) break;
        line_start = end + 1;
        ++line_number;
    }
    return "#version 450\n" + defines + "#line 1\n" + std::string(glsl);
}

std::expected<std::vector<std::uint32_t>, std::string> compile_glsl(std::string_view label, std::string_view glsl,
                                                                    ShaderStage stage, std::string_view entry) {
    const std::string source = entry_point_source(glsl, stage, entry);
    // Started once for the process; after that each compile has objects of its own, and
    // several threads may compile at once.
    static const bool initialised = glslang_initialize_process() != 0;
    if (!initialised) return std::unexpected(std::string("the shader compiler did not start"));

    glslang_input_t input{};
    input.language = GLSLANG_SOURCE_GLSL;
    input.stage = stage == ShaderStage::vertex ? GLSLANG_STAGE_VERTEX : GLSLANG_STAGE_FRAGMENT;
    input.client = GLSLANG_CLIENT_VULKAN;
    input.client_version = GLSLANG_TARGET_VULKAN_1_3;
    input.target_language = GLSLANG_TARGET_SPV;
    input.target_language_version = GLSLANG_TARGET_SPV_1_6;
    // Only the pointer is stored, so `source` has to outlive the preprocessing and parsing below.
    input.code = source.c_str();
    input.default_version = 450;
    input.default_profile = GLSLANG_NO_PROFILE;
    input.messages = static_cast<glslang_messages_t>(GLSLANG_MSG_DEFAULT_BIT | GLSLANG_MSG_SPV_RULES_BIT |
                                                     GLSLANG_MSG_VULKAN_RULES_BIT);
    input.resource = glslang_default_resource();

    glslang_shader_t* shader = glslang_shader_create(&input);
    struct ShaderGuard {
        glslang_shader_t* s;
        ~ShaderGuard() { glslang_shader_delete(s); }
    } shader_guard{shader};
    // The message is built before the guards run, while the shader that owns the log still exists.
    if (!glslang_shader_preprocess(shader, &input) || !glslang_shader_parse(shader, &input))
        return std::unexpected(describe_error(label, stage, entry, glslang_shader_get_info_log(shader)));
    glslang_program_t* program = glslang_program_create();
    // Declared after the shader's guard so that it is destroyed first: the program refers to the
    // shader and must go before it.
    struct ProgramGuard {
        glslang_program_t* p;
        ~ProgramGuard() { glslang_program_delete(p); }
    } program_guard{program};
    glslang_program_add_shader(program, shader);
    if (!glslang_program_link(program, input.messages))
        return std::unexpected(describe_error(label, stage, entry, glslang_program_get_info_log(program)));
    glslang_program_SPIRV_generate(program, input.stage);
    // The size is counted in 32-bit words, not bytes.
    std::vector<std::uint32_t> words(glslang_program_SPIRV_get_size(program));
    glslang_program_SPIRV_get(program, words.data());
    if (words.empty()) return std::unexpected(describe_error(label, stage, entry, "no SPIR-V was generated"));
    return words;
}

std::array<std::uint8_t, 32> entry_text_sha256(std::string_view glsl, ShaderStage stage, std::string_view entry) {
    // Hashing the rewritten text covers stage and entry too. Changing what entry_point_source
    // emits therefore makes existing prebuilt hashes stop matching.
    const std::string source = entry_point_source(glsl, stage, entry);
    return formats::sha256(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
}

const PrebuiltEntry* find_prebuilt(std::span<const PrebuiltEntry> prebuilt, std::string_view label,
                                   std::string_view glsl, ShaderStage stage, std::string_view entry) {
    for (const PrebuiltEntry& p : prebuilt) {
        if (p.label != label || p.entry != entry || p.stage != stage) continue;
        // The first entry with matching names decides; later duplicates are not tried. A stale
        // hash or empty words give null, and the text is hashed only once the names match.
        return p.text_sha256 == entry_text_sha256(glsl, stage, entry) && !p.words.empty() ? &p : nullptr;
    }
    return nullptr;
}

std::optional<std::string> ShaderModuleState::wait() const {
    if (!pending) return std::nullopt;
    std::unique_lock lock(pending->mutex);
    // The predicate covers both a spurious wake-up and work that was done before the wait began.
    pending->ready.wait(lock, [&] { return pending->done; });
    return pending->error;
}

// Does not wait for pending work. The result points into `entries`, so it lasts no longer than
// that element.
const ShaderModuleState::Compiled* ShaderModuleState::find(std::string_view entry, ShaderStage stage) const {
    for (const auto& compiled : entries)
        if (compiled.entry == entry && compiled.stage == stage) return &compiled;
    return nullptr;
}

std::expected<std::vector<std::uint32_t>, std::string> internal::compile_entry(DeviceCore& core,
                                                                              const ShaderModuleDescriptor& d,
                                                                              const EntryPoint& entry) {
    const char stage_tag = entry.stage == ShaderStage::vertex ? 'v' : 'f';
    // The label is not part of the key, so modules with different labels but the same text, stage
    // and entry share one compilation.
    const std::uint64_t key =
        fnv1a(entry_point_source(d.glsl, entry.stage, entry.name), fnv1a(std::string_view(&stage_tag, 1)));
    {
        std::lock_guard lock(core.shader_mutex);
        auto found = core.spirv_cache.find(key);
        if (found != core.spirv_cache.end()) {
            ++core.shader_stats.reused;
            return found->second;
        }
    }
    // Compiled without the lock so that other threads are not held up. Two threads may then
    // compile the same text: both count as compiled, and emplace keeps the first result.
    QM_TRY_LET(spirv, compile_glsl(d.label, d.glsl, entry.stage, entry.name));
    std::lock_guard lock(core.shader_mutex);
    ++core.shader_stats.compiled;
    core.spirv_cache.emplace(key, *spirv);
    return std::move(*spirv);
}

std::shared_ptr<ShaderModuleState> internal::module_state(const ShaderModuleDescriptor& d,
                                                          std::vector<std::vector<std::uint32_t>> words) {
    auto state = std::make_shared<ShaderModuleState>();
    state->label = d.label;
    // Pairs by index, so `words` must hold at least one element per entry point, in the same
    // order.
    for (std::size_t i = 0; i < d.entry_points.size(); ++i)
        state->entries.push_back({d.entry_points[i].name, d.entry_points[i].stage, std::move(words[i])});
    return state;
}

std::expected<ShaderModule, std::string> Device::create_shader_module(const ShaderModuleDescriptor& d) const {
    if (d.entry_points.empty())
        return std::unexpected("shader \"" + d.label + "\" names no entry point");
    std::vector<std::vector<std::uint32_t>> words;
    for (const auto& entry : d.entry_points) {
        QM_TRY_LET(spirv, compile_entry(*core(), d, entry));
        words.push_back(std::move(*spirv));
    }
    return ShaderModule(module_state(d, std::move(words)));
}

const std::string& ShaderModule::label() const { return state_->label; }

ShaderCacheStats shader_cache_stats(const Device& device) {
    // Held while the struct is copied, so both counters come from the same moment.
    std::lock_guard lock(device.core()->shader_mutex);
    return device.core()->shader_stats;
}

}  // namespace qm::gpu
