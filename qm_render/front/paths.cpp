/*
 * Reduces curves to straight pieces by two routes. parse_path has tokenise split the text into
 * commands, then runs them against a current point to build contours; push_element flattens one
 * figure primitive into separate segments. Both routes use cubic_point for curves and arc_circle
 * for arcs, but with different step counts and their own handling of arc ends. No state outlives a
 * call.
 */
#include "qm_render/front/paths.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace qm::front {

PathPoint cubic_point(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, float t) {
    // The four weights add up to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8. At t = 1 the first
    // three are exactly zero, so a chain of pieces finishes on p3 itself.
    const float u = 1.0f - t;
    const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

}  // namespace qm::front

namespace {

using qm::front::Contour;
using qm::front::PathPoint;

constexpr float kTwoPi = 6.2831855f;
// The largest angle one piece may span. The piece count is rounded up, so the real step is this or
// a little less.
constexpr float kPathArcStep = 0.1308997f;    // 7.5 degrees
constexpr float kFigureArcStep = 0.2617994f;  // 15 degrees

// A letter with the numbers up to the next letter. It may hold several argument groups, which
// parse_path takes in turn.
struct Command {
    char letter = 0;
    std::vector<float> numbers;
};

// An optional minus, digits and at most one point; anything else (empty, "-", ".") is no
// number.
std::optional<float> read_number(const std::string& buffer) {
    if (buffer.empty()) return std::nullopt;
    float value = 0.0f;
    const char* end = buffer.data() + buffer.size();
    const auto [stop, error] = std::from_chars(buffer.data(), end, value, std::chars_format::fixed);
    // The whole buffer has to be used up, and a value out of range for a float is refused too.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Numbers need no separator when a minus or a second point marks the start of the next: "M1-2.5.5"
// gives M with 1, -2.5 and 0.5.
std::vector<Command> tokenise(std::string_view text) {
    std::vector<Command> commands;
    std::string buffer;
    const auto flush = [&] {
        // Numbers ahead of the first letter have no command to belong to and are dropped.
        if (const auto number = read_number(buffer); number && !commands.empty())
            commands.back().numbers.push_back(*number);
        buffer.clear();
    };
    // Bytes of a multi-byte character are each "another character": they flush an empty
    // buffer after the first, which reads the same as one character would.
    for (const char c : text) {
        if (is_letter(c)) {
            flush();
            commands.push_back({c, {}});
        } else if (c >= '0' && c <= '9') {
            buffer.push_back(c);
        } else if (c == '-') {
            flush();
            buffer.push_back('-');
        } else if (c == '.') {
            if (buffer.find('.') != std::string::npos) flush();
            buffer.push_back('.');
        } else {
            // Spaces, commas and a plus sign all just end the number, so "+5" reads as 5.
            flush();
        }
    }
    // The last number has nothing after it to end it.
    flush();
    return commands;
}

struct Circle {
    PathPoint centre;
    float radius = 0.0f;
    // a0 and a1 are the angles of the two ends as atan2 gives them, from -pi to pi. They do not
    // say which way round the arc goes; the callers work that out from the sweep flag.
    float a0 = 0.0f;
    float a1 = 0.0f;
};

// The centre of the circular arc from p0 to p1: the radius is raised to half the chord, and
// the centre lies on the side the two flags choose.
Circle arc_circle(PathPoint p0, PathPoint p1, float rx, bool large, bool sweep, float h) {
    const float dx = p1.x - p0.x;
    const float dy = p1.y - p0.y;
    const float r = std::max(rx, h);
    const float side = large != sweep ? 1.0f : -1.0f;
    // The centre is off the chord's middle by sqrt(r * r - h * h), at right angles to it; dividing
    // by the chord length 2h makes (-dy, dx) a unit step. From (0, 0) to (6, 0) with radius 5,
    // sweep set and large not: h = 3, f = 4 / 6, and the centre is (3, 4).
    const float f = side * std::sqrt(std::max(r * r - h * h, 0.0f)) / (2.0f * h);
    const PathPoint c{(p0.x + p1.x) * 0.5f + f * -dy, (p0.y + p1.y) * 0.5f + f * dx};
    return {c, r, std::atan2(p0.y - c.y, p0.x - c.x), std::atan2(p1.y - c.y, p1.x - c.x)};
}

float half_chord(PathPoint p0, PathPoint p1) {
    const float dx = p1.x - p0.x;
    const float dy = p1.y - p0.y;
    return std::sqrt(dx * dx + dy * dy) / 2.0f;
}

PathPoint on_circle(const Circle& c, float a) { return {c.centre.x + c.radius * std::cos(a), c.centre.y + c.radius * std::sin(a)}; }

void push_path_arc(Contour* contour, PathPoint p0, PathPoint p1, float rx, bool large, bool sweep) {
    const float h = half_chord(p0, p1);
    // Ends that coincide give no chord to place a centre on, and arc_circle divides by h.
    if (h < 0.000001f) return;
    const Circle c = arc_circle(p0, p1, rx, large, sweep, h);
    float delta = c.a1 - c.a0;
    // Picks the way round that the flag asks for. From 3.0 to -3.0 with sweep set, the difference
    // of -6 becomes about 0.283, the short way across pi.
    if (sweep && delta < 0.0f) delta += kTwoPi;
    if (!sweep && delta > 0.0f) delta -= kTwoPi;
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / kPathArcStep)));
    // An arc before any move has nowhere to go; the caller still moves the current point.
    if (!contour) return;
    // Starts at 1 because p0 is already the contour's last point.
    for (int i = 1; i <= n; ++i) contour->push_back(on_circle(c, c.a0 + delta * static_cast<float>(i) / static_cast<float>(n)));
}

}  // namespace

