
// Building parts, water, the far tiles' overview ground, solids and ground arcs.

// Parts.
#if defined(QM_ENTRY_vs_part) || defined(QM_ENTRY_vs_part_shadow)
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 light;
layout(location = 4) in uint texture_layer;
layout(location = 5) in uint night;
#endif

#ifdef QM_ENTRY_vs_part
layout(location = 0) out vec3 v_rel;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out float v_loom;
layout(location = 3) out vec2 v_uv;
layout(location = 4) out vec3 v_light;
layout(location = 5) flat out uint v_texture;
layout(location = 6) flat out uint v_night;
void vs_part() {
    vec3 rel = tile_place(uint(gl_InstanceIndex), position);
    v_rel = rel;
    v_normal = normalize(normal.xyz);
    v_loom = normal.w;
    v_uv = uv;
    v_light = light.rgb;
    v_texture = texture_layer;
    v_night = night;
    gl_Position = frame.view_proj * vec4(rel, 1.0);
}
#endif

#ifdef QM_ENTRY_vs_part_shadow
void vs_part_shadow() {
    gl_Position = frame.cascades[cascade.x] * vec4(tile_place(uint(gl_InstanceIndex), position), 1.0);
}
#endif

#if defined(QM_ENTRY_fs_part) || defined(QM_ENTRY_fs_part_window)
layout(location = 0) in vec3 v_rel;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in float v_loom;
layout(location = 3) in vec2 v_uv;
layout(location = 4) in vec3 v_light;
layout(location = 5) flat in uint v_texture;
layout(location = 6) flat in uint v_night;
layout(location = 0) out vec4 colour_out;

// Baked light and the night look's own light only ever brighten.
vec3 part_colour() {
    vec3 normal = normalize(v_normal);
    vec3 day = object_colour(v_texture, v_uv);
    float night = frame.globe_sun.w;
    uint night_layer = v_night & 0xFFFFFFu;
    // Read outside any branch: it takes screen derivatives.
    vec3 by_night = object_colour(max(night_layer, 1u) - 1u, v_uv);
    vec3 own = (night > 0.0 && night_layer != 0u) ? mix(day, by_night, night) : day;
    float emission = float(v_night >> 24) / 255.0 * 2.0 * night;
    if (frame.globe_low.w > 0.5) return own;
    float shadow = shadow_at(v_rel, normal);
    vec3 base = lying_snow(frost(own, normal, v_rel, shadow), normal, v_rel);
    vec3 lit = cel(base, normal, v_rel, shadow);
    vec3 woven = v_loom > 0.5 ? loom(v_rel, normal) : vec3(0.0);
    return max(max(lit, base * v_light * 1.2), own * emission) + woven;
}
#endif

#ifdef QM_ENTRY_fs_part
void fs_part() { colour_out = vec4(part_colour(), 1.0); }
#endif

#ifdef QM_ENTRY_fs_part_window
void fs_part_window() {
    vec3 colour = part_colour();
    int w = window_at(gl_FragCoord);
    if (w == 2) discard;
    colour_out = vec4(w == 1 ? window_border(gl_FragCoord, colour) : colour, 1.0);
}
#endif

