
// The Loom's pattern round local lights and the cloud layer. The scene shaders and the post
// pass include this same text, so both see the same cells and the same cover. Everything
// that differs between them (the grid, sunlight, moonlight, the cloud row) is an argument;
// `lights` and `light_grid` are declared by both.

const float LOOM_FIRE = 0.02;   // a campfire's light at its centre as a share of full day
const float LOOM_CELL = 0.55;   // the hexagon's centre-to-corner size in metres
const float LOOM_REACH = 0.6;   // the mandala's reach as a share of the fire's light radius
const float LOOM_GLOBE = 0.15;  // a lantern globe's radius in metres
const float LOOM_PI = 3.14159265;

const float CLOUD_PERIOD = 8192.0;  // metres; the wrapped offset has no seam

uint loom_kind(float packed) { return uint(packed) % 4u; }

float loom_seed(float packed) { return floor(packed / 1024.0); }

float loom_light(uint i, vec3 point) {
    vec4 centre = lights[2u * i];
    float d = distance(centre.xyz, point);
    if (d >= centre.w) return 0.0;
    vec3 c = lights[2u * i + 1u].rgb;
    float f = 1.0 - d / centre.w;
    return f * f * max(c.r, max(c.g, c.b));
}

// (strongest, second strongest, index of the strongest) of the lights listed in the point's
// grid cell; a later light must be strictly stronger to win.
vec3 loom_pick(vec3 point, vec4 grid) {
    vec2 g = floor((point.xz - grid.xy) / grid.z);
    if (!(g.x >= 0.0 && g.y >= 0.0 && g.x < grid.w && g.y < grid.w)) return vec3(0.0);
    uint cell = uint(g.y) * uint(grid.w) + uint(g.x);
    uint start = light_grid[2u * cell];
    uint count = light_grid[2u * cell + 1u];
    float best = 0.0;
    float second = 0.0;
    float which = 0.0;
    for (uint k = 0u; k < count; ++k) {
        uint i = light_grid[start + k];
        float l = loom_light(i, point);
        if (l > best) {
            second = best;
            best = l;
            which = float(i);
        } else if (l > second) {
            second = l;
        }
    }
    return vec3(best, second, which);
}

// How far the strongest light outshines the sunlight and its rival.
float loom_shown(float best, float second, float sun) {
    return smoothstep(2.0, 4.0, best * LOOM_FIRE / max(sun, 1e-9)) *
           smoothstep(1.2, 1.8, best / max(second, 1e-6));
}

// 0.866 on a cell's edge.
float hex_measure(vec2 u) { return max(abs(u.x), 0.5 * abs(u.x) + 0.866 * abs(u.y)); }

