/*
 * Brings up Vulkan and runs the life cycle of GPU submissions. Instance::create makes the
 * instance, probe_adapter turns a usable physical device into an AdapterState, and request_device
 * checks the wanted features and limits before it builds a DeviceCore. From then on a timeline
 * semaphore keeps count: submit_locked gives each submission the next serial and parks its
 * resources in in_flight, and collect_locked compares serials with the semaphore's value to retire
 * them. Methods ending in _locked expect the caller to hold the core's mutex. Map and work-done
 * callbacks are gathered under that mutex but run after it is released.
 */
#include "qm_render/gpu/device.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "qm_core/result.hpp"
#include "qm_render/gpu/internal.hpp"
#include "qm_render/gpu/surface.hpp"

namespace qm::gpu {

namespace internal {
VkSurfaceKHR surface_handle(const Surface& surface);
}

using namespace internal;

namespace {

// Built from a literal, so data() is null-terminated and can be handed to Vulkan as a C string.
constexpr std::string_view kValidationLayer = "VK_LAYER_KHRONOS_validation";
// 4 MiB, or 4194304 bytes: the smallest staging buffer stage_locked makes, and the only size
// release_locked keeps for reuse.
constexpr std::uint64_t kStagingChunk = 4u << 20;
// Bounds the idle memory: 8 chunks of 4 MiB keep at most 32 MiB in free_staging.
constexpr std::size_t kMaxFreeStaging = 8;

// Forwards a Vulkan debug message to the on_message function of the InstanceState passed as user
// data. A null state or an unset function drops the message.
VKAPI_ATTR VkBool32 VKAPI_CALL on_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                VkDebugUtilsMessageTypeFlagsEXT,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    auto* state = static_cast<InstanceState*>(user);
    if (!state || !state->on_message) return VK_FALSE;
    MessageSeverity level = MessageSeverity::verbose;
    // Tested from the gravest bit down; verbose remains when none of the three bits is set.
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) level = MessageSeverity::error;
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) level = MessageSeverity::warning;
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT) level = MessageSeverity::info;
    state->on_message(level, data && data->pMessage ? data->pMessage : "");
    // VK_FALSE lets the Vulkan call that triggered the message carry on.
    return VK_FALSE;
}

// The result holds a raw pointer to state, so the state must stay at its address and outlive the
// messenger. Instance::create meets this by allocating it behind a shared_ptr, whose moves leave
// the object in place.
VkDebugUtilsMessengerCreateInfoEXT messenger_info(InstanceState* state) {
    VkDebugUtilsMessengerCreateInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    // Only warnings and errors are subscribed to, so the info and verbose levels do not arrive
    // through this messenger.
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = on_debug_message;
    info.pUserData = state;
    return info;
}

// Translates Vulkan's limits into the WebGPU-style set that unmet_limit later compares requests
// with. Most values carry over directly; the exceptions are combined or derived from several
// Vulkan values.
Limits limits_of(const VkPhysicalDeviceProperties& p, const VkPhysicalDeviceMaintenance4Properties& m4) {
    const auto& l = p.limits;
    Limits out;
    out.max_texture_dimension_1d = l.maxImageDimension1D;
    // Takes the framebuffer size into account, so a 2D texture within the limit also fits as a
    // render target. With images up to 16384 and framebuffers up to 8192, the limit is 8192.
    out.max_texture_dimension_2d = std::min({l.maxImageDimension2D, l.maxFramebufferWidth, l.maxFramebufferHeight});
    out.max_texture_dimension_3d = l.maxImageDimension3D;
    out.max_texture_array_layers = l.maxImageArrayLayers;
    out.max_bind_groups = l.maxBoundDescriptorSets;
    // Vulkan has no joint limit, so the two separate ones are added: 8 descriptor sets and 32
    // vertex bindings give 40.
    out.max_bind_groups_plus_vertex_buffers = l.maxBoundDescriptorSets + l.maxVertexInputBindings;
    out.max_bindings_per_bind_group = 65535;
    out.max_dynamic_uniform_buffers_per_pipeline_layout = l.maxDescriptorSetUniformBuffersDynamic;
    out.max_dynamic_storage_buffers_per_pipeline_layout = l.maxDescriptorSetStorageBuffersDynamic;
    out.max_sampled_textures_per_shader_stage = l.maxPerStageDescriptorSampledImages;
    out.max_samplers_per_shader_stage = l.maxPerStageDescriptorSamplers;
    out.max_storage_buffers_per_shader_stage = l.maxPerStageDescriptorStorageBuffers;
    out.max_storage_textures_per_shader_stage = l.maxPerStageDescriptorStorageImages;
    out.max_uniform_buffers_per_shader_stage = l.maxPerStageDescriptorUniformBuffers;
    out.max_uniform_buffer_binding_size = l.maxUniformBufferRange;
    out.max_storage_buffer_binding_size = l.maxStorageBufferRange;
    out.min_uniform_buffer_offset_alignment = static_cast<std::uint32_t>(l.minUniformBufferOffsetAlignment);
    out.min_storage_buffer_offset_alignment = static_cast<std::uint32_t>(l.minStorageBufferOffsetAlignment);
    out.max_vertex_buffers = l.maxVertexInputBindings;
    out.max_buffer_size = m4.maxBufferSize;
    out.max_vertex_attributes = l.maxVertexInputAttributes;
    out.max_vertex_buffer_array_stride = l.maxVertexInputBindingStride;
    // Vulkan counts scalar components while this limit counts four-component variables, and the
    // tighter side of the interface decides: 128 outputs and 112 inputs give 112 / 4 = 28.
    out.max_inter_stage_shader_variables = std::min(l.maxVertexOutputComponents, l.maxFragmentInputComponents) / 4;
    out.max_color_attachments = l.maxColorAttachments;
    // Allows 16 bytes for each attachment, the size of a four-channel 32-bit texel; 8 attachments
    // give 128.
    out.max_color_attachment_bytes_per_sample = l.maxColorAttachments * 16;
    out.max_compute_workgroup_storage_size = l.maxComputeSharedMemorySize;
    out.max_compute_invocations_per_workgroup = l.maxComputeWorkGroupInvocations;
    out.max_compute_workgroup_size_x = l.maxComputeWorkGroupSize[0];
    out.max_compute_workgroup_size_y = l.maxComputeWorkGroupSize[1];
    out.max_compute_workgroup_size_z = l.maxComputeWorkGroupSize[2];
    // One number has to hold for all three axes, so the smallest is taken: 65535, 65535 and 1024
    // give 1024.
    out.max_compute_workgroups_per_dimension =
        std::min({l.maxComputeWorkGroupCount[0], l.maxComputeWorkGroupCount[1], l.maxComputeWorkGroupCount[2]});
    return out;
}

