/*
 * Holds the GLSL that draws the interface's instances and wraps it in a module descriptor. The
 * vertex stage expands an instance into a quad around its shape and passes the instance on
 * unchanged. The fragment stage branches on style.x, which also decides what rect, style and uv
 * mean. Most branches yield a distance in pixels, negative inside the shape, which shared code at
 * the end turns into an antialiased edge and, where style.w asks for it, a fade near quiet
 * rectangles. Glyphs, soft shadows and flat paper write their colour and return before that.
 */
#include "qm_render/front/shader.hpp"

namespace qm::front {

namespace {

// Kinds are compared exactly: style.x holds small whole numbers written by the CPU.
constexpr std::string_view kFrontGlsl = R"(#version 450

layout(set = 0, binding = 0) uniform Frame {
    vec4 viewport;   // width, height, 1, number of quiet rectangles
    vec4 motion;     // backdrop clock, hue phase, single pass, day palette
    vec4 quiet[32];  // rectangles around bare text
    vec4 field;      // the live-sky field, corners rounded by 8
    vec4 universe;   // live sky, interface opacity, 0, 0
} frame;
layout(set = 0, binding = 1) uniform texture2D glyphs;
layout(set = 0, binding = 2) uniform sampler glyph_sampler;
layout(set = 0, binding = 3) uniform texture2D pictures;

#ifdef QM_VERTEX
layout(location = 0) in vec4 rect;
layout(location = 1) in vec4 color;
layout(location = 2) in vec4 secondary;
layout(location = 3) in vec4 style;
layout(location = 4) in vec4 uv;

layout(location = 0) out vec2 v_pixel;
layout(location = 1) flat out vec4 v_rect;
layout(location = 2) flat out vec4 v_color;
layout(location = 3) flat out vec4 v_secondary;
layout(location = 4) flat out vec4 v_style;
layout(location = 5) flat out vec4 v_uv;

// The quad is grown only by the antialiasing margin, or by what a stroke, a shadow or a
// joined box needs.
vec4 quad_bounds() {
    float kind = style.x;
    if (kind == 0.0 || kind == 7.0) return rect;
    if (kind == 4.0) {
        float pad = style.z * 0.5 + 1.5;
        return vec4(min(rect.xy, rect.zw) - pad, abs(rect.zw - rect.xy) + 2.0 * pad);
    }
    if (kind == 11.0) {
        float pad = max(style.z * 1.5, 1.5);
        return vec4(rect.xy - pad, rect.zw + 2.0 * pad);
    }
    if (kind == 15.0) {
        vec2 lo = min(rect.xy, uv.xy) - 1.5;
        vec2 hi = max(rect.xy + rect.zw, uv.xy + uv.zw) + 1.5;
        return vec4(lo, hi - lo);
    }
    if (kind == 16.0) {
        vec2 lo = min(min(rect.xy, rect.zw), min(uv.xy, uv.zw)) - 1.5;
        vec2 hi = max(max(rect.xy, rect.zw), max(uv.xy, uv.zw)) + 1.5;
        return vec4(lo, hi - lo);
    }
    return vec4(rect.xy - 1.5, rect.zw + 3.0);
}

void vertex() {
    const vec2 corners[6] = vec2[](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
                                   vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(1.0, 1.0));
    vec4 bounds = quad_bounds();
    vec2 pixel = bounds.xy + corners[gl_VertexIndex] * bounds.zw;
    gl_Position = vec4(pixel.x / frame.viewport.x * 2.0 - 1.0, 1.0 - pixel.y / frame.viewport.y * 2.0, 0.0, 1.0);
    v_pixel = pixel;
    v_rect = rect;
    v_color = color;
    v_secondary = secondary;
    v_style = style;
    v_uv = uv;
}
#endif

#ifdef QM_FRAGMENT
layout(location = 0) in vec2 v_pixel;
layout(location = 1) flat in vec4 v_rect;
layout(location = 2) flat in vec4 v_color;
layout(location = 3) flat in vec4 v_secondary;
layout(location = 4) flat in vec4 v_style;
layout(location = 5) flat in vec4 v_uv;

layout(location = 0) out vec4 out_colour;

vec3 srgb_to_linear(vec3 c) {
    vec3 low = c / 12.92;
    vec3 high = pow((max(c, vec3(0.04045)) + 0.055) / 1.055, vec3(2.4));
    return mix(low, high, greaterThan(c, vec3(0.04045)));
}

// The remainder that keeps the sign of x, unlike GLSL's floored mod.
float trem(float x, float y) {
    return x - y * trunc(x / y);
}

float hash21(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453123);
}

// Warp, weft and tooth of woven paper, at most about 1.3 percent added to an sRGB colour.
vec3 papyrus_grain(vec2 pixel, float dark) {
    vec2 warp_cell = floor(vec2(pixel.x * 0.055, pixel.y * 0.62));
    vec2 weft_cell = floor(vec2(pixel.x * 0.62, pixel.y * 0.055));
    vec2 tooth_cell = floor(pixel * 0.5);
    float warp = hash21(warp_cell) - 0.5;
    float weft = hash21(weft_cell + vec2(37.0, 19.0)) - 0.5;
    float tooth = hash21(tooth_cell + vec2(91.0, 53.0)) - 0.5;
    float weave = 0.45 * warp + 0.45 * weft + 0.25 * tooth;
    if (dark > 0.5) {
        float fleck = hash21(warp_cell + vec2(11.0, 73.0)) > 0.94 ? 0.012 : 0.0;
        return vec3(0.014 * weave + fleck, 0.014 * weave + 0.8 * fleck, 0.018 * weave);
    }
    return vec3(0.016 * weave, 0.017 * weave, 0.020 * weave);
}

// Fading shapes vanish over a quiet rectangle and are back at full strength 16 pixels away.
float quiet_factor(vec2 pixel) {
    float value = 1.0;
    int count = int(clamp(frame.viewport.w, 0.0, 32.0));
    for (int i = 0; i < 32; ++i) {
        if (i >= count) break;
        vec4 r = frame.quiet[i];
        vec2 outside = max(max(r.xy - pixel, pixel - r.xy - r.zw), vec2(0.0));
        value = min(value, smoothstep(0.0, 16.0, length(outside)));
    }
    return value;
}

// Distance to the field's box grown inwards by the corner radius; the field holds the
// pixels where it is at most 8.
float field_distance(vec2 pixel) {
    vec2 q = abs(pixel - frame.field.xy - frame.field.zw / 2.0) - frame.field.zw / 2.0 + 8.0;
    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0);
}

