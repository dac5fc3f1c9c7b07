#version 450
#extension GL_EXT_samplerless_texture_functions : require

// The post pass: one full-screen triangle that reads the resolved scene colour and its
// four-sample depth at the internal size and writes the output picture with the world's edge
// outline, fog, the sky with its sun, moons, stars and clouds, weather, the view from under
// water, and the viewer's sliders and readout.

// A storage buffer, not a uniform one: see the post layout. Every member is a vec4 or an
// array of them, so std430 lays the block out as std140 did.
layout(std430, set = 0, binding = 0) readonly buffer Post {
    vec4 size;  // internal width, height; output width, height
    vec4 lens;  // tan(fov_x / 2), tan(fov_y / 2), near plane, fog end
    vec4 fog;   // rgb; w outline fade start
    vec4 sky;   // rgb overhead; w outline fade end
    vec4 forward;
    vec4 right;
    vec4 up;
    vec4 sliders;
    vec4 slider_state;
    vec4 sun;
    vec4 display_sun;
    vec4 moons[3];
    vec4 moon_colours[3];
    vec4 stars;
    vec4 grid;
    vec4 loom;
    vec4 precip;
    vec4 wind;
    vec4 clouds;
    vec4 water;
    vec4 water_deep;
    vec4 water_shallow;
    vec4 orbit;
    vec4 readout[6];
    vec4 glows[32];
    vec4 glow_rects[32];
} post;
layout(set = 0, binding = 1) uniform texture2D scene;
// Reversed depth: 0 where nothing was drawn.
layout(set = 0, binding = 2) uniform texture2DMS depth;
layout(std430, set = 0, binding = 3) readonly buffer Lights {
    vec4 lights[];
};
layout(std430, set = 0, binding = 4) readonly buffer LightGrid {
    uint light_grid[];
};

// Further on in the module: the planet zoom's sky, the cloud layer and the Loom's glow.
vec3 space_sky(vec3 d, vec3 sky);
vec4 cloud_colour(vec3 d, vec4 clouds, vec3 sun, vec3 moon, vec3 fog, float wet);
vec4 loom_glow(vec2 pixel, vec3 rd, float end);

const float SKY_DISTANCE = 1e9;

vec2 ndc_of(vec2 uv) { return vec2(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y); }

// Not normalised: its length grows off centre, so distance along the view axis times its
// length is the distance from the eye.
vec3 ray(vec2 uv) {
    vec2 ndc = ndc_of(uv);
    return post.forward.xyz + post.right.xyz * ndc.x * post.lens.x + post.up.xyz * ndc.y * post.lens.y;
}

bool orthographic() { return post.forward.w > 0.0; }

// Distance along the view axis of a stored depth.
float distance_from(float d) {
    if (d <= 0.0) return SKY_DISTANCE;
    if (orthographic()) return post.up.w - d * (post.up.w - post.right.w);
    return post.lens.z / d;
}

// Distance from the camera's place.
float reach(vec2 uv, float z) {
    if (orthographic()) {
        vec2 ndc = ndc_of(uv);
        return length(vec3(ndc * vec2(post.forward.w * post.size.x / post.size.y, post.forward.w), z));
    }
    return z * length(ray(uv));
}

// The resolve mixed the fog colour (the scene pass's clear colour) into every sample that
// saw sky; take it out again.
vec3 surface_from(vec3 resolved, int covered) {
    if (covered == 0) return resolved;
    float c = float(covered) / 4.0;
    return clamp((resolved - (1.0 - c) * post.fog.rgb) / c, 0.0, 1.0);
}

vec3 hash3(vec3 p) {
    uvec3 q = uvec3(ivec3(p) + 4096);
    q *= uvec3(1664525u, 1013904223u, 2654435761u);
    q.x += q.y * q.z;
    q.y += q.z * q.x;
    q.z += q.x * q.y;
    q ^= q >> 16u;
    q.x += q.y * q.z;
    q.y += q.z * q.x;
    q.z += q.x * q.y;
    return vec3(q & uvec3(0xFFFFu)) / 65535.0;
}