// Returns null for a physical device that lacks something the layer depends on, and
// enumerate_adapters leaves it out. Otherwise the result holds what request_device needs later
// without asking the driver again: queue family, limits, features and optional abilities.
std::shared_ptr<AdapterState> probe_adapter(const std::shared_ptr<InstanceState>& instance, VkPhysicalDevice physical) {
    auto adapter = std::make_shared<AdapterState>();
    adapter->instance = instance;
    adapter->physical = physical;
    VkPhysicalDeviceMaintenance4Properties m4{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES};
    VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
    // The structs are linked through pNext so that one query fills the general, driver and
    // maintenance4 properties together.
    driver.pNext = &m4;
    VkPhysicalDeviceProperties2 props{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    props.pNext = &driver;
    vkGetPhysicalDeviceProperties2(physical, &props);
    adapter->properties = props.properties;
    // This is the version the device itself supports, which can be lower than the one asked for
    // when creating the instance.
    if (props.properties.apiVersion < VK_API_VERSION_1_3) return nullptr;

    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceVulkan12Features f12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    f12.pNext = &f13;
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.pNext = &f12;
    vkGetPhysicalDeviceFeatures2(physical, &features);
    // These four features are switched on without condition in request_device, so a device without
    // one of them could not be created there.
    if (!f13.dynamicRendering || !f13.synchronization2 || !f13.maintenance4 || !f12.timelineSemaphore) return nullptr;

    std::uint32_t family_count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, families.data());
    bool found = false;
    // Takes the first family that does both graphics and compute, because the device is created
    // with a single queue for all its work.
    for (std::uint32_t i = 0; i < family_count; ++i) {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT)) {
            adapter->queue_family = i;
            found = true;
            break;
        }
    }
    if (!found) return nullptr;

    std::uint32_t ext_count = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &ext_count, nullptr);
    std::vector<VkExtensionProperties> extensions(ext_count);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &ext_count, extensions.data());
    for (const auto& e : extensions)
        if (std::string_view(e.extensionName) == VK_KHR_SWAPCHAIN_EXTENSION_NAME) adapter->swapchain = true;

    AdapterInfo& info = adapter->info;
    info.name = props.properties.deviceName;
    info.backend = "Vulkan";
    switch (props.properties.deviceType) {
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: info.device_type = DeviceType::integrated_gpu; break;
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: info.device_type = DeviceType::discrete_gpu; break;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: info.device_type = DeviceType::virtual_gpu; break;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: info.device_type = DeviceType::cpu; break;
        default: info.device_type = DeviceType::other; break;
    }
    info.driver = driver.driverName;
    info.vendor = props.properties.vendorID;
    info.device = props.properties.deviceID;

    adapter->limits = limits_of(props.properties, m4);
    // Both conditions are needed: the first is a device-wide promise, while zero valid bits would
    // mean that the chosen queue family cannot write timestamps.
    const bool timestamps = props.properties.limits.timestampComputeAndGraphics &&
                            families[adapter->queue_family].timestampValidBits > 0;
    if (timestamps) {
        adapter->features = adapter->features | Features::timestamp_query | Features::timestamp_query_inside_encoders |
                            Features::timestamp_query_inside_passes;
    }
    if (features.features.textureCompressionBC) adapter->features = adapter->features | Features::texture_compression_bc;
    adapter->anisotropy = features.features.samplerAnisotropy;
    adapter->depth_bias_clamp = features.features.depthBiasClamp;
    adapter->independent_blend = features.features.independentBlend;

    VkFormatProperties depth{};
    vkGetPhysicalDeviceFormatProperties(physical, VK_FORMAT_D32_SFLOAT, &depth);
    // Linear filtering of 32-bit float depth is optional in Vulkan, so the format's own feature
    // bits are asked.
    adapter->depth_linear_filter = depth.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    return adapter;
}

bool can_present(const AdapterState& adapter, const Surface& surface) {
    VkBool32 supported = VK_FALSE;
    // Checked first, since without the swapchain extension the adapter cannot present, whatever
    // the surface query would say.
    if (!adapter.swapchain) return false;
    vkGetPhysicalDeviceSurfaceSupportKHR(adapter.physical, adapter.queue_family, surface_handle(surface), &supported);
    return supported == VK_TRUE;
}

// Lower ranks are preferred. Under high_performance a discrete GPU gets 0, an integrated one 1 and
// other types 2; low_power swaps the first two. Without a preference each type ranks 0, which
// leaves the order to the caller's stable sort.
int preference_rank(DeviceType type, PowerPreference preference) {
    switch (preference) {
        case PowerPreference::high_performance:
            return type == DeviceType::discrete_gpu ? 0 : type == DeviceType::integrated_gpu ? 1 : 2;
        case PowerPreference::low_power:
            return type == DeviceType::integrated_gpu ? 0 : type == DeviceType::discrete_gpu ? 1 : 2;
        case PowerPreference::none: break;
    }
    return 0;
}

}  // namespace

