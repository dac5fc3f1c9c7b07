// test-labels: table_records
#include "qm_proto/tables/flight_routes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// Two nodes in the two accepted spellings. The first is an array in field order: position, heading
// 100, wait 0, travel 40. The second is an object whose heading, 65535, is the largest a 16-bit
// field holds.
constexpr std::string_view kNodes =
    R"([[[1, 2, 3], 100, 0, 40], {"position": [4.5, 5, 6], "heading": 65535, "wait_ticks": 0, "travel_ticks": 0}])";

// Only the points vary, so when a bad points text is refused the rest of the route cannot be the
// cause. The id 42 and the nodes match the array form that the first test writes by hand.
std::string route_object(std::string_view points = "[3, 7]") {
    return "{\"points\": " + std::string(points) +
           ", \"path\": {\"id\": 42, \"prisms\": [], \"path\": " + std::string(kNodes) + "}}";
}

// The extra text is spliced in after the last field, so it must bring its own leading comma.
// Without vertices the prism gets a 4 by 4 square in the first four slots and zeros in the other
// four, because the list must hold exactly eight points whatever vertex_count says.
std::string prism_with(std::string_view extra, std::string_view vertices = "") {
    std::string v(vertices);
    if (v.empty()) v = "[[0, 0], [4, 0], [4, 4], [0, 4], [0, 0], [0, 0], [0, 0], [0, 0]]";
    return R"({"id": 9, "vertex_count": 4, "vertices": )" + v +
           R"(, "y_min": 2, "top": {"x": 0, "z": 0, "constant": 5}, "kind": "solid", "surface_type": 3)" +
           std::string(extra) + "}";
}

json::Result<Prism> read_prism(const std::string& text) { return json::read<Prism>(text); }

