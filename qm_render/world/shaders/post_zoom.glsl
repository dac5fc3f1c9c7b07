
// The planet zoom in the post pass: above the air the sky thins into space.
vec3 space_sky(vec3 d, vec3 sky) {
    float o = post.orbit.x;
    if (o <= 0.0) return sky;
    return mix(sky, vec3(0.004, 0.005, 0.012) + vec3(0.9, 0.92, 1.0) * star(d), o);
}