// Expects a single flag. Several flags combined match no case and give "unknown feature", so
// request_device passes one bit at a time.
std::string_view feature_name(Features single) {
    switch (single) {
        case Features::timestamp_query: return "timestamp-query";
        case Features::timestamp_query_inside_encoders: return "timestamp-query-inside-encoders";
        case Features::timestamp_query_inside_passes: return "timestamp-query-inside-passes";
        case Features::texture_compression_bc: return "texture-compression-bc";
        default: return "unknown feature";
    }
}

// Shrinks a size to fit the limit while keeping its proportions, and never enlarges. 8000 x 4000
// with limit 4096 becomes 4096 x 2048, since 4000 * 4096 / 8000 = 2048.
std::pair<std::uint32_t, std::uint32_t> clamp_to_device(std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t limit) {
    // A limit of 0 counts as 1. It also keeps the division below off zero, because larger exceeds
    // l, and so is at least 2, whenever scale runs.
    const std::uint64_t l = std::max<std::uint32_t>(limit, 1);
    const std::uint64_t larger = std::max(width, height);
    if (larger <= l) return {width, height};
    const auto scale = [&](std::uint32_t side) {
        // The product is formed in 64 bits because two 32-bit factors can overflow 32. The lower
        // bound of 1 keeps a thin side alive: 10000 x 1 with limit 4096 would otherwise get height
        // 4096 / 10000 = 0.
        return static_cast<std::uint32_t>(std::max<std::uint64_t>(std::uint64_t{side} * l / larger, 1));
    };
    return {scale(width), scale(height)};
}

// Describes the first requested limit the adapter cannot meet, in table order, or returns nullopt
// when all of them fit. For ordinary rows a larger number asks for more; for alignment rows a
// smaller number does, so the comparison is reversed.
std::optional<std::string> unmet_limit(const Limits& requested, const Limits& offered) {
    struct Row {
        std::string_view name;
        std::uint64_t want;
        std::uint64_t have;
        bool alignment;
    };
    const Row rows[] = {
        {"maxTextureDimension1D", requested.max_texture_dimension_1d, offered.max_texture_dimension_1d, false},
        {"maxTextureDimension2D", requested.max_texture_dimension_2d, offered.max_texture_dimension_2d, false},
        {"maxTextureDimension3D", requested.max_texture_dimension_3d, offered.max_texture_dimension_3d, false},
        {"maxTextureArrayLayers", requested.max_texture_array_layers, offered.max_texture_array_layers, false},
        {"maxBindGroups", requested.max_bind_groups, offered.max_bind_groups, false},
        {"maxBindGroupsPlusVertexBuffers", requested.max_bind_groups_plus_vertex_buffers,
         offered.max_bind_groups_plus_vertex_buffers, false},
        {"maxBindingsPerBindGroup", requested.max_bindings_per_bind_group, offered.max_bindings_per_bind_group, false},
        {"maxDynamicUniformBuffersPerPipelineLayout", requested.max_dynamic_uniform_buffers_per_pipeline_layout,
         offered.max_dynamic_uniform_buffers_per_pipeline_layout, false},
        {"maxDynamicStorageBuffersPerPipelineLayout", requested.max_dynamic_storage_buffers_per_pipeline_layout,
         offered.max_dynamic_storage_buffers_per_pipeline_layout, false},
        {"maxSampledTexturesPerShaderStage", requested.max_sampled_textures_per_shader_stage,
         offered.max_sampled_textures_per_shader_stage, false},
        {"maxSamplersPerShaderStage", requested.max_samplers_per_shader_stage, offered.max_samplers_per_shader_stage,
         false},
        {"maxStorageBuffersPerShaderStage", requested.max_storage_buffers_per_shader_stage,
         offered.max_storage_buffers_per_shader_stage, false},
        {"maxStorageTexturesPerShaderStage", requested.max_storage_textures_per_shader_stage,
         offered.max_storage_textures_per_shader_stage, false},
        {"maxUniformBuffersPerShaderStage", requested.max_uniform_buffers_per_shader_stage,
         offered.max_uniform_buffers_per_shader_stage, false},
        {"maxUniformBufferBindingSize", requested.max_uniform_buffer_binding_size,
         offered.max_uniform_buffer_binding_size, false},
        {"maxStorageBufferBindingSize", requested.max_storage_buffer_binding_size,
         offered.max_storage_buffer_binding_size, false},
        {"minUniformBufferOffsetAlignment", requested.min_uniform_buffer_offset_alignment,
         offered.min_uniform_buffer_offset_alignment, true},
        {"minStorageBufferOffsetAlignment", requested.min_storage_buffer_offset_alignment,
         offered.min_storage_buffer_offset_alignment, true},
        {"maxVertexBuffers", requested.max_vertex_buffers, offered.max_vertex_buffers, false},
        {"maxBufferSize", requested.max_buffer_size, offered.max_buffer_size, false},
        {"maxVertexAttributes", requested.max_vertex_attributes, offered.max_vertex_attributes, false},
        {"maxVertexBufferArrayStride", requested.max_vertex_buffer_array_stride, offered.max_vertex_buffer_array_stride,
         false},
        {"maxInterStageShaderVariables", requested.max_inter_stage_shader_variables,
         offered.max_inter_stage_shader_variables, false},
        {"maxColorAttachments", requested.max_color_attachments, offered.max_color_attachments, false},
        {"maxColorAttachmentBytesPerSample", requested.max_color_attachment_bytes_per_sample,
         offered.max_color_attachment_bytes_per_sample, false},
        {"maxComputeWorkgroupStorageSize", requested.max_compute_workgroup_storage_size,
         offered.max_compute_workgroup_storage_size, false},
        {"maxComputeInvocationsPerWorkgroup", requested.max_compute_invocations_per_workgroup,
         offered.max_compute_invocations_per_workgroup, false},
        {"maxComputeWorkgroupSizeX", requested.max_compute_workgroup_size_x, offered.max_compute_workgroup_size_x, false},
        {"maxComputeWorkgroupSizeY", requested.max_compute_workgroup_size_y, offered.max_compute_workgroup_size_y, false},
        {"maxComputeWorkgroupSizeZ", requested.max_compute_workgroup_size_z, offered.max_compute_workgroup_size_z, false},
        {"maxComputeWorkgroupsPerDimension", requested.max_compute_workgroups_per_dimension,
         offered.max_compute_workgroups_per_dimension, false},
    };
    for (const auto& r : rows) {
        if (r.alignment) {
            // A power of two has a single bit set, so clearing its lowest bit leaves zero: 256 &
            // 255 is 0, while 300 & 299 is not. Against an adapter alignment of 256, a request for
            // 512 passes and one for 64 is refused.
            const bool power_of_two = r.want != 0 && (r.want & (r.want - 1)) == 0;
            if (!power_of_two || r.want < r.have)
                return std::string("limit ") + std::string(r.name) + " " + std::to_string(r.want) +
                       " is finer than the adapter's " + std::to_string(r.have);
        } else if (r.want > r.have) {
            return std::string("limit ") + std::string(r.name) + " " + std::to_string(r.want) +
                   " exceeds the adapter's " + std::to_string(r.have);
        }
    }
    return std::nullopt;
}

