#pragma once

// The single-precision sine, cosine and arctangent of the movement model. The server steps
// with the same routines, so their results must match it bit for bit; nothing else in the
// model may call the C library's trigonometry.

namespace qm::move {

struct SinCos {
    float sin = 0.0f;
    float cos = 0.0f;
};

// Sine and cosine of x. Arguments up to 2^28 * pi/2 in magnitude, infinities and NaN; the
// tables never pass anything larger, and a larger argument stops the program.
SinCos sin_cos(float x);

// The angle of (x, y) in (-pi, pi].
float atan2(float y, float x);

}  // namespace qm::move