namespace qm::cursor {

std::vector<front::Contour> parse_path(std::string_view text) {
    std::vector<Contour> contours;
    PathPoint current{};
    const auto last = [&]() -> Contour* { return contours.empty() ? nullptr : &contours.back(); };
    const auto append = [&](PathPoint p) {
        // Drawing before the first move adds no points but still moves the current point, so later
        // relative commands count from there.
        if (Contour* contour = last()) contour->push_back(p);
        current = p;
    };
    for (const Command& command : tokenise(text)) {
        const std::vector<float>& v = command.numbers;
        // In ASCII the small letters come after the capitals, and tokenise lets no other letters
        // through.
        const bool relative = command.letter >= 'a';
        switch (command.letter) {
            case 'M':
            case 'm':
                // A group that is cut short at the end is ignored. The base is read again for
                // every pair, so relative pairs add up.
                for (std::size_t i = 0; i + 2 <= v.size(); i += 2) {
                    const float bx = relative ? current.x : 0.0f;
                    const float by = relative ? current.y : 0.0f;
                    const PathPoint p{bx + v[i], by + v[i + 1]};
                    // The first pair starts a contour; further pairs are lines, so "M0 0 5 0" is
                    // one contour of two points.
                    if (i == 0) {
                        contours.push_back({p});
                        current = p;
                    } else {
                        append(p);
                    }
                }
                break;
            case 'L':
            case 'l':
                for (std::size_t i = 0; i + 2 <= v.size(); i += 2) {
                    const float bx = relative ? current.x : 0.0f;
                    const float by = relative ? current.y : 0.0f;
                    append({bx + v[i], by + v[i + 1]});
                }
                break;
            case 'H':
            case 'h':
                for (const float x : v) append({(relative ? current.x : 0.0f) + x, current.y});
                break;
            case 'V':
            case 'v':
                for (const float y : v) append({current.x, (relative ? current.y : 0.0f) + y});
                break;
            case 'C':
            case 'c':
                for (std::size_t i = 0; i + 6 <= v.size(); i += 6) {
                    // Both control points and the end count from the curve's start, not from one
                    // another.
                    const float bx = relative ? current.x : 0.0f;
                    const float by = relative ? current.y : 0.0f;
                    const PathPoint start = current;
                    const PathPoint c1{bx + v[i], by + v[i + 1]};
                    const PathPoint c2{bx + v[i + 2], by + v[i + 3]};
                    const PathPoint end{bx + v[i + 4], by + v[i + 5]};
                    for (int j = 1; j <= 12; ++j) {
                        const PathPoint p = front::cubic_point(start, c1, c2, end, static_cast<float>(j) / 12.0f);
                        if (Contour* contour = last()) contour->push_back(p);
                    }
                    current = end;
                }
                break;
            case 'A':
            case 'a':
                // Seven numbers make an arc. Arcs here are circular, so the first is the radius
                // and the next two are passed over.
                for (std::size_t i = 0; i + 7 <= v.size(); i += 7) {
                    const float bx = relative ? current.x : 0.0f;
                    const float by = relative ? current.y : 0.0f;
                    const PathPoint end{bx + v[i + 5], by + v[i + 6]};
                    push_path_arc(last(), current, end, v[i], v[i + 3] != 0.0f, v[i + 4] != 0.0f);
                    current = end;
                }
                break;
            case 'Z':
            case 'z':
                // The closed contour stays the last one, so drawing on without a move extends it.
                // It always has a front, since a contour is created with its first point.
                if (Contour* contour = last()) {
                    const PathPoint first = contour->front();
                    contour->push_back(first);
                    current = first;
                }
                break;
            // An unknown letter takes the numbers after it along, so they cannot be read as part
            // of the command before.
            default:
                break;
        }
    }
    return contours;
}

}  // namespace qm::cursor