float chamfer_rect(vec2 pixel, vec4 r, float chamfer) {
    vec2 hs = r.zw / 2.0;
    vec2 p = abs(pixel - r.xy - hs);
    float box = max(p.x - hs.x, p.y - hs.y);
    if (chamfer <= 0.01) return box;
    float c = min(chamfer, min(hs.x, hs.y));
    return max(box, (p.x + p.y - (hs.x + hs.y - c)) * 0.70710678);
}

float rounded_rect(vec2 pixel, vec4 r, float radius) {
    vec2 hs = r.zw / 2.0;
    float rr = clamp(radius, 0.0, min(hs.x, hs.y));
    vec2 d = abs(pixel - r.xy - hs) - hs + rr;
    return length(max(d, vec2(0.0))) + min(max(d.x, d.y), 0.0) - rr;
}

// Clockwise arc length along the rounded outline, from where the top edge leaves the
// top-left corner.
float rounded_perimeter(vec2 pixel, vec4 r, float radius) {
    float w = r.z;
    float h = r.w;
    float rr = clamp(radius, 0.0, min(w, h) / 2.0);
    vec2 p = pixel - r.xy;
    float x = clamp(p.x, rr, w - rr);
    float y = clamp(p.y, rr, h - rr);
    float H = w - 2.0 * rr;
    float V = h - 2.0 * rr;
    float A = 1.570796327 * rr;
    vec2 d = p - vec2(x, y);
    float theta = atan(d.y, d.x);
    if (p.x < rr && p.y < rr) return 2.0 * H + 2.0 * V + 3.0 * A + (theta + 3.141592654) * rr;
    if (p.x > w - rr && p.y < rr) return H + (theta + 1.570796327) * rr;
    if (p.x > w - rr && p.y > h - rr) return H + V + A + theta * rr;
    if (p.x < rr && p.y > h - rr) return 2.0 * H + V + 2.0 * A + (theta - 1.570796327) * rr;
    float ex = min(p.x, w - p.x);
    float ey = min(p.y, h - p.y);
    if (p.y < h / 2.0 && ey <= ex) return x - rr;
    if (p.x > w / 2.0 && ex < ey) return H + A + y - rr;
    if (ey <= ex) return H + V + 2.0 * A + w - rr - x;
    return 2.0 * H + V + 3.0 * A + h - rr - y;
}