// The size of an internal pixel in radians.
float pixel_angle() { return 2.0 * post.lens.y / post.size.y; }

// Stars fixed to the planet's equatorial frame, so that they wheel with the sidereal angle.
float star(vec3 d) {
    float theta = post.stars.y;
    float phi = post.stars.z;
    vec3 east = vec3(-sin(theta), cos(theta), 0.0);
    vec3 up = vec3(cos(phi) * cos(theta), cos(phi) * sin(theta), sin(phi));
    vec3 north = vec3(-sin(phi) * cos(theta), -sin(phi) * sin(theta), cos(phi));
    vec3 p = 160.0 * (d.x * east + d.y * up + d.z * north);
    vec3 cell = floor(p);
    vec3 h = hash3(cell);
    if (h.x > 0.012) return 0.0;
    vec3 centre = normalize(cell + 0.2 + 0.6 * hash3(cell + 17.0)) * 160.0;
    float radius = max(pixel_angle() * 160.0 * 0.8, 0.012);
    if (distance(p, centre) > radius) return 0.0;
    return h.y > 0.95 ? 0.95 : (h.y > 0.7 ? 0.55 : 0.3);
}

// A moon as a sphere lit from the sun with one hard terminator: (colour, 1 when covered).
vec4 moon_disc(vec3 d, vec4 m, vec3 tint, vec3 under) {
    float c = dot(d, m.xyz);
    if (m.w <= 0.0 || acos(clamp(c, -1.0, 1.0)) > m.w) return vec4(under, 0.0);
    vec3 o = (d - m.xyz * c) / sin(m.w);
    vec3 n = o - m.xyz * sqrt(max(1.0 - dot(o, o), 0.0));
    return vec4(dot(n, post.sun.xyz) > 0.0 ? tint : mix(under, tint, 0.12), 1.0);
}

vec3 sky_colour(vec3 r) {
    vec3 d = normalize(r);
    vec3 sky = mix(post.fog.rgb, post.sky.rgb, sqrt(clamp(d.y, 0.0, 1.0)));
    if (d.y > 0.0) sky += vec3(0.9, 0.92, 1.0) * star(d) * post.stars.x;
    sky = space_sky(d, sky);
    // Sun and moons show below the horizon too, where a raised camera sees past the ground.
    float a = acos(clamp(dot(d, post.display_sun.xyz), -1.0, 1.0));
    if (a < 2.0 * post.display_sun.w) sky = mix(sky, vec3(1.0, 0.95, 0.8), 0.25);
    if (a < post.display_sun.w) sky = vec3(1.0, 0.97, 0.88);
    for (int i = 0; i < 3; ++i) sky = moon_disc(d, post.moons[i], post.moon_colours[i].rgb, sky).rgb;
    vec4 cloud = cloud_colour(d, post.clouds, post.sun.xyz, post.moons[0].xyz, post.fog.rgb,
                              post.precip.x + post.precip.y);
    return mix(sky, cloud.rgb, cloud.a);
}

// A surface `z` along the view axis under the output coordinate uv, with distance fog.
vec3 shaded(vec2 uv, float z, vec3 surface) {
    if (z >= SKY_DISTANCE) return sky_colour(ray(uv));
    if (post.slider_state.w > 2.5) return surface;
    float f = smoothstep(0.35 * post.lens.w, post.lens.w, reach(uv, z));
    return mix(surface, post.fog.rgb, f * f);
}

vec3 under_water(vec3 colour, vec3 rd, float end) {
    float light = clamp(dot(post.fog.rgb, vec3(0.3, 0.5, 0.2)) * 1.4, 0.08, 1.0);
    vec3 deep = post.water_deep.rgb * light;
    vec3 shallow = post.water_shallow.rgb * light;
    vec3 c = colour * mix(vec3(1.0), post.water_shallow.rgb * 1.6, 0.35);
    float dist = end;
    if (rd.y > 0.0) {
        float t = post.water.x / rd.y;
        if (t < end) {
            dist = t;
            if (rd.y > 0.66) {
                vec2 p = rd.xz * t * 4.0 + vec2(0.6 * post.precip.z, 0.0);
                float ripple = sin(1.7 * p.x + sin(1.3 * p.y)) * sin(1.9 * p.y + 0.7 * post.precip.z);
                c = mix(1.5 * shallow, vec3(0.9, 0.95, 1.0) * light, ripple > 0.6 ? 0.6 : 0.25);
            } else {
                // Beyond the window overhead the surface mirrors the deep water.
                c = mix(deep, shallow, 0.25);
            }
        }
    }
    float f = clamp(dist / post.water.y, 0.0, 1.0);
    // The fog thickens in three steps.
    return mix(c, deep, mix(floor(3.0 * f) / 3.0, f, 0.5) * 0.92);
}

