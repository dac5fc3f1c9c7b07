
// The planet zoom's curvature for camera-relative points. With the zoom off (frame.globe.x is
// 0) both leave the flat world as it is.

// Keeps a point's distance along the ground from the point under the camera and its height
// above sea level. Written with the half-angle sine so that points near the camera do not
// move in 32-bit arithmetic.
vec3 bend(vec3 rel) {
    float r = frame.globe.x;
    float d = length(rel.xz);
    if (r <= 0.0 || d < 1e-3) return rel;
    float h = rel.y + frame.globe.y;
    float theta = d / r;
    float s = sin(theta / 2.0);
    float k = (r + h) / r * sin(theta) / theta;
    return vec3(rel.x * k, rel.y - 2.0 * (r + h) * s * s, rel.z * k);
}

vec3 ground_up(vec3 rel) {
    float r = frame.globe.x;
    if (r <= 0.0) return vec3(0.0, 1.0, 0.0);
    return normalize(rel + vec3(0.0, r + frame.globe.y, 0.0));
}
