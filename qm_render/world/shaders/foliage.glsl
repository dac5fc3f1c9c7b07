
// Trees and bushes, grass and litter, and the merged far forest.

// Trees: a mesh vertex and its instance.
#if defined(QM_ENTRY_vs_foliage) || defined(QM_ENTRY_vs_foliage_shadow) || defined(QM_ENTRY_vs_small)
layout(location = 5) in vec3 i_position;
layout(location = 6) in float i_yaw;
layout(location = 7) in float i_scale;
layout(location = 8) in uint i_tile;
layout(location = 9) in uint i_texture_base;
layout(location = 10) in float i_phase;
layout(location = 11) in float i_tilt;
layout(location = 12) in float i_growth;
#endif

#if defined(QM_ENTRY_vs_foliage) || defined(QM_ENTRY_vs_foliage_shadow)
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in uvec4 packed_bytes;

// Wind sways the crown by each vertex's bend weight; the last level of detail stands still.
vec3 foliage_place() {
    float weight = float(packed_bytes.y) / 255.0;
    float vertex_phase = float(packed_bytes.z) / 255.0;
    float t = frame.wind.z;
    float strength = length(frame.wind.xy);
    float wave = 0.55 + 0.45 * sin(t * (1.1 + strength) + 6.2832 * vertex_phase + 6.2832 * i_phase);
    float flutter = 0.12 * strength * sin(4.7 * t + 19.0 * vertex_phase);
    vec2 push = frame.wind.xy * (0.25 + 0.75 * frame.wind.w) * wave * 0.9;
    vec3 offset = vec3(push.x + flutter, -0.15 * strength * wave, push.y + flutter) * weight * i_tilt;
    vec3 local = rotate_y(position * i_scale * i_growth, i_yaw);
    return tile_place(i_tile, i_position) + local + offset * i_scale;
}
#endif

#ifdef QM_ENTRY_vs_foliage
layout(location = 0) out vec3 v_rel;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) flat out uint v_texture;
layout(location = 4) flat out uint v_flags;
void vs_foliage() {
    vec3 rel = foliage_place();
    v_rel = rel;
    v_normal = normalize(rotate_y(normal.xyz, i_yaw));
    v_uv = uv;
    v_texture = i_texture_base + packed_bytes.x;
    v_flags = packed_bytes.w;
    gl_Position = frame.view_proj * vec4(rel, 1.0);
}
#endif

#ifdef QM_ENTRY_vs_foliage_shadow
void vs_foliage_shadow() { gl_Position = frame.cascades[cascade.x] * vec4(foliage_place(), 1.0); }
#endif

#if defined(QM_ENTRY_fs_foliage) || defined(QM_ENTRY_fs_foliage_window)
layout(location = 0) in vec3 v_rel;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_uv;
layout(location = 3) flat in uint v_texture;
layout(location = 4) flat in uint v_flags;
layout(location = 0) out vec4 colour_out;

// Both faces of a leaf are lit from their own side.
vec3 foliage_colour() {
    uvec2 texel = object_texel(v_texture, v_uv);
    float fade = texel_fade(v_uv * vec2(object_sizes[v_texture].xy));
    vec3 base = mix(palette_colour(texel.y, texel.x), mean_colour(1u, v_texture), fade);
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    float shadow = shadow_at(v_rel, n);
    base = frost(base, n, v_rel, shadow);
    if ((v_flags & 1u) != 0u) base = lying_snow(base, n, v_rel);
    return cel(base, n, v_rel, shadow);
}
#endif

#ifdef QM_ENTRY_fs_foliage
void fs_foliage() { colour_out = vec4(foliage_colour(), 1.0); }
#endif

#ifdef QM_ENTRY_fs_foliage_window
void fs_foliage_window() {
    vec3 colour = foliage_colour();
    if ((v_flags & 128u) == 0u) {
        colour_out = vec4(colour, 1.0);
        return;
    }
    int w = window_at(gl_FragCoord);
    if (w == 2) discard;
    colour_out = vec4(w == 1 ? window_border(gl_FragCoord, colour) : colour, 1.0);
}
#endif

// Grass tufts and litter leaves: flat palette colours, tumbled about their own x axis.
#ifdef QM_ENTRY_vs_small
layout(location = 0) in vec3 position;
layout(location = 1) in uvec4 colour;
layout(location = 0) out vec3 v_rel;
layout(location = 1) flat out uvec2 v_colour;
void vs_small() {
    vec3 p = position * i_scale;
    float c = cos(i_tilt);
    float s = sin(i_tilt);
    p = rotate_y(vec3(p.x, p.y * c - p.z * s, p.y * s + p.z * c), i_yaw);
    float weight = float(colour.y) / 255.0;
    float wave = 0.6 + 0.4 * sin(2.3 * frame.wind.z + 6.2832 * i_phase);
    vec2 push = frame.wind.xy * (0.3 + 0.7 * frame.wind.w) * wave * 0.35 * weight;
    vec3 rel = tile_place(i_tile, i_position) + p + vec3(push.x, 0.0, push.y);
    v_rel = rel;
    v_colour = uvec2(colour.x, colour.z);
    gl_Position = frame.view_proj * vec4(rel, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_small
layout(location = 0) in vec3 v_rel;
layout(location = 1) flat in uvec2 v_colour;
layout(location = 0) out vec4 colour_out;
void fs_small() {
    vec3 base = palette_colour(v_colour.y, v_colour.x);
    vec3 up = vec3(0.0, 1.0, 0.0);
    float shadow = shadow_at(v_rel, up);
    base = lying_snow(frost(base, up, v_rel, shadow), up, v_rel);
    colour_out = vec4(cel(base, up, v_rel, shadow), 1.0);
}
#endif

// The far forest: merged per cell, no wind, each texture's mean colour.
#ifdef QM_ENTRY_vs_far
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 normal;
layout(location = 2) in uvec4 colour;
layout(location = 0) out vec3 v_rel;
layout(location = 1) out vec3 v_normal;
layout(location = 2) flat out uint v_layer;
layout(location = 3) flat out uint v_flags;
void vs_far() {
    vec3 rel = tile_place(uint(gl_InstanceIndex), position);
    v_rel = rel;
    v_normal = normal.xyz;
    v_layer = colour.x | (colour.y << 8);
    v_flags = colour.z;
    gl_Position = frame.view_proj * vec4(rel, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_far
layout(location = 0) in vec3 v_rel;
layout(location = 1) in vec3 v_normal;
layout(location = 2) flat in uint v_layer;
layout(location = 3) flat in uint v_flags;
layout(location = 0) out vec4 colour_out;
void fs_far() {
    vec3 base = mean_colour(1u, v_layer);
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    float shadow = shadow_at(v_rel, n);
    base = frost(base, n, v_rel, shadow);
    if ((v_flags & 1u) != 0u) base = lying_snow(base, n, v_rel);
    colour_out = vec4(cel(base, n, v_rel, shadow), 1.0);
}
#endif