// The Gaussian tail of a blurred edge, blur being twice the standard deviation (the
// Abramowitz-Stegun approximation of erfc).
float shadow_coverage(float distance_px, float blur) {
    float z = distance_px / max(blur * 0.707106781, 0.001);
    float t = 1.0 / (1.0 + 0.3275911 * abs(z));
    float tail = (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t + 0.254829592) *
                 t * exp(-z * z);
    return z >= 0.0 ? tail / 2.0 : 1.0 - tail / 2.0;
}

vec2 turned(vec2 p, float angle) {
    float c = cos(angle);
    float s = sin(angle);
    return vec2(p.x * c - p.y * s, p.x * s + p.y * c);
}

// Distance to a regular polygon in the body's unit square, vertices on the unit circle.
float regular_polygon_sd(vec2 p, float sides, float turn) {
    vec2 pr = turned(p, turn);
    // atan(0, 0) is undefined; at the centre the angle does not matter.
    float angle = (pr.x == 0.0 && pr.y == 0.0) ? 0.0 : atan(pr.y, pr.x);
    float sector = 6.2831853 / sides;
    float hs = sector / 2.0;
    float local_angle = trem(trem(angle, sector) + sector, sector) - hs;
    return length(pr) * cos(local_angle) - cos(hs);
}

float cross2(vec2 a, vec2 b) {
    return a.x * b.y - a.y * b.x;
}

