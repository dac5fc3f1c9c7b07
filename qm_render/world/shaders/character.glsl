
// Characters: skinned by the bone slot their draw's first instance names, lit like the world,
// cast into the cascades, and outlined by an inverted hull one 1080p pixel wide.

// Slot b: the header (column 0 the tint, column 1's x the expression), then one matrix per
// bone of the level's list, the character's place and turn already in it.
layout(std430, set = 2, binding = 0) readonly buffer CharacterBones {
    mat4 bones[];
};
layout(set = 3, binding = 0) uniform utexture2D skin_texture;
layout(set = 3, binding = 1) uniform texture2D skin_palette;

#if defined(QM_ENTRY_vs_character) || defined(QM_ENTRY_vs_character_shadow) || defined(QM_ENTRY_vs_outline)
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 normal;
layout(location = 2) in vec4 hull;
layout(location = 3) in uvec4 bone_numbers;
layout(location = 4) in vec4 weights;
layout(location = 5) in uvec4 material;
layout(location = 6) in vec2 uv;

struct Skinned {
    vec3 rel;
    vec3 normal;
    vec3 hull;
};

// Weights are not renormalised: a vertex whose weights sum below 1 shrinks toward the camera.
Skinned skin(uint b) {
    mat4 m = bones[b + 1u + bone_numbers.x] * weights.x + bones[b + 1u + bone_numbers.y] * weights.y +
             bones[b + 1u + bone_numbers.z] * weights.z + bones[b + 1u + bone_numbers.w] * weights.w;
    Skinned s;
    s.rel = (m * vec4(position, 1.0)).xyz;
    s.normal = normalize((m * vec4(normal.xyz, 0.0)).xyz);
    // A zero outline direction stays zero, so its vertex is not pushed (normalising it is NaN).
    vec3 h = (m * vec4(hull.xyz, 0.0)).xyz;
    float hl = length(h);
    s.hull = hl > 1e-6 ? h / hl : vec3(0.0);
    return s;
}
#endif

#ifdef QM_ENTRY_vs_character
layout(location = 0) out vec3 v_rel;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) flat out vec4 v_tint;
layout(location = 4) flat out uint v_expression;
void vs_character() {
    uint b = uint(gl_InstanceIndex);
    Skinned s = skin(b);
    v_rel = s.rel;
    v_normal = s.normal;
    v_uv = uv;
    v_tint = bones[b][0];
    v_expression = uint(bones[b][1].x);
    gl_Position = frame.view_proj * vec4(s.rel, 1.0);
}
#endif

#ifdef QM_ENTRY_vs_character_shadow
void vs_character_shadow() {
    Skinned s = skin(uint(gl_InstanceIndex));
    gl_Position = frame.cascades[cascade.x] * vec4(s.rel, 1.0);
}
#endif

#ifdef QM_ENTRY_fs_character
layout(location = 0) in vec3 v_rel;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_uv;
layout(location = 3) flat in vec4 v_tint;
layout(location = 4) flat in uint v_expression;
layout(location = 0) out vec4 colour_out;
void fs_character() {
    ivec2 pal = textureSize(skin_palette, 0);
    bool direct = textureSize(skin_texture, 0).x == 1;
    ivec2 side;
    int rows;
    if (direct) {
        side = ivec2(pal.x, pal.x);
        rows = pal.y / max(pal.x, 1);
    } else {
        side = textureSize(skin_texture, 0);
        rows = pal.y;
    }
    int row = min(int(v_expression), max(rows, 1) - 1);
    ivec2 p = clamp(ivec2(v_uv * vec2(side)), ivec2(0), side - 1);
    vec3 colour;
    if (direct) {
        colour = texelFetch(skin_palette, p + ivec2(0, row * side.y), 0).rgb;
    } else {
        uint index = texelFetch(skin_texture, p, 0).r;
        colour = texelFetch(skin_palette, ivec2(int(index), row), 0).rgb;
    }
    vec3 normal = normalize(v_normal);
    float shadow = shadow_at(v_rel, normal);
    vec3 lit = cel(colour, normal, v_rel, shadow);
    colour_out = vec4(mix(lit, v_tint.rgb, clamp(v_tint.a, 0.0, 1.0)), 1.0);
}
#endif

#ifdef QM_ENTRY_vs_outline
void vs_outline() {
    Skinned s = skin(uint(gl_InstanceIndex));
    vec4 clip = frame.view_proj * vec4(s.rel, 1.0);
    float aspect = frame.screen.z;
    vec2 n = (frame.view_proj * vec4(s.hull, 0.0)).xy * vec2(aspect, 1.0);
    if (length(n) > 1e-6) {
        vec2 push = n / length(n) * vec2(1.0 / aspect, 1.0) * frame.screen.w;
        clip.xy += push * clip.w;
    }
    gl_Position = clip;
}
#endif

#ifdef QM_ENTRY_fs_outline
layout(location = 0) out vec4 colour_out;
void fs_outline() { colour_out = vec4(0.3, 0.3, 0.3, 1.0); }
#endif
