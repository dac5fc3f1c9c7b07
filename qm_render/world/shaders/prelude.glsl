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

// Defined by the pieces that follow.
vec3 bend(vec3 rel);
vec3 ground_up(vec3 rel);
vec3 frost_tint(vec3 colour, float winter, float exposure);
float cloud_light(vec3 point, vec3 to_light, vec4 clouds);

// A tile-local point placed relative to the camera.
vec3 tile_place(uint tile, vec3 p) { return bend(frame.tiles[tile].xyz + p); }

// Palette reads: rows 4 x page + season hold the pages, rows 16 + 4 x block + season the mean
// colours of ground layers (block 0) and object textures (block 1). This moment's season is
// the mix of frame.season.x and .y by .z.
vec3 palette_row_mix(uint column, uint first_row) {
    vec3 a = texelFetch(palette, ivec2(column, first_row + uint(frame.season.x)), 0).rgb;
    vec3 n = texelFetch(palette, ivec2(column, first_row + uint(frame.season.y)), 0).rgb;
    return mix(a, n, frame.season.z);
}
vec3 palette_colour(uint page, uint index) { return palette_row_mix(index, page * uint(SEASON_PAGES)); }
vec3 mean_colour(uint block, uint layer) { return palette_row_mix(layer, 16u + block * 4u); }

#ifdef QM_FRAGMENT
// 0 where a texel covers at least a pixel, 1 where it is well below one.
float texel_fade(vec2 texels) {
    return smoothstep(0.6, 1.6, max(length(dFdx(texels)), length(dFdy(texels))));
}
#endif

// Object textures: flags bit 0 smooth, bit 1 a sheet (its layer in sheet_layers in bits 8 and
// up, its smaller copies in bits 4 to 7), bit 2 its mean colour only.
uint object_index(uint layer, uvec4 size, ivec2 p) {
    if ((size.w & 2u) != 0u) return texelFetch(sheet_layers, ivec3(p, int(size.w >> 8)), 0).r;
    return texelFetch(object_layers, ivec3(p, int(layer)), 0).r;
}
uint sheet_index(uvec4 size, ivec2 p, int level) {
    return texelFetch(sheet_layers, ivec3(p, int(size.w >> 8)), level).r;
}
uint level_index(uint layer, uvec4 size, ivec2 p, int level) {
    return level == 0 ? object_index(layer, size, p) : sheet_index(size, p, level);
}

// (palette index, page) of the crisp texel under uv; textures repeat.
uvec2 object_texel(uint layer, vec2 uv) {
    uvec4 size = object_sizes[layer];
    ivec2 p = min(ivec2(fract(uv) * vec2(size.xy)), ivec2(size.xy) - 1);
    return uvec2(object_index(layer, size, p), size.z);
}

#ifdef QM_FRAGMENT
// Screen derivatives are taken first, before any branch.
vec3 object_colour(uint layer, vec2 uv) {
    vec2 dx = dFdx(uv);
    vec2 dy = dFdy(uv);
    uvec4 size = object_sizes[layer];
    if ((size.w & 4u) != 0u) return mean_colour(1u, layer);
    vec2 dims = vec2(size.xy);
    int level = 0;
    bool last = true;
    if ((size.w & 2u) != 0u) {
        float footprint = max(length(dx * dims), length(dy * dims));
        int most = int((size.w >> 4) & 15u);
        level = min(int(max(floor(log2(max(footprint, 1e-6)) + 0.4), 0.0)), most);
        last = level == most;
        dims = max(floor(dims / exp2(float(level))), vec2(1.0));
    }
    float fade = last ? smoothstep(0.6, 1.6, max(length(dx * dims), length(dy * dims))) : 0.0;
    if ((size.w & 1u) == 0u) {
        ivec2 p = ivec2(min(fract(uv) * dims, dims - 1.0));
        return palette_colour(size.z, level_index(layer, size, p, level));
    }
    vec2 at = fract(uv) * dims - 0.5;
    vec2 low = floor(at);
    vec2 f = at - low;
    ivec2 whole = ivec2(dims);
    ivec2 a = (ivec2(low) + whole) % whole;
    ivec2 b = (a + 1) % whole;
    vec3 c00 = palette_colour(size.z, level_index(layer, size, ivec2(a.x, a.y), level));
    vec3 c10 = palette_colour(size.z, level_index(layer, size, ivec2(b.x, a.y), level));
    vec3 c01 = palette_colour(size.z, level_index(layer, size, ivec2(a.x, b.y), level));
    vec3 c11 = palette_colour(size.z, level_index(layer, size, ivec2(b.x, b.y), level));
    vec3 c = mix(mix(c00, c10, f.x), mix(c01, c11, f.x), f.y);
    return mix(c, mean_colour(1u, layer), fade);
}
#endif

