#version 450
#extension GL_EXT_samplerless_texture_functions : require

// The world shader text: what every scene and character shader shares. Positions reach the GPU
// relative to the camera; tile origins arrive in `frame.tiles`.

// Group 0: the frame block and the continent's palette and textures.
layout(set = 0, binding = 0) uniform Frame {
    mat4 view_proj;
    mat4 cascades[3];
    vec4 sun;
    vec4 sun_colour;
    vec4 shade_colour;
    vec4 fog_colour;
    vec4 wind;
    vec4 season;
    vec4 splits;
    vec4 camera;
    vec4 grid;
    vec4 misc;
    vec4 window;
    vec4 screen;
    vec4 clouds;
    vec4 globe;
    vec4 globe_axes[3];
    vec4 globe_sun;
    vec4 globe_day;
    vec4 globe_low;
    vec4 surface;
    vec4 tiles[960];
} frame;
layout(set = 0, binding = 1) uniform texture2D palette;
layout(set = 0, binding = 2) uniform utexture2DArray ground_layers;
layout(set = 0, binding = 3) uniform utexture2DArray object_layers;
// Width, height, palette page and flags of each object texture.
layout(std430, set = 0, binding = 4) readonly buffer ObjectSizes {
    uvec4 object_sizes[];
};
layout(set = 0, binding = 5) uniform utexture2DArray sheet_layers;

// Group 1: the shadow passes bind the cascade index at binding 0; the main pass binds the
// cascades, their sampler and the local lights at bindings 1 to 4. An entry point uses only
// its own pass's bindings.
layout(set = 1, binding = 0) uniform CascadeIndex {
    uvec4 cascade;
};
layout(set = 1, binding = 1) uniform texture2DArray shadow_map;
layout(set = 1, binding = 2) uniform samplerShadow shadow_sampler;
layout(std430, set = 1, binding = 3) readonly buffer Lights {
    vec4 lights[];
};
layout(std430, set = 1, binding = 4) readonly buffer LightGrid {
    uint light_grid[];
};

// Rows a palette page holds, one per season.
const int SEASON_PAGES = 4;
// Lying snow, in linear light.
const vec3 SNOW = vec3(0.80, 0.85, 0.89);