TEST(FlightRoutes, ArrayAndObjectFormsReadTheSame) {
    // From the outside in: the list, one route, its two points, then the platform as id, prisms
    // and path. No keys are present, so position alone decides which field a value fills.
    const std::string array_form = "[[[3, 7], [42, [], " + std::string(kNodes) + "]]]";
    const auto from_array = FlightRoute::from_json(array_form);
    const auto from_object = FlightRoute::from_json("[" + route_object() + "]");
    // The fatal form is needed here: the lines below dereference both results, which hold nothing
    // after a failed read.
    ASSERT_TRUE(from_array.has_value()) << from_array.error().message;
    ASSERT_TRUE(from_object.has_value()) << from_object.error().message;
    EXPECT_EQ(*from_array, *from_object);
    ASSERT_EQ(from_array->size(), 1u);
    const FlightRoute& route = from_array->front();
    EXPECT_EQ(route.points, (std::array<std::uint16_t, 2>{3, 7}));
    EXPECT_EQ(route.path.id, 42u);
    ASSERT_EQ(route.path.path.size(), 2u);
    EXPECT_EQ(route.path.path[0].position, (Position{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(route.path.path[0].travel_ticks, 40u);
    EXPECT_EQ(route.path.path[1].heading, 65535);
}

// White space may surround the list but nothing else may, and a second list counts as trailing
// text. The last case is a good route without the list brackets, which is refused too.
TEST(FlightRoutes, WholeTextIsOneArray) {
    const auto empty = FlightRoute::from_json(" [] \n");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(FlightRoute::from_json("[] x").has_value());
    EXPECT_FALSE(FlightRoute::from_json("[][]").has_value());
    EXPECT_FALSE(FlightRoute::from_json("").has_value());
    EXPECT_FALSE(FlightRoute::from_json(route_object()).has_value());
}

TEST(FlightRoutes, RefusedRoutes) {
    // The numbers are fine; it is the object spelling of the position that is refused. Positions
    // are written as arrays of three.
    const std::string node_with_object_position =
        R"({"position": {"x": 1, "y": 2, "z": 3}, "heading": 0, "wait_ticks": 0, "travel_ticks": 0})";
    // Left open on purpose: a case adds its node and then closes the node list, the platform and
    // the route with "]}}".
    const std::string platform_path = R"({"id": 42, "prisms": [], "path": [)";
    // Each case breaks one thing: the number of points, the 16-bit range (70000, -1, heading
    // 65536), a whole number (1.5), a short or long array, an unknown or repeated key, a missing
    // path or a negative id.
    const std::string cases[] = {
        route_object("[3]"),
        route_object("[3, 7, 9]"),
        route_object("[3, 70000]"),
        route_object("[3, -1]"),
        R"({"points": [3, 7], "path": )" + platform_path + node_with_object_position + "]}}",
        R"({"points": [3, 7], "path": )" + platform_path +
            R"({"position": [1, 2, 3], "heading": 0, "wait_ticks": 0, "travel_ticks": 0, "x": 1}]}})",
        R"({"points": [3, 7], "path": )" + platform_path +
            R"({"position": [1, 2, 3], "heading": 65536, "wait_ticks": 0, "travel_ticks": 0}]}})",
        R"({"points": [3, 7], "path": )" + platform_path +
            R"({"position": [1, 2, 3], "heading": 1.5, "wait_ticks": 0, "travel_ticks": 0}]}})",
        R"({"points": [3, 7], "path": )" + platform_path +
            R"([[1, 2, 3], 0, 0]]}})",  // node array without travel ticks
        R"({"points": [3, 7], "path": {"id": 42, "prisms": [], "path": [], "speed": 1}})",
        R"({"points": [3, 7], "path": {"id": 42, "prisms": [], "path": []}, "name": "x"})",
        R"({"points": [3, 7], "points": [3, 7], "path": {"id": 42, "prisms": [], "path": []}})",
        R"({"points": [3, 7]})",
        R"({"points": [3, 7], "path": {"id": -1, "prisms": [], "path": []}})",
        R"([[3, 7], [42, [], []], 1])",
    };
    // The brackets make each text a proper list, so the refusal comes from the route itself. The
    // trace names the failing case.
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FlightRoute::from_json("[" + text + "]").has_value());
    }
    // One bad route fails the whole list.
    EXPECT_FALSE(FlightRoute::from_json("[" + route_object() + ", " + route_object("[1]") + "]")
                     .has_value());
}

TEST(FlightRoutes, PrismFields) {
    // Covers both ways to give no id: platform_id is null and switch_id is left out. Both read as
    // an empty optional.
    const auto plain = read_prism(prism_with(R"(, "platform_id": null)"));
    ASSERT_TRUE(plain.has_value()) << plain.error().message;
    EXPECT_FALSE(plain->switch_id.has_value());
    EXPECT_FALSE(plain->platform_id.has_value());
    EXPECT_EQ(plain->y_min, 2.0f);
    EXPECT_EQ(plain->top.constant, 5.0f);
    EXPECT_EQ(plain->kind, PrismKind::solid);
    EXPECT_EQ(plain->surface_type, 3);
    EXPECT_EQ(plain->vertices[2], (Vec2{4.0f, 4.0f}));

    // Zero is a present value and must not be folded into "no switch"; an empty optional here
    // would hide the bad id from check.
    const auto zero_switch = read_prism(prism_with(R"(, "switch_id": 0)"));
    ASSERT_TRUE(zero_switch.has_value());
    EXPECT_EQ(zero_switch->switch_id, std::optional<std::uint64_t>{0});
    EXPECT_FALSE(zero_switch->check().has_value());  // left to the users' checks

    // Unknown keys in a prism, a top plane or a point are skipped.
    const std::string with_extras =
        R"({"id": 9, "vertex_count": 4, "vertices": [{"x": 0, "z": 0, "w": 1}, [4, 0], [4, 4], [0, 4], [0, 0], [0, 0], [0, 0], [0, 0]], "y_min": 2, "top": {"x": 0, "z": 0, "constant": 5, "slope": []}, "kind": {"water_volume": null}, "surface_type": 3, "colour": "red"})";
    // The kind in this text is an object with the name as its key and null as its value, a second
    // spelling of an enum besides the plain string.
    const auto extras = read_prism(with_extras);
    ASSERT_TRUE(extras.has_value()) << extras.error().message;
    EXPECT_EQ(extras->kind, PrismKind::water_volume);
    // Comparing whole prisms shows that the skipped keys left no trace and that the vertex written
    // as an object equals its array form; only the kind may differ.
    Prism expected = *plain;
    expected.kind = PrismKind::water_volume;
    EXPECT_EQ(*extras, expected);

    // The array form has no keys to leave out, so both empty ids must be spelled as null at the
    // end.
    const auto as_array = read_prism(
        R"([9, 4, [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0], [0, 0], [0, 0], [0, 0]], 2, [0, 0, 5], "solid", 3, null, null])");
    ASSERT_TRUE(as_array.has_value()) << as_array.error().message;
    EXPECT_EQ(*as_array, *plain);
}

// Seven and nine vertices miss the fixed eight, kind names must match in case, 256 is one past the
// 8-bit count, and the array of seven values lacks the two nulls.
TEST(FlightRoutes, RefusedPrisms) {
    const std::string cases[] = {
        prism_with("", "[[0, 0], [4, 0], [4, 4], [0, 4], [0, 0], [0, 0], [0, 0]]"),
        prism_with("", "[[0, 0], [4, 0], [4, 4], [0, 4], [0, 0], [0, 0], [0, 0], [0, 0], [0, 0]]"),
        prism_with(R"(, "kind": "Solid")"),  // also a duplicate key
        R"({"id": 9, "vertex_count": 4, "vertices": [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0], [0, 0], [0, 0], [0, 0]], "y_min": 2, "top": [0, 0, 5], "kind": "Solid", "surface_type": 3})",
        R"({"id": 9, "vertex_count": 4, "vertices": [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0], [0, 0], [0, 0], [0, 0]], "y_min": 2, "top": [0, 0, 5], "kind": "lava", "surface_type": 3})",
        R"({"id": 9, "vertex_count": 256, "vertices": [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0], [0, 0], [0, 0], [0, 0]], "y_min": 2, "top": [0, 0, 5], "kind": "solid", "surface_type": 3})",
        R"([9, 4, [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0], [0, 0], [0, 0], [0, 0]], 2, [0, 0, 5], "solid", 3])",
        prism_with(R"(, "surface_type": 4)"),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read_prism(text).has_value());
    }
}

TEST(FlightRoutes, VertexCountReadsWholeButCheckGuardsTheFootprint) {
    // Any u8 count reads; the users' one check refuses what would index past the 8 vertices.
    const std::string text =
        R"({"id": 9, "vertex_count": 200, "vertices": [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0], [0, 0], [0, 0], [0, 0]], "y_min": 2, "top": [0, 0, 5], "kind": "solid", "surface_type": 3})";
    // 200 fits the 8-bit field, so the read succeeds; the limit of eight belongs to check.
    const auto prism = read_prism(text);
    ASSERT_TRUE(prism.has_value()) << prism.error().message;
    EXPECT_EQ(prism->vertex_count, 200);
    ASSERT_FALSE(prism->check().has_value());
    EXPECT_EQ(prism->check().error(), kPrismVertexCount);

    // The copy changes nothing but the count, so the count alone decides: 4 passes and 9, the
    // first value past the eight slots, is refused.
    Prism good = *prism;
    good.vertex_count = 4;
    EXPECT_TRUE(good.check().has_value());
    good.vertex_count = 9;
    EXPECT_EQ(good.check().error(), kPrismVertexCount);
}

}  // namespace
}  // namespace qm
