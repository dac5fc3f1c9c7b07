#pragma once

// The parsed JSON document: every value of one text, objects with all their members in text
// order, a repeated key kept as a second member. Values are cheap handles into the document;
// the document owns the storage and must outlive every handle and string_view taken from it,
// and stay where it is (not be moved) while they are in use. Documents are not shared
// between threads; each parse builds its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_core/result.hpp"

namespace qm::json {

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

// How the reader classifies a number literal:
// - no fraction, exponent or minus sign and within 64 unsigned bits: unsigned integer;
// - a minus sign, no fraction or exponent, within 64 signed bits, and not "-0": negative integer;
// - anything else ("1.0", "1e2", "-0", 18446744073709551616): the nearest double.
// A literal beyond the double range fails the whole text.
using Number = std::variant<std::uint64_t, std::int64_t, double>;

namespace internal {

// 24 bytes: a document holds one per value, so its size is most of the parse's memory traffic.
struct Node {
    Kind kind = Kind::null;
    std::uint8_t number_form = 0;  // index into Number
    std::uint16_t depth = 0;       // 1 for the top-level value; saturates at 65535
    std::uint32_t offset = 0;      // byte position in the text, for refusals
    std::uint32_t key_offset = 0;  // member key in the string buffer, for members of objects
    std::uint32_t key_length = 0;
    union {
        std::uint64_t u;
        std::int64_t i;
        double d;
        bool flag;  // the boolean
        struct {
            std::uint32_t offset;
            std::uint32_t length;
        } str;
        struct {
            std::uint32_t end;    // index past the last node of the subtree
            std::uint32_t count;  // number of children
        } box;                    // arrays and objects
    } data{};

    bool container() const { return kind == Kind::array || kind == Kind::object; }
};

}  // namespace internal

class Document;
class Value;

// One object member: its key and its value, in text order.
class Member;

// The children of an array (as Value) or an object (as Member), in text order.
template <typename T>
class Children {
  public:
    class iterator {
      public:
        using difference_type = std::ptrdiff_t;
        using value_type = T;
        iterator() = default;
        T operator*() const;
        iterator& operator++();
        iterator operator++(int) {
            auto old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const { return index_ == other.index_; }

      private:
        friend class Children;
        iterator(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
        const Document* doc_ = nullptr;
        std::uint32_t index_ = 0;
    };
    iterator begin() const { return iterator(doc_, first_); }
    iterator end() const { return iterator(doc_, last_); }

  private:
    friend class Value;
    Children(const Document* doc, std::uint32_t first, std::uint32_t last)
        : doc_(doc), first_(first), last_(last) {}
    const Document* doc_;
    std::uint32_t first_;
    std::uint32_t last_;
};

class Value {
  public:
    Value() = default;

    Kind kind() const { return node().kind; }
    bool is_null() const { return kind() == Kind::null; }
    bool is_bool() const { return kind() == Kind::boolean; }
    bool is_number() const { return kind() == Kind::number; }
    bool is_string() const { return kind() == Kind::string; }
    bool is_array() const { return kind() == Kind::array; }
    bool is_object() const { return kind() == Kind::object; }

    // Each accessor requires the matching kind (checked).
    bool as_bool() const;
    Number as_number() const;
    std::string_view as_string() const;

    // Arrays and objects: number of elements or members (repeats included); 0 otherwise.
    std::size_t size() const {
        const internal::Node& n = node();
        return n.container() ? n.data.box.count : 0;
    }
    // Nesting level: 1 for the top-level value, one more inside each array or object.
    std::uint32_t depth() const { return node().depth; }
    // Greatest nesting level of an array or object within this value, itself included; 0 when
    // it holds none.
    std::uint32_t max_container_depth() const;
    // Byte offset in the text where the value stands (scalars: where they end).
    std::uint32_t offset() const { return node().offset; }

    // `for (Value e : v.elements())`, `for (Member m : v.members())`; empty for other kinds.
    Children<Value> elements() const;
    Children<Member> members() const;

  private:
    friend class Document;
    friend class Member;
    template <typename T>
    friend class Children;
    Value(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
    const internal::Node& node() const;

    const Document* doc_ = nullptr;
    std::uint32_t index_ = 0;
};

class Member {
  public:
    std::string_view key() const;
    Value value() const { return value_; }

  private:
    template <typename T>
    friend class Children;
    explicit Member(Value value) : value_(value) {}
    Value value_;
};

class Document {
  public:
    // The top-level value; a document from a successful parse always has one.
    Value root() const { return Value(this, 0); }

  private:
    friend class Value;
    friend class Member;
    template <typename T>
    friend class Children;
    friend struct DocumentBuilder;
    std::vector<internal::Node> nodes_;
    // The text itself, strings and keys unescaped where they stood and ended with a NUL; nodes
    // point into it.
    std::string strings_;
};

// 1-based line and column (in bytes) of a byte offset in a text.
struct Position {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};
Position position_of(std::string_view text, std::uint32_t offset);

inline const internal::Node& Value::node() const {
    qm::check(doc_ != nullptr, "json value without document");
    return doc_->nodes_[index_];
}

inline bool Value::as_bool() const {
    qm::check(is_bool(), "json value is not a boolean");
    return node().data.flag;
}

inline Number Value::as_number() const {
    const internal::Node& n = node();
    qm::check(n.kind == Kind::number, "json value is not a number");
    switch (n.number_form) {
        case 0:
            return n.data.u;
        case 1:
            return n.data.i;
        default:
            return n.data.d;
    }
}

inline std::string_view Value::as_string() const {
    const internal::Node& n = node();
    qm::check(n.kind == Kind::string, "json value is not a string");
    return std::string_view(doc_->strings_.data() + n.data.str.offset, n.data.str.length);
}

inline std::string_view Member::key() const {
    const internal::Node& n = value_.node();
    return std::string_view(value_.doc_->strings_.data() + n.key_offset, n.key_length);
}

template <typename T>
T Children<T>::iterator::operator*() const {
    return T(Value(doc_, index_));
}

template <typename T>
typename Children<T>::iterator& Children<T>::iterator::operator++() {
    const auto& node = doc_->nodes_[index_];
    index_ = node.container() ? node.data.box.end : index_ + 1;
    return *this;
}

}  // namespace qm::json
