#include "qm_proto/json/reader.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "qm_core/result.hpp"

namespace qm::json {

const internal::Node& Value::node() const {
    qm::check(doc_ != nullptr, "json value without document");
    return doc_->nodes_[index_];
}

bool Value::as_bool() const {
    qm::check(is_bool(), "json value is not a boolean");
    return node().flag;
}

Number Value::as_number() const {
    qm::check(is_number(), "json value is not a number");
    const auto& n = node();
    switch (n.number_form) {
        case 0:
            return n.data.u;
        case 1:
            return n.data.i;
        default:
            return n.data.d;
    }
}

std::string_view Value::as_string() const {
    qm::check(is_string(), "json value is not a string");
    const auto& n = node();
    return std::string_view(doc_->strings_).substr(n.data.str.offset, n.data.str.length);
}

std::uint32_t Value::max_container_depth() const {
    const auto& n = node();
    if (n.kind != Kind::array && n.kind != Kind::object) return 0;
    std::uint32_t deepest = n.depth;
    for (std::uint32_t i = index_ + 1; i < n.end; ++i) {
        const auto& c = doc_->nodes_[i];
        if (c.kind == Kind::array || c.kind == Kind::object)
            deepest = std::max<std::uint32_t>(deepest, c.depth);
    }
    return deepest;
}

Children<Value> Value::elements() const {
    const auto& n = node();
    if (n.kind != Kind::array) return Children<Value>(doc_, index_, index_);
    return Children<Value>(doc_, index_ + 1, n.end);
}

Children<Member> Value::members() const {
    const auto& n = node();
    if (n.kind != Kind::object) return Children<Member>(doc_, index_, index_);
    return Children<Member>(doc_, index_ + 1, n.end);
}

std::string_view Member::key() const {
    const auto& n = value_.node();
    return std::string_view(value_.doc_->strings_).substr(n.key_offset, n.key_length);
}

Position position_of(std::string_view text, std::uint32_t offset) {
    Position p;
    const std::size_t end = std::min<std::size_t>(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

namespace {

// Decimal order of magnitude of a nonzero literal (the exponent of its leading digit).
long order_of_magnitude(std::string_view lit) {
    std::size_t i = lit.starts_with('-') ? 1 : 0;
    long digits_before_point = 0;
    long leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    bool in_fraction = false;
    long exponent = 0;
    for (; i < lit.size(); ++i) {
        const char c = lit[i];
        if (c == '.') {
            in_fraction = true;
        } else if (c == 'e' || c == 'E') {
            long e = 0;
            const auto* first = lit.data() + i + 1;
            if (*first == '+') ++first;
            const auto r = std::from_chars(first, lit.data() + lit.size(), e);
            // A huge exponent only pushes further out of range.
            exponent = (r.ec == std::errc{}) ? e : (*first == '-' ? -100000 : 100000);
            break;
        } else if (!seen_nonzero && c == '0') {
            if (in_fraction) ++leading_fraction_zeros;
        } else {
            seen_nonzero = true;
            if (!in_fraction) ++digits_before_point;
        }
    }
    const long lead =
        digits_before_point > 0 ? digits_before_point - 1 : -(leading_fraction_zeros + 1);
    return lead + exponent;
}

}  // namespace

std::expected<Number, std::string_view> classify_number(std::string_view lit) {
    const char* first = lit.data();
    const char* last = lit.data() + lit.size();
    const bool negative = lit.starts_with('-');
    // Integers of up to 19 digits, the common case, are read here in one pass.
    std::uint64_t magnitude = 0;
    std::size_t i = negative ? 1 : 0;
    const std::size_t digits_start = i;
    while (i < lit.size() && lit[i] >= '0' && lit[i] <= '9') {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(lit[i] - '0');
        ++i;
    }
    const bool integral = i == lit.size();
    if (integral && i - digits_start <= 19) {
        if (!negative) return Number(magnitude);
        if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
            return Number(static_cast<std::int64_t>(0 - magnitude));
        }
    } else if (integral && !negative) {
        std::uint64_t u = 0;
        const auto r = std::from_chars(first, last, u);
        if (r.ec == std::errc{} && r.ptr == last) return Number(u);
    } else if (integral) {
        std::int64_t v = 0;
        const auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc{} && r.ptr == last && v != 0) return Number(v);
    }
    double d = 0;
    const auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) {
        if (order_of_magnitude(lit) >= 0)
            return std::unexpected(std::string_view("number out of range"));
        return Number(negative ? -0.0 : 0.0);  // below the smallest subnormal
    }
    qm::check(r.ec == std::errc{} && r.ptr == last, "json number literal");
    return Number(d);
}

// Builds the document from the tokenizer's events.
struct DocumentBuilder {
    using Ch = char;

    // A NUL-terminated copy of the text (which holds no NUL of its own). The tokenizer works
    // on a local copy of the stream (StreamTraits below) and copies it back, so Tell() in a
    // handler is where the value starts. Reads stop at the terminator: the encoding check takes
    // a character's continuation bytes without looking for it, so a cut character would read on.
    struct Stream {
        using Ch = char;
        const char* begin;
        const char* src;
        const char* end;  // the terminator
        Ch Peek() const { return *src; }
        Ch Take() { return src == end ? '\0' : *src++; }
        std::size_t Tell() const { return static_cast<std::size_t>(src - begin); }
        Ch* PutBegin() { return nullptr; }
        void Put(Ch) {}
        void Flush() {}
        std::size_t PutEnd(Ch*) { return 0; }
    };