namespace qm::icons {

void push_arc(front::SegmentList& out, front::PathPoint start, front::PathPoint end, float radius, bool large,
              bool sweep) {
    const Circle c = arc_circle(start, end, radius, large, sweep, half_chord(start, end));
    // Brings the difference into one positive turn, then takes a turn off when sweep is clear.
    // From pi to 0 it is -pi, which becomes pi with sweep set: 12 pieces of 15 degrees.
    float delta = std::fmod(c.a1 - c.a0, kTwoPi);
    if (delta < 0.0f) delta += kTwoPi;
    if (!sweep) delta -= kTwoPi;
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / kFigureArcStep)));
    PathPoint from = start;
    for (int i = 1; i < n; ++i) {
        const PathPoint q = on_circle(c, c.a0 + delta * static_cast<float>(i) / static_cast<float>(n));
        out.push_back({from.x, from.y, q.x, q.y});
        from = q;
    }
    // The last piece goes to the given end rather than a computed point, so the next primitive
    // meets it without a rounding gap.
    out.push_back({from.x, from.y, end.x, end.y});
}

// The visitor needs an overload for every alternative of PathElement; a new primitive without one
// does not compile.
void push_element(front::SegmentList& out, const front::PathElement& element) {
    struct Visit {
        front::SegmentList& out;
        void operator()(const front::element::Line& line) const {
            out.push_back({line.start.x, line.start.y, line.end.x, line.end.y});
        }
        void operator()(const front::element::Arc& arc) const {
            push_arc(out, arc.start, arc.end, arc.radius, arc.large != 0, arc.sweep != 0);
        }
        void operator()(const front::element::Cubic& cubic) const {
            PathPoint from = cubic.start;
            for (int i = 1; i <= 8; ++i) {
                const PathPoint to =
                    front::cubic_point(cubic.start, cubic.control1, cubic.control2, cubic.end, static_cast<float>(i) / 8.0f);
                out.push_back({from.x, from.y, to.x, to.y});
                from = to;
            }
        }
        void operator()(const front::element::Circle& circle) const {
            const float cx = circle.centre.x, cy = circle.centre.y, r = circle.radius;
            // A whole circle would start and end on the same point, which fixes no centre, so it
            // is cut into two halves. Both sweep the same way: left to right over the top, then
            // back underneath.
            push_arc(out, {cx - r, cy}, {cx + r, cy}, r, false, true);
            push_arc(out, {cx + r, cy}, {cx - r, cy}, r, false, true);
        }
    };
    std::visit(Visit{out}, element);
}

}  // namespace qm::icons
