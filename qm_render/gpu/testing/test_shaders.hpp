#pragma once

// GLSL used by the GPU layer's own tests: a triangle from a vertex buffer, coloured by a
// uniform, and a textured quad read through a sampler.

#include "qm_render/gpu/shader.hpp"

namespace qm::gpu::testing {

inline ShaderModuleDescriptor triangle_shader() {
    return {"Test triangle",
            R"(#version 450
layout(set = 0, binding = 0) uniform Tint {
    vec4 colour;
} tint;

#ifdef QM_ENTRY_vs_triangle
layout(location = 0) in vec2 position;
void vs_triangle() {
    gl_Position = vec4(position, 0.0, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_triangle
layout(location = 0) out vec4 colour;
void fs_triangle() {
    colour = tint.colour;
}
#endif
)",
            {{"vs_triangle", ShaderStage::vertex}, {"fs_triangle", ShaderStage::fragment}}};
}

inline ShaderModuleDescriptor sampled_quad_shader() {
    return {"Test sampled quad",
            R"(#version 450
layout(set = 0, binding = 0) uniform texture2D picture;
layout(set = 0, binding = 1) uniform sampler picture_sampler;

#ifdef QM_ENTRY_vs_quad
layout(location = 0) out vec2 uv;
void vs_quad() {
    // Two triangles over the whole target, from the vertex index alone.
    const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
    vec2 p = corners[gl_VertexIndex];
    uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_quad
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 colour;
void fs_quad() {
    colour = texture(sampler2D(picture, picture_sampler), uv);
}
#endif
)",
            {{"vs_quad", ShaderStage::vertex}, {"fs_quad", ShaderStage::fragment}}};
}

// Reads a depth texture through a comparison sampler at reference depth 0.5 into red.
inline ShaderModuleDescriptor depth_compare_shader() {
    return {"Test depth compare",
            R"(#version 450
layout(set = 0, binding = 0) uniform texture2D depth;
layout(set = 0, binding = 1) uniform samplerShadow depth_sampler;

#ifdef QM_ENTRY_vs_full
void vs_full() {
    const vec2 corners[3] = vec2[](vec2(-1, -1), vec2(3, -1), vec2(-1, 3));
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_compare
layout(location = 0) out vec4 colour;
void fs_compare() {
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(sampler2DShadow(depth, depth_sampler), 0));
    colour = vec4(texture(sampler2DShadow(depth, depth_sampler), vec3(uv, 0.5)), 0.0, 0.0, 1.0);
}
#endif
)",
            {{"vs_full", ShaderStage::vertex}, {"fs_compare", ShaderStage::fragment}}};
}

// Instanced squares coloured by an integer texture array, read with texel loads (no
// sampler), the layer picked by a uniform block at a dynamic offset.
inline ShaderModuleDescriptor layered_index_shader() {
    return {"Test layered index",
            R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(set = 0, binding = 0) uniform Pick {
    uvec4 layer;
} pick;
layout(set = 0, binding = 1) uniform utexture2DArray indices;

#ifdef QM_ENTRY_vs_square
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 offset;
void vs_square() {
    gl_Position = vec4(position + offset, 0.0, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_index
layout(location = 0) out vec4 colour;
void fs_index() {
    uint index = texelFetch(indices, ivec3(0, 0, int(pick.layer.x)), 0).r;
    colour = vec4(float(index) / 255.0, 0.0, 0.0, 1.0);
}
#endif
)",
            {{"vs_square", ShaderStage::vertex}, {"fs_index", ShaderStage::fragment}}};
}

}  // namespace qm::gpu::testing