    Document doc;
    Stream* stream = nullptr;
    std::uint32_t max_depth = kDepthLimit;
    std::vector<std::uint32_t> open;  // indices of the open containers
    std::uint32_t key_offset = 0;
    std::uint32_t key_length = 0;
    std::string error;  // our own refusal, when a handler stops the tokenizer
    std::uint32_t error_offset = 0;

    void reserve(std::size_t text_size) {
        doc.nodes_.reserve(text_size / 6 + 4);
        doc.strings_.reserve(text_size / 2);
    }
    bool complete() const { return !doc.nodes_.empty() && open.empty(); }

    bool fail(std::string_view message, std::size_t offset) {
        error = message;
        error_offset = static_cast<std::uint32_t>(offset);
        return false;
    }

    internal::Node& add(Kind kind, std::size_t offset) {
        internal::Node& n = doc.nodes_.emplace_back();
        n.kind = kind;
        n.offset = static_cast<std::uint32_t>(offset);
        n.depth = static_cast<std::uint16_t>(std::min<std::size_t>(open.size() + 1, 0xFFFF));
        if (!open.empty()) {
            internal::Node& parent = doc.nodes_[open.back()];
            ++parent.count;
            if (parent.kind == Kind::object) {
                n.key_offset = key_offset;
                n.key_length = key_length;
            }
        }
        return n;
    }

    std::uint32_t store(const char* s, rapidjson::SizeType length) {
        const auto offset = static_cast<std::uint32_t>(doc.strings_.size());
        doc.strings_.append(s, length);
        return offset;
    }

    static bool holds_surrogate(std::string_view s) {
        // In otherwise valid UTF-8 a surrogate (from a lone \uDCxx escape) is ED A0..BF.
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
            if (s[i] == '\xED' && static_cast<unsigned char>(s[i + 1]) >= 0xA0) return true;
        }
        return false;
    }

    bool Null() {
        add(Kind::null, stream->Tell());
        return true;
    }
    bool Bool(bool b) {
        add(Kind::boolean, stream->Tell()).flag = b;
        return true;
    }
    // Numbers arrive as text (kParseNumbersAsStringsFlag); the typed callbacks never run.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
        const auto number = classify_number(std::string_view(s, length));
        if (!number) return fail(number.error(), stream->Tell());
        auto& n = add(Kind::number, stream->Tell());
        n.number_form = static_cast<std::uint8_t>(number->index());
        std::visit(
            [&](auto v) {
                using V = decltype(v);
                if constexpr (std::is_same_v<V, std::uint64_t>)
                    n.data.u = v;
                else if constexpr (std::is_same_v<V, std::int64_t>)
                    n.data.i = v;
                else
                    n.data.d = v;
            },
            *number);
        return true;
    }
    bool String(const char* s, rapidjson::SizeType length, bool) {
        if (holds_surrogate(std::string_view(s, length)))
            return fail("lone surrogate in string escape", stream->Tell());
        const auto offset = store(s, length);
        auto& n = add(Kind::string, stream->Tell());
        n.data.str.offset = offset;
        n.data.str.length = length;
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        if (holds_surrogate(std::string_view(s, length)))
            return fail("lone surrogate in string escape", stream->Tell());
        key_offset = store(s, length);
        key_length = length;
        return true;
    }
    bool start(Kind kind) {
        // The iterative tokenizer reports a container before taking its bracket.
        const char bracket = kind == Kind::object ? '{' : '[';
        const std::size_t at = stream->Peek() == bracket ? stream->Tell() : stream->Tell() - 1;
        if (open.size() + 1 > max_depth) return fail("recursion limit exceeded", at);
        add(kind, at);
        open.push_back(static_cast<std::uint32_t>(doc.nodes_.size() - 1));
        return true;
    }
    bool finish() {
        doc.nodes_[open.back()].end = static_cast<std::uint32_t>(doc.nodes_.size());
        open.pop_back();
        return true;
    }
    bool StartObject() { return start(Kind::object); }
    bool EndObject(rapidjson::SizeType) { return finish(); }
    bool StartArray() { return start(Kind::array); }
    bool EndArray(rapidjson::SizeType) { return finish(); }
};

}  // namespace qm::json

namespace rapidjson {
template <>
struct StreamTraits<qm::json::DocumentBuilder::Stream> {
    enum { copyOptimization = 1 };
};
}  // namespace rapidjson

namespace qm::json {

Result<Document> parse(std::string_view text, const ParseOptions& options) {
    const auto refuse = [&](std::string message, std::size_t offset) {
        const auto p = position_of(text, static_cast<std::uint32_t>(offset));
        return std::unexpected(Error{std::move(message), p.line, p.column});
    };
    if (text.size() >= 0xFFFFFFFFu) return refuse("JSON text too long", 0);
    // The tokenizer takes a NUL byte for the end of the text; a raw NUL is never valid JSON.
    if (const auto at = text.find('\0'); at != std::string_view::npos) {
        return refuse("invalid character in JSON text", at);
    }
    DocumentBuilder builder;
    builder.max_depth = options.max_depth;
    const std::string terminated(text);
    DocumentBuilder::Stream stream{terminated.c_str(), terminated.c_str(),
                                   terminated.c_str() + terminated.size()};
    builder.stream = &stream;
    builder.reserve(text.size());
    rapidjson::Reader reader;
    constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag |
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
    if (result.IsError()) {
        if (result.Code() == rapidjson::kParseErrorTermination && !builder.error.empty()) {
            return refuse(std::move(builder.error), builder.error_offset);
        }
        return refuse(rapidjson::GetParseError_En(result.Code()), result.Offset());
    }
    qm::check(builder.complete(), "json document complete");
    return std::move(builder.doc);
}

}  // namespace qm::json