void fragment() {
    vec2 pixel = v_pixel;
    vec4 rect = v_rect;
    vec4 color = v_color;
    vec4 secondary = v_secondary;
    vec4 style = v_style;
    vec4 uv = v_uv;
    float kind = style.x;

    // The paper around the live-sky field: never antialiased, never faded.
    if (kind == 14.0) {
        if (field_distance(pixel) <= 8.0) discard;
        out_colour = vec4(srgb_to_linear(color.rgb), color.a);
        return;
    }
    bool fades = style.w > 0.5;
    // Fading shapes of the live sky stay inside the field.
    if (frame.universe.x > 0.5 && fades && field_distance(pixel) > 8.0) discard;

    vec2 centre = rect.xy + rect.zw / 2.0;
    vec2 hs = max(rect.zw / 2.0, vec2(0.001));
    vec2 q = (pixel - centre) / hs;
    vec4 colour = color;
    float sd = -1.0;

    if (kind == 0.0) {
        out_colour = vec4(srgb_to_linear(clamp(color.rgb + papyrus_grain(pixel, uv.x), 0.0, 1.0)), color.a);
        return;
    } else if (kind == 1.0 || kind == 8.0 || kind == 9.0) {
        float chamfer = min(style.y, min(rect.z, rect.w) / 2.0);
        sd = chamfer_rect(pixel, rect, chamfer);
        vec4 fill = color;
        if (kind == 1.0 && uv.y > 0.5) fill.rgb = clamp(fill.rgb + papyrus_grain(pixel, uv.x), 0.0, 1.0);
        float z = style.z;
        if (kind == 1.0 && z > 0.0) {
            colour = mix(fill, secondary, smoothstep(-z - 0.5, -z + 0.5, sd));
        } else {
            colour = fill;
        }
    } else if (kind == 10.0) {
        sd = rounded_rect(pixel, rect, style.y);
        float z = style.z;
        if (z > 0.0) {
            float border = smoothstep(-z - 0.5, -z + 0.5, sd);
            float dash = uv.x;
            float gap = uv.y;
            if (dash > 0.0 && gap > 0.0) {
                float period = dash + gap;
                float phase = trem(rounded_perimeter(pixel, rect, style.y), period);
                float c = abs(phase - dash / 2.0);
                float dash_distance = min(c, period - c) - dash / 2.0;
                border *= 1.0 - smoothstep(-0.5, 0.5, dash_distance);
            }
            colour = mix(color, secondary, border);
        }
    } else if (kind == 15.0) {
        float r = style.y;
        float a = rounded_rect(pixel, rect, min(rect.z, rect.w) / 2.0);
        float b = rounded_rect(pixel, uv, r);
        vec2 lo = min(rect.xy, uv.xy);
        vec2 hi = max(rect.xy + rect.zw, uv.xy + uv.zw);
        float bounds = rounded_rect(pixel, vec4(lo, hi - lo), 0.0);
        vec2 u = max(vec2(r - a, r - b), vec2(0.0));
        float joined = max(r, min(a, b)) - length(u);
        sd = min(min(a, b), max(joined, bounds));
        float z = style.z;
        if (z > 0.0) colour = mix(color, secondary, smoothstep(-z - 0.5, -z + 0.5, sd));
    } else if (kind == 16.0) {
        vec2 c[4] = vec2[](rect.xy, rect.zw, uv.xy, uv.zw);
        float turn = cross2(c[1] - c[0], c[2] - c[0]) >= 0.0 ? 1.0 : -1.0;
        sd = -1e6;
        for (int i = 0; i < 4; ++i) {
            vec2 edge = c[(i + 1) % 4] - c[i];
            float len = length(edge);
            if (len < 0.001) continue;
            sd = max(sd, -turn * cross2(edge, pixel - c[i]) / len);
        }
    } else if (kind == 12.0) {
        float scale = rect.z / 24.0;
        vec2 p = (pixel - centre) / scale;
        vec2 axis = style.yz;
        float tip = dot(p, axis);
        float side = abs(dot(p, vec2(-axis.y, axis.x)));
        sd = max(-tip - 6.0, (12.0 * side + 7.0 * (tip - 6.0)) / length(vec2(12.0, 7.0))) * scale;
    } else if (kind == 13.0) {
        sd = rounded_rect(pixel, rect, style.y);
        vec2 rel = turned((pixel - centre) / rect.zw, style.z) + 0.5;
        vec4 texel = textureLod(sampler2D(pictures, glyph_sampler), uv.xy + rel * uv.zw, 0.0);
        colour = vec4(texel.rgb / max(texel.a, 0.0001), texel.a * color.a);
    } else if (kind == 11.0) {
        float alpha = color.a * shadow_coverage(rounded_rect(pixel, rect, style.y), style.z);
        out_colour = vec4(srgb_to_linear(color.rgb), alpha);
        return;
    } else if (kind == 2.0 || kind == 3.0) {
        sd = (length(q) - 1.0) * min(hs.x, hs.y);
        if (kind == 3.0) sd = abs(sd + style.z / 2.0) - style.z / 2.0;
    } else if (kind == 5.0) {
        float radius = min(hs.x, hs.y);
        sd = regular_polygon_sd(q, max(style.y, 8.0), style.z) * radius;
        vec3 n = normalize(vec3(q, sqrt(max(0.0, 1.0 - dot(q, q)))));
        vec3 l = normalize(vec3(uv.xy, 0.35));
        float nl = dot(n, l);
        vec3 base = color.rgb;
        if (uv.z > 0.5 && nl >= 0.0) {
            float along = dot(q, uv.xy);
            float across = dot(q, vec2(-uv.y, uv.x));
            if (along > -0.10 && along < 0.72 && across > -0.45 && across < 0.48 && along + 0.5 * across > 0.06)
                base = vec3(100.0, 107.0, 53.0) / 255.0;
        }
        vec3 shade;
        if (nl >= 0.45) shade = base;
        else if (nl >= 0.0) shade = 0.78 * base;
        else shade = mix(0.55 * base, vec3(48.0, 62.0, 70.0) / 255.0, 0.45);
        if (secondary.a > 0.5 && nl < -0.05) {
            vec2 c = -0.52 * uv.xy;
            if (abs(q.x - c.x) + abs(q.y - c.y) < 0.28) shade = secondary.rgb;
        }
        float o = max(uv.w, 1.0);
        vec3 outline = frame.motion.w > 0.5 ? vec3(10.0, 26.0, 42.0) / 255.0 : 0.30 * color.rgb;
        colour = vec4(sd > -o ? outline : shade, color.a);
    } else if (kind == 6.0) {
        float radius = min(hs.x, hs.y);
        sd = regular_polygon_sd(q, 12.0, 0.13) * radius;
        colour = vec4(sd > -1.2 ? secondary.rgb : color.rgb, color.a);
    } else if (kind == 4.0) {
        vec2 a = rect.xy;
        vec2 b = rect.zw;
        float width = style.z;
        float len = max(length(b - a), 0.0001);
        if (uv.x > 0.5) {
            vec2 dir = (b - a) / len;
            float along = dot(pixel - a, dir);
            float perp = abs(cross2(pixel - a, dir));
            sd = max(max(-along, along - len), perp - width / 2.0);
        } else {
            float t = clamp(dot(pixel - a, b - a) / (len * len), 0.0, 1.0);
            sd = length(pixel - a - (b - a) * t) - width / 2.0;
        }
    } else if (kind == 7.0) {
        vec2 at = uv.xy + (pixel - rect.xy) / rect.zw * uv.zw;
        float coverage = textureLod(sampler2D(glyphs, glyph_sampler), at, 0.0).r;
        out_colour = vec4(srgb_to_linear(color.rgb), color.a * coverage);
        return;
    }

    float coverage = 1.0 - smoothstep(-0.65, 0.65, sd);
    float alpha = colour.a * coverage;
    if (fades) alpha *= quiet_factor(pixel);
    if (alpha < 0.001) discard;
    out_colour = vec4(srgb_to_linear(colour.rgb), alpha);
}
#endif
)";

}  // namespace

// A new kind needs a branch in the fragment stage and, if it reaches beyond its rect, one in
// quad_bounds. An unknown kind keeps the initial distance of -1 and fills its whole padded quad.
// The usual padding of 1.5 pixels must stay above 0.65, where an edge's coverage reaches zero: a
// pixel exactly on the outline gets 0.5, and one 0.65 outside gets nothing. A line of width 2 is
// padded by 2 * 0.5 + 1.5 = 2.5, since its rect holds only the end points of its axis.
gpu::ShaderModuleDescriptor front_shader() {
    // The label and source are copied into strings, so the descriptor does not depend on the
    // constants. Both stages live in one text, and the code of each is present only when QM_VERTEX
    // or QM_FRAGMENT is defined; the uniform block and bindings above them are shared. GLSL
    // requires the version directive before any other statement, so such a definition has to be
    // inserted after that first line, not put in front of the text. The entry functions are called
    // vertex and fragment instead of main, and the names listed here must stay equal to them and
    // to those the pipeline asks for.
    return {std::string(kFrontShaderLabel),
            std::string(kFrontGlsl),
            {{"vertex", gpu::ShaderStage::vertex}, {"fragment", gpu::ShaderStage::fragment}}};
}

}  // namespace qm::front