// Rain streaks and snow flakes on five cylinders round the camera: (colour, pull).
vec4 precipitation(vec3 rd, float end) {
    float rain = post.precip.x;
    float snow = post.precip.y;
    float across_len = length(rd.xz);
    if ((rain <= 0.0 && snow <= 0.0) || across_len < 1e-3) return vec4(0.0);
    float angle = atan(rd.z, rd.x);
    float across = dot(post.wind.xy, vec2(-rd.z, rd.x)) / across_len;
    float light = clamp(dot(post.sky.rgb + post.fog.rgb, vec3(0.3)) + 0.05, 0.1, 1.0);
    vec3 colour = vec3(0.0);
    float pull = 0.0;
    for (int n = 0; n < 5; ++n) {
        float d = 1.5 * float(1 << n);
        float t = d / across_len;
        if (t >= end) break;  // hidden behind a nearer surface
        float u = angle * d;
        float v = rd.y * t;
        float px = pixel_angle() * t;
        float fade = 1.0 - 0.15 * float(n);
        float l = 17.0 * float(n);
        if (rain > 0.0) {
            // Falling 9 m/s, blown up to 7 m/s.
            float slant = across * 7.0 / 9.0;
            float x = (u + slant * v) / 0.35;
            float y = (v + 9.0 * post.precip.z) / 2.2;
            vec3 h = hash3(vec3(floor(x), floor(y), l));
            if (h.x < 0.55 * rain) {
                float fx = (fract(x) - (0.15 + 0.7 * h.y)) * 0.35;
                float fy = fract(y) - 0.6 * h.z;
                if (abs(fx) < max(0.6 * px, 0.004) && fy > 0.0 && fy < 0.12) {
                    pull = max(pull, 0.3 * fade);
                    colour = vec3(0.70, 0.76, 0.86) * light;
                }
            }
        }
        if (snow > 0.0) {
            // Falling 1.1 m/s, blown up to 2.5 m/s, swaying.
            float y = (v + 1.1 * post.precip.z) / 0.45;
            float sway = 0.12 * sin(1.7 * post.precip.z + 2.3 * floor(y) + l);
            float x = (u - 2.5 * across * post.precip.z + sway) / 0.45;
            vec3 h = hash3(vec3(floor(x), floor(y), l + 5.0));
            if (h.x < 0.5 * snow) {
                vec2 centre = vec2(0.2 + 0.6 * h.y, 0.2 + 0.6 * h.z);
                if (length((fract(vec2(x, y)) - centre) * 0.45) < max(0.9 * px, 0.012)) {
                    pull = max(pull, 0.85 * fade);
                    colour = vec3(0.92, 0.94, 1.0) * light;
                }
            }
        }
    }
    return vec4(colour, pull);
}

// The viewer's four sliders along the bottom left, slider 0 lowest; p in output pixels.
vec3 sliders(vec3 pixel, vec2 p) {
    if (post.slider_state.x <= 0.5) return pixel;
    float k = post.slider_state.z;
    float left = 24.0 * k;
    float right = 284.0 * k;
    for (int i = 0; i < 4; ++i) {
        float bottom = post.size.w - (24.0 + 26.0 * float(i)) * k;
        float top = bottom - 14.0 * k;
        if (p.x < left || p.x >= right || p.y < top || p.y >= bottom) continue;
        if (p.x < left + k || p.x >= right - k || p.y < top + k || p.y >= bottom - k) {
            pixel = int(post.slider_state.y) == i ? vec3(1.0, 0.85, 0.5) : vec3(0.5);
        } else {
            pixel = p.x - left < post.sliders[i] * (right - left) ? vec3(0.75, 0.55, 0.25) : vec3(0.06, 0.07, 0.08);
        }
    }
    return pixel;
}