// Water: one blended pass over the ground.
#ifdef QM_ENTRY_vs_water
layout(location = 0) in vec3 position;
layout(location = 1) in uvec4 look;
layout(location = 2) in vec2 flow;
layout(location = 3) in float depth;
layout(location = 0) out vec3 v_rel;
layout(location = 1) out vec2 v_local;
layout(location = 2) flat out uvec4 v_look;
layout(location = 3) out vec2 v_flow;
layout(location = 4) out float v_depth;
void vs_water() {
    vec3 rel = tile_place(uint(gl_InstanceIndex), position);
    v_rel = rel;
    v_local = position.xz;
    v_look = look;
    v_flow = flow;
    v_depth = depth;
    gl_Position = frame.view_proj * vec4(rel, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_water
layout(location = 0) in vec3 v_rel;
layout(location = 1) in vec2 v_local;
layout(location = 2) flat in uvec4 v_look;
layout(location = 3) in vec2 v_flow;
layout(location = 4) in float v_depth;
layout(location = 0) out vec4 colour_out;
void fs_water() {
    float t = frame.wind.z;
    float band = max(float(v_look.w) / 10.0, 0.1);
    vec3 shallow = palette_colour(0u, v_look.y);
    vec3 deep = palette_colour(0u, v_look.x);
    vec3 base = v_depth < band ? shallow : deep;
    vec2 p = (v_local - v_flow * t) * 0.35;
    float ripple = sin(1.7 * p.x + sin(1.3 * p.y)) * sin(1.9 * p.y + 0.7 * t);
    if (ripple > 0.72) base = mix(base, 1.35 * shallow, 0.5);
    if (v_depth < 0.12) base = mix(shallow, vec3(0.9), 0.5);
    float alpha = mix(0.92, 0.55, float(v_look.z) / 255.0);
    // Ice along the shore and in drifting floes of 3 m cells, never a whole sheet.
    float winter = frame.season.w;
    float floe = hash2(floor((v_local - v_flow * t * 0.2) / 3.0));
    if (winter > 0.0 && (v_depth < band * 1.5 * winter || floe > 1.0 - 0.22 * winter)) {
        base = vec3(0.78, 0.86, 0.92);
        alpha = 0.95;
    }
    vec3 up = vec3(0.0, 1.0, 0.0);
    colour_out = vec4(cel(base, up, v_rel, shadow_at(v_rel, up)), v_depth < 0.12 ? 1.0 : alpha);
}
#endif

// The coarse ground of far tiles.
#ifdef QM_ENTRY_vs_overview
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 r;
layout(location = 2) in vec4 g;
layout(location = 3) in vec4 b;
layout(location = 0) out vec3 v_rel;
layout(location = 1) out vec3 v_colour;
void vs_overview() {
    vec3 rel = tile_place(uint(gl_InstanceIndex), position);
    v_rel = rel;
    v_colour = overview_colour(r, g, b);
    gl_Position = frame.view_proj * vec4(rel, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_overview
layout(location = 0) in vec3 v_rel;
layout(location = 1) in vec3 v_colour;
layout(location = 0) out vec4 colour_out;
void fs_overview() {
    vec3 normal = normalize(cross(dFdy(v_rel), dFdx(v_rel)));
    if (dot(normal, ground_up(v_rel)) < 0.0) normal = -normal;
    colour_out = vec4(cel(v_colour, normal, v_rel, 1.0), 1.0);
}
#endif

// Solids and ground arcs arrive camera-relative.
#if defined(QM_ENTRY_vs_solid) || defined(QM_ENTRY_vs_ground_arc)
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 0) out vec3 v_rel;
layout(location = 1) out vec4 v_colour;
#endif

#ifdef QM_ENTRY_vs_solid
void vs_solid() {
    v_rel = position;
    v_colour = colour;
    gl_Position = frame.view_proj * vec4(bend(position), 1.0);
}
#endif

#ifdef QM_ENTRY_vs_ground_arc
// 1 % nearer the eye, so ground that is not exactly the plane between the arc's points does
// not cut through it.
void vs_ground_arc() {
    v_rel = position;
    v_colour = colour;
    gl_Position = frame.view_proj * vec4(bend(position) * 0.99, 1.0);
}
#endif

#if defined(QM_ENTRY_fs_solid) || defined(QM_ENTRY_fs_ground_arc)
layout(location = 0) in vec3 v_rel;
layout(location = 1) in vec4 v_colour;
layout(location = 0) out vec4 colour_out;
#endif

#ifdef QM_ENTRY_fs_solid
void fs_solid() {
    vec3 normal = normalize(cross(dFdy(v_rel), dFdx(v_rel)));
    if (dot(normal, v_rel) > 0.0) normal = -normal;
    vec3 lit = cel(v_colour.rgb, normal, v_rel, shadow_at(v_rel, normal));
    colour_out = vec4(mix(lit, v_colour.rgb, v_colour.a), 1.0);
}
#endif

#ifdef QM_ENTRY_fs_ground_arc
void fs_ground_arc() { colour_out = v_colour; }
#endif