std::string_view poll_error_text(PollError error) {
    switch (error) {
        case PollError::timeout: return "the GPU did not finish the work in time";
        case PollError::bad_submission_index: return "the submission index was never submitted on this device";
    }
    // Reached only if error holds a value that is not one of the enumerators.
    return "unknown poll error";
}

// Instance -----------------------------------------------------------------------------------

InstanceState::~InstanceState() {
    // The messenger belongs to the instance and has to go first. Both handles are tested because
    // Instance::create can fail halfway and drop a partly built state. on_message is still usable
    // for messages sent during this teardown, as members are destroyed after the body.
    if (messenger != VK_NULL_HANDLE) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

// Validation is switched on only when the variable is exactly "1"; unset or with another value,
// the default descriptor is returned.
InstanceDescriptor InstanceDescriptor::from_env() {
    InstanceDescriptor descriptor;
    const char* value = std::getenv("QM_GPU_VALIDATION");
    if (value && std::string_view(value) == "1") {
        descriptor.validation = true;
        descriptor.on_message = [](MessageSeverity severity, std::string_view text) {
            // The text is a string_view without a promised terminator, so its length is passed
            // through %.*s.
            std::fprintf(stderr, "GPU validation %s: %.*s\n", severity == MessageSeverity::error ? "error" : "warning",
                         static_cast<int>(text.size()), text.data());
        };
    }
    return descriptor;
}

// Every early return drops state, whose destructor undoes what was made so far. Validation is
// strict: when it is asked for but the layer or the debug extension is absent, creation fails
// instead of going on without checks.
std::expected<Instance, std::string> Instance::create(const InstanceDescriptor& descriptor) {
    auto state = std::make_shared<InstanceState>();
    state->on_message = descriptor.on_message;
    state->validation = descriptor.validation;

    std::uint32_t count = 0;
    // Vulkan's usual two-call pattern: the first call fetches the count, the second fills an array
    // of that size.
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());
    auto offered = [&](std::string_view name) {
        return std::any_of(available.begin(), available.end(),
                           [&](const VkExtensionProperties& e) { return name == e.extensionName; });
    };
    std::vector<const char*> extensions;
    // Every window system the loader offers, so that any SDL window can get a surface.
    for (const char* name : {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"})
        if (offered(name)) extensions.push_back(name);
    // Enabled whenever it is offered, even without validation, because object names and command
    // labels use it as well.
    const bool debug_utils = offered(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (debug_utils) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

    std::vector<const char*> layers;
    if (descriptor.validation) {
        vkEnumerateInstanceLayerProperties(&count, nullptr);
        std::vector<VkLayerProperties> layer_props(count);
        vkEnumerateInstanceLayerProperties(&count, layer_props.data());
        const bool present = std::any_of(layer_props.begin(), layer_props.end(),
                                         [](const VkLayerProperties& l) { return kValidationLayer == l.layerName; });
        if (!present) return std::unexpected(std::string("the Vulkan validation layer is not installed"));
        if (!debug_utils) return std::unexpected(std::string("validation needs VK_EXT_debug_utils"));
        layers.push_back(kValidationLayer.data());
    }

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Quillmoor";
    app.pEngineName = "qm_render";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    // Chained here too, so that messages about creating and destroying the instance arrive.
    VkDebugUtilsMessengerCreateInfoEXT messenger = messenger_info(state.get());
    if (descriptor.validation) info.pNext = &messenger;
    VkResult result = vkCreateInstance(&info, nullptr, &state->instance);
    if (result != VK_SUCCESS)
        return std::unexpected(std::string("Vulkan instance: ") + std::string(vk_result_name(result)));

    if (descriptor.validation) {
        // Extension functions are not exported by the loader as a rule, so their addresses are
        // looked up at run time and tested before use.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(state->instance, "vkCreateDebugUtilsMessengerEXT"));
        if (!create || create(state->instance, &messenger, nullptr, &state->messenger) != VK_SUCCESS)
            return std::unexpected(std::string("Vulkan debug messenger could not be made"));
    }
    if (debug_utils) {
        // Loaded only when the extension was enabled; set_name tests its pointer before calling
        // it.
        state->set_object_name = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(state->instance, "vkSetDebugUtilsObjectNameEXT"));
        state->begin_label = reinterpret_cast<PFN_vkCmdBeginDebugUtilsLabelEXT>(
            vkGetInstanceProcAddr(state->instance, "vkCmdBeginDebugUtilsLabelEXT"));
        state->end_label = reinterpret_cast<PFN_vkCmdEndDebugUtilsLabelEXT>(
            vkGetInstanceProcAddr(state->instance, "vkCmdEndDebugUtilsLabelEXT"));
    }
    Instance instance;
    instance.state_ = std::move(state);
    return instance;
}

std::vector<Adapter> Instance::enumerate_adapters() const {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(state_->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> physicals(count);
    vkEnumeratePhysicalDevices(state_->instance, &count, physicals.data());
    std::vector<Adapter> adapters;
    // Each adapter shares ownership of the instance state, so the VkInstance lives on while an
    // adapter does, even if the Instance handle is gone.
    for (VkPhysicalDevice physical : physicals)
        if (auto adapter = probe_adapter(state_, physical)) adapters.emplace_back(std::move(adapter));
    return adapters;
}

// Filters first and sorts afterwards, so a preferred GPU that cannot present never wins over one
// that can. The two error texts tell apart having no usable adapter and having none that suits the
// surface.
std::expected<Adapter, std::string> Instance::request_adapter(const RequestAdapterOptions& options) const {
    std::vector<Adapter> adapters = enumerate_adapters();
    if (adapters.empty())
        return std::unexpected(
            std::string("no Vulkan 1.3 adapter with dynamic rendering, synchronization2 and timeline semaphores"));
    if (options.compatible_surface) {
        std::erase_if(adapters, [&](const Adapter& a) { return !can_present(*a.state(), *options.compatible_surface); });
        if (adapters.empty()) return std::unexpected(std::string("no adapter can present to the surface"));
    }
    // The sort must be stable: adapters of equal rank keep the driver's order, and with no
    // preference the first one enumerated is chosen.
    std::stable_sort(adapters.begin(), adapters.end(), [&](const Adapter& a, const Adapter& b) {
        return preference_rank(a.state()->info.device_type, options.power_preference) <
               preference_rank(b.state()->info.device_type, options.power_preference);
    });
    return adapters.front();
}

// Adapter ------------------------------------------------------------------------------------

AdapterInfo Adapter::info() const { return state_->info; }
Features Adapter::features() const { return state_->features; }
Limits Adapter::limits() const { return state_->limits; }

// Features and limits are checked before Vulkan is touched, so a refusal names the feature or
// limit instead of giving a bare result code.
std::expected<Device, std::string> Adapter::request_device(const DeviceDescriptor& descriptor) const {
    const AdapterState& adapter = *state_;
    // Walks the flags one bit at a time, with texture_compression_bc as the last bit; a flag added
    // above it would not be checked unless this bound moves too. The test for zero ends the loop
    // if the shift ever runs past the top bit.
    for (std::uint32_t bit = 1; bit != 0 && bit <= static_cast<std::uint32_t>(Features::texture_compression_bc);
         bit <<= 1) {
        const auto feature = static_cast<Features>(bit);
        if (has(descriptor.required_features, feature) && !has(adapter.features, feature))
            return std::unexpected("feature " + std::string(feature_name(feature)) + " is not offered by adapter \"" +
                                   adapter.info.name + "\"");
    }
    if (auto unmet = unmet_limit(descriptor.required_limits, adapter.limits))
        return std::unexpected(*unmet + " (adapter \"" + adapter.info.name + "\")");

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue_info.queueFamilyIndex = adapter.queue_family;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;

    // The feature structs are chained as features, f12, f13, and only the head goes into
    // info.pNext. They are locals that must stay alive until vkCreateDevice returns.
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    f13.maintenance4 = VK_TRUE;
    VkPhysicalDeviceVulkan12Features f12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    f12.timelineSemaphore = VK_TRUE;
    f12.pNext = &f13;
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.pNext = &f12;
    // Copied from what the adapter reported, because asking for an unsupported feature makes
    // vkCreateDevice fail.
    features.features.samplerAnisotropy = adapter.anisotropy;
    features.features.depthBiasClamp = adapter.depth_bias_clamp;
    features.features.independentBlend = adapter.independent_blend;
    // Unlike the three above, this one is enabled only when the caller required it.
    features.features.textureCompressionBC = has(descriptor.required_features, Features::texture_compression_bc);

    std::vector<const char*> extensions;
    if (adapter.swapchain) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.pNext = &features;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue_info;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();

    auto core = std::make_shared<DeviceCore>();
    core->adapter = state_;
    core->label = descriptor.label;
    core->features = descriptor.required_features;
    // The device keeps the limits that were requested, not the adapter's possibly higher ones, and
    // Device::limits reports these.
    core->limits = descriptor.required_limits;
    core->timestamp_period = adapter.properties.limits.timestampPeriod;
    // On failure core is dropped while its device handle is null, a case its destructor returns
    // from at once.
    VkResult result = vkCreateDevice(adapter.physical, &info, nullptr, &core->device);
    if (result != VK_SUCCESS) return std::unexpected("Vulkan device: " + std::string(vk_result_name(result)));
    vkGetDeviceQueue(core->device, adapter.queue_family, 0, &core->queue);
    core->set_name(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<std::uint64_t>(core->device), descriptor.label);

    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Marks the pool's command buffers as short-lived: submit_locked allocates one per submission
    // and release_locked frees it once the GPU is done.
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pool.queueFamilyIndex = adapter.queue_family;
    vk_check(vkCreateCommandPool(core->device, &pool, nullptr, &core->command_pool), "vkCreateCommandPool");

    VkSemaphoreTypeCreateInfo timeline_type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    timeline_type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    // The counter starts at 0 and each submission signals a higher serial, so waiting for 0
    // returns at once.
    timeline_type.initialValue = 0;
    VkSemaphoreCreateInfo timeline{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    timeline.pNext = &timeline_type;
    vk_check(vkCreateSemaphore(core->device, &timeline, nullptr, &core->timeline), "vkCreateSemaphore");
    // Collects commands pushed between submissions; submit_locked records this list first and then
    // puts a new one in its place.
    core->pending = std::make_shared<CommandList>();
    core->pending->label = "queue writes";

    // Device handles share this owner rather than the core. When the last owner goes, the core is
    // shut down, even if other objects still hold references to the core itself.
    auto owner = std::make_shared<DeviceOwner>();
    owner->core = std::move(core);
    return Device(std::move(owner));
}

// Device core --------------------------------------------------------------------------------

void DeviceCore::set_name(VkObjectType type, std::uint64_t handle, std::string_view name) const {
    const auto& instance = *adapter->instance;
    // Does nothing without the debug extension or for an empty label, so callers need not check.
    if (!instance.set_object_name || name.empty()) return;
    // Vulkan wants a null-terminated string, which a string_view does not promise.
    std::string text(name);
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = text.c_str();
    instance.set_object_name(device, &info);
}

// Prefers the first type that the resource allows and that has all the wanted properties. With
// bits 0b0110, type 0 is skipped, and type 2 is chosen if type 1 lacks a wanted property.
std::uint32_t DeviceCore::memory_type(std::uint32_t bits, VkMemoryPropertyFlags wanted) const {
    VkPhysicalDeviceMemoryProperties props;
    vkGetPhysicalDeviceMemoryProperties(adapter->physical, &props);
    for (std::uint32_t i = 0; i < props.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (props.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
    // Host visibility cannot be given up, as a buffer in other memory could not be mapped. Other
    // wishes, such as device-local memory, fall back to any allowed type in the loop below.
    check((wanted & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0, "GPU: no host-visible memory type for a mappable buffer");
    for (std::uint32_t i = 0; i < props.memoryTypeCount; ++i)
        if (bits & (1u << i)) return i;
    fail_invariant("GPU: no memory type for a resource");
}

// Copies data, or writes zero_bytes zeros when data is empty, into the staging chunk being filled,
// and returns that chunk with the offset of the bytes. Chunks stay in pending_staging until the
// next submission takes them. The caller must hold the mutex.
DeviceCore::Staged DeviceCore::stage_locked(std::span<const std::byte> data, std::size_t zero_bytes) {
    const std::uint64_t size = data.empty() ? zero_bytes : data.size();
    const std::uint64_t aligned_used = (staging_used + 15) & ~std::uint64_t{15};
    // staging_used describes only the last chunk, so an earlier one is never filled further. With
    // 4194300 bytes used, the aligned start is 4194304, and even one more byte needs another
    // chunk.
    if (pending_staging.empty() || aligned_used + size > pending_staging.back()->descriptor.size) {
        std::shared_ptr<BufferState> chunk;
        // Chunks in free_staging come from submissions that the GPU has finished, so overwriting
        // them cannot disturb running work.
        auto fits = std::find_if(free_staging.begin(), free_staging.end(),
                                 [&](const auto& c) { return c->descriptor.size >= size; });
        if (fits != free_staging.end()) {
            chunk = *fits;
            free_staging.erase(fits);
        } else {
            // A request above 4 MiB gets a buffer of its own size, rounded up to a multiple of 16.
            BufferDescriptor descriptor{"staging", std::max(kStagingChunk, (size + 15) & ~std::uint64_t{15}),
                                        BufferUsage::map_write | BufferUsage::copy_src};
            auto made = make_buffer(descriptor);
            if (!made) fail_invariant("GPU: staging memory: " + made.error());
            chunk = std::move(*made);
        }
        pending_staging.push_back(std::move(chunk));
        staging_used = 0;
    }
    // Worked out again because a new chunk has reset staging_used to 0. Offsets are multiples of
    // 16: after 20 used bytes the next block starts at 32, and a block of 100 bytes leaves
    // staging_used at 132.
    const std::uint64_t offset = (staging_used + 15) & ~std::uint64_t{15};
    auto& chunk = pending_staging.back();
    if (data.empty()) std::memset(chunk->host + offset, 0, size);
    else std::memcpy(chunk->host + offset, data.data(), size);
    staging_used = offset + size;
    return {chunk, offset};
}

void DeviceCore::push_pending_locked(Command command) { pending->commands.push_back(std::move(command)); }

// Reads the timeline without waiting. Submissions with a serial up to this value have finished,
// since each signals its own serial on completion.
std::uint64_t DeviceCore::completed_serial() const {
    std::uint64_t value = 0;
    vk_check(vkGetSemaphoreCounterValue(device, timeline, &value), "vkGetSemaphoreCounterValue");
    return value;
}

// Records the pending queue writes and then the given lists into one command buffer, submits it
// and returns its serial. An empty span of lists still submits, which is enough to flush pending
// writes. The caller must hold the mutex.
std::uint64_t DeviceCore::submit_locked(std::span<const std::shared_ptr<CommandList>> lists, const SubmitExtras& extras) {
    check(!shut_down, "GPU: submission to a device that was dropped");
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = command_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    vk_check(vkAllocateCommandBuffers(device, &alloc, &cb), "vkAllocateCommandBuffers");
    // Relaxed order is enough, as the counter is only a statistic and guards no other data.
    live.command_buffers.fetch_add(1, std::memory_order_relaxed);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vk_check(vkBeginCommandBuffer(cb, &begin), "vkBeginCommandBuffer");

    const std::uint64_t serial = last_submitted + 1;
    RecordContext context;
    context.serial = serial;
    InFlight flight;
    flight.serial = serial;
    flight.command_buffer = cb;
    // Recorded ahead of the caller's lists, so queued writes take effect before the commands
    // submitted with them. The list goes into flight, which keeps it alive while the GPU executes
    // it.
    if (!pending->commands.empty()) {
        record_list(*this, cb, *pending, context);
        flight.lists.push_back(pending);
        pending = std::make_shared<CommandList>();
        pending->label = "queue writes";
    }
    for (const auto& list : lists) {
        check(!list->submitted, "GPU: a command buffer is submitted only once");
        record_list(*this, cb, *list, context);
        // Set as soon as the list is recorded, so the same list appearing twice in one call is
        // caught by the check above as well.
        list->submitted = true;
        flight.lists.push_back(list);
    }
    // Results of this submission become readable by the host once its timeline value is reached.
    VkMemoryBarrier2 to_host{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    to_host.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    to_host.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    to_host.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    to_host.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &to_host;
    vkCmdPipelineBarrier2(cb, &dependency);
    vk_check(vkEndCommandBuffer(cb), "vkEndCommandBuffer");

    std::vector<VkSemaphoreSubmitInfo> waits;
    // Recording can leave semaphores in context.waits that must be signalled before this work
    // starts.
    for (VkSemaphore semaphore : context.waits) {
        VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        wait.semaphore = semaphore;
        wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        waits.push_back(wait);
    }
    std::vector<VkSemaphoreSubmitInfo> signals;
    // This signal is what marks the submission as finished for completed_serial and for the wait
    // in Device::poll.
    VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    signal.semaphore = timeline;
    signal.value = serial;
    signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    signals.push_back(signal);
    // An optional second signal for the caller. A binary semaphore has no counter, so no value is
    // set.
    if (extras.signal_binary != VK_NULL_HANDLE) {
        VkSemaphoreSubmitInfo binary{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        binary.semaphore = extras.signal_binary;
        binary.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        signals.push_back(binary);
    }
    VkCommandBufferSubmitInfo command{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    command.commandBuffer = cb;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.waitSemaphoreInfoCount = static_cast<std::uint32_t>(waits.size());
    submit.pWaitSemaphoreInfos = waits.data();
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &command;
    submit.signalSemaphoreInfoCount = static_cast<std::uint32_t>(signals.size());
    submit.pSignalSemaphoreInfos = signals.data();
    {
        // Vulkan requires calls on one queue to be synchronized by the application. This lock is
        // taken inside the core's mutex, and shutdown uses the same order, which other code must
        // keep to avoid a deadlock.
        std::lock_guard queue_lock(queue_mutex);
        vk_check(vkQueueSubmit2(queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit2");
    }
    last_submitted = serial;
    // The staging chunks travel with the submission that reads them, so they cannot be reused
    // before its serial is reached. With pending_staging empty, the next stage_locked call starts
    // a new chunk.
    flight.staging = std::move(pending_staging);
    pending_staging.clear();
    staging_used = 0;
    in_flight.push_back(std::move(flight));
    return serial;
}

// Gathers what has finished by now: retired submissions, map requests and work-done callbacks. It
// calls no callback itself but returns them, so that the caller can run them without the mutex.
// Everything is judged against one reading of the counter.
DeviceCore::Finished DeviceCore::collect_locked() {
    Finished finished;
    const std::uint64_t done = completed_serial();
    // Serials rise from front to back, so the first unfinished submission ends the search.
    while (!in_flight.empty() && in_flight.front().serial <= done) {
        finished.retired.push_back(std::move(in_flight.front()));
        in_flight.pop_front();
    }
    release_locked(finished.retired);
    for (auto it = maps.begin(); it != maps.end();) {
        if (it->serial <= done) {
            // Despite its name, failure holds the status to deliver, success included. Refused or
            // aborted requests pass through the same list without changing the buffer's map_state.
            if (it->failure == MapAsyncStatus::success) it->buffer->map_state = MapState::mapped;
            finished.maps.push_back(std::move(*it));
            it = maps.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = work_done.begin(); it != work_done.end();) {
        if (it->serial <= done) {
            finished.work_done.push_back(std::move(*it));
            it = work_done.erase(it);
        } else {
            ++it;
        }
    }
    return finished;
}

// Frees the command buffers and recycles staging, but leaves the command lists in retired; they
// are let go when the caller drops Finished, outside the mutex.
void DeviceCore::release_locked(std::vector<InFlight>& retired) {
    for (auto& flight : retired) {
        vkFreeCommandBuffers(device, command_pool, 1, &flight.command_buffer);
        live.command_buffers.fetch_sub(1, std::memory_order_relaxed);
        flight.command_buffer = VK_NULL_HANDLE;
        for (auto& chunk : flight.staging)
            if (chunk->descriptor.size == kStagingChunk && free_staging.size() < kMaxFreeStaging)
                free_staging.push_back(std::move(chunk));
        flight.staging.clear();
    }
}

// Waits for the GPU, retires its work and answers each outstanding map request. Later calls return
// at once, and submit_locked refuses work from here on.
void DeviceCore::shutdown() {
    Finished finished;
    {
        std::lock_guard lock(mutex);
        if (shut_down) return;
        {
            std::lock_guard queue_lock(queue_mutex);
            vk_check(vkDeviceWaitIdle(device), "vkDeviceWaitIdle");
        }
        finished = collect_locked();
        // Requests still waiting after the collection join the finished ones, so the loop at the
        // end answers them all.
        for (auto& map : maps) {
            map.failure = MapAsyncStatus::aborted;
            finished.maps.push_back(std::move(map));
        }
        maps.clear();
        // Work-done callbacks are discarded here without being called.
        work_done.clear();
        // Lists and staging buffers are dropped now because members left in place would be
        // destroyed only after the destructor's body has called vkDestroyDevice.
        pending.reset();
        pending_staging.clear();
        free_staging.clear();
        shut_down = true;
    }
    // Runs after the mutex is released, so a callback may use functions that take it. Even a
    // request the GPU had completed is reported as aborted, and its buffer returns to unmapped.
    for (auto& map : finished.maps) {
        map.buffer->map_state = MapState::unmapped;
        if (map.callback) map.callback(MapAsyncStatus::aborted);
    }
}

DeviceCore::~DeviceCore() {
    // Null when vkCreateDevice failed, in which case nothing else was made either.
    if (device == VK_NULL_HANDLE) return;
    // Vulkan wants the objects made from a device destroyed before the device itself.
    if (timeline != VK_NULL_HANDLE) vkDestroySemaphore(device, timeline, nullptr);
    if (command_pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, command_pool, nullptr);
    vkDestroyDevice(device, nullptr);
}

// Each counter is read on its own, so while other threads work the values need not belong to the
// same instant.
LiveCounts LiveCounters::load() const {
    constexpr auto relaxed = std::memory_order_relaxed;
    return LiveCounts{buffers.load(relaxed),         images.load(relaxed),    views.load(relaxed),
                      samplers.load(relaxed),        descriptor_sets.load(relaxed), pipelines.load(relaxed),
                      command_buffers.load(relaxed), device_bytes.load(relaxed)};
}

DeviceOwner::~DeviceOwner() {
    if (core) core->shutdown();
}

// Device and queue ---------------------------------------------------------------------------

const std::string& Device::label() const { return owner_->core->label; }
Features Device::features() const { return owner_->core->features; }
const Limits& Device::limits() const { return owner_->core->limits; }
AdapterInfo Device::adapter_info() const { return owner_->core->adapter->info; }
const std::shared_ptr<DeviceCore>& Device::core() const { return owner_->core; }
LiveCounts Device::live_counts() const { return owner_->core->live.load(); }

// Optionally waits for a serial, then collects finished work and runs its callbacks on the calling
// thread. The mutex is not held during the wait, so other threads can submit meanwhile.
std::expected<PollStatus, PollError> Device::poll(PollType type) const {
    DeviceCore& core = *owner_->core;
    if (type.kind != PollType::Kind::poll) {
        std::uint64_t target = 0;
        {
            std::lock_guard lock(core.mutex);
            if (type.kind == PollType::Kind::wait_all) {
                // Fixes the target at the latest submission so far; work submitted during the wait
                // is not waited for.
                target = core.last_submitted;
            } else {
                // An index beyond the last serial, such as 4 after three submissions, would wait
                // for a value that nothing has signalled, so it is refused at once.
                if (type.submission.value > core.last_submitted)
                    return std::unexpected(PollError::bad_submission_index);
                target = type.submission.value;
            }
        }
        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.semaphoreCount = 1;
        wait.pSemaphores = &core.timeline;
        wait.pValues = &target;
        // A negative timeout becomes 0, which only checks the semaphore; converted to unsigned as
        // it stands, it would turn into a very long wait.
        const auto timeout = std::max<std::int64_t>(type.timeout.count(), 0);
        const VkResult result = vkWaitSemaphores(core.device, &wait, static_cast<std::uint64_t>(timeout));
        // Returns before collecting, so callbacks of submissions that did finish are left for a
        // later poll.
        if (result == VK_TIMEOUT) return std::unexpected(PollError::timeout);
        vk_check(result, "vkWaitSemaphores");
    }
    // Declared outside the lock's scope, so the retired lists are destroyed after the callbacks
    // and without the mutex.
    DeviceCore::Finished finished;
    bool empty = false;
    {
        std::lock_guard lock(core.mutex);
        finished = core.collect_locked();
        // Taken before the callbacks run, so work that a callback submits does not show in the
        // returned status.
        empty = core.in_flight.empty();
    }
    // Map callbacks run before work-done callbacks. As the mutex is free again, a callback may
    // submit or register further callbacks.
    for (auto& map : finished.maps) map.callback(map.failure);
    for (auto& done : finished.work_done) done.callback();
    return empty ? PollStatus::queue_empty : PollStatus::work_pending;
}

// The lists are gathered before the lock is taken; observing and submitting then happen under one
// lock, so no other submission can slip in between.
SubmissionIndex Queue::submit(std::span<CommandBuffer> command_buffers) const {
    DeviceCore& core = *owner_->core;
    std::vector<std::shared_ptr<CommandList>> lists;
    lists.reserve(command_buffers.size());
    for (auto& buffer : command_buffers) lists.push_back(buffer.list());
    std::lock_guard lock(core.mutex);
    if (core.submit_observer) {
        // Sees each list before it is recorded. It runs with the mutex held, so it must not call
        // back into functions that take it.
        for (const auto& list : lists) core.submit_observer(*list);
    }
    return {core.submit_locked(lists, {})};
}

// Moves the buffer into a one-element array that lives until the other overload returns.
SubmissionIndex Queue::submit(CommandBuffer&& command_buffer) const {
    CommandBuffer buffers[] = {std::move(command_buffer)};
    return submit(std::span<CommandBuffer>(buffers));
}

// The callback is tied to the latest submission at this moment, so queue writes still waiting for
// a submission are not covered. Even if that work is already done, the callback runs only in a
// later poll.
void Queue::on_submitted_work_done(WorkDoneCallback callback) const {
    DeviceCore& core = *owner_->core;
    std::lock_guard lock(core.mutex);
    core.work_done.push_back({core.last_submitted, std::move(callback)});
}

float Queue::timestamp_period() const { return owner_->core->timestamp_period; }

}  // namespace qm::gpu