// A 3 x 5 dot font: bit 14 is the top left dot, bit 0 the bottom right.
const uint DIGITS[10] = uint[](31599u, 11415u, 29671u, 29647u, 23497u, 31183u, 31215u, 29257u, 31727u, 31695u);
const uint DOT_GLYPH = 2u;
// OBJ, LOD 1, LOD 2, LOD 3, GRASS, MS, ZOOM: five glyphs a row.
const uint LABELS[35] = uint[](31599u, 27566u, 4719u, 0u, 0u,
                               18727u, 31599u, 27502u, 0u, 11415u,
                               18727u, 31599u, 27502u, 0u, 29671u,
                               18727u, 31599u, 27502u, 0u, 29647u,
                               31087u, 27565u, 31725u, 31183u, 31183u,
                               24557u, 31183u, 0u, 0u, 0u,
                               29351u, 31599u, 31599u, 24557u, 0u);

// Glyph `place` (0 to 4) of a row's number: whole numbers in five places with leading zeros
// blank; milliseconds (row 5) as three places, a dot and the tenths.
uint number_glyph(int row, int place) {
    float value = row == 6 ? post.readout[1].z : post.readout[row].x;
    value = max(value, 0.0);
    if (row == 5) {
        uint tenths = uint(floor(value * 10.0));
        uint whole = tenths / 10u;
        if (place == 3) return DOT_GLYPH;
        if (place == 4) return DIGITS[tenths % 10u];
        uint divisor = place == 0 ? 100u : (place == 1 ? 10u : 1u);
        if (place < 2 && whole < divisor) return 0u;
        return DIGITS[(whole / divisor) % 10u];
    }
    uint whole = uint(floor(value));
    uint divisor = 1u;
    for (int i = place; i < 4; ++i) divisor *= 10u;
    if (place < 4 && whole < divisor) return 0u;
    return DIGITS[(whole / divisor) % 10u];
}

// The viewer's readout rows from the top left; p in output pixels.
vec3 readout(vec3 pixel, vec2 p) {
    if (post.readout[0].w <= 0.5) return pixel;
    float k = post.slider_state.z;
    int rows = post.readout[0].z > 0.5 ? 7 : 6;
    for (int row = 0; row < rows; ++row) {
        vec2 o = p - vec2(24.0 * k, 24.0 * k + 26.0 * k * float(row));
        if (o.y < -4.0 * k || o.y >= 19.0 * k || o.x < -6.0 * k || o.x >= 330.0 * k) continue;
        pixel *= 0.3;
        if (o.x >= 0.0 && o.y >= 0.0 && o.y < 15.0 * k) {
            ivec2 at = ivec2(floor(o / (3.0 * k)));
            int column = at.x / 4;
            int dx = at.x % 4;
            uint mask = 0u;
            if (column < 5) mask = LABELS[row * 5 + column];
            else if (column >= 6 && column <= 10) mask = number_glyph(row, column - 6);
            if (dx < 3 && at.y < 5 && ((mask >> uint(14 - (at.y * 3 + dx))) & 1u) != 0u) pixel = vec3(1.0, 0.95, 0.8);
        }
        // Row 6, the zoom's height, has no bar.
        if (row < 6 && post.readout[row].y >= 0.0 && o.x >= 150.0 * k && o.x < 320.0 * k && o.y >= 0.0 &&
            o.y < 15.0 * k) {
            pixel = o.x - 150.0 * k < 170.0 * k * post.readout[row].y ? vec3(0.75, 0.55, 0.25) : vec3(0.06, 0.07, 0.08);
        }
        break;
    }
    return pixel;
}

