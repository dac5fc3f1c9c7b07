
// Winter tint.

vec3 frost_tint(vec3 colour, float winter, float exposure) {
    vec3 cold = colour * vec3(0.86, 0.98, 1.08);
    return mix(colour, mix(cold, vec3(0.58, 0.70, 0.79), 0.12 * exposure), winter);
}

// Water stays unfrosted: only colours that read as land take the tint.
vec3 overview_frost(vec3 colour) {
    float land = (colour.g >= 0.9 * colour.b && colour.r >= 0.65 * colour.b) ? 1.0 : 0.0;
    return frost_tint(colour, frame.season.w * land, 0.55);
}
