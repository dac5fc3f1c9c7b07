
// The Loom in the post pass, after its shared functions: lantern globes along the view ray
// and the glowing mist round lanterns and misty lights. Only the glows whose box on screen
// holds the pixel are looked at.

vec4 loom_glow(vec2 pixel, vec3 rd, float end) {
    uint count = min(uint(post.loom.x), 32u);
    uint mask = 0u;
    for (uint g = 0u; g < count; ++g) {
        vec4 r = post.glow_rects[g];
        if (pixel.x >= r.x && pixel.y >= r.y && pixel.x <= r.z && pixel.y <= r.w) mask |= 1u << g;
    }
    if (mask == 0u) return vec4(0.0);
    float sun = post.loom.y;
    float moon = post.loom.z;

    // The nearest globe hides what lies behind it.
    float stop = end;
    int globe = -1;
    for (uint g = 0u; g < count; ++g) {
        if ((mask & (1u << g)) == 0u) continue;
        uint i = uint(post.glows[g].x);
        if (loom_kind(lights[2u * i + 1u].w) != 1u) continue;
        vec3 centre = lights[2u * i].xyz;
        float b = dot(rd, centre);
        float disc = b * b - dot(centre, centre) + LOOM_GLOBE * LOOM_GLOBE;
        if (disc <= 0.0) continue;
        float t = b - sqrt(disc);
        if (t > 0.0 && t < stop) {
            stop = t;
            globe = int(i);
        }
    }
    vec3 glass = vec3(0.0);
    if (globe >= 0) {
        uint i = uint(globe);
        vec3 centre = lights[2u * i].xyz;
        vec4 colour = lights[2u * i + 1u];
        vec3 n = normalize(rd * stop - centre);
        glass = colour.rgb * (dot(n, -rd) > 0.5 ? 0.9 : 0.7);
        float shown = loom_shown(max(colour.r, max(colour.g, colour.b)), 0.0, sun);
        vec2 flat_point = loom_sphere(n);
        if (moon >= 0.0 && shown > 0.0 && loom_lines(flat_point, loom_seed(colour.w), moon, 1.8))
            glass = mix(glass, loom_colour(length(flat_point) / 3.2), shown * (0.6 + 0.4 * moon));
    }

    vec3 sum = vec3(0.0);
    if (moon >= 0.0) {
        for (uint g = 0u; g < count; ++g) {
            float m = post.glows[g].y;
            if ((mask & (1u << g)) == 0u || m <= 0.0) continue;
            uint i = uint(post.glows[g].x);
            vec4 centre = lights[2u * i];
            float packed = lights[2u * i + 1u].w;
            float b = dot(rd, centre.xyz);
            float disc = b * b - dot(centre.xyz, centre.xyz) + m * m;
            if (disc <= 0.0) continue;
            float s = sqrt(disc);
            float t0 = clamp(b - s, 0.0, stop);
            float t1 = clamp(b + s, 0.0, stop);
            if (t1 <= t0) continue;
            float step_length = (t1 - t0) / 24.0;
            bool campfire = loom_kind(packed) == 0u;
            float seed = loom_seed(packed);
            for (int k = 0; k < 24; ++k) {
                vec3 x = rd * (t0 + (float(k) + 0.5) * step_length);
                vec3 d = x - centre.xyz;
                float density = max(1.0 - length(d) / m, 0.0);
                density *= density;
                if (density <= 0.0) continue;
                vec3 pick = loom_pick(x, post.grid);
                if (pick.x <= 0.0 || uint(pick.z) != i) continue;
                float shown = loom_shown(pick.x, pick.y, sun);
                if (shown <= 0.0) continue;
                vec2 p;
                float fade = 1.0;
                if (campfire) {
                    // Columns of light over the mandala.
                    p = d.xz / LOOM_CELL;
                    fade = smoothstep(1.0, 0.65, length(d.xz) / (centre.w * LOOM_REACH));
                } else {
                    // Beams from the globe.
                    p = loom_sphere(normalize(d));
                }
                vec4 cell = loom_cell(p);
                float inner = smoothstep(0.866, 0.55, hex_measure(cell.xy));
                float lit = inner * (loom_ornate(cell, seed, moon) ? 1.0 : 0.15);
                sum += loom_colour(length(d) / m) * density * shown * fade * lit * step_length;
            }
        }
    }
    float strength = 0.06 + 0.14 * moon;
    if (globe >= 0) return vec4(glass + sum * strength, 1.0);
    return vec4(sum * strength, 0.0);
}
