// The single-precision sine, cosine and arc tangent must give the world server's bits, so
// they follow musl libc 1.2.3 (MIT licence) step for step, whose kernels come from FreeBSD's
// msun, with this notice:
//
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this software is freely granted,
//   provided that this notice is preserved.

#include "qm_move/trig.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "qm_core/result.hpp"

namespace qm::move {
namespace {

// The kernels work in double and round once to float; the reduced argument lies in
// [-pi/4, pi/4].
float sin_kernel(double x) {
    constexpr double S1 = -0x15555554cbac77.0p-55;
    constexpr double S2 = 0x111110896efbb2.0p-59;
    constexpr double S3 = -0x1a00f9e2cae774.0p-65;
    constexpr double S4 = 0x16cd878c3b46a7.0p-71;
    const double z = x * x;
    const double w = z * z;
    const double r = S3 + z * S4;
    const double s = z * x;
    // An odd polynomial: x + S1 x^3 + S2 x^5 + S3 x^7 + S4 x^9. The grouping is part of the
    // result, since floating-point addition is not associative and regrouping can change the last
    // bit.
    return static_cast<float>((x + s * (S1 + z * S2)) + s * w * r);
}

float cos_kernel(double x) {
    constexpr double C0 = -0x1ffffffd0c5e81.0p-54;
    constexpr double C1 = 0x155553e1053a42.0p-57;
    constexpr double C2 = -0x16c087e80f1e27.0p-62;
    constexpr double C3 = 0x199342e0ee5069.0p-68;
    const double z = x * x;
    const double w = z * z;
    const double r = C2 + z * C3;
    // The even counterpart, 1 + C0 x^2 + C1 x^4 + C2 x^6 + C3 x^8, with the same need to keep the
    // grouping.
    return static_cast<float>(((1.0 + z * C0) + w * C1) + (w * z) * r);
}

// x minus the nearest multiple n of pi/2, for |x| below 2^28 * pi/2; returns n.
int reduce_half_pi(float x, double& y) {
    // Adding 1.5 * 2^52 brings the sum to where doubles are 1 apart, so the fraction is rounded
    // away; subtracting it again leaves the integer.
    constexpr double toint = 1.5 / 0x1p-52;
    constexpr double pio4 = 0x1.921fb6p-1;
    constexpr double invpio2 = 6.36619772367581382433e-01;
    // pi/2 in two parts. The first has 25 significant bits, so its product with an integer up to
    // 2^28 is exact in double; the second supplies the rest.
    constexpr double pio2_1 = 1.57079631090164184570e+00;
    constexpr double pio2_1t = 1.58932547735281966916e-08;
    // With the sign masked off, bit patterns order like magnitudes. NaN and infinity lie above
    // this bound, so sin_cos must return for them before calling here.
    check((std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) < 0x4dc90fdbu,
          "sine argument within the reduced range");
    // volatile keeps the rounding to an integer from being folded away.
    volatile double shifted = static_cast<double>(x) * invpio2 + toint;
    double fn = shifted - toint;
    int n = static_cast<int>(fn);
    // For x = 10, 10 * 2/pi is 6.37, so n = 6 and y = 10 - 6 * pi/2 = 0.5752.
    y = static_cast<double>(x) - fn * pio2_1 - fn * pio2_1t;
    // A directed rounding mode can pick the neighbouring multiple. y is then recomputed from x, so
    // no error builds up from the first attempt.
    if (y < -pio4) {
        n--;
        fn--;
        y = static_cast<double>(x) - fn * pio2_1 - fn * pio2_1t;
    } else if (y > pio4) {
        n++;
        fn++;
        y = static_cast<double>(x) - fn * pio2_1 - fn * pio2_1t;
    }
    return n;
}

float atan_f(float x) {
    // atan of 0.5, 1, 1.5 and infinity, the centres of the four reduced ranges; atanlo holds what
    // rounding to float cut off.
    static constexpr float atanhi[] = {
        std::bit_cast<float>(0x3eed6338u), std::bit_cast<float>(0x3f490fdau),
        std::bit_cast<float>(0x3f7b985eu), std::bit_cast<float>(0x3fc90fdau)};
    static constexpr float atanlo[] = {
        std::bit_cast<float>(0x31ac3769u), std::bit_cast<float>(0x33222168u),
        std::bit_cast<float>(0x33140fb4u), std::bit_cast<float>(0x33a22168u)};
    static constexpr float aT[] = {3.3333328366e-01f, -1.9999158382e-01f, 1.4253635705e-01f,
                                   -1.0648017377e-01f, 6.1687607318e-02f};
    std::uint32_t ix = std::bit_cast<std::uint32_t>(x);
    const bool sign = (ix >> 31) != 0;
    ix &= 0x7fffffffu;
    int id = 0;
    if (ix >= 0x4c800000u) {  // |x| >= 2^26
        if (std::isnan(x)) return x;
        // The tiny term is far too small to change the sum; the result is pi/2 with the sign of x.
        const float z = atanhi[3] + 0x1p-120f;
        return sign ? -z : z;
    }
    if (ix < 0x3ee00000u) {              // |x| < 0.4375
        // Here x^3 / 3 is less than half a unit in the last place, so x is its own arc tangent; a
        // negative zero is kept.
        if (ix < 0x39800000u) return x;  // |x| < 2^-12
        id = -1;
    } else {
        x = std::fabs(x);
        if (ix < 0x3f980000u) {      // |x| < 1.1875
            if (ix < 0x3f300000u) {  // 7/16 <= |x| < 11/16
                id = 0;
                // x becomes (x - c) / (1 + c x), whose arc tangent is atan(x) - atan(c). For x =
                // 0.6 and c = 0.5 that is 0.0769, and 0.4636 + 0.0768 = 0.5404.
                x = (2.0f * x - 1.0f) / (2.0f + x);
            } else {  // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0f) / (x + 1.0f);
            }
        } else if (ix < 0x401c0000u) {  // |x| < 2.4375
            id = 2;
            x = (x - 1.5f) / (1.0f + 1.5f * x);
        } else {  // 2.4375 <= |x| < 2^26
            id = 3;
            x = -1.0f / x;
        }
    }
    float z = x * x;
    const float w = z * z;
    const float s1 = z * (aT[0] + w * (aT[2] + w * aT[4]));
    const float s2 = w * (aT[1] + w * aT[3]);
    // This range never took the absolute value, so x still carries its sign.
    if (id < 0) return x - x * (s1 + s2);
    // The small terms are combined before the large table value joins, which keeps their low bits.
    z = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
    return sign ? -z : z;
}

}  // namespace

SinCos sin_cos(float x) {
    constexpr double s1pio2 = 1 * 1.57079632679489661923;
    constexpr double s2pio2 = 2 * 1.57079632679489661923;
    constexpr double s3pio2 = 3 * 1.57079632679489661923;
    constexpr double s4pio2 = 4 * 1.57079632679489661923;
    std::uint32_t ix = std::bit_cast<std::uint32_t>(x);
    const bool sign = (ix >> 31) != 0;
    ix &= 0x7fffffffu;
    const double d = x;

    if (ix <= 0x3f490fdau) {                     // |x| ~<= pi/4
        // 1 - x^2 / 2 rounds to 1 in this range, and returning x keeps a negative zero.
        if (ix < 0x39800000u) return {x, 1.0f};  // |x| < 2^-12
        return {sin_kernel(d), cos_kernel(d)};
    }
    if (ix <= 0x407b53d1u) {      // |x| ~<= 5pi/4
        if (ix <= 0x4016cbe3u) {  // |x| ~<= 3pi/4
            if (sign) return {-cos_kernel(d + s1pio2), sin_kernel(d + s1pio2)};
            // Near pi/2 sine and cosine trade places. For x = 2 the argument is -0.4292, giving
            // sine 0.9093 and cosine -0.4161.
            return {cos_kernel(s1pio2 - d), sin_kernel(s1pio2 - d)};
        }
        // Half a turn away both results change sign, whichever side x lies on.
        const double r = sign ? d + s2pio2 : d - s2pio2;
        return {-sin_kernel(r), -cos_kernel(r)};
    }
    if (ix <= 0x40e231d5u) {      // |x| ~<= 9pi/4
        if (ix <= 0x40afeddfu) {  // |x| ~<= 7pi/4
            if (sign) return {cos_kernel(d + s3pio2), -sin_kernel(d + s3pio2)};
            return {-cos_kernel(d - s3pio2), sin_kernel(d - s3pio2)};
        }
        const double r = sign ? d + s4pio2 : d - s4pio2;
        return {sin_kernel(r), cos_kernel(r)};
    }
    // x - x is NaN for both kinds of input.
    if (ix >= 0x7f800000u) return {x - x, x - x};  // NaN or infinity

    double y = 0.0;
    const int n = reduce_half_pi(x, y);
    const float s = sin_kernel(y);
    const float c = cos_kernel(y);
    // n counts quarter turns, and the low two bits also work for negative n: -1 & 3 is 3. With x =
    // 10, n = 6 selects case 2, so the sine is -sin(0.5752) = -0.5440.
    switch (n & 3) {
        case 0:
            return {s, c};
        case 1:
            return {c, -s};
        case 2:
            return {-s, -c};
        default:
            return {-c, s};
    }
}

float atan2(float y, float x) {
    constexpr float pi = 3.1415927410e+00f;
    constexpr float pi_lo = -8.7422776573e-08f;
    if (std::isnan(x) || std::isnan(y)) return x + y;
    std::uint32_t ix = std::bit_cast<std::uint32_t>(x);
    std::uint32_t iy = std::bit_cast<std::uint32_t>(y);
    if (ix == 0x3f800000u) return atan_f(y);                   // x = 1
    const unsigned m = ((iy >> 31) & 1u) | ((ix >> 30) & 2u);  // 2 * sign(x) + sign(y)
    ix &= 0x7fffffffu;
    iy &= 0x7fffffffu;

    // Sign bits decide here, so zeros count: y = -0 gives -0 for positive x and -pi for negative
    // x, including x = -0.
    if (iy == 0) {
        switch (m) {
            case 0:
            case 1:
                return y;
            case 2:
                return pi;
            default:
                return -pi;
        }
    }
    // y is nonzero by now, so the angle is a quarter turn with the sign of y.
    if (ix == 0) return (m & 1u) ? -pi / 2 : pi / 2;
    if (ix == 0x7f800000u) {
        if (iy == 0x7f800000u) {
            switch (m) {
                case 0:
                    return pi / 4;
                case 1:
                    return -pi / 4;
                case 2:
                    return 3 * pi / 4;
                default:
                    return -3 * pi / 4;
            }
        }
        switch (m) {
            case 0:
                return 0.0f;
            case 1:
                return -0.0f;
            case 2:
                return pi;
            default:
                return -pi;
        }
    }
    // |y/x| > 2^26
    if (ix + (26u << 23) < iy || iy == 0x7f800000u) return (m & 1u) ? -pi / 2 : pi / 2;

    float z = 0.0f;
    // 26u << 23 adds 26 to the exponent field, scaling by 2^26. Infinities have been handled
    // above, so the sum cannot wrap.
    if ((m & 2u) && iy + (26u << 23) < ix) {  // |y/x| < 2^-26 with x < 0
        z = 0.0f;
    } else {
        z = atan_f(std::fabs(y / x));
    }
    // z is the angle for |y/x|; m moves it to its quadrant. For y = 1 and x = -1, z is 0.7854 and
    // case 2 gives 2.3562. The float pi is slightly too large, and pi_lo makes up for that.
    switch (m) {
        case 0:
            return z;
        case 1:
            return -z;
        case 2:
            return pi - (z - pi_lo);
        default:
            return (z - pi_lo) - pi;
    }
}

}  // namespace qm::move
