
// After the Loom's functions, which the scene shares with the post pass: the Loom on the
// ground, the globe's light and the globe.

vec3 loom(vec3 rel, vec3 normal) {
    float moon = frame.misc.w;
    if (moon < 0.0 || normal.y < 0.5) return vec3(0.0);
    vec3 pick = loom_pick(rel, frame.grid);
    if (pick.x <= 0.0) return vec3(0.0);
    uint which = uint(pick.z);
    float packed = lights[2u * which + 1u].w;
    if (loom_kind(packed) != 0u) return vec3(0.0);
    float shown = loom_shown(pick.x, pick.y, frame.misc.z);
    if (shown <= 0.0) return vec3(0.0);
    vec4 centre = lights[2u * which];
    float reach = length(rel.xz - centre.xz) / (centre.w * LOOM_REACH);
    float fade = smoothstep(1.0, 0.65, reach);
    if (fade <= 0.0 || !loom_lines((rel.xz - centre.xz) / LOOM_CELL, loom_seed(packed), moon, 1.0)) return vec3(0.0);
    return loom_colour(reach) * shown * fade * (0.25 + 0.35 * moon);
}

// The globe far round the planet, lit by the sun as it stands there.
vec3 globe_light(vec3 colour, float d) {
    vec3 sun = mix(frame.globe_low.rgb, frame.globe_day.rgb, clamp(degrees(asin(clamp(d, -1.0, 1.0))) / 15.0, 0.0, 1.0));
    if (d >= 0.5) return colour * sun;
    if (d >= 0.0) return colour * sun * 0.78;
    if (d > -0.1) return mix(colour * 0.25, vec3(0.32, 0.17, 0.2), 0.35);
    return colour * 0.1 + vec3(0.035, 0.045, 0.085);
}

// The seasons' sRGB bytes of an overview or globe vertex, in linear light.
#ifdef QM_VERTEX
vec3 overview_colour(vec4 r, vec4 g, vec4 b) {
    uint a = uint(frame.season.x);
    uint n = uint(frame.season.y);
    vec3 first = vec3(r[a], g[a], b[a]);
    vec3 next = vec3(r[n], g[n], b[n]);
    return overview_frost(pow(mix(first, next, frame.season.z), vec3(2.2)));
}
#endif

#ifdef QM_ENTRY_vs_globe
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 r;
layout(location = 2) in vec4 g;
layout(location = 3) in vec4 b;
layout(location = 0) out vec3 v_rel;
layout(location = 1) out vec3 v_n;
layout(location = 2) flat out vec3 v_colour;
void vs_globe() {
    vec3 n = vec3(dot(frame.globe_axes[0].xyz, position), dot(frame.globe_axes[1].xyz, position),
                  dot(frame.globe_axes[2].xyz, position));
    vec3 rel = (n - vec3(0.0, 1.0, 0.0)) * frame.globe.x - n * frame.globe.z - vec3(0.0, frame.globe.y, 0.0);
    v_rel = rel;
    v_n = n;
    v_colour = overview_colour(r, g, b);
    gl_Position = frame.view_proj * vec4(rel, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_globe
layout(location = 0) in vec3 v_rel;
layout(location = 1) in vec3 v_n;
layout(location = 2) flat in vec3 v_colour;
layout(location = 0) out vec4 colour_out;
void fs_globe() {
    vec3 n = normalize(v_n);
    vec3 near = cel(v_colour, n, v_rel, 1.0);
    float d = dot(n, frame.globe_sun.xyz);
    vec3 c = globe_light(v_colour, d);
    if (d < 0.0) c = min(c, near);
    float away = acos(clamp(n.y, -1.0, 1.0)) * frame.globe.x;
    colour_out = vec4(mix(near, c, smoothstep(12000.0, 20000.0, away)), globe_opacity());
}
#endif
