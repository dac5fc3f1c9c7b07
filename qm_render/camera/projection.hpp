#pragma once

// Views, 4 x 4 matrices and frustum planes. The world is drawn camera-relative: positions are
// made relative to the eye in f64 before they reach the GPU, so a view's matrix holds the
// projection and the view rotation but no translation. Clip space uses reversed depth: 1 at
// the near plane, falling toward 0 with distance.

#include <array>
#include <cstdint>
#include <variant>

namespace qm {

// Sixteen floats, column by column; they act on column vectors (M * p).
using Mat4 = std::array<float, 16>;
using Vec4 = std::array<float, 4>;
using Vec3 = std::array<float, 3>;
using DVec3 = std::array<double, 3>;

inline constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Perspective {
    friend bool operator==(const Perspective&, const Perspective&) = default;
};

struct Orthographic {
    float scale = 1.0f;  // half height in metres
    float near = 0.0f;
    float far = 1.0f;
    friend bool operator==(const Orthographic&, const Orthographic&) = default;
};

using ViewKind = std::variant<Perspective, Orthographic>;

inline constexpr float kWorldFovY = 1.0471976f;  // 60 degrees
inline constexpr float kWorldNear = 0.1f;

struct CameraView {
    ViewKind kind = Perspective{};
    DVec3 eye{};
    double yaw = 0.0;    // 0 looks along +x, pi/2 along +z
    double pitch = 0.0;  // positive looks up
    std::array<float, 2> shift{};  // of the perspective image centre, normalised device units
    float fov_y = kWorldFovY;
    float near = kWorldNear;
    float cut_fade = 0.0f;
    std::uint8_t cut_style = 0;
    friend bool operator==(const CameraView&, const CameraView&) = default;
};

// The unit axes of a view: forward, the picture's right and its up.
struct ViewBasis {
    DVec3 forward{};
    DVec3 right{};
    DVec3 up{};
};

// Straight up or down, where up x forward vanishes, right is the yaw's own right
// (sin yaw, 0, -cos yaw): the fallback (0, 1, 0) would make up zero and the matrix singular.
ViewBasis view_basis(double yaw, double pitch);

struct Frustum {
    // left, right, bottom, top, near; a point is inside a plane when a x + b y + c z + d >= 0.
    std::array<Vec4, 5> planes{};

    static Frustum from_matrix(const Mat4& m);
    bool intersects_box(const Vec3& min, const Vec3& max) const;
};

namespace mat4 {

Mat4 mul(const Mat4& a, const Mat4& b);
Vec4 transform(const Mat4& m, const Vec4& v);
// A right-handed look-at view matrix with translation.
Mat4 look_basis(const Vec3& eye, const Vec3& target, const Vec3& up);
inline float at(const Mat4& m, int row, int column) { return m[column * 4 + row]; }

}  // namespace mat4

struct Projection {
    // Projection times view rotation, for camera-relative points; aspect is width / height.
    static Mat4 matrix(const CameraView& view, float aspect);
};

}  // namespace qm
