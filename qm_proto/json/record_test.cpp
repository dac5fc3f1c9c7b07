// test-labels: json
#include "qm_proto/json/record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::json::test {

// An absent member keeps the value set here, so {"music":3} reads as master 1.0 and music 3. The
// equality operators here and in Sample let the tests compare whole values.
struct Volumes {
    float master = 1.0f;
    std::uint8_t music = 80;
    bool operator==(const Volumes&) const = default;
};

struct Sample {
    std::uint32_t id = 0;
    std::optional<std::string> name;
    Volumes volumes;
    std::vector<std::uint8_t> blob;
    double ratio = 0;
    bool operator==(const Sample&) const = default;
};

struct Strict {
    std::int16_t x = 0;
    std::optional<bool> flag;
};

// The type holds a list of itself, so plain brackets can nest it to whatever depth a test needs.
// In array form one Tree takes two levels, the record and its kids list: [[[]]] is a Tree with one
// kid that has no kids.
struct Tree {
    std::vector<Tree> kids;
};

// These starting values differ from those of Volumes on purpose of comparison: a result shows
// whether the default came from the holder or from the inner type.
struct Mixer {
    Volumes volumes{.master = 0.5f, .music = 10};
};

// The enumerators run from 0 without gaps, and their order has to match the names array in
// Enum<StopReason>, which holds bare strings and no values.
enum class StopReason { restart, update, maintenance };

// With no fields there is nothing to carry, so inside Shape this is written as the bare string
// "Dot".
struct Dot {};
struct Circle {
    float r = 0;
};
struct Wrap {
    std::uint32_t v = 0;
};
using Shape = std::variant<Dot, Circle, Wrap>;

struct ReadSection {
    std::string section;
    std::optional<StopReason> reason;
};
// A WriteSection built without a shape holds Dot, because a default-constructed std::variant takes
// its first alternative. Reordering Shape would change that default and the text written for it.
struct WriteSection {
    std::string section;
    std::int64_t version = 0;
    Shape shape;
};
struct Ping {};
using Operation = std::variant<ReadSection, WriteSection, Ping>;

struct Holder {
    std::uint32_t request = 0;
    Operation op;
};

// Both members are required and unknown keys are refused. That strictness lets Mark pass over
// Point and go on to Label.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
struct Label {
    std::string text;
};
using Mark = std::variant<Point, Label>;

struct Checked {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
};

}  // namespace qm::json::test

