
// The ground: raised by the snow it gathers, painted texel by texel from its ground layers
// and tinted toward its grass and litter.

// (height, cover) of the lying snow over a vertex with this normal and shelter.
vec2 snow_pile(vec3 normal, vec3 shelter) {
    vec2 wind = frame.wind.xy / max(length(frame.wind.xy), 0.001);
    float lee = max(dot(normal.xz, wind), 0.0) * clamp(length(frame.wind.xy), 0.0, 1.0);
    float depth = frame.surface.w * (1.0 - 0.8 * shelter.z);
    float gather = 0.7 * shelter.x + 0.5 * shelter.y + 0.5 * lee;
    float height = (0.25 * depth + 0.65 * depth * depth * gather) * smoothstep(0.35, 0.65, normal.y);
    float cover = min(1.0, depth * (1.0 + 0.6 * gather));
    return vec2(height, cover);
}

vec3 shelter_of(float byte_value) {
    uint bits = uint(byte_value * 255.0 + 0.5);
    return vec3(float(bits & 7u) / 7.0, float((bits >> 3) & 3u) / 3.0, float(bits >> 5) / 7.0);
}

#if defined(QM_ENTRY_vs_terrain) || defined(QM_ENTRY_vs_terrain_shadow)
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 normal;
layout(location = 2) in uvec4 layers;
layout(location = 3) in vec4 weights;
layout(location = 4) in vec4 extra;

vec3 raised_point(out vec3 n, out vec3 shelter) {
    n = normalize(normal.xyz);
    shelter = shelter_of(extra.w);
    float height = snow_pile(n, shelter).x;
    return tile_place(uint(gl_InstanceIndex), position + vec3(0.0, height, 0.0));
}
#endif

#ifdef QM_ENTRY_vs_terrain
layout(location = 0) out vec3 v_rel;
layout(location = 1) out vec3 v_normal;
layout(location = 2) flat out uvec4 v_layers;
layout(location = 3) out vec4 v_weights;
layout(location = 4) out vec2 v_local;
layout(location = 5) out vec4 v_extra;
layout(location = 6) out vec3 v_shelter;
void vs_terrain() {
    vec3 n;
    vec3 shelter;
    vec3 rel = raised_point(n, shelter);
    v_rel = rel;
    v_normal = n;
    v_layers = layers;
    v_weights = weights;
    v_local = position.xz;
    v_extra = extra;
    v_shelter = shelter;
    gl_Position = frame.view_proj * vec4(rel, 1.0);
}
#endif

#ifdef QM_ENTRY_vs_terrain_shadow
void vs_terrain_shadow() {
    vec3 n;
    vec3 shelter;
    vec3 rel = raised_point(n, shelter);
    gl_Position = frame.cascades[cascade.x] * vec4(rel, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_terrain
layout(location = 0) in vec3 v_rel;
layout(location = 1) in vec3 v_normal;
layout(location = 2) flat in uvec4 v_layers;
layout(location = 3) in vec4 v_weights;
layout(location = 4) in vec2 v_local;
layout(location = 5) in vec4 v_extra;
layout(location = 6) in vec3 v_shelter;
layout(location = 0) out vec4 colour_out;
void fs_terrain() {
    vec4 fades = ground_fades(v_local);
    vec3 piled = normalize(cross(dFdy(v_rel), dFdx(v_rel)));
    // The finest scale whose texels are still about a pixel carries the noise, so far
    // borders do not shimmer; each texel takes one layer, so borders stay pixel-sharp.
    float scale = fades.x < 0.5 ? 16.0 : fades.y < 0.5 ? 4.0 : fades.z < 0.5 ? 1.0 : 0.25;
    float noise = hash2(floor(v_local * scale)) * 0.45;
    uint layer = 0u;
    bool chosen = false;
    float best = 0.0;
    for (int i = 0; i < 4; ++i) {
        if (v_layers[i] == 255u) continue;
        float score = v_weights[i] + (v_weights[i] > 0.0 ? noise : 0.0);
        if (!chosen || score > best) {
            chosen = true;
            best = score;
            layer = v_layers[i];
        }
    }
    vec3 base = ground_colour(layer, v_local, fades);
    base = mix(base, palette_colour(1u, uint(frame.misc.x)), 0.45 * v_extra.x);
    float far = smoothstep(0.6 * frame.shade_colour.w, frame.shade_colour.w, length(v_rel));
    base = mix(base, palette_colour(1u, uint(v_extra.z * 255.0 + 0.5)), 0.6 * v_extra.y * mix(0.35, 1.0, far));
    if (piled.y < 0.0) piled = -piled;
    vec3 vertex_normal = normalize(v_normal);
    vec3 normal = normalize(mix(vertex_normal, piled, frame.surface.w));
    float shadow = shadow_at(v_rel, normal);
    float cover = snow_pile(vertex_normal, v_shelter).y;
    base = snow_colour(frost(base, normal, v_rel, shadow), normal, v_rel, cover);
    colour_out = vec4(cel(base, normal, v_rel, shadow) + loom(v_rel, normal), 1.0);
}
#endif