// Ground layers repeat every 16 m at 16 texels a metre, so the pattern runs on across tile
// borders; a layer array smaller than 256 texels repeats at its own side.
uint ground_texel(uint layer, vec2 local) {
    ivec2 p = ivec2(floor(local * 16.0)) & 255;
    p = p % max(textureSize(ground_layers, 0).xy, ivec2(1));
    return texelFetch(ground_layers, ivec3(p, int(layer)), 0).r;
}

#ifdef QM_FRAGMENT
// A texel's size on screen as the geometric mean of its width and its foreshortened depth.
float ground_fade(vec2 texels) {
    float a = length(dFdx(texels));
    float b = length(dFdy(texels));
    return smoothstep(0.6, 1.6, sqrt(max(a, b) * min(a, b)));
}
vec4 ground_fades(vec2 local) {
    return vec4(ground_fade(local * 16.0), ground_fade(local * 4.0), ground_fade(local), ground_fade(local * 0.25));
}
#endif

// The offsets keep the coarser copies from lining up with the fine pattern.
vec3 ground_colour(uint layer, vec2 local, vec4 fades) {
    vec3 c = mean_colour(0u, layer);
    if (fades.w < 1.0) c = mix(palette_colour(0u, ground_texel(layer, (local + vec2(53.9, 11.3)) / 64.0)), c, fades.w);
    if (fades.z < 1.0) c = mix(palette_colour(0u, ground_texel(layer, (local + vec2(91.7, 37.3)) / 16.0)), c, fades.z);
    if (fades.y < 1.0) c = mix(palette_colour(0u, ground_texel(layer, (local + vec2(23.1, 71.9)) / 4.0)), c, fades.y);
    if (fades.x < 1.0) c = mix(palette_colour(0u, ground_texel(layer, local)), c, fades.x);
    return c;
}

vec3 rotate_y(vec3 p, float yaw) {
    float c = cos(yaw);
    float s = sin(yaw);
    return vec3(p.x * c - p.z * s, p.y, p.x * s + p.z * c);
}

float hash2(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float value_noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash2(i);
    float b = hash2(i + vec2(1.0, 0.0));
    float c = hash2(i + vec2(0.0, 1.0));
    float d = hash2(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// Light left by the cascaded shadows: 1 beyond the last split or outside a cascade.
float shadow_sample(vec2 uv, int c, float depth) {
    return textureGrad(sampler2DArrayShadow(shadow_map, shadow_sampler), vec4(uv, float(c), depth), vec2(0.0),
                       vec2(0.0));
}
float shadow_at(vec3 rel, vec3 normal) {
    int count = int(frame.splits.w);
    float distance = length(rel);
    int c = -1;
    for (int i = 0; i < 3; ++i) {
        if (i < count && distance < frame.splits[i]) {
            c = i;
            break;
        }
    }
    if (c < 0) return 1.0;
    vec4 p = frame.cascades[c] * vec4(rel + normal * (0.04 + 0.04 * float(c)), 1.0);
    vec2 uv = vec2(p.x * 0.5 + 0.5, -p.y * 0.5 + 0.5);
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0 || p.z > 1.0) return 1.0;
    float reference = p.z - 0.0015;
    float lit = shadow_sample(uv, c, reference);
    if (frame.globe_day.w > 0.0) {
        vec2 texel = 1.0 / vec2(textureSize(shadow_map, 0).xy);
        lit = 0.0;
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) lit += shadow_sample(uv + vec2(x, y) * 1.5 * texel, c, reference);
        lit /= 9.0;
    }
    return mix(1.0, lit, frame.sun.w);
}

// Each local light in two hard steps.
vec3 local_light(vec3 rel, vec3 normal) {
    float cells = frame.grid.w;
    vec2 g = floor((rel.xz - frame.grid.xy) / frame.grid.z);
    if (!(g.x >= 0.0 && g.y >= 0.0 && g.x < cells && g.y < cells)) return vec3(0.0);
    uint cell = uint(g.y) * uint(cells) + uint(g.x);
    uint start = light_grid[2u * cell];
    uint count = light_grid[2u * cell + 1u];
    vec3 sum = vec3(0.0);
    for (uint k = 0u; k < count; ++k) {
        uint l = light_grid[start + k];
        vec4 p = lights[2u * l];
        vec4 colour = lights[2u * l + 1u];
        vec3 d = p.xyz - rel;
        float dist = length(d);
        if (dist < p.w) {
            float ndl = dot(normal, d / max(dist, 0.001));
            float band = ndl > 0.4 ? 1.0 : ndl > -0.2 ? 0.5 : 0.0;
            float reach = 1.0 - dist / p.w;
            sum += colour.rgb * band * (reach > 0.5 ? 1.0 : 0.5);
        }
    }
    return sum;
}