namespace qm::json {
using namespace test;

// The order of the fields is part of the format: it gives the positions in the array form and the
// order of keys on writing. kDefault lets a key be absent, in which case the member keeps the
// value it already has.
template <>
struct Record<Volumes> {
    static constexpr std::string_view name = "Volumes";
    static constexpr auto fields = std::tuple{field("master", &Volumes::master, kDefault),
                                              field("music", &Volumes::music, kDefault)};
};
// id has no default, so it must be present. name needs no kDefault, since a missing optional reads
// as none. In array form the positions are id, name, volumes, blob, ratio.
template <>
struct Record<Sample> {
    static constexpr std::string_view name = "Sample";
    static constexpr auto fields = std::tuple{
        field("id", &Sample::id), field("name", &Sample::name),
        field("volumes", &Sample::volumes, kDefault), field("blob", &Sample::blob, kDefault),
        field("ratio", &Sample::ratio, kDefault)};
};
// Refuses keys outside the list. kOmitNone leaves flag out of the written text when it is empty,
// so x = -5 alone gives {"x":-5}.
template <>
struct Record<Strict> {
    static constexpr std::string_view name = "Strict";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("x", &Strict::x), field("flag", &Strict::flag, kOmitNone)};
};
template <>
struct Record<Mixer> {
    static constexpr std::string_view name = "Mixer";
    static constexpr auto fields = std::tuple{field("volumes", &Mixer::volumes, kDefault)};
};
template <>
struct Record<Tree> {
    static constexpr std::string_view name = "Tree";
    static constexpr auto fields = std::tuple{field("kids", &Tree::kids, kDefault)};
};
// Names are matched to enumerators by position, so "update" at index 1 stands for
// StopReason::update. A new enumerator needs its name at the same place.
template <>
struct Enum<StopReason> {
    static constexpr std::array<std::string_view, 3> names{"restart", "update", "maintenance"};
};
template <>
struct Record<Dot> {
    static constexpr std::string_view name = "Dot";
    static constexpr auto fields = std::tuple{};
};
template <>
struct Record<Circle> {
    static constexpr std::string_view name = "Circle";
    static constexpr auto fields = std::tuple{field("r", &Circle::r)};
};
template <>
struct Record<Wrap> {
    static constexpr std::string_view name = "Wrap";
    // A transparent record is replaced by its one field in the text: Wrap{4} inside Shape is
    // {"Wrap":4} and not {"Wrap":{"v":4}}.
    static constexpr bool transparent = true;
    static constexpr auto fields = std::tuple{field("v", &Wrap::v)};
};
// With external tagging the alternative's name is the sole key and its content the value, as in
// {"Circle":{"r":0.15}}. The names follow the order of the alternatives in the std::variant.
template <>
struct Variant<Shape> {
    static constexpr std::string_view name = "Shape";
    static constexpr Tagging tagging = Tagging::external;
    static constexpr std::array<std::string_view, 3> names{"Dot", "Circle", "Wrap"};
};
template <>
struct Record<ReadSection> {
    static constexpr std::string_view name = "ReadSection";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("section", &ReadSection::section), field("reason", &ReadSection::reason)};
};
template <>
struct Record<WriteSection> {
    static constexpr std::string_view name = "WriteSection";
    static constexpr auto fields = std::tuple{field("section", &WriteSection::section),
                                              field("version", &WriteSection::version),
                                              field("shape", &WriteSection::shape, kDefault)};
};
template <>
struct Record<Ping> {
    static constexpr std::string_view name = "Ping";
    static constexpr auto fields = std::tuple{};
};
// With internal tagging the name sits under the tag key, beside the alternative's own fields. The
// names are the wire spelling and are tied to the alternatives by position: read_section is 0,
// write_section 1, ping 2.
template <>
struct Variant<Operation> {
    static constexpr std::string_view name = "Operation";
    static constexpr Tagging tagging = Tagging::internal;
    // The tag is not counted as an unknown key of the alternative: ReadSection refuses unknown
    // keys, yet {"section":"a","op":"read_section"} reads. An alternative should not have a field
    // of this name.
    static constexpr std::string_view tag = "op";
    static constexpr std::array<std::string_view, 3> names{"read_section", "write_section", "ping"};
};
template <>
struct Record<Holder> {
    static constexpr std::string_view name = "Holder";
    static constexpr auto fields =
        std::tuple{field("request", &Holder::request), field("op", &Holder::op)};
};
template <>
struct Record<Point> {
    static constexpr std::string_view name = "Point";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("x", &Point::x), field("y", &Point::y)};
};
template <>
struct Record<Label> {
    static constexpr std::string_view name = "Label";
    static constexpr auto fields = std::tuple{field("text", &Label::text)};
};
// With no tag in the text, the order of the alternatives decides which one is tried first. These
// names do not appear in what is written.
template <>
struct Variant<Mark> {
    static constexpr std::string_view name = "Mark";
    static constexpr Tagging tagging = Tagging::untagged;
    static constexpr std::array<std::string_view, 2> names{"Point", "Label"};
};
template <>
struct Record<Checked> {
    static constexpr std::string_view name = "Checked";
    static constexpr auto fields =
        std::tuple{field("low", &Checked::low), field("high", &Checked::high)};
    // Returning a message refuses the record, and nullopt accepts it. Equal bounds pass, as the
    // comparison is strict.
    static std::optional<std::string> check(const Checked& c) {
        if (c.low > c.high) return "low above high";
        return std::nullopt;
    }
};

