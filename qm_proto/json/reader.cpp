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

std::uint32_t Value::max_container_depth() const {
    const auto& n = node();
    if (!n.container()) return 0;
    std::uint32_t deepest = n.depth;
    for (std::uint32_t i = index_ + 1; i < n.data.box.end; ++i) {
        const auto& c = doc_->nodes_[i];
        if (c.container()) deepest = std::max<std::uint32_t>(deepest, c.depth);
    }
    return deepest;
}

Children<Value> Value::elements() const {
    const auto& n = node();
    if (n.kind != Kind::array) return Children<Value>(doc_, index_, index_);
    return Children<Value>(doc_, index_ + 1, n.data.box.end);
}

Children<Member> Value::members() const {
    const auto& n = node();
    if (n.kind != Kind::object) return Children<Member>(doc_, index_, index_);
    return Children<Member>(doc_, index_ + 1, n.data.box.end);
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

// Builds the document from the tokenizer's events. The tokenizer works in place on the
// document's own copy of the text: strings are unescaped where they stand and numbers are
// read where they stand, so nothing is copied twice.
struct DocumentBuilder {
    using Ch = char;

    // The copy is NUL-terminated (the text holds no NUL of its own). The tokenizer works on a
    // local copy of the stream (StreamTraits below) and copies it back, so Tell() in a handler
    // is where the value starts. Reads stop at the terminator: the encoding check takes a
    // character's continuation bytes without looking for it, so a cut character would read on.
    // Unescaped strings are written behind the read position; a write that would reach it only
    // comes from a text cut short (a read at the terminator takes nothing), which is refused.
    struct Stream {
        using Ch = char;
        char* begin;
        char* src;
        char* end;  // the terminator
        char* dst = nullptr;
        Ch Peek() const { return *src; }
        Ch Take() { return src == end ? '\0' : *src++; }
        std::size_t Tell() const { return static_cast<std::size_t>(src - begin); }
        Ch* PutBegin() { return dst = src; }
        void Put(Ch c) {
            if (dst < src) *dst++ = c;
        }
        void Flush() {}
        std::size_t PutEnd(Ch* from) { return static_cast<std::size_t>(dst - from); }
    };

    Document doc;
    Stream* stream = nullptr;
    std::uint32_t max_depth = kDepthLimit;
    // Past this many levels the recursive tokenizer stops and the text is read again by the
    // iterative one, whose depth costs no stack.
    std::uint32_t recursion_limit = kNoDepthLimit;
    bool recursive = false;  // which tokenizer runs
    std::vector<std::uint32_t> open;  // indices of the open containers
    std::uint32_t key_offset = 0;
    std::uint32_t key_length = 0;
    std::string error;  // our own refusal, when a handler stops the tokenizer
    std::uint32_t error_offset = 0;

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
            ++parent.data.box.count;
            if (parent.kind == Kind::object) {
                n.key_offset = key_offset;
                n.key_length = key_length;
            }
        }
        return n;
    }

    std::uint32_t offset_of(const char* s) const {
        return static_cast<std::uint32_t>(s - stream->begin);
    }

    static bool holds_surrogate(std::string_view s) {
        // In otherwise valid UTF-8 a surrogate (from a lone \uDCxx escape) is ED A0..BF.
        for (std::size_t i = s.find('\xED'); i != std::string_view::npos && i + 1 < s.size();
             i = s.find('\xED', i + 1)) {
            if (static_cast<unsigned char>(s[i + 1]) >= 0xA0) return true;
        }
        return false;
    }

    bool Null() {
        add(Kind::null, stream->Tell());
        return true;
    }
    bool Bool(bool b) {
        add(Kind::boolean, stream->Tell()).data.flag = b;
        return true;
    }
    // Numbers arrive as text (kParseNumbersAsStringsFlag); the typed callbacks never run.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
        // Most numbers are short unsigned integers: those are taken here as classify_number
        // would take them.
        if (length <= 19 && s[0] != '-') {
            std::uint64_t value = 0;
            rapidjson::SizeType i = 0;
            while (i < length && s[i] >= '0' && s[i] <= '9') value = value * 10 + static_cast<std::uint64_t>(s[i++] - '0');
            if (i == length) {
                add(Kind::number, stream->Tell()).data.u = value;
                return true;
            }
        }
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
        auto& n = add(Kind::string, stream->Tell());
        n.data.str.offset = offset_of(s);
        n.data.str.length = length;
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        if (holds_surrogate(std::string_view(s, length)))
            return fail("lone surrogate in string escape", stream->Tell());
        key_offset = offset_of(s);
        key_length = length;
        return true;
    }
    bool start(Kind kind) {
        // The recursive tokenizer reports a container after taking its bracket, the iterative
        // one before.
        const char bracket = kind == Kind::object ? '{' : '[';
        const std::size_t at = !recursive && stream->Peek() == bracket ? stream->Tell() : stream->Tell() - 1;
        if (open.size() + 1 > max_depth) return fail("recursion limit exceeded", at);
        if (open.size() + 1 > recursion_limit) return false;
        add(kind, at);
        open.push_back(static_cast<std::uint32_t>(doc.nodes_.size() - 1));
        return true;
    }
    bool finish() {
        doc.nodes_[open.back()].data.box.end = static_cast<std::uint32_t>(doc.nodes_.size());
        open.pop_back();
        return true;
    }
    bool StartObject() { return start(Kind::object); }
    bool EndObject(rapidjson::SizeType) { return finish(); }
    bool StartArray() { return start(Kind::array); }
    bool EndArray(rapidjson::SizeType) { return finish(); }

    template <unsigned Flags>
    rapidjson::ParseResult tokenize(std::string_view text);
};

}  // namespace qm::json

namespace rapidjson {
template <>
struct StreamTraits<qm::json::DocumentBuilder::Stream> {
    enum { copyOptimization = 1 };
};
}  // namespace rapidjson

namespace qm::json {

namespace {

// The recursive tokenizer takes some hundred bytes of stack a level; this many stay far
// within any thread's stack.
constexpr std::uint32_t kRecursionLimit = 256;

constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag |
                            rapidjson::kParseFullPrecisionFlag |
                            rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;

}  // namespace

template <unsigned Flags>
rapidjson::ParseResult DocumentBuilder::tokenize(std::string_view text) {
    std::string& copy = doc.strings_;
    copy.assign(text);
    Stream in{copy.data(), copy.data(), copy.data() + copy.size()};
    stream = &in;
    recursive = (Flags & rapidjson::kParseIterativeFlag) == 0;
    // Most values of a record document take five bytes of text or more.
    doc.nodes_.reserve(text.size() / 5 + 4);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<Flags>(in, *this);
    stream = nullptr;
    return result;
}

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
    builder.recursion_limit = kRecursionLimit;
    rapidjson::ParseResult result = builder.tokenize<kFlags>(text);
    // Both tokenizers take the same texts but word some refusals differently; the iterative
    // one's words and positions are the reader's, so a refused or too deep text is read again
    // by it.
    if (result.IsError()) {
        builder = DocumentBuilder{};
        builder.max_depth = options.max_depth;
        result = builder.tokenize<kFlags | rapidjson::kParseIterativeFlag>(text);
    }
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
