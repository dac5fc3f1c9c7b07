/*
 * Turns WebGPU-style descriptors for bind groups, layouts and render pipelines into Vulkan
 * objects, and destroys those objects when their shared state dies. The parts build on each other:
 * bind group layouts come first, then bind groups that fill them and pipeline layouts that list
 * them, then pipelines made from a pipeline layout and compiled shaders. Each state holds shared
 * references to what it was built from, so a layout outlives the groups and pipelines using it.
 * Most Vulkan failures go to vk_check, while a failed shader or pipeline creation comes back to
 * the caller as an error string.
 */
#include "qm_render/gpu/pipeline.hpp"

#include <map>

#include "qm_core/overloaded.hpp"
#include "qm_core/result.hpp"
#include "qm_render/gpu/internal.hpp"

namespace qm::gpu {

using namespace internal;

namespace {

// The layout, the descriptor pool and the descriptor writes take their type from this one mapping.
// Vulkan requires the three to agree, so a new kind of binding must be added here and not at one
// of the callers.
VkDescriptorType descriptor_type(const BindingType& type) {
    return std::visit(Overloaded{
                          [](const BufferBindingLayout& b) {
                              if (b.type == BufferBindingType::uniform)
                                  return b.has_dynamic_offset ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC
                                                              : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
                              // Any buffer type other than uniform becomes a storage descriptor,
                              // as Vulkan has no separate descriptor type for read-only storage.
                              return b.has_dynamic_offset ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC
                                                          : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
                          },
                          [](const SamplerBindingLayout&) { return VK_DESCRIPTOR_TYPE_SAMPLER; },
                          [](const TextureBindingLayout&) { return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE; },
                      },
                      type);
}

// This overload hides the ones in internal for the rest of the unnamed namespace, which is why the
// helpers below write internal::to_vk in full.
VkPrimitiveTopology to_vk(PrimitiveTopology topology) {
    switch (topology) {
        case PrimitiveTopology::point_list: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case PrimitiveTopology::line_list: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case PrimitiveTopology::line_strip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case PrimitiveTopology::triangle_list: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        case PrimitiveTopology::triangle_strip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    }
    // Reached only by a value outside the enumerators. With no default case above, compilers can
    // warn when a new topology is left out.
    fail_invariant("unknown topology");
}

// The operations and the comparison differ per face, but both faces share the masks of the
// depth-stencil state, as in WebGPU. The reference stays 0 here because the pipeline makes it
// dynamic state.
VkStencilOpState stencil_state(const StencilFaceState& face, const DepthStencilState& ds) {
    VkStencilOpState out{};
    out.failOp = internal::to_vk(face.fail_op);
    out.passOp = internal::to_vk(face.pass_op);
    out.depthFailOp = internal::to_vk(face.depth_fail_op);
    out.compareOp = internal::to_vk(face.compare);
    out.compareMask = ds.stencil_read_mask;
    out.writeMask = ds.stencil_write_mask;
    return out;
}

// True if the face can reject a fragment or change the stencil value. The combination of always
// and three keeps does neither, so the stencil test can stay off for it; the masks play no part in
// the decision.
bool stencil_used(const StencilFaceState& face) {
    return face.compare != CompareFunction::always || face.fail_op != StencilOperation::keep ||
           face.depth_fail_op != StencilOperation::keep || face.pass_op != StencilOperation::keep;
}

}  // namespace

BindGroupLayoutState::~BindGroupLayoutState() {
    // The destructor body runs before the members are released, so the core reference still keeps
    // the device alive for this call. The other destructors here rely on the same order.
    if (layout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(core->device, layout, nullptr);
}

BindGroupState::~BindGroupState() {
    // The pool takes its one set with it.
    if (pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(core->device, pool, nullptr);
    // Matches the increment made right after the set is allocated. A state that dies before it has
    // a set was not counted and must not lower the counter.
    if (set != VK_NULL_HANDLE) core->live.descriptor_sets.fetch_sub(1, std::memory_order_relaxed);
}

PipelineLayoutState::~PipelineLayoutState() {
    if (layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(core->device, layout, nullptr);
}

RenderPipelineState::~RenderPipelineState() {
    // A state whose pipeline creation failed ends here: it has nothing to destroy and was not
    // added to the live count.
    if (pipeline == VK_NULL_HANDLE) return;
    vkDestroyPipeline(core->device, pipeline, nullptr);
    core->live.pipelines.fetch_sub(1, std::memory_order_relaxed);
}

BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& d) const {
    // The local reference hides the member function core(), so later calls in this function need
    // this->core() to get the shared pointer.
    DeviceCore& core = *this->core();
    auto state = std::make_shared<BindGroupLayoutState>();
    state->core = this->core();
    state->descriptor = d;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const auto& entry : d.entries) {
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = entry.binding;
        binding.descriptorType = descriptor_type(entry.type);
        // Each slot holds one descriptor and not an array, which matches the single descriptor
        // written per entry in create_bind_group.
        binding.descriptorCount = 1;
        binding.stageFlags = internal::to_vk(entry.visibility);
        // Vulkan expects one dynamic offset per dynamic buffer when the set is bound, and this
        // counts them. A layout with a dynamic uniform buffer, a plain uniform buffer and a
        // sampler ends with a count of 1.
        if (binding.descriptorType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC ||
            binding.descriptorType == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC)
            ++state->dynamic_count;
        bindings.push_back(binding);
    }
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    vk_check(vkCreateDescriptorSetLayout(core.device, &info, nullptr, &state->layout), "vkCreateDescriptorSetLayout");
    core.set_name(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<std::uint64_t>(state->layout), d.label);
    return BindGroupLayout(std::move(state));
}

const std::string& BindGroupLayout::label() const { return state_->descriptor.label; }

// Checks the entries against the layout, allocates one set from a pool of its own, fills it with a
// single update and keeps the bound resources alive. The descriptors are not rewritten here after
// that, so binding other resources means making a new group.
BindGroup Device::create_bind_group(const BindGroupDescriptor& d) const {
    DeviceCore& core = *this->core();
    const auto& layout = d.layout.state();
    auto state = std::make_shared<BindGroupState>();
    state->core = this->core();
    state->layout = layout;
    state->label = d.label;
    // Compares only the number of entries. Whether each binding number exists in the layout and
    // has the right kind of resource is checked in the loop below.
    check(d.entries.size() == layout->descriptor.entries.size(),
          [&] { return "GPU: bind group \"" + d.label + "\" must bind every entry of its layout"; });

    // The pool is sized exactly for this one set. A layout with two uniform buffers, a sampler and
    // a texture gives pool sizes of 2, 1 and 1 for the three types.
    std::map<VkDescriptorType, std::uint32_t> counts;
    for (const auto& entry : layout->descriptor.entries) ++counts[descriptor_type(entry.type)];
    std::vector<VkDescriptorPoolSize> sizes;
    for (auto [type, count] : counts) sizes.push_back({type, count});
    VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool.maxSets = 1;
    pool.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    pool.pPoolSizes = sizes.data();
    vk_check(vkCreateDescriptorPool(core.device, &pool, nullptr, &state->pool), "vkCreateDescriptorPool");
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorPool = state->pool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &layout->layout;
    vk_check(vkAllocateDescriptorSets(core.device, &alloc, &state->set), "vkAllocateDescriptorSets");
    // Counted as soon as the set exists, so the destructor's decrement balances it even if a later
    // step abandons the state.
    core.live.descriptor_sets.fetch_add(1, std::memory_order_relaxed);
    core.set_name(VK_OBJECT_TYPE_DESCRIPTOR_SET, reinterpret_cast<std::uint64_t>(state->set), d.label);

    // Both arrays get their full length before the loop because the writes keep pointers into them
    // until vkUpdateDescriptorSets. Growing them with push_back could move the elements and leave
    // those pointers dangling. Entry i uses one array and leaves its place in the other untouched.
    std::vector<VkDescriptorBufferInfo> buffers(d.entries.size());
    std::vector<VkDescriptorImageInfo> images(d.entries.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const auto& entry = d.entries[i];
        const BindGroupLayoutEntry* slot = nullptr;
        // Entries are matched by binding number and not by position, so a group may list them in a
        // different order from its layout.
        for (const auto& e : layout->descriptor.entries)
            if (e.binding == entry.binding) slot = &e;
        check(slot != nullptr, [&] { return "GPU: bind group \"" + d.label + "\" binds a slot its layout lacks"; });
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = state->set;
        write.dstBinding = entry.binding;
        write.descriptorCount = 1;
        write.descriptorType = descriptor_type(slot->type);
        std::visit(Overloaded{
                       [&](const BufferBinding& b) {
                           check(std::holds_alternative<BufferBindingLayout>(slot->type), [&] {
                               return "GPU: bind group \"" + d.label + "\" puts a buffer in a non-buffer slot";
                           });
                           // Without a size the binding runs to the end of the buffer: offset 64
                           // in a buffer of 256 bytes gives 192. An offset past the end wraps this
                           // unsigned subtraction, but the next check tests the offset first and
                           // rejects it.
                           const std::uint64_t size = b.size.value_or(b.buffer.size() - b.offset);
                           // The size is compared with the space left after the offset and not
                           // added to it, so a huge size cannot overflow the sum and pass.
                           check(b.offset <= b.buffer.size() && size <= b.buffer.size() - b.offset,
                                 [&] { return "GPU: bind group \"" + d.label + "\" binds past the end of a buffer"; });
                           // Vulkan does not accept a range of 0, so sizes below 4 are raised to
                           // 4; a size of 192 stays as it is.
                           buffers[i] = {b.buffer.state()->buffer, b.offset, std::max<std::uint64_t>(size, 4)};
                           write.pBufferInfo = &buffers[i];
                       },
                       [&](const Sampler& s) {
                           check(std::holds_alternative<SamplerBindingLayout>(slot->type), [&] {
                               return "GPU: bind group \"" + d.label + "\" puts a sampler in a non-sampler slot";
                           });
                           images[i].sampler = s.state()->sampler;
                           write.pImageInfo = &images[i];
                       },
                       [&](const TextureView& v) {
                           check(std::holds_alternative<TextureBindingLayout>(slot->type), [&] {
                               return "GPU: bind group \"" + d.label + "\" puts a texture in a non-texture slot";
                           });
                           images[i].imageView = v.state()->view;
                           // The set promises this layout, so the image must be in it when a draw
                           // reads the set. The view is also stored in the state's views, which
                           // tell the recording side which textures to move there. This layout
                           // suits colour and depth images alike.
                           images[i].imageLayout = VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL;
                           write.pImageInfo = &images[i];
                           state->views.push_back(v.state());
                       },
                   },
                   entry.resource);
        // A descriptor holds raw Vulkan handles and owns nothing. Copying the resource handle into
        // the group keeps the buffer, sampler or view from being destroyed while the group exists.
        state->resources.push_back(entry.resource);
        writes.push_back(write);
    }
    // All writes go in one call, after which Vulkan no longer needs the local arrays.
    vkUpdateDescriptorSets(core.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return BindGroup(std::move(state));
}

const std::string& BindGroup::label() const { return state_->label; }

PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& d) const {
    DeviceCore& core = *this->core();
    auto state = std::make_shared<PipelineLayoutState>();
    state->core = this->core();
    state->label = d.label;
    std::vector<VkDescriptorSetLayout> sets;
    // The position in the list becomes the set number in the shaders. The states are kept beside
    // the raw handles, in the same order, so that get_bind_group_layout can return them by index.
    for (const auto& group : d.bind_group_layouts) {
        state->groups.push_back(group.state());
        sets.push_back(group.state()->layout);
    }
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = static_cast<std::uint32_t>(sets.size());
    info.pSetLayouts = sets.data();
    vk_check(vkCreatePipelineLayout(core.device, &info, nullptr, &state->layout), "vkCreatePipelineLayout");
    core.set_name(VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<std::uint64_t>(state->layout), d.label);
    return PipelineLayout(std::move(state));
}

const std::string& PipelineLayout::label() const { return state_->label; }

std::expected<RenderPipeline, std::string> Device::create_render_pipeline(const RenderPipelineDescriptor& d) const {
    // A null cache is valid for Vulkan and means the pipeline is built without one.
    return make_render_pipeline(this->core(), d, VK_NULL_HANDLE);
}

// Gathers the shader stages and fixed state in locals, then creates the pipeline in one call. The
// create structures point at one another and at those locals, so the locals must stay in scope and
// unmoved until vkCreateGraphicsPipelines returns. A failed or missing shader is reported before
// any pipeline exists.
std::expected<RenderPipeline, std::string> internal::make_render_pipeline(const std::shared_ptr<DeviceCore>& owner,
                                                                          const RenderPipelineDescriptor& d,
                                                                          VkPipelineCache cache) {
    DeviceCore& core = *owner;
    auto state = std::make_shared<RenderPipelineState>();
    state->core = owner;
    state->layout = d.layout.state();
    state->label = d.label;

    // Points into the descriptor instead of copying it, so the descriptor must stay alive for the
    // whole call.
    struct Stage {
        const ShaderModule* module;
        const std::string* entry;
        ShaderStage stage;
    };
    std::vector<Stage> stages{{&d.vertex.module, &d.vertex.entry_point, ShaderStage::vertex}};
    // A pipeline without a fragment stage is allowed and has no colour targets, as for a
    // depth-only pass.
    if (d.fragment) stages.push_back({&d.fragment->module, &d.fragment->entry_point, ShaderStage::fragment});
    std::vector<VkShaderModule> modules;
    // Destroys the shader modules on every way out, including the early error returns. Vulkan
    // needs them only while the pipeline is being created. The guard holds a reference to the
    // list, so it sees modules added later, and it must be declared after the list so that it is
    // destroyed first.
    struct ModuleGuard {
        VkDevice device;
        std::vector<VkShaderModule>& modules;
        ~ModuleGuard() {
            for (VkShaderModule m : modules) vkDestroyShaderModule(device, m, nullptr);
        }
    } guard{core.device, modules};
    std::vector<VkPipelineShaderStageCreateInfo> stage_infos;
    for (const Stage& stage : stages) {
        // The module may have been handed out before its compile finished. Waiting must come
        // before find, since the entries may still be being filled; this can block the calling
        // thread.
        if (auto failed = stage.module->state()->wait()) return std::unexpected(std::move(*failed));
        const auto* compiled = stage.module->state()->find(*stage.entry, stage.stage);
        if (!compiled)
            return std::unexpected("pipeline \"" + d.label + "\": shader \"" + stage.module->label() + "\" has no " +
                                   (stage.stage == ShaderStage::vertex ? "vertex" : "fragment") + " entry " +
                                   *stage.entry);
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        // Vulkan wants the size in bytes while the vector counts 32-bit words, so 100 words give
        // 400.
        info.codeSize = compiled->spirv.size() * sizeof(std::uint32_t);
        info.pCode = compiled->spirv.data();
        VkShaderModule module = VK_NULL_HANDLE;
        vk_check(vkCreateShaderModule(core.device, &info, nullptr, &module), "vkCreateShaderModule");
        modules.push_back(module);
        VkPipelineShaderStageCreateInfo stage_info{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stage_info.stage = stage.stage == ShaderStage::vertex ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stage_info.module = module;
        // The requested entry name has already done its work in find, which selected the SPIR-V
        // for that entry. Within that SPIR-V the function goes by the name main, whatever the
        // descriptor calls it.
        stage_info.pName = "main";
        stage_infos.push_back(stage_info);
    }

    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // The position of a buffer in the list is its Vulkan binding number, and its attributes refer
    // back to it. An attribute at location 3 and offset 12 in the second buffer becomes location
    // 3, binding 1, offset 12.
    for (std::uint32_t slot = 0; slot < d.vertex.buffers.size(); ++slot) {
        const auto& buffer = d.vertex.buffers[slot];
        bindings.push_back({slot, static_cast<std::uint32_t>(buffer.array_stride),
                            buffer.step_mode == VertexStepMode::instance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                         : VK_VERTEX_INPUT_RATE_VERTEX});
        for (const auto& a : buffer.attributes)
            attributes.push_back({a.shader_location, slot, internal::to_vk(a.format), static_cast<std::uint32_t>(a.offset)});
    }
    VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertex_input.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
    vertex_input.pVertexBindingDescriptions = bindings.data();
    vertex_input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
    vertex_input.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    // The qualifier is needed because this function belongs to internal, where the plain name
    // would find internal's own overloads and stop before reaching the topology one.
    assembly.topology = gpu::to_vk(d.primitive.topology);
    const bool strip = d.primitive.topology == PrimitiveTopology::line_strip ||
                       d.primitive.topology == PrimitiveTopology::triangle_strip;
    // WebGPU has primitive restart for strips alone, and core Vulkan does not allow it on list
    // topologies. A strip without an index format leaves it off.
    assembly.primitiveRestartEnable = strip && d.primitive.strip_index_format.has_value();

    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Viewport and scissor are dynamic, so the counts are given without any rectangles.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = d.primitive.cull_mode == CullMode::front  ? VK_CULL_MODE_FRONT_BIT
                      : d.primitive.cull_mode == CullMode::back ? VK_CULL_MODE_BACK_BIT
                                                                : VK_CULL_MODE_NONE;
    // Passes draw with a flipped viewport (y up, as WebGPU), under which Vulkan's winding
    // names the same faces as WebGPU's.
    raster.frontFace = d.primitive.front_face == FrontFace::ccw ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    raster.lineWidth = 1.0f;
    // The clamp by itself does not turn the bias on, because it only limits what the other two
    // values produce. A nonzero clamp needs a device feature, so without it 0 is passed, which
    // means no clamping.
    if (d.depth_stencil && (d.depth_stencil->depth_bias != 0 || d.depth_stencil->depth_bias_slope_scale != 0.0f)) {
        raster.depthBiasEnable = VK_TRUE;
        raster.depthBiasConstantFactor = static_cast<float>(d.depth_stencil->depth_bias);
        raster.depthBiasSlopeFactor = d.depth_stencil->depth_bias_slope_scale;
        raster.depthBiasClamp = core.adapter->depth_bias_clamp ? d.depth_stencil->depth_bias_clamp : 0.0f;
    }

    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    // WebGPU knows sample counts of 1 and 4; any value but 4 ends up as single-sampled.
    multisample.rasterizationSamples = d.multisample.count == 4 ? VK_SAMPLE_COUNT_4_BIT : VK_SAMPLE_COUNT_1_BIT;
    // Vulkan takes the mask by pointer, so it needs a variable that lives until the create call.
    // One 32-bit word covers every sample count used here.
    const VkSampleMask mask = d.multisample.mask;
    multisample.pSampleMask = &mask;
    multisample.alphaToCoverageEnable = d.multisample.alpha_to_coverage_enabled;

    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    VkFormat depth_format = VK_FORMAT_UNDEFINED, stencil_format = VK_FORMAT_UNDEFINED;
    if (d.depth_stencil) {
        const auto& ds = *d.depth_stencil;
        // Vulkan writes depth only while the depth test is on, so the test is enabled even when
        // the comparison is always.
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = ds.depth_write_enabled;
        depth.depthCompareOp = internal::to_vk(ds.depth_compare);
        // One switch serves both faces, so the test is on if either needs it. The face that does
        // not then runs with its always and keep settings, which have no effect.
        depth.stencilTestEnable = stencil_used(ds.stencil_front) || stencil_used(ds.stencil_back);
        depth.front = stencil_state(ds.stencil_front, ds);
        depth.back = stencil_state(ds.stencil_back, ds);
        depth.maxDepthBounds = 1.0f;
        depth_format = internal::to_vk(ds.format);
        // A combined format must be named for both aspects. A format without stencil leaves the
        // stencil side undefined, which tells Vulkan the pass has no such attachment.
        if (format_info(ds.format).has_stencil) stencil_format = depth_format;
    }

    std::vector<VkPipelineColorBlendAttachmentState> blends;
    std::vector<VkFormat> color_formats;
    if (d.fragment) {
        for (const auto& target : d.fragment->targets) {
            VkPipelineColorBlendAttachmentState blend{};
            // The bits are passed through unchanged, so the write mask's values must keep Vulkan's
            // order of red 1, green 2, blue 4 and alpha 8.
            blend.colorWriteMask = static_cast<VkColorComponentFlags>(target.write_mask);
            // Without a blend state the zeroed structure leaves blending off, and the shader's
            // output replaces the target's value in the channels the mask allows.
            if (target.blend) {
                blend.blendEnable = VK_TRUE;
                blend.srcColorBlendFactor = internal::to_vk(target.blend->color.src_factor);
                blend.dstColorBlendFactor = internal::to_vk(target.blend->color.dst_factor);
                blend.colorBlendOp = internal::to_vk(target.blend->color.operation);
                blend.srcAlphaBlendFactor = internal::to_vk(target.blend->alpha.src_factor);
                blend.dstAlphaBlendFactor = internal::to_vk(target.blend->alpha.dst_factor);
                blend.alphaBlendOp = internal::to_vk(target.blend->alpha.operation);
            }
            blends.push_back(blend);
            // Blend states and formats are added in pairs, so index i means the same target in
            // both lists and the two attachment counts agree.
            color_formats.push_back(internal::to_vk(target.format));
        }
    }
    VkPipelineColorBlendStateCreateInfo color_blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    color_blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
    color_blend.pAttachments = blends.data();

    // These four values must be set in the command buffer before a draw that uses them. In return
    // one pipeline works for any target size, stencil reference and blend constant.
    const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                             VK_DYNAMIC_STATE_STENCIL_REFERENCE, VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 4;
    dynamic.pDynamicStates = dynamic_states;

    // Pipelines use dynamic rendering, so no render pass object is involved. The formats fixed
    // here must match the attachments of the pass that draws with the pipeline.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = static_cast<std::uint32_t>(color_formats.size());
    rendering.pColorAttachmentFormats = color_formats.data();
    rendering.depthAttachmentFormat = depth_format;
    rendering.stencilAttachmentFormat = stencil_format;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.pNext = &rendering;
    info.stageCount = static_cast<std::uint32_t>(stage_infos.size());
    info.pStages = stage_infos.data();
    info.pVertexInputState = &vertex_input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &color_blend;
    info.pDynamicState = &dynamic;
    info.layout = state->layout->layout;
    const VkResult result = vkCreateGraphicsPipelines(core.device, cache, 1, &info, nullptr, &state->pipeline);
    // On failure Vulkan leaves the handle null, so dropping the state destroys nothing. The caller
    // gets the pipeline's label with the name of the result.
    if (result != VK_SUCCESS) return std::unexpected("pipeline \"" + d.label + "\": " + std::string(vk_result_name(result)));
    core.live.pipelines.fetch_add(1, std::memory_order_relaxed);
    core.set_name(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(state->pipeline), d.label);
    return RenderPipeline(std::move(state));
}

const std::string& RenderPipeline::label() const { return state_->label; }

// Returns another handle to the layout the pipeline was made with, not a copy, so groups created
// from it share the same Vulkan layout.
BindGroupLayout RenderPipeline::get_bind_group_layout(std::uint32_t index) const {
    check(index < state_->layout->groups.size(), "GPU: get_bind_group_layout beyond the pipeline's groups");
    return BindGroupLayout(state_->layout->groups[index]);
}

}  // namespace qm::gpu