namespace {

// Parses without a depth limit, so a refusal of deep text in these tests comes from read_value and
// not from the parser. A parse failure is turned into a Fault with the parser's message and 0 as
// its second member.
template <typename T>
Status read_text(std::string_view text, T& out) {
    auto doc = parse(text, ParseOptions{.max_depth = kNoDepthLimit});
    if (!doc) return std::unexpected(Fault{doc.error().message, 0});
    return read_value(doc->root(), out);
}

// Starts from a fresh value on each call, so nothing from an earlier case can fill in for a
// missing key. The value and the fault are both dropped.
template <typename T>
bool reads(std::string_view text) {
    T out{};
    return read_text(text, out).has_value();
}

// The object has its keys out of order and leaves out master, while the array gives 1.0 in that
// place; both must still end up equal. Writing returns to the declared order and puts the default
// into the text.
TEST(JsonRecord, ObjectAndArrayFormsReadAlike) {
    const auto a =
        read<Sample>(R"({"ratio":0.5,"blob":[97,98,99],"id":7,"volumes":{"music":3},"name":"n"})");
    const auto b = read<Sample>(R"([7,"n",[1.0,3],[97,98,99],0.5])");
    ASSERT_TRUE(a) << a.error().message;
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->blob, (std::vector<std::uint8_t>{97, 98, 99}));
    EXPECT_EQ(a->volumes.master, 1.0f);  // default kept
    EXPECT_EQ(
        write(*a),
        R"({"id":7,"name":"n","volumes":{"master":1.0,"music":3},"blob":[97,98,99],"ratio":0.5})");
}

TEST(JsonRecord, FieldPresenceRules) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
    };
    // Absence and null are separate matters. kDefault covers a missing key but not a null, so
    // "volumes":null is refused, whereas an optional accepts both. A repeated key is refused even
    // when the values agree. Sample has five fields, so a sixth array element is one too many, and
    // [] fails at the required id.
    const Case cases[] = {
        {"missing optional is none", R"({"id":1})", true},
        {"null optional is none", R"({"id":1,"name":null})", true},
        {"missing required field", R"({"name":"x"})", false},
        {"null for a required field", R"({"id":null})", false},
        {"null for a defaulted record", R"({"id":1,"volumes":null})", false},
        {"same key twice, equal values", R"({"id":1,"id":1})", false},
        {"unknown keys are skipped", R"({"id":1,"extra":{"deep":[1,2,{}]}})", true},
        {"array form short with defaults", R"([1,null])", true},
        {"array form short past a required field", R"([])", false},
        {"array form one too long", R"([1,null,{},[],0.5,1])", false},
        {"record as a string", R"("id")", false},
        {"byte string as a JSON string", R"({"id":1,"blob":"abc"})", false},
        {"byte 256", R"({"id":1,"blob":[256]})", false},
        {"byte -1", R"({"id":1,"blob":[-1]})", false},
        {"1 for a float field reads", R"({"id":1,"ratio":1})", true},
        {"true is not an integer", R"({"id":true})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reads<Sample>(c.text), c.ok);
    }
    // The table checks acceptance alone; this checks the values behind two of its rows, an integer
    // read as 1.0 and an absent optional left empty.
    const auto s = read<Sample>(R"({"id":1,"ratio":1})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ratio, 1.0);
    EXPECT_EQ(s->name, std::nullopt);
}

TEST(JsonRecord, DefaultsComeFromTheTypeThatOwnsTheField) {
    const auto absent = read<Mixer>("{}");
    ASSERT_TRUE(absent);
    // With the key absent, Mixer's own 0.5 and 10 stay.
    EXPECT_EQ(absent->volumes, (Volumes{.master = 0.5f, .music = 10}));
    const auto present = read<Mixer>(R"({"volumes":{"music":3}})");
    ASSERT_TRUE(present);
    // Once the key is present the inner record starts from the defaults of Volumes, so the missing
    // master is 1.0 and not Mixer's 0.5.
    EXPECT_EQ(present->volumes, (Volumes{.master = 1.0f, .music = 3}));
}

TEST(JsonRecord, RefusalsNameTheRecordAndThePlace) {
    // The leading newline puts the value on the second line, which is the line the error must
    // report.
    const auto wrong = read<Sample>("\n  \"x\"");
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().message.find("struct Sample"), std::string::npos)
        << wrong.error().message;
    EXPECT_EQ(wrong.error().line, 2u);
    const auto shortened = read<Strict>("[]");
    ASSERT_FALSE(shortened);
    // The message gives the full field count, 2, though flag may be left out.
    EXPECT_NE(shortened.error().message.find("struct Strict with 2 elements"), std::string::npos);
    const auto one = read<Shape>(R"({"Circle":[]})");
    ASSERT_FALSE(one);
    // One field takes the singular "element", and the name is qualified by the union. Using
    // ends_with also requires that no position is appended to the message.
    EXPECT_TRUE(one.error().message.ends_with("struct variant Shape::Circle with 1 element"))
        << one.error().message;
    const auto unknown = read<Strict>(R"({"x":1,"y":2})");
    ASSERT_FALSE(unknown);
    // A refused key is answered with the accepted ones, in declared order.
    EXPECT_NE(unknown.error().message.find("`x`, `flag`"), std::string::npos)
        << unknown.error().message;
}