#ifdef QM_ENTRY_vs_post
layout(location = 0) out vec2 uv;
void vs_post() {
    int i = gl_VertexIndex;
    vec2 p = vec2(float((i * 2) & 2), float(i & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
    uv = vec2(p.x, 1.0 - p.y);
}
#endif

#ifdef QM_ENTRY_fs_post
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 colour;

// The outline test reads the first depth sample of a neighbour.
float neighbour_distance(ivec2 q) {
    return distance_from(texelFetch(depth, clamp(q, ivec2(0), ivec2(post.size.xy) - 1), 0).r);
}

vec2 uv_of(ivec2 q) { return (vec2(q) + 0.5) / post.size.xy; }

void fs_post() {
    ivec2 q = clamp(ivec2(floor(uv * post.size.xy)), ivec2(0), ivec2(post.size.xy) - 1);
    float dist[4];
    int covered = 0;
    float sum = 0.0;
    float nearest = SKY_DISTANCE;
    for (int s = 0; s < 4; ++s) {
        dist[s] = distance_from(texelFetch(depth, q, s).r);
        if (dist[s] < SKY_DISTANCE) {
            covered += 1;
            sum += dist[s];
            nearest = min(nearest, dist[s]);
        }
    }
    // Worked out once a pixel, and only when some sample saw sky.
    vec3 sky = covered < 4 ? sky_colour(ray(uv)) : vec3(0.0);
    vec3 pixel = sky;
    if (covered > 0) {
        vec3 lit = shaded(uv, sum / float(covered), surface_from(texelFetch(scene, q, 0).rgb, covered));
        float mode = post.slider_state.w;
        float fade = mode > 1.5 ? 0.0 : 1.0 - smoothstep(post.fog.w, post.sky.w, reach(uv, nearest));
        if (fade > 0.0) {
            const ivec2 steps[4] = ivec2[](ivec2(-1, 0), ivec2(1, 0), ivec2(0, -1), ivec2(0, 1));
            float around[4];
            for (int n = 0; n < 4; ++n) around[n] = neighbour_distance(q + steps[n]);
            int on_line = 0;
            float widest = 0.0;
            int behind = -1;
            for (int s = 0; s < 4; ++s) {
                if (dist[s] >= SKY_DISTANCE) continue;
                bool on = false;
                for (int n = 0; n < 4; ++n) {
                    float gap = around[n] - dist[s];
                    if (gap > 0.4 + 0.06 * dist[s]) {
                        on = true;
                        if (gap > widest) {
                            widest = gap;
                            behind = n;
                        }
                    }
                }
                if (on) on_line += 1;
            }
            if (on_line > 0) {
                ivec2 bq = clamp(q + steps[behind], ivec2(0), ivec2(post.size.xy) - 1);
                vec3 back = shaded(uv_of(bq), around[behind], texelFetch(scene, bq, 0).rgb);
                vec3 line = 0.3 * back;
                if (mode > 0.5) {
                    float n = smoothstep(0.0, post.fog.w, reach(uv, nearest));
                    vec3 kept = back * mix(0.55, 0.65, n);
                    const vec3 weights = vec3(0.3, 0.5, 0.2);
                    vec3 air = post.fog.rgb * dot(kept, weights) / max(dot(post.fog.rgb, weights), 0.001);
                    line = mix(kept, air, 0.2);
                }
                lit = mix(lit, line, fade * float(on_line) / float(covered));
            }
        }
        pixel = mix(sky, lit, float(covered) / 4.0);
    }
    if (!orthographic()) {
        vec3 r = ray(uv);
        float end = min(nearest, 1e6) * length(r);
        vec3 rd = normalize(r);
        // A lantern's globe stands in front of everything; mist adds its glow.
        vec4 glow = loom_glow(vec2(q) + 0.5, rd, end);
        pixel = glow.w > 0.5 ? glow.rgb : pixel + glow.rgb;
        if (post.water.z > 0.5) {
            pixel = under_water(pixel, rd, end);
        } else {
            vec4 drop = precipitation(rd, end);
            pixel = mix(pixel, drop.rgb, drop.w);
        }
    }
    pixel = readout(sliders(pixel, gl_FragCoord.xy), gl_FragCoord.xy);
    colour = vec4(pixel, 1.0);
}
#endif
