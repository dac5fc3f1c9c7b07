/* Prints what musl's single-precision sincosf and atan2f give for the inputs the movement
 * model's tables and tests use, so that our own routines can be compared with them line by
 * line. Built with musl-gcc, -O2 -ffp-contract=off -fno-builtin, static.
 *
 *   table heading HASH        FNV-1a over the 65536 heading entries (sin bits, then cos bits)
 *   table pitch HASH          the same over the pitch entries
 *   atan2grid HASH            FNV-1a over atan2f(i / 37, j / 53) for i, j in -200..200
 *   heading K SIN COS         one heading entry; floats as their bits in hex
 *   pitch P SIN COS           one pitch entry (P signed)
 *   atan2 Y X RESULT
 *   sincos X SIN COS          arguments past 9 pi / 4, which need the general reduction
 */
#define _GNU_SOURCE
#include <inttypes.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static uint32_t bits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

static float from_bits(uint32_t u) {
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

static uint64_t fnv(uint64_t h, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        h ^= (word >> (8 * i)) & 0xffu;
        h *= 1099511628211ull;
    }
    return h;
}

/* The f32 nearest 2 pi / 65536 and the f32 nearest (pi / 2) / 32767. */
static const float kHeadingUnit = 9.58738019107841e-05f;
static const float kPitchUnit = 4.79383634228725e-05f;

static void heading_entry(uint32_t k, float* s, float* c) {
    sincosf((float)k * kHeadingUnit, s, c);
}

static void pitch_entry(uint32_t i, float* s, float* c) {
    sincosf((float)(int16_t)(uint16_t)i * kPitchUnit, s, c);
}

int main(void) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t k = 0; k < 65536; ++k) {
        float s, c;
        heading_entry(k, &s, &c);
        h = fnv(fnv(h, bits(s)), bits(c));
    }
    printf("table heading %016" PRIx64 "\n", h);

    h = 1469598103934665603ull;
    for (uint32_t i = 0; i < 65536; ++i) {
        float s, c;
        pitch_entry(i, &s, &c);
        h = fnv(fnv(h, bits(s)), bits(c));
    }
    printf("table pitch %016" PRIx64 "\n", h);

    h = 1469598103934665603ull;
    for (int i = -200; i <= 200; ++i) {
        for (int j = -200; j <= 200; ++j) {
            const float y = (float)i / 37.0f;
            const float x = (float)j / 53.0f;
            h = fnv(h, bits(atan2f(y, x)));
        }
    }
    printf("atan2grid %016" PRIx64 "\n", h);

    static const uint32_t headings[] = {0, 1, 8192, 16384, 32768, 49152, 65535, 12345};
    for (size_t i = 0; i < sizeof headings / sizeof headings[0]; ++i) {
        float s, c;
        heading_entry(headings[i], &s, &c);
        printf("heading %u %08x %08x\n", headings[i], bits(s), bits(c));
    }
    static const int pitches[] = {32767, -32767, -32768, 1, -1, 16000};
    for (size_t i = 0; i < sizeof pitches / sizeof pitches[0]; ++i) {
        float s, c;
        pitch_entry((uint32_t)(uint16_t)pitches[i], &s, &c);
        printf("pitch %d %08x %08x\n", pitches[i], bits(s), bits(c));
    }

    static const uint32_t pairs[][2] = {
        {0x3f800000, 0x00000000}, {0x00000000, 0x3f800000}, {0xbf800000, 0x00000000},
        {0x00000000, 0xbf800000}, {0x3f800000, 0x3f800000}, {0xbf800000, 0xbf800000},
        {0x3e99999a, 0xbf333333}, {0xbe800000, 0x3f666666}, {0x0da24260, 0x3f800000},
        {0xbf800000, 0x0da24260}, {0x3f000000, 0x40000000}, {0x40400000, 0xbdcccccd},
        {0x80000000, 0xbf800000}, {0x00000000, 0x00000000}, {0x7f800000, 0xff800000},
        {0x7fc00000, 0x3f800000}};
    for (size_t i = 0; i < sizeof pairs / sizeof pairs[0]; ++i) {
        const float r = atan2f(from_bits(pairs[i][0]), from_bits(pairs[i][1]));
        printf("atan2 %08x %08x %08x\n", pairs[i][0], pairs[i][1], bits(r));
    }

    /* 10, 100, 1e4, 2^20, the largest float below 2^28 * pi / 2, and their negatives. */
    static const uint32_t arguments[] = {0x41200000, 0x42c80000, 0x461c4000, 0x49800000,
                                         0x4dc90fda, 0xc1200000, 0xc2c80000, 0xc61c4000,
                                         0xc9800000, 0xcdc90fda};
    for (size_t i = 0; i < sizeof arguments / sizeof arguments[0]; ++i) {
        float s, c;
        sincosf(from_bits(arguments[i]), &s, &c);
        printf("sincos %08x %08x %08x\n", arguments[i], bits(s), bits(c));
    }
    return 0;
}