TEST(JsonRecord, StrictRecordsRefuseUnknownKeys) {
    EXPECT_TRUE(reads<Strict>(R"({"x":-5})"));
    EXPECT_FALSE(reads<Strict>(R"({"x":-5,"other":null})"));
    // An unknown key's value must still be well formed.
    EXPECT_FALSE(read<Sample>(R"({"id":1,"extra":[1,}})"));
    EXPECT_EQ(write(Strict{.x = -5, .flag = std::nullopt}), R"({"x":-5})");
    EXPECT_EQ(write(Strict{.x = 2, .flag = true}), R"({"x":2,"flag":true})");
}

TEST(JsonRecord, IntegersHoldTheirWidth) {
    struct Case {
        const char* text;
        // The rows below fill these by position, so a new width needs its column added at the same
        // place in all rows.
        bool u8, u16, u32, u64, i16, i32, i64;
    };
    // Most rows sit on or just past a limit: 65536 is one above the uint16 maximum, -32769 one
    // below the int16 minimum, and 4294967296 is 2^32. 18446744073709551615 is 2^64 - 1 and fits
    // uint64 alone; one more fits nothing. The form counts as well as the value: -0, 1.0 and 1e2
    // are refused at all widths although they are whole numbers.
    const Case cases[] = {
        {"0", true, true, true, true, true, true, true},
        {"255", true, true, true, true, true, true, true},
        {"256", false, true, true, true, true, true, true},
        {"65536", false, false, true, true, false, true, true},
        {"-1", false, false, false, false, true, true, true},
        {"-32769", false, false, false, false, false, true, true},
        {"4294967296", false, false, false, true, false, false, true},
        {"18446744073709551615", false, false, false, true, false, false, false},
        {"18446744073709551616", false, false, false, false, false, false, false},
        {"-9223372036854775808", false, false, false, false, false, false, true},
        {"-0", false, false, false, false, false, false, false},
        {"1.0", false, false, false, false, false, false, false},
        {"1e2", false, false, false, false, false, false, false},
        {"\"1\"", false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(reads<std::uint8_t>(c.text), c.u8);
        EXPECT_EQ(reads<std::uint16_t>(c.text), c.u16);
        EXPECT_EQ(reads<std::uint32_t>(c.text), c.u32);
        EXPECT_EQ(reads<std::uint64_t>(c.text), c.u64);
        EXPECT_EQ(reads<std::int16_t>(c.text), c.i16);
        EXPECT_EQ(reads<std::int32_t>(c.text), c.i32);
        EXPECT_EQ(reads<std::int64_t>(c.text), c.i64);
    }
    // The magnitude of this minimum, 2^63, is one more than int64 can hold, so code that reads or
    // writes the digits as a positive int64 and then negates would break here.
    std::int64_t low = 0;
    ASSERT_TRUE(read_text("-9223372036854775808", low));
    EXPECT_EQ(low, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(write(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(write(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

TEST(JsonRecord, FloatsRoundToTheirWidth) {
    float f = 0;
    ASSERT_TRUE(read_text("0.15", f));
    EXPECT_EQ(f, 0.15f);
    // The text must be the short form for a float. Widened to double first, the same value would
    // print as 0.15000000596046448.
    EXPECT_EQ(write(f), "0.15");
    EXPECT_EQ(write(Volumes{.master = 1.0f, .music = 0}), R"({"master":1.0,"music":0})");
    // 1e300 is far above the float maximum of about 3.4e38. It reads as infinity and is not
    // refused, but JSON has no infinity, so it is written as null.
    ASSERT_TRUE(read_text("1e300", f));
    EXPECT_TRUE(std::isinf(f));
    EXPECT_EQ(write(f), "null");
    ASSERT_TRUE(read_text("-0", f));
    // signbit is needed because -0.0 compares equal to 0.0. Integer targets refuse the same text.
    EXPECT_TRUE(std::signbit(f));
    double d = 0;
    ASSERT_TRUE(read_text("18446744073709551616", d));
    // 2^64 is a power of two, so the double holds it exactly, while it is too large for the
    // integer types.
    EXPECT_EQ(d, 18446744073709551616.0);
    EXPECT_FALSE(reads<double>("null"));
    EXPECT_FALSE(reads<double>("\"1\""));
}

// Length must match exactly in both directions; there are no defaults to fill a short array or
// tuple. Each tuple position is read as its own type, so the integer 2 becomes 2.0 in the float
// place but is refused where a string belongs.
TEST(JsonRecord, FixedSizeArraysAndTuples) {
    using Three = std::array<std::uint8_t, 3>;
    EXPECT_TRUE(reads<Three>("[97,98,99]"));
    EXPECT_FALSE(reads<Three>("[97,98]"));
    EXPECT_FALSE(reads<Three>("[97,98,99,100]"));
    std::tuple<std::uint8_t, std::string, float> t;
    ASSERT_TRUE(read_text(R"([1,"a",2])", t));
    EXPECT_EQ(t, std::make_tuple(std::uint8_t{1}, std::string("a"), 2.0f));
    EXPECT_EQ(write(t), R"([1,"a",2.0])");
    EXPECT_FALSE(reads<decltype(t)>(R"([1,"a"])"));
    EXPECT_FALSE(reads<decltype(t)>(R"([1,2,2])"));
    std::pair<std::int32_t, bool> p;
    ASSERT_TRUE(read_text("[-1,true]", p));
    EXPECT_EQ(write(p), "[-1,true]");
}

// Unlike record fields, repeated map keys are accepted and the last value stays.
TEST(JsonRecord, MapsWithTextAndIntegerKeys) {
    std::map<std::string, std::uint32_t> text_keys;
    ASSERT_TRUE(read_text(R"({"b":1,"a":2,"b":3,"\u00e9":4,"Z":5})", text_keys));
    EXPECT_EQ(text_keys.at("b"), 3u);  // the later repeat wins
    // std::map orders strings by byte, so "Z" (0x5A) comes before "a" (0x61) and the two-byte
    // UTF-8 letter comes last. The escape in the input is written back as raw UTF-8.
    EXPECT_EQ(write(text_keys), "{\"Z\":5,\"a\":2,\"b\":3,\"\xC3\xA9\":4}");

    std::map<std::uint16_t, std::string> int_keys;
    ASSERT_TRUE(read_text(R"({"17":"a","3":"b","17":"c"})", int_keys));
    EXPECT_EQ(int_keys, (std::map<std::uint16_t, std::string>{{3, "b"}, {17, "c"}}));
    // Integer keys are quoted in the text but sorted as numbers, so 3 comes before 17; as strings
    // "17" would come first.
    EXPECT_EQ(write(int_keys), R"({"3":"b","17":"c"})");
    // A key must be the plain decimal spelling of a number in range. Spaces, a plus sign, leading
    // zeros, fractions and trailing characters are refused, and 65536 is one past the uint16
    // maximum.
    for (const char* bad : {R"({" 17":"a"})", R"({"17a":"a"})", R"({"+1":"a"})", R"({"65536":"a"})",
                            R"({"-1":"a"})", R"({"":"a"})", R"({"017":"a"})", R"({"1.0":"a"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(reads<decltype(int_keys)>(bad));
    }
    std::map<std::int32_t, bool> signed_keys;
    ASSERT_TRUE(read_text(R"({"-4":true,"2":false})", signed_keys));
    EXPECT_EQ(write(signed_keys), R"({"-4":true,"2":false})");
}

TEST(JsonRecord, ExternallyTaggedEnumerations) {
    struct Case {
        const char* text;
        bool ok;
    };
    // A name without data reads as a bare string or as a single key with null. Names must match in
    // case and spacing, two keys are refused, and so is a number: straight from the text, an index
    // does not stand for a name.
    const Case reasons[] = {
        {R"("maintenance")", true},
        {R"({"maintenance":null})", true},
        {R"({"maintenance":{}})", false},  // only from kept entries
        {R"({"maintenance":0})", false},
        {R"({"maintenance":null,"update":null})", false},
        {R"({})", false},
        {R"("Maintenance")", false},
        {R"(" update")", false},
        {"2", false},
        {"null", false},
    };
    for (const auto& c : reasons) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(reads<StopReason>(c.text), c.ok);
    }
    EXPECT_EQ(write(StopReason::update), R"("update")");

    // The same variable is reused, so these reads also show that a new alternative replaces the
    // one held before.
    Shape shape;
    ASSERT_TRUE(read_text(R"("Dot")", shape));
    EXPECT_EQ(shape.index(), 0u);
    ASSERT_TRUE(read_text(R"({"Dot":null})", shape));
    ASSERT_TRUE(read_text(R"({"Circle":{"r":2}})", shape));
    EXPECT_EQ(std::get<Circle>(shape).r, 2.0f);
    // The content of an alternative may use the array form too, here with r at position 0.
    ASSERT_TRUE(read_text(R"({"Circle":[0.25]})", shape));
    ASSERT_TRUE(read_text(R"({"Wrap":9})", shape));
    EXPECT_EQ(std::get<Wrap>(shape).v, 9u);
    EXPECT_FALSE(reads<Shape>(R"({"Dot":null,"x":1})"));
    // The bare name is refused for an alternative that carries data, as r would have no value.
    EXPECT_FALSE(reads<Shape>(R"("Circle")"));
    EXPECT_FALSE(reads<Shape>(R"("Square")"));
    EXPECT_EQ(write(Shape{Dot{}}), R"("Dot")");
    EXPECT_EQ(write(Shape{Circle{0.15f}}), R"({"Circle":{"r":0.15}})");
    EXPECT_EQ(write(Shape{Wrap{4}}), R"({"Wrap":4})");
}

TEST(JsonRecord, InternallyTaggedUnionsReadFromKeptEntries) {
    Holder h;
    // The tag comes after the fields, so the alternative is not known until the object has been
    // gone through. The entries are kept and then read as a WriteSection.
    ASSERT_TRUE(
        read_text(R"({"op":{"version":-1,"section":"ui","op":"write_section"},"request":3})", h));
    // This refers into h.op and holds good while h.op keeps this alternative.
    const auto& w = std::get<WriteSection>(h.op);
    EXPECT_EQ(w.section, "ui");
    EXPECT_EQ(w.version, -1);
    // Writing puts the tag first whatever the input order was, and the shape missing from the
    // input appears as its default, "Dot".
    EXPECT_EQ(
        write(h),
        R"({"request":3,"op":{"op":"write_section","section":"ui","version":-1,"shape":"Dot"}})");

    struct Case {
        const char* name;
        const char* text;
        bool ok;
    };
    // In array form the tag is element 0 and the fields follow by position, so
    // ["write_section","a",5] leaves shape at its default. Values inside kept entries follow
    // slightly different rules: {"update":{}} is accepted for a name here, while the same form
    // straight from the text is refused. A Shape by index is refused in both.
    const Case cases[] = {
        {"tag last", R"({"section":"a","op":"read_section"})", true},
        {"array form", R"(["write_section","a",5])", true},
        {"variant without data ignores other keys", R"({"op":"ping","x":[1]})", true},
        {"missing tag", R"({"section":"a"})", false},
        {"tag twice", R"({"op":"ping","op":"ping"})", false},
        {"tag from the text must be a string", R"({"op":0,"section":"a"})", false},
        {"unknown tag", R"({"op":"pong"})", false},
        {"refused unknown key in the variant", R"({"op":"read_section","section":"a","x":1})",
         false},
        {"kept entries: {} for a name",
         R"({"op":"read_section","section":"a","reason":{"update":{}}})", true},
        {"kept entries: {} with content",
         R"({"op":"read_section","section":"a","reason":{"update":{"a":1}}})", false},
        {"kept entries: nested tag by index",
         R"({"op":"write_section","section":"a","version":1,"shape":2})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reads<Operation>(c.text), c.ok);
    }
    EXPECT_EQ(write(Operation{Ping{}}), R"({"op":"ping"})");
}

// An internally tagged union held in kept entries of another: its tag also reads by index.
struct Outer {
    std::uint8_t n = 0;
    Operation inner;
};
using Envelope = std::variant<Outer>;

}  // namespace

// The unnamed namespace is closed before this and reopened afterwards, because a specialization
// must be declared in a namespace that encloses its template.
template <>
struct Record<Outer> {
    static constexpr std::string_view name = "Outer";
    static constexpr auto fields = std::tuple{field("n", &Outer::n), field("inner", &Outer::inner)};
};
template <>
struct Variant<Envelope> {
    static constexpr std::string_view name = "Envelope";
    static constexpr Tagging tagging = Tagging::internal;
    // This differs from the nested union's "op", so a test can give a number to one tag and a
    // string to the other.
    static constexpr std::string_view tag = "status";
    static constexpr std::array<std::string_view, 1> names{"outer"};
};

namespace {

TEST(JsonRecord, NestedTagReadsByIndexOnlyFromKeptEntries) {
    Envelope e;
    // By the time inner is read it is a kept entry of the envelope, so its tag 1 picks the second
    // name, write_section.
    ASSERT_TRUE(
        read_text(R"({"inner":{"op":1,"section":"s","version":2},"n":1,"status":"outer"})", e));
    EXPECT_EQ(std::get<Outer>(e).inner.index(), 1u);
    // Three names give the indexes 0 to 2, so 3 matches nothing.
    EXPECT_FALSE(reads<Envelope>(R"({"inner":{"op":3},"n":1,"status":"outer"})"));
    // The outer tag is read straight from the text, where an index is refused even though 0 would
    // be in range.
    EXPECT_FALSE(reads<Envelope>(R"({"status":0,"n":1,"inner":{"op":"ping"}})"));
}

TEST(JsonRecord, UntaggedUnionsTakeTheFirstAlternativeThatReads) {
    Mark m;
    ASSERT_TRUE(read_text(R"({"x":1,"y":2})", m));
    EXPECT_EQ(m.index(), 0u);
    // Point refuses this for the unknown key "text" and the missing y; Label then reads it and
    // skips x.
    ASSERT_TRUE(read_text(R"({"text":"t","x":1})", m));
    EXPECT_EQ(m.index(), 1u);
    // Point refuses the key z, and Label lacks its required text, so no alternative is left.
    EXPECT_FALSE(reads<Mark>(R"({"z":1})"));
    EXPECT_EQ(write(Mark{Label{"t"}}), R"({"text":"t"})");
}

TEST(JsonRecord, RecordChecksRunAfterTheFields) {
    EXPECT_TRUE(reads<Checked>(R"({"low":1,"high":2})"));
    // 3 and 2 are both valid bytes, so the refusal can come only from the check.
    EXPECT_FALSE(reads<Checked>(R"({"low":3,"high":2})"));
}

TEST(JsonRecord, NestingLimitAppliesToValuesReadIntoRecords) {
    // Gives that many opening brackets and then as many closing ones: nest(2) is [[]].
    const auto nest = [](int levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    // 127 levels is the deepest nesting that reads; the next one is refused.
    EXPECT_TRUE(read<Tree>(nest(127)));
    const auto deep = read<Tree>(nest(128));
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().message.find("recursion limit"), std::string::npos);
    // A skipped unknown value is not held to the limit.
    EXPECT_TRUE(read<Tree>(R"({"kids":[],"junk":)" + nest(500) + "}"));
    // A whole-text limit, as login answers and events use, counts it.
    EXPECT_FALSE(parse(R"({"kids":[],"junk":)" + nest(500) + "}"));
    // Kept entries are held whole.
    EXPECT_FALSE(reads<Operation>(R"({"op":"ping","junk":)" + nest(127) + "}"));
    // The surrounding object counts as a level: 1 + 126 = 127 is within the limit, while 1 + 127 =
    // 128 is not. Unlike a skipped value, junk is held to the limit here even though Ping ignores
    // it.
    EXPECT_TRUE(reads<Operation>(R"({"op":"ping","junk":)" + nest(126) + "}"));
}

TEST(JsonRecord, OnlyWhiteSpaceMayFollowTheRecord) {
    EXPECT_TRUE(read<Strict>("{\"x\":1}\n"));
    EXPECT_FALSE(read<Strict>("{\"x\":1} x"));
}

}  // namespace
}  // namespace qm::json