// The lit colour in three hard bands; cloud shadows join the cast ones.
vec3 cel(vec3 base, vec3 normal, vec3 rel, float cast_shadow) {
    float shadow = min(cast_shadow, cloud_light(rel, frame.sun.xyz, frame.clouds));
    if (frame.globe_low.w > 0.5) return base;
    float ndl = dot(normal, frame.sun.xyz);
    vec3 sun = frame.sun_colour.rgb;
    vec3 dark = mix(base * sun * 0.55, frame.shade_colour.rgb * frame.sun_colour.w, 0.3);
    float soft = frame.globe_day.w;
    vec3 c;
    if (soft > 0.0) {
        float lit = smoothstep(0.5 - soft, 0.5 + soft, ndl);
        float facing = smoothstep(-soft, soft, ndl) * smoothstep(0.1, 0.9, shadow);
        c = mix(dark, base * sun * mix(0.78, 1.0, lit), facing);
    } else if (ndl >= 0.5 && shadow > 0.5) {
        c = base * sun;
    } else if (ndl >= 0.0 && shadow > 0.5) {
        c = base * sun * 0.78;
    } else {
        c = dark;
    }
    return c + base * local_light(rel, normal);
}

// The see-through window round the character: round on screen, cut only in front of the
// character (reversed depth: larger is nearer).
vec2 window_offset(vec4 pixel) {
    vec2 ndc = vec2(2.0 * pixel.x / frame.screen.x - 1.0, 1.0 - 2.0 * pixel.y / frame.screen.y);
    return (ndc - frame.window.xy) * vec2(frame.screen.z, 1.0);
}
int window_at(vec4 pixel) {
    if (frame.window.z <= 0.0 || pixel.z <= frame.window.w) return 0;
    vec2 d = window_offset(pixel);
    float angle = atan(d.y, d.x);
    int style = int(max(0.0, frame.misc.y - 1.0)) % 4;
    float shape;
    if (style == 0) shape = 0.92 + 0.08 * abs(sin(7.0 * angle));
    else if (style == 1) shape = 0.90 + 0.10 * abs(sin(23.0 * angle));
    else if (style == 2) shape = 0.93 + 0.07 * floor(3.0 * abs(sin(8.0 * angle))) / 3.0;
    else shape = 0.96 + 0.04 * cos(4.0 * angle);
    float edge = frame.window.z * shape;
    float r = length(d);
    if (r < edge) return 2;
    if (r < edge + 5.0 * frame.screen.w) return 1;
    return 0;
}
vec3 window_border(vec4 pixel, vec3 fallback) {
    if (frame.misc.y < 1.0) return fallback * 0.3;
    uint layer = uint(frame.misc.y - 1.0) / 4u;
    vec2 d = window_offset(pixel);
    vec2 uv = vec2(atan(d.y, d.x) * 2.0, length(d) / (6.0 * frame.screen.w));
    uvec2 texel = object_texel(layer, uv);
    return palette_colour(texel.y, texel.x);
}

bool globe_visible(vec4 pixel) { return true; }
float globe_opacity() { return 1.0; }

// Winter tint, stronger in shade and with height above sea level.
vec3 frost(vec3 colour, vec3 normal, vec3 rel, float shadow) {
    float altitude = smoothstep(20.0, 500.0, rel.y + frame.surface.y);
    float shade = 1.0 - clamp(dot(normal, frame.sun.xyz), 0.0, 1.0) * shadow;
    return frost_tint(colour, frame.season.w, 0.25 + 0.45 * shade + 0.3 * altitude);
}

vec3 snow_colour(vec3 colour, vec3 normal, vec3 rel, float depth) {
    vec2 p = rel.xz + frame.surface.xz;
    float patches = value_noise(p / 8.0) * 0.65 + value_noise(p / 3.0) * 0.35;
    float steep = clamp((1.0 - normal.y) * 2.5, 0.0, 1.0);
    float threshold = patches * 0.5 + steep * 0.65 + 0.04;
    float cover = smoothstep(threshold, threshold + 0.08, depth);
    return mix(colour, SNOW, cover * smoothstep(0.35, 0.65, normal.y));
}
vec3 lying_snow(vec3 colour, vec3 normal, vec3 rel) { return snow_colour(colour, normal, rel, frame.surface.w); }

// The Loom on a floor round a campfire; defined after the Loom's own functions.
vec3 loom(vec3 rel, vec3 normal);
