// The figures themselves: one function a kind, each appending its primitives in drawing order
// in the 24-unit box (centre (12, 12), y down). Arcs with the sweep flag set turn clockwise
// on screen.
#include <array>
#include <cmath>
#include <initializer_list>

#include "qm_core/result.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::icons::internal {

namespace {

using front::PathPoint;
using front::SegmentList;
namespace el = front::element;

// Pi / 180, for turning degrees into radians.
constexpr float kDegree = 0.017453292f;

// Gives the figure functions short drawing calls and turns each into elements appended to the
// caller's list. It holds only a reference, so the list must outlive the pen, and it never clears
// what is already there.
class Pen {
public:
    explicit Pen(SegmentList& out) : out_(out) {}

    void line(float x0, float y0, float x1, float y1) { push_element(out_, el::Line{{x0, y0}, {x1, y1}}); }
    // Lines through the points in turn.
    void chain(std::initializer_list<PathPoint> points) {
        // n points give n - 1 lines, and fewer than two give none. The chain is not closed by
        // itself: a figure that needs a closed outline repeats its first point at the end.
        const PathPoint* previous = nullptr;
        for (const PathPoint& p : points) {
            if (previous) line(previous->x, previous->y, p.x, p.y);
            previous = &p;
        }
    }
    // Two points and a radius leave up to four possible arcs; large picks the longer way round and
    // sweep the direction. When the radius is half the distance between the points the arc is a
    // semicircle, and sweep alone decides the side, as in mount's arch.
    void arc(PathPoint from, PathPoint to, float radius, bool large, bool sweep) {
        push_element(out_, el::Arc{std::uint8_t(large ? 1 : 0), std::uint8_t(sweep ? 1 : 0), from, to, radius});
    }
    void cubic(PathPoint p0, PathPoint c1, PathPoint c2, PathPoint p3) { push_element(out_, el::Cubic{p0, c1, c2, p3}); }
    void circle(float cx, float cy, float radius) { push_element(out_, el::Circle{radius, {cx, cy}}); }
    // The round caps of a segment 0.01 units long make a dot.
    void dot(float x, float y) { line(x, y, x + 0.01f, y); }
    // A line from radius r0 to r1 about (cx, cy) at `degrees` (0 to the right, clockwise).
    void ray(float cx, float cy, float degrees, float r0, float r1) {
        // With y pointing down, a growing angle turns clockwise: 90 points down and -90 up.
        const float c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
        line(cx + r0 * c, cy + r0 * s, cx + r1 * c, cy + r1 * s);
    }
    // A closed polygon of n corners on a circle, the first at `degrees`.
    void polygon(float cx, float cy, float radius, int n, float degrees) {
        // The last side ends at i + 1 = n, a full turn past the first corner, so the outline
        // closes without a special case.
        for (int i = 0; i < n; ++i) {
            const float a0 = (degrees + 360.0f * static_cast<float>(i) / static_cast<float>(n)) * kDegree;
            const float a1 = (degrees + 360.0f * static_cast<float>(i + 1) / static_cast<float>(n)) * kDegree;
            line(cx + radius * std::cos(a0), cy + radius * std::sin(a0), cx + radius * std::cos(a1),
                 cy + radius * std::sin(a1));
        }
    }
    // An arc of the circle about (cx, cy) from `from` to `to` degrees, clockwise when to > from.
    void arc_about(float cx, float cy, float radius, float from, float to) {
        // For example, -40 to 40 spans 80 degrees, so it takes the short arc, clockwise through
        // the rightmost point. A full turn would put both ends on the same point and leave no arc
        // to describe; circle serves for that.
        const PathPoint a{cx + radius * std::cos(from * kDegree), cy + radius * std::sin(from * kDegree)};
        const PathPoint b{cx + radius * std::cos(to * kDegree), cy + radius * std::sin(to * kDegree)};
        const float span = std::abs(to - from);
        arc(a, b, radius, span > 180.0f, to > from);
    }

private:
    SegmentList& out_;
};

// Figures that several kinds share.

void cloud(Pen& p, float dy) {
    // The base runs left to right, then three arcs lead back counter-clockwise over the right
    // lobe, the top and the left lobe. Each starts where the last stopped, so the outline is
    // closed. A negative dy lifts the whole cloud.
    p.line(6.5f, 18 + dy, 17.5f, 18 + dy);
    p.arc({17.5f, 18 + dy}, {17.5f, 11 + dy}, 3.5f, false, false);
    p.arc({17.5f, 11 + dy}, {8.5f, 11 + dy}, 4.6f, false, false);
    p.arc({8.5f, 11 + dy}, {6.5f, 18 + dy}, 3.8f, false, false);
}

// A crescent whose outer edge is a circle of radius r about (cx, cy), open to the right.
void crescent(Pen& p, float cx, float cy, float r) {
    // The tips lie almost exactly on the circle, as 0.25² + 0.97² is about 1. For moon, with r = 9
    // about (12, 12), they are (14.25, 3.27) and (14.25, 20.73).
    const PathPoint top{cx + 0.25f * r, cy - 0.97f * r};
    const PathPoint bottom{cx + 0.25f * r, cy + 0.97f * r};
    p.arc(top, bottom, r, true, false);
    // Returns on the same side as the outer edge, but with a larger radius and the short way
    // round. It therefore bulges less, and the space between the two arcs is the crescent.
    p.arc(bottom, top, 1.15f * r, false, true);
}

// The shield outline of brace, moved by dx.
void shield(Pen& p, float dx) {
    p.line(6 + dx, 5, 18 + dx, 5);
    p.line(18 + dx, 5, 18 + dx, 12);
    // The two curves meet in the point at the bottom, (12 + dx, 20), and mirror each other about
    // that x.
    p.cubic({18 + dx, 12}, {18 + dx, 16}, {15 + dx, 19}, {12 + dx, 20});
    p.cubic({12 + dx, 20}, {9 + dx, 19}, {6 + dx, 16}, {6 + dx, 12});
    p.line(6 + dx, 12, 6 + dx, 5);
}

void ground(Pen& p, float y = 20.0f) { p.line(3, y, 21, y); }

// A four-pointed star of outer radius r.
void star(Pen& p, float cx, float cy, float r) {
    // The inner corners sit 0.23 r from the centre on both axes. A star of radius 7.5 has them
    // about 1.7 units out, which gives the narrow points; a larger factor would fatten it.
    const float w = 0.23f * r;
    p.chain({{cx, cy - r}, {cx + w, cy - w}, {cx + r, cy}, {cx + w, cy + w}, {cx, cy + r}, {cx - w, cy + w},
             {cx - r, cy}, {cx - w, cy - w}, {cx, cy - r}});
}

// A drop with its tip at (12, top) and its round bottom of radius r at height y.
void drop(Pen& p, float top, float y, float r) {
    // The second control point has the same x as the end of the curve, so the side arrives
    // vertically and runs smoothly into the semicircle below. The last curve mirrors this one, and
    // the lowest point of the drop is y + r.
    p.cubic({12, top}, {12 + 0.6f * r, top + 0.45f * (y - top)}, {12 + r, y - 0.35f * (y - top)}, {12 + r, y});
    p.arc({12 + r, y}, {12 - r, y}, r, false, true);
    p.cubic({12 - r, y}, {12 - r, y - 0.35f * (y - top)}, {12 - 0.6f * r, top + 0.45f * (y - top)}, {12, top});
}

// A diagonal sword, tip up-right.
void sword(Pen& p) {
    p.line(8, 16, 20, 4);
    // The guard is centred on (8, 16), where blade and grip meet, and stands at right angles to
    // them.
    p.line(5.5f, 13.5f, 10.5f, 18.5f);
    p.line(8, 16, 4, 20);
}

// The mouse body about x = g.
void mouse_body(Pen& p, float g) {
    // Runs counter-clockwise from the top: a quarter circle, the left side, a semicircle, the
    // right side and a closing quarter circle. The body covers g - 6 to g + 6 across and 2.5 to
    // 21.5 down.
    p.arc({g, 2.5f}, {g - 6, 8.5f}, 6, false, false);
    p.line(g - 6, 8.5f, g - 6, 15.5f);
    p.arc({g - 6, 15.5f}, {g + 6, 15.5f}, 6, false, false);
    p.line(g + 6, 15.5f, g + 6, 8.5f);
    p.arc({g + 6, 8.5f}, {g, 2.5f}, 6, false, false);
}

// The mouse with its button line and divider; e = -1 hatches the left button, +1 the right,
// 0 neither.
void mouse_buttons(Pen& p, float e) {
    constexpr float g = 12.0f;
    mouse_body(p, g);
    p.line(g - 6, 10, g + 6, 10);
    p.line(g, 2.5f, g, 10);
    if (e == 0.0f) return;
    // Nine level strokes from y = 3.4 to 9.4, all above the button line at 10. Multiplying by e
    // mirrors them to the left or right of the divider.
    for (int i = 0; i <= 8; ++i) {
        const float v = 3.4f + 0.75f * static_cast<float>(i);
        // Above y = 8.5 the side of the body is a circle of radius 6, so the stroke length follows
        // it; below, the side is straight. Both stop 0.6 short of the outline. At v = 3.4 the half
        // width is sqrt(36 - 26.01), about 3.16, so the stroke ends 2.56 from the centre.
        const float q = v < 8.5f ? std::sqrt(36.0f - (8.5f - v) * (8.5f - v)) - 0.6f : 5.4f;
        p.line(12 + 0.6f * e, v, g + q * e, v);
    }
}

// Interface figures, 0..47.

void mount(Pen& p) {
    p.line(7, 20, 7, 11);
    p.arc({7, 11}, {17, 11}, 5, false, true);
    p.line(17, 11, 17, 20);
    p.line(5, 20, 9, 20);
    p.line(15, 20, 19, 20);
}
void harvest(Pen& p) {
    p.line(12, 21, 12, 11);
    // Each leaf is two curves, out to its tip and back to the stalk. The left one joins at y = 15
    // and the right one at 11, which staggers them.
    p.cubic({12, 15}, {8, 15}, {5, 12}, {5, 8});
    p.cubic({5, 8}, {9, 8}, {12, 11}, {12, 15});
    p.cubic({12, 11}, {12, 7}, {15, 4}, {19, 4});
    p.cubic({19, 4}, {19, 8}, {16, 11}, {12, 11});
}
void use(Pen& p) {
    p.chain({{14, 4}, {19, 4}, {19, 20}, {14, 20}});
    p.line(4, 12, 15, 12);
    p.line(15, 12, 11, 8);
    p.line(15, 12, 11, 16);
}
void leaf(Pen& p) {
    p.cubic({5, 19}, {5, 10}, {10, 5}, {19, 5});
    p.cubic({19, 5}, {19, 14}, {14, 19}, {5, 19});
    p.line(5, 19, 14, 10);
    p.line(5, 19, 3, 21);
}
void moon(Pen& p) { crescent(p, 12, 12, 9); }
void clear(Pen& p) {
    p.circle(12, 12, 5);
    // The rays start at 7.5, leaving a gap of 2.5 around the disc of radius 5.
    for (int i = 0; i < 8; ++i) p.ray(12, 12, 45.0f * static_cast<float>(i), 7.5f, 10);
}
void cloudy(Pen& p) { cloud(p, 0); }
void rain(Pen& p) {
    cloud(p, -4);
    p.line(8, 17, 7, 20.5f);
    p.line(12, 17, 11, 20.5f);
    p.line(16, 17, 15, 20.5f);
}
void snow(Pen& p) {
    // Six arms 60 degrees apart, the first pointing straight up. Each is one line from the centre
    // plus two branches.
    for (int i = 0; i < 6; ++i) {
        const float a = -90.0f + 60.0f * static_cast<float>(i);
        p.ray(12, 12, a, 0, 9);
        const float c = std::cos(a * kDegree), s = std::sin(a * kDegree);
        const PathPoint at{12 + 6 * c, 12 + 6 * s};
        // The branches leave the arm two thirds of the way out, 45 degrees to either side of its
        // direction. On the first arm they start at (12, 6) and end near (10.2, 4.2) and (13.8,
        // 4.2).
        for (const float turn : {-45.0f, 45.0f}) {
            const float b = (a + turn) * kDegree;
            p.line(at.x, at.y, at.x + 2.5f * std::cos(b), at.y + 2.5f * std::sin(b));
        }
    }
}
void wind(Pen& p) {
    p.line(3, 7, 15, 7);
    // The two upper curls turn counter-clockwise and so rise from the end of their line; the
    // lowest has the sweep flag set and curls down.
    p.arc({15, 7}, {15, 3}, 2, false, false);
    p.line(3, 12, 19, 12);
    p.arc({19, 12}, {19, 8}, 2, false, false);
    p.line(3, 17, 13, 17);
    p.arc({13, 17}, {13, 21}, 2, false, true);
}
void compass(Pen& p) {
    p.chain({{12, 3}, {16, 12}, {12, 21}, {8, 12}, {12, 3}});
    p.line(8, 12, 16, 12);
}
void dots(Pen& p) {
    p.dot(5, 12);
    p.dot(12, 12);
    p.dot(19, 12);
}
// An outline made of strokes, unlike the filled triangles of kinds 97 to 100, which have no
// segments.
void triangle(Pen& p) { p.chain({{12, 4}, {20.5f, 19}, {3.5f, 19}, {12, 4}}); }
void chevron_down(Pen& p) { p.chain({{6, 9}, {12, 15}, {18, 9}}); }
void play_pause(Pen& p) {
    p.chain({{4, 6}, {11, 12}, {4, 18}, {4, 6}});
    p.line(15, 6, 15, 18);
    p.line(19.5f, 6, 19.5f, 18);
}
void map(Pen& p) {
    p.chain({{3, 6}, {9, 4}, {15, 6}, {21, 4}, {21, 18}, {15, 20}, {9, 18}, {3, 20}, {3, 6}});
    // The fold lines join corners of the outline above, so moving a corner means moving its fold
    // as well.
    p.line(9, 4, 9, 18);
    p.line(15, 6, 15, 20);
}
void pointer(Pen& p) {
    p.chain({{12, 3}, {19, 20}, {12, 16}, {5, 20}, {12, 3}});
    // Five strokes fan out from below the tip and stop just short of the lower edge, shading the
    // inside. Naming PathPoint on the first entry lets the element type be deduced; the plain
    // braces after it convert to that type.
    for (const PathPoint to : {PathPoint{7, 18.3f}, {9.5f, 16.8f}, {12, 15.5f}, {14.5f, 16.8f}, {17, 18.3f}})
        p.line(12, 5.5f, to.x, to.y);
}
void bank(Pen& p) {
    p.chain({{3, 9}, {12, 3.5f}, {21, 9}, {3, 9}});
    for (const float x : {6.0f, 10.0f, 14.0f, 18.0f}) p.line(x, 11.5f, x, 17.5f);
    p.line(3, 20, 21, 20);
}
void mailbox(Pen& p) {
    p.line(7.5f, 5.5f, 17, 5.5f);
    // A semicircle for the right end; the left end further down is only a quarter circle, since
    // the body drops straight from there to its base.
    p.arc({17, 5.5f}, {17, 13.5f}, 4, false, true);
    p.line(17, 13.5f, 3.5f, 13.5f);
    p.line(3.5f, 13.5f, 3.5f, 9.5f);
    p.arc({3.5f, 9.5f}, {7.5f, 5.5f}, 4, false, true);
    p.line(11.5f, 13.5f, 11.5f, 21);
    p.chain({{7.5f, 9.5f}, {7.5f, 2.5f}, {10.5f, 2.5f}, {10.5f, 4.5f}, {7.5f, 4.5f}});
}
void auctioneer(Pen& p) {
    p.chain({{9, 3}, {15, 9}, {12, 12}, {6, 6}, {9, 3}});
    p.line(13.5f, 10.5f, 20, 17);
    p.chain({{4, 20.5f}, {4, 17.5f}, {13, 17.5f}, {13, 20.5f}, {4, 20.5f}});
}
void flight(Pen& p) {
    p.cubic({2, 9}, {6, 7}, {10, 9}, {12, 13});
    p.cubic({12, 13}, {14, 9}, {18, 7}, {22, 9});
    p.line(12, 13, 12, 17);
    p.chain({{10, 19}, {12, 17}, {14, 19}});
}
void house(Pen& p) {
    p.chain({{3, 11}, {12, 3.5f}, {21, 11}});
    // The walls are left open at the top, where the roof line passes just above them.
    p.chain({{5.5f, 9.5f}, {5.5f, 20}, {18.5f, 20}, {18.5f, 9.5f}});
    p.chain({{10, 20}, {10, 13}, {14, 13}, {14, 20}});
    p.chain({{12, 14.5f}, {13.2f, 16.2f}, {12, 17.9f}, {10.8f, 16.2f}, {12, 14.5f}});
}
void chevron_right(Pen& p) { p.chain({{9, 6}, {15, 12}, {9, 18}}); }
void plus(Pen& p) {
    p.line(12, 5, 12, 19);
    p.line(5, 12, 19, 12);
}
void minus(Pen& p) { p.line(5, 12, 19, 12); }
void cross(Pen& p) {
    p.line(6, 6, 18, 18);
    p.line(18, 6, 6, 18);
}
// The name check already belongs to the range test that interface_figure makes, so this kind's
// function has a longer name.
void check_mark(Pen& p) {
    p.line(5, 12.5f, 10, 17.5f);
    p.line(10, 17.5f, 19, 7);
}
// A circular arrow of three quarters about (cx, cy), its head at the top, going clockwise.
void circular_arrow(Pen& p, float cx, float cy, float r) {
    // Starts at the right and goes clockwise through the bottom and left to the top. The arc
    // arrives there moving right, which is why both strokes of the head point back to the left.
    p.arc({cx + r, cy}, {cx, cy - r}, r, true, true);
    p.line(cx, cy - r, cx - 2.5f, cy - r - 2.5f);
    p.line(cx, cy - r, cx - 2.5f, cy - r + 2.5f);
}
void roll(Pen& p) {
    // The arrow's lowest point is 10.5 + 5.5 = 16, clear of the ground line at 20.
    circular_arrow(p, 12, 10.5f, 5.5f);
    ground(p);
}
void jump(Pen& p) {
    p.line(12, 17, 12, 4);
    p.line(12, 4, 8, 8);
    p.line(12, 4, 16, 8);
    ground(p);
}
void bag(Pen& p) {
    p.chain({{5, 8}, {19, 8}, {20, 20}, {4, 20}, {5, 8}});
    p.arc({9, 8}, {15, 8}, 3, false, true);
}
void bars(Pen& p) {
    p.line(4, 7, 20, 7);
    p.line(4, 12, 20, 12);
    p.line(4, 17, 20, 17);
}
void speech(Pen& p) { p.chain({{4, 5}, {20, 5}, {20, 15}, {11, 15}, {7, 19.5f}, {7.5f, 15}, {4, 15}, {4, 5}}); }
void windows(Pen& p) {
    // Only the part of the rear window that the front one leaves visible is drawn; strokes cannot
    // hide one another, so a full outline would show through.
    p.chain({{8, 8}, {8, 4}, {20, 4}, {20, 16}, {16, 16}});
    p.chain({{4, 8}, {16, 8}, {16, 20}, {4, 20}, {4, 8}});
}
void chevron_left(Pen& p) { p.chain({{15, 6}, {9, 12}, {15, 18}}); }
void arrow_down(Pen& p) {
    p.line(12, 4, 12, 19);
    p.line(12, 19, 7, 14);
    p.line(12, 19, 17, 14);
}
void pin(Pen& p) {
    p.line(8, 3.5f, 16, 3.5f);
    p.line(9.5f, 3.5f, 9.5f, 9.5f);
    p.line(14.5f, 3.5f, 14.5f, 9.5f);
    p.chain({{9.5f, 9.5f}, {6, 13}, {18, 13}, {14.5f, 9.5f}});
    p.line(12, 13, 12, 21);
}
void expand(Pen& p) {
    p.line(14, 10, 19, 5);
    p.line(19, 5, 13.5f, 5);
    p.line(19, 5, 19, 10.5f);
    p.line(10, 14, 5, 19);
    p.line(5, 19, 10.5f, 19);
    p.line(5, 19, 5, 13.5f);
}
void mouse(Pen& p) { mouse_buttons(p, 0.0f); }
void mouse_left(Pen& p) { mouse_buttons(p, -1.0f); }
void mouse_right(Pen& p) { mouse_buttons(p, 1.0f); }
// The button line is broken by a gap of 3 units around g, and the wheel is the short upright
// stroke in that gap. Taking g as a parameter lets mouse_scroll reuse the body off centre.
void mouse_wheel_body(Pen& p, float g) {
    mouse_body(p, g);
    p.line(g - 6, 10, g - 1.5f, 10);
    p.line(g + 1.5f, 10, g + 6, 10);
    p.line(g, 6.3f, g, 8.7f);
}
void mouse_wheel(Pen& p) { mouse_wheel_body(p, 12); }
void mouse_scroll(Pen& p) {
    // Moved 3 units left, the body ends at x = 15 and leaves room for the two chevrons from 18.5
    // on.
    mouse_wheel_body(p, 9);
    p.chain({{18.5f, 8.5f}, {20.5f, 6.5f}, {22.5f, 8.5f}});
    p.chain({{18.5f, 15.5f}, {20.5f, 17.5f}, {22.5f, 15.5f}});
}
void warning(Pen& p) {
    // Goes round counter-clockwise, each short arc rounding the corner between two sides. The ends
    // of neighbouring calls repeat the same coordinates and must be changed together.
    p.line(10.6f, 4.6f, 3.4f, 17.6f);
    p.arc({3.4f, 17.6f}, {5.0f, 20.0f}, 1.8f, false, false);
    p.line(5.0f, 20.0f, 19.0f, 20.0f);
    p.arc({19.0f, 20.0f}, {20.6f, 17.6f}, 1.8f, false, false);
    p.line(20.6f, 17.6f, 13.4f, 4.6f);
    p.arc({13.4f, 4.6f}, {10.6f, 4.6f}, 1.7f, false, false);
    p.line(12, 9, 12, 14);
    p.dot(12, 16.8f);
}
void stop(Pen& p) {
    // Eight corners starting at 22.5 degrees put a flat side at the top; starting at 0 would stand
    // the octagon on a corner.
    p.polygon(12, 12, 9.5f, 8, 22.5f);
    p.line(9, 9, 15, 15);
    p.line(15, 9, 9, 15);
}
void no_signal(Pen& p) {
    // Both arcs are the upper quarter of circles about the dot at (12, 17), which makes them look
    // like waves leaving it.
    p.arc_about(12, 17, 4.5f, -135, -45);
    p.arc_about(12, 17, 9, -135, -45);
    p.dot(12, 17);
    p.line(4, 4, 20, 20);
}
void info(Pen& p) {
    p.circle(12, 12, 9);
    p.line(12, 11, 12, 16.5f);
    p.dot(12, 7.5f);
}
void check_circle(Pen& p) {
    p.circle(12, 12, 9);
    p.chain({{8, 12.5f}, {11, 15.5f}, {16, 9}});
}
void clock(Pen& p) {
    p.circle(12, 12, 9);
    p.chain({{12, 6.5f}, {12, 12}, {16, 12}});
}

// Ability icons, in table order.

void attack(Pen& p) { sword(p); }
void strike(Pen& p) {
    sword(p);
    p.line(3, 9, 8, 4);
    p.line(6.5f, 11.5f, 11.5f, 6.5f);
}
void shield_slam(Pen& p) {
    // The shift leaves the shield between x = 3 and 15, so the three impact strokes on the right
    // have space.
    shield(p, -3);
    p.line(17.5f, 7.5f, 21, 5.5f);
    p.line(18, 12, 22, 12);
    p.line(17.5f, 16.5f, 21, 18.5f);
}
void challenge(Pen& p) {
    p.chain({{4, 8}, {8, 12}, {4, 16}});
    // Three arcs of 80 degrees about one centre, opening to the right; only the radius changes.
    for (const float r : {4.0f, 7.5f, 11.0f}) p.arc_about(8, 12, r, -40, 40);
}
void brace(Pen& p) {
    shield(p, 0);
    p.line(6, 11, 18, 11);
    p.line(12, 5, 12, 20);
}
void shockwave(Pen& p) {
    p.line(12, 20, 4, 6);
    p.line(12, 20, 20, 6);
    // The angle of the left edge seen from (12, 20), so that the arcs end exactly on the wedge. It
    // comes to about 240.3 degrees and the right one to 299.7. Adding 360 to both makes them
    // positive and leaves the span of about 59.5 as it is, and left to right passes over the top.
    const float left = std::atan2(-14.0f, -8.0f) / kDegree + 360.0f;
    const float right = std::atan2(-14.0f, 8.0f) / kDegree + 360.0f;
    p.arc_about(12, 20, 7, left, right);
    p.arc_about(12, 20, 12, left, right);
}
void ironbark_shell(Pen& p) {
    shield(p, 0);
    p.line(12, 17.5f, 12, 8);
    p.line(12, 12.5f, 9, 9);
    p.line(12, 10.5f, 15, 7.5f);
}
void tidal_aegis(Pen& p) {
    shield(p, 0);
    p.cubic({7.5f, 12}, {9.5f, 9.5f}, {10.5f, 14.5f}, {12, 12});
    p.cubic({12, 12}, {13.5f, 9.5f}, {14.5f, 14.5f}, {16.5f, 12});
}
void basalt_lock(Pen& p) {
    // The first corner at -90 degrees stands the hexagon on a point. The circle and the stroke
    // from its lowest point, 10.5 + 2 = 12.5, form the keyhole.
    p.polygon(12, 12, 9, 6, -90);
    p.circle(12, 10.5f, 2);
    p.line(12, 12.5f, 12, 16);
}
// A crescent slash from lower left to upper right, bulging up and left.
void slash(Pen& p, PathPoint from, PathPoint to, float outer, float inner) {
    // Both arcs bulge to the same side, so inner has to be larger than outer: the flatter return
    // arc leaves the width of the blade between them. With equal radii the two would coincide.
    p.arc(from, to, outer, false, true);
    p.arc(to, from, inner, false, false);
}
void quick_cut(Pen& p) { slash(p, {5, 19}, {19, 5}, 11, 14.5f); }
void eviscerate(Pen& p) {
    p.cubic({8, 4}, {10, 9}, {10, 14}, {7, 20});
    p.cubic({13, 3}, {15, 9}, {15, 14}, {12, 21});
    p.cubic({18, 4}, {20, 9}, {20, 14}, {17, 20});
}
void stalk(Pen& p) {
    p.cubic({3, 12}, {7, 6}, {17, 6}, {21, 12});
    p.cubic({21, 12}, {17, 18}, {7, 18}, {3, 12});
    p.circle(12, 12, 3);
}
void sever(Pen& p) {
    p.line(3, 16, 9.5f, 16);
    p.line(14.5f, 16, 21, 16);
    p.line(8, 20, 16, 4);
    p.line(16, 4, 16, 7.5f);
    p.line(16, 4, 13, 5.5f);
}
void disrupt(Pen& p) {
    p.circle(12, 12, 8);
    // Reaches about 11.3 units from the centre, so the bar sticks out past the circle of radius 8
    // at both ends.
    p.line(4, 20, 20, 4);
}
void spore_rend(Pen& p) {
    slash(p, {4, 17}, {16, 4}, 10, 13);
    p.circle(16.5f, 14, 1.3f);
    p.circle(20, 17.5f, 1.3f);
    p.circle(14.5f, 19.5f, 1.3f);
}
void eclipse_step(Pen& p) {
    crescent(p, 8.5f, 12, 6.5f);
    p.chain({{13.5f, 8}, {16.5f, 12}, {13.5f, 16}});
    p.chain({{18, 8}, {21, 12}, {18, 16}});
}
void static_shear(Pen& p) {
    p.chain({{11, 3}, {6, 12}, {10, 12}, {7, 21}, {14, 10.5f}, {10.5f, 10.5f}, {13.5f, 3}, {11, 3}});
    p.arc({16, 5}, {16, 19}, 9, false, true);
}
void steady_shot(Pen& p) {
    // The bow bulges right and the string is drawn back to (7, 12), where the arrow begins.
    p.arc({13, 3}, {13, 21}, 11, false, true);
    p.chain({{13, 3}, {7, 12}, {13, 21}});
    p.line(7, 12, 21, 12);
    p.line(21, 12, 18.5f, 9.5f);
    p.line(21, 12, 18.5f, 14.5f);
}
void piercing_arrow(Pen& p) {
    p.line(12, 3, 12, 9);
    p.line(12, 15, 12, 21);
    p.line(3, 12, 21, 12);
    p.line(21, 12, 17.9f, 10.1f);
    p.line(21, 12, 17.9f, 13.9f);
}
void snare_shot(Pen& p) {
    p.circle(8, 16, 4.5f);
    p.line(8, 16, 20, 4);
    p.line(20, 4, 15.5f, 4);
    p.line(20, 4, 20, 8.5f);
}
void volley(Pen& p) {
    // Each entry is an x and the height where that arrow starts; the middle one starts higher. All
    // three tips stop at 16.5, above the ground line at 20.
    for (const auto [x, top] : {std::array{6.0f, 4.0f}, {12.0f, 2.5f}, {18.0f, 4.0f}}) {
        p.line(x, top, x, 16.5f);
        p.line(x, 16.5f, x - 2.3f, 14.2f);
        p.line(x, 16.5f, x + 2.3f, 14.2f);
    }
    ground(p);
}
void vault_back(Pen& p) {
    // A semicircle from right to left over the top, peaking at 16 - 5.5 = 10.5. The head at its
    // left end points down, the way the arc arrives there.
    p.arc({18, 16}, {7, 16}, 5.5f, false, false);
    p.line(7, 16, 4.5f, 13.5f);
    p.line(7, 16, 9.5f, 13.5f);
    ground(p);
}
void briar_pin(Pen& p) {
    p.line(12, 3, 12, 18);
    p.line(12, 18, 9, 15);
    p.line(12, 18, 15, 15);
    p.line(2.5f, 18, 21.5f, 18);
    p.chain({{4, 18}, {5.5f, 14}, {7, 18}});
    p.chain({{17, 18}, {18.5f, 14}, {20, 18}});
}
void starfall_mark(Pen& p) {
    p.circle(12, 12, 10);
    star(p, 12, 12, 7.5f);
}
void beacon_bolt(Pen& p) {
    // The upward counterpart of smite: the arrow rises and its three sparks sit above the head,
    // where smite has both pointing down.
    p.line(12, 21, 12, 9);
    p.line(12, 9, 8.5f, 12.5f);
    p.line(12, 9, 15.5f, 12.5f);
    p.line(12, 3, 12, 6);
    p.line(6.5f, 4.5f, 8.3f, 6.8f);
    p.line(17.5f, 4.5f, 15.7f, 6.8f);
}
void smite(Pen& p) {
    p.line(12, 3, 12, 16);
    p.line(12, 16, 8.5f, 12.5f);
    p.line(12, 16, 15.5f, 12.5f);
    p.line(12, 18.5f, 12, 21);
    p.line(8.5f, 18, 6, 20.5f);
    p.line(15.5f, 18, 18, 20.5f);
}
void mend(Pen& p) {
    // Twelve sides of a cross drawn as an outline; the thirteenth point repeats the first to close
    // it.
    p.chain({{9, 4}, {15, 4}, {15, 9}, {20, 9}, {20, 15}, {15, 15}, {15, 20}, {9, 20}, {9, 15}, {4, 15}, {4, 9}, {9, 9},
             {9, 4}});
}
void renew(Pen& p) {
    circular_arrow(p, 12, 12, 8);
    p.line(12, 9.5f, 12, 14.5f);
    p.line(9.5f, 12, 14.5f, 12);
}
void searing_verse(Pen& p) {
    drop(p, 3, 11, 4);
    p.line(5, 18, 19, 18);
    p.line(7, 21, 17, 21);
}
void revive(Pen& p) {
    p.line(12, 18, 12, 5);
    p.line(12, 5, 9, 8);
    p.line(12, 5, 15, 8);
    for (const float x : {5.5f, 18.5f}) {
        p.line(x, 8, x, 12);
        p.line(x - 2, 10, x + 2, 10);
    }
    ground(p);
}
void hearth_bloom(Pen& p) {
    // The outer centres are 6 units from the middle one, so circles of radius 2.5 keep a gap of 1.
    for (const PathPoint c : {PathPoint{12, 12}, {12, 6}, {18, 12}, {12, 18}, {6, 12}}) p.circle(c.x, c.y, 2.5f);
}
void silver_veil(Pen& p) {
    p.arc({4, 12}, {20, 12}, 8, false, true);
    p.line(4, 12, 20, 12);
    p.line(6, 12, 6, 18.5f);
    p.line(10, 12, 10, 21);
    p.line(14, 12, 14, 21);
    p.line(18, 12, 18, 18.5f);
}
void resonance_bell(Pen& p) {
    p.cubic({5.5f, 17}, {7.5f, 14}, {6.5f, 6.5f}, {12, 6});
    p.cubic({12, 6}, {17.5f, 6.5f}, {16.5f, 14}, {18.5f, 17});
    p.line(5, 17, 19, 17);
    p.circle(12, 19.5f, 1.5f);
    p.arc({10.5f, 6}, {13.5f, 6}, 1.5f, false, true);
}
void raise_servitor(Pen& p) {
    p.circle(12, 5.5f, 2.2f);
    p.line(12, 8.5f, 12, 17);
    p.line(12, 10.5f, 7, 6.5f);
    p.line(12, 10.5f, 17, 6.5f);
    // Passes its own height: the line at 17 meets the foot of the body, and a shorter one follows
    // below it.
    ground(p, 17);
    p.line(7, 20.5f, 17, 20.5f);
}
void decay_bolt(Pen& p) {
    drop(p, 3, 14, 6);
    p.dot(12, 15);
}
void wither(Pen& p) {
    p.cubic({12, 21}, {11, 14}, {12, 8}, {16, 5});
    p.arc({16, 5}, {18, 8}, 1.8f, false, true);
    p.cubic({12, 14}, {9, 12}, {6, 13}, {5, 17});
    p.cubic({5, 17}, {8, 17}, {10, 16}, {12, 14});
    p.cubic({12.2f, 11}, {15, 10}, {17, 12}, {18, 15});
    p.cubic({18, 15}, {15, 15}, {13.5f, 13}, {12.2f, 11});
}
void soul_siphon(Pen& p) {
    // A spiral of four semicircles with radii 2, 4, 6 and 8. Each starts where the last ended, and
    // all share one sweep direction; changing the flag on one would turn the spiral into a wave.
    p.arc({12, 12}, {16, 12}, 2, false, true);
    p.arc({16, 12}, {8, 12}, 4, false, true);
    p.arc({8, 12}, {20, 12}, 6, false, true);
    p.arc({20, 12}, {4, 12}, 8, false, true);
}
void dread_command(Pen& p) {
    p.chain({{4, 16}, {5, 7}, {9, 11}, {12, 5}, {15, 11}, {19, 7}, {20, 16}, {4, 16}});
    p.line(4, 19.5f, 20, 19.5f);
}
void spore_detonation(Pen& p) {
    p.circle(12, 12, 3);
    for (int i = 0; i < 8; ++i) p.ray(12, 12, 45.0f * static_cast<float>(i), 5.5f, 9.5f);
}
void choir_of_bones(Pen& p) {
    p.line(6.5f, 6.5f, 17.5f, 17.5f);
    p.line(17.5f, 6.5f, 6.5f, 17.5f);
    // The knobs lie on the diagonals with their rims about at the ends of the crossed lines, so
    // the strokes do not run into the circles.
    for (const PathPoint c : {PathPoint{5.2f, 5.2f}, {18.8f, 5.2f}, {18.8f, 18.8f}, {5.2f, 18.8f}}) p.circle(c.x, c.y, 1.8f);
}
void conduit_overcharge(Pen& p) {
    p.circle(12, 12, 9.5f);
    p.chain({{13, 5}, {8.5f, 13}, {12, 13}, {11, 19}, {15.5f, 11}, {12, 11}, {13, 5}});
}
void spark(Pen& p) {
    star(p, 12, 12, 7);
    // The corner strokes lie on the diagonals, between the star's points, and stop 5 units from
    // the centre on each axis.
    p.line(5, 5, 7, 7);
    p.line(19, 5, 17, 7);
    p.line(19, 19, 17, 17);
    p.line(5, 19, 7, 17);
}
void flare(Pen& p) {
    p.cubic({12, 21}, {5.5f, 21}, {4.5f, 13}, {12, 3});
    p.cubic({12, 3}, {19.5f, 13}, {18.5f, 21}, {12, 21});
    p.cubic({12, 19.5f}, {9, 19.5f}, {8.5f, 16}, {12, 11});
    p.cubic({12, 11}, {15.5f, 16}, {15, 19.5f}, {12, 19.5f});
}
void brand(Pen& p) {
    p.circle(12, 12, 9.5f);
    p.chain({{12, 4.5f}, {18.5f, 16}, {5.5f, 16}, {12, 4.5f}});
}
void snare_pulse(Pen& p) {
    // The radii grow by 3.5 each time, which spaces the rings evenly.
    p.circle(12, 12, 3);
    p.circle(12, 12, 6.5f);
    p.circle(12, 12, 10);
}
void counterspell(Pen& p) {
    p.line(8, 20, 8, 10);
    p.arc({8, 10}, {16, 10}, 4, false, true);
    p.line(16, 10, 16, 16);
    p.line(16, 16, 13, 13);
    p.line(16, 16, 19, 13);
}
void sapfire_bloom(Pen& p) {
    p.cubic({4, 20}, {4, 10}, {10, 4}, {20, 4});
    p.cubic({20, 4}, {20, 14}, {14, 20}, {4, 20});
    // The drop ends at 13.5 + 2.5 = 16, inside the leaf shape drawn by the two curves.
    drop(p, 8.5f, 13.5f, 2.5f);
}
void lunar_lance(Pen& p) {
    crescent(p, 11, 13, 7.5f);
    p.line(3, 21, 20, 4);
    p.line(20, 4, 15.5f, 4);
    p.line(20, 4, 20, 8.5f);
}
void arc_prism(Pen& p) {
    p.chain({{10, 5}, {16, 17}, {4, 17}, {10, 5}});
    // One ray meets the left side of the triangle at (7, 11), and three spread out from near the
    // right side.
    p.line(1.5f, 13, 7, 11);
    p.line(13, 11, 22, 8);
    p.line(13.5f, 12, 22, 12);
    p.line(13, 13, 22, 16);
}

using Figure = void (*)(Pen&);

// The index is the kind, so the order must follow FigureKind; entry 26 is check_mark for
// FigureKind::check. Too many entries would not compile, but too few would, leaving null pointers
// at the end for interface_figure to call.
constexpr std::array<Figure, 48> kInterfaceFigures = {
    mount,         harvest,      use,        leaf,          moon,         clear,       cloudy,      rain,
    snow,          wind,         compass,    dots,          triangle,     chevron_down, play_pause, map,
    pointer,       bank,         mailbox,    auctioneer,    flight,       house,       chevron_right, plus,
    minus,         cross,        check_mark, roll,          jump,         bag,         bars,        speech,
    windows,       chevron_left, arrow_down, pin,           expand,       mouse,       mouse_left,
    mouse_right, mouse_wheel, mouse_scroll, warning, stop, no_signal, info, check_circle, clock,
};

// Follows the order of kAbilityNames in icons.cpp, which finds a figure by its position there.
// Swapping two entries in only one of the tables would draw the wrong icon under both names,
// without any error.
constexpr std::array<Figure, kAbilityCount> kAbilityFigures = {
    attack,        strike,        shield_slam,   challenge,      brace,          shockwave,    ironbark_shell,
    tidal_aegis,   basalt_lock,   quick_cut,     eviscerate,     stalk,          sever,        disrupt,
    spore_rend,    eclipse_step,  static_shear,  steady_shot,    piercing_arrow, snare_shot,   volley,
    vault_back,    briar_pin,     starfall_mark, beacon_bolt,    smite,          mend,         renew,
    searing_verse, revive,        hearth_bloom,  silver_veil,    resonance_bell, raise_servitor, decay_bolt,
    wither,        soul_siphon,   dread_command, spore_detonation, choir_of_bones, conduit_overcharge, spark,
    flare,         brand,         snare_pulse,   counterspell,   sapfire_bloom,  lunar_lance,  arc_prism,
};

}  // namespace

void interface_figure(std::uint8_t kind, SegmentList& out) {
    // Runs before the table is indexed, because std::array does not check the index itself.
    check(kind < kInterfaceFigures.size(), "interface figures are kinds 0 to 47");
    Pen pen(out);
    kInterfaceFigures[kind](pen);
}

void ability_figure(std::uint8_t index, SegmentList& out) {
    // Takes the position in the ability table and not the kind: kind 73 arrives here as 73 - 48 =
    // 25.
    check(index < kAbilityFigures.size(), "49 ability icons");
    Pen pen(out);
    kAbilityFigures[index](pen);
}

}  // namespace qm::icons::internal