float loom_noise(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

vec2 loom_hash(float n, float j, float seed) {
    return vec2(loom_noise(vec2(17.0 * n + 0.37 * seed, 31.0 * j + seed)),
                loom_noise(vec2(13.0 * j + 5.0, 7.0 * n + 1.3 * seed)));
}

// The honeycomb cell at p (in cells, the centre at the light): (p - cell centre, ring, place
// in the ring). The place repeats six times round, so the mandala has six-fold symmetry.
vec4 loom_cell(vec2 p) {
    float fq = 0.57735 * p.x - p.y / 3.0;
    float fr = 2.0 * p.y / 3.0;
    float fs = -fq - fr;
    float q = roundEven(fq);
    float r = roundEven(fr);
    float s = roundEven(fs);
    float dq = abs(q - fq);
    float dr = abs(r - fr);
    float ds = abs(s - fs);
    if (dq > dr && dq > ds) {
        q = -r - s;
    } else if (dr > ds) {
        r = -q - s;
    }
    vec2 c = vec2(1.7320508 * (q + r / 2.0), 1.5 * r);
    float ring = max(max(abs(q), abs(r)), abs(q + r));
    float j = 0.0;
    if (ring > 0.0) j = mod(roundEven((atan(c.y, c.x) + LOOM_PI) / (2.0 * LOOM_PI) * 6.0 * ring), ring);
    return vec4(p - c, ring, j);
}

bool ornament(uint kind, vec2 u, float w) {
    float len = length(u);
    float ang = len > 0.0 ? atan(u.y, u.x) : 0.0;
    float fold = ang - roundEven(ang / 1.0471976) * 1.0471976;
    switch (kind) {
        case 0u: return abs(len - 0.45) < w;
        case 1u: return len < 0.68 && len * abs(sin(fold)) < 0.8 * w;
        case 2u: return len < 0.2;
        case 3u: return abs(hex_measure(u) - 0.42) < 0.8 * w;
        case 4u: return abs(max(u.y, max(dot(u, vec2(0.866, -0.5)), dot(u, vec2(-0.866, -0.5)))) - 0.3) < 0.8 * w;
        default: return abs(length(vec2(len, 0.0) - 0.42 * vec2(cos(fold), sin(fold))) - 0.16) < 0.6 * w;
    }
}

// A fifth of the cells with no moon up, all of them at full moonlight.
bool loom_ornate(vec4 cell, float seed, float moon) { return loom_hash(cell.z, cell.w, seed).y < 0.2 + 0.8 * moon; }

bool loom_lines(vec2 p, float seed, float moon, float bold) {
    vec4 cell = loom_cell(p);
    vec2 u = cell.xy;
    float w = 0.05 / 0.55 * (0.8 + 0.5 * moon) * bold;
    bool on = abs(hex_measure(u) - 0.866) < w;
    vec2 h = loom_hash(cell.z, cell.w, seed);
    if (h.y < 0.2 + 0.8 * moon) on = on || ornament(uint(6.0 * h.x) % 6u, u, w);
    if (h.y < 1.5 * (moon - 0.6)) on = on || ornament(uint(97.0 * h.y) % 6u, 2.2 * u, 2.2 * w);
    return on;
}

// Amber at the centre to magenta at the rim.
vec3 loom_colour(float t) { return mix(vec3(1.0, 0.55, 0.12), vec3(0.95, 0.15, 0.75), clamp(t, 0.0, 1.0)); }

// A direction from a lantern as a point in cells: each half of the globe laid flat.
vec2 loom_sphere(vec3 d) { return d.xz / (1.0 + abs(d.y)) * 3.2; }

// The cloud layer: one tiling noise pattern at the cloud base. `clouds` is the frame's or the
// post's cloud row: xz the pattern's offset, y the base's height above the camera, w the cover.

float cloud_lattice(vec2 c, float cells) {
    vec2 wrapped = c - floor(c / cells) * cells;
    uvec2 v = uvec2(wrapped);
    v.x *= 1664525u;
    v.y *= 1013904223u;
    v.x += v.y * 2654435761u;
    v.y ^= v.x >> 15u;
    v.x = v.x * 2246822519u + v.y;
    return float(v.x >> 8u) / 16777215.0;
}

// Value noise with cells of `size` metres that wraps at the pattern's period.
float cloud_noise(vec2 p, float size) {
    float cells = CLOUD_PERIOD / size;
    vec2 g = p / size;
    vec2 i = floor(g);
    vec2 f = g - i;
    vec2 s = f * f * (3.0 - 2.0 * f);
    float a = cloud_lattice(i, cells);
    float b = cloud_lattice(i + vec2(1.0, 0.0), cells);
    float c = cloud_lattice(i + vec2(0.0, 1.0), cells);
    float d = cloud_lattice(i + vec2(1.0, 1.0), cells);
    return mix(mix(a, b, s.x), mix(c, d, s.x), s.y);
}

// `detail` 0..1 keeps the finest octave, which far off would be finer than a pixel.
float cloud_pattern(vec2 xz, vec4 clouds, float detail) {
    vec2 p = xz + clouds.xz;
    float fine = mix(0.5, cloud_noise(p, 64.0), detail);
    return 0.55 * cloud_noise(p, 1024.0) + 0.3 * cloud_noise(p, 256.0) + 0.15 * fine;
}

// A crisp edge from clear (0) to inside a cloud (1).
float cloud_density(vec2 xz, vec4 clouds, float detail) {
    if (clouds.w <= 0.0) return 0.0;
    float threshold = mix(0.78, 0.2, clouds.w);
    return smoothstep(threshold - 0.01, threshold + 0.02, cloud_pattern(xz, clouds, detail));
}

// Thin scattered cloud lets some light through, a full cover none.
float cloud_opacity(vec4 clouds) { return 0.6 + 0.4 * smoothstep(0.4, 0.9, clouds.w); }

// The direct light left at a camera-relative point under the clouds.
float cloud_light(vec3 point, vec3 to_light, vec4 clouds) {
    if (clouds.w <= 0.0 || to_light.y < 0.03) return 1.0;
    vec2 xz = point.xz + to_light.xz / to_light.y * (clouds.y - point.y);
    return 1.0 - cloud_density(xz, clouds, 1.0) * cloud_opacity(clouds);
}

// The layer seen from below along d: (colour, opacity). `sun` and `moon` point toward the sun
// and the first moon, `fog` is the fog colour and `wet` the rain and snow together.
vec4 cloud_colour(vec3 d, vec4 clouds, vec3 sun, vec3 moon, vec3 fog, float wet) {
    float cover = clouds.w;
    if (cover <= 0.0 || d.y <= 0.002) return vec4(0.0);
    float t = clouds.y / d.y;
    vec2 xz = d.xz * t;
    float far = smoothstep(15000.0, 60000.0, t);
    float detail = 1.0 - smoothstep(2500.0, 8000.0, t);
    // Far toward the horizon the pattern fades into its average cover.
    float density = mix(cloud_density(xz, clouds, detail), cover, far);
    if (density <= 0.0) return vec4(0.0);
    vec3 light = sun.y > -0.1 ? sun : moon;
    vec2 toward = normalize(light.xz + vec2(1e-4, 0.0)) * 140.0;
    float behind = cloud_density(xz + toward, clouds, detail);
    float day = smoothstep(-0.05, 0.25, sun.y);
    float storm = 0.35 * smoothstep(0.6, 1.0, cover) + 0.2 * wet;
    vec3 lit = mix(1.6 * fog + 0.02, vec3(0.97, 0.97, 0.95), day);
    float twilight = (1.0 - smoothstep(0.0, 0.3, abs(sun.y))) * smoothstep(-0.2, 0.0, sun.y);
    lit = mix(lit, vec3(1.0, 0.64, 0.46), 0.6 * twilight) * (1.0 - storm);
    vec3 shade = mix(0.62 * lit, fog, 0.3);
    vec3 colour = lit;
    if (behind > 0.5) colour = (density > 0.5 && behind > 0.9) ? shade : 0.82 * lit;
    colour = mix(colour, mix(lit, shade, 0.5), far);
    return vec4(colour, density * cloud_opacity(clouds));
}
