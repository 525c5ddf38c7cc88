// io/json/writer.hpp: the one layout of every JSON text the program writes: the project file, the result
// documents and the tool server's replies.
//
// Pretty: every member and element on its own line, indented by the indent unit once per open container,
// "key": value with one space, empty containers as {} and []. Compact: the same tokens without any white
// space. Strings are escaped by base/json_string.hpp and floats spelled by base/json_float.hpp.
//
// Defined here, in the header: a large document makes one call per value, and the calls inline into the
// loops that make them.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_float.hpp"
#include "base/json_string.hpp"

namespace kx::io::json {

/// The state of one document being written: the text so far, the depth, and whether a member or element
/// has been completed since the innermost container was opened. Appends only, so a caller may
/// take the text written so far away between two values. The caller gives a well-formed sequence of
/// calls: a value after every key and element, and containers closed in the order they were opened.
class Writer {
public:
    /// Pretty text, `indent` once per open container.
    static Writer pretty(std::string& output, std::string_view indent = "  ");
    /// Compact text: no white space at all.
    static Writer compact(std::string& output);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    /// Separator, indentation, the key as a JSON string and the colon; the value must follow.
    void key(std::string_view key);
    /// Separator and indentation of the next array element; the value must follow.
    void element();

    void string(std::string_view text);
    void unsigned_number(std::uint64_t value);
    void signed_number(std::int64_t value);
    /// null when not finite.
    void number(double value);
    void boolean(bool value);
    void null();

    /// Counts the value of the key or element just written as written, but leaves its text to the caller,
    /// who places it between the text so far and `rest`, into which everything after it goes. A long value
    /// that exists as text already is thus never copied into the document.
    void value_between(std::string& rest);

private:
    Writer(std::string& output, bool pretty, std::string_view indent);

    void separator();
    void indent_line();
    void open(char bracket);
    void close(char bracket);
    template <typename Integer>
    void integer(Integer value);

    std::string* output_;
    bool pretty_;
    std::string_view indent_;
    std::size_t depth_ = 0;
    bool has_value_ = false;
    std::string padding_;  // `indent_` repeated for the deepest line so far
};

inline Writer::Writer(std::string& output, bool pretty, std::string_view indent)
    : output_(&output), pretty_(pretty), indent_(indent) {}

inline Writer Writer::pretty(std::string& output, std::string_view indent) { return Writer(output, true, indent); }

inline Writer Writer::compact(std::string& output) { return Writer(output, false, {}); }

inline void Writer::open(char bracket) {
    *output_ += bracket;
    ++depth_;
    has_value_ = false;
}

inline void Writer::close(char bracket) {
    --depth_;
    if (has_value_ && pretty_) {
        *output_ += '\n';
        indent_line();
    }
    *output_ += bracket;
    // The closed container is itself a completed value of its parent.
    has_value_ = true;
}

inline void Writer::begin_object() { open('{'); }
inline void Writer::end_object() { close('}'); }
inline void Writer::begin_array() { open('['); }
inline void Writer::end_array() { close(']'); }

// Called only right after a container was opened or a value completed, so `has_value_` tells whether the
// innermost container holds a member or element already.
inline void Writer::separator() {
    if (!pretty_) {
        if (has_value_) *output_ += ',';
        return;
    }
    *output_ += has_value_ ? ",\n" : "\n";
    indent_line();
}

inline void Writer::indent_line() {
    // One append of the whole indentation: large documents have millions of lines.
    const std::size_t width = depth_ * indent_.size();
    while (padding_.size() < width) padding_ += indent_;
    output_->append(padding_, 0, width);
}

inline void Writer::key(std::string_view key) {
    separator();
    base::append_json_string(*output_, key);
    *output_ += pretty_ ? ": " : ":";
}

inline void Writer::element() { separator(); }

inline void Writer::string(std::string_view text) {
    base::append_json_string(*output_, text);
    has_value_ = true;
}

template <typename Integer>
void Writer::integer(Integer value) {
    char scratch[20];
    const auto end = std::to_chars(scratch, scratch + sizeof scratch, value).ptr;
    output_->append(scratch, end);
    has_value_ = true;
}

inline void Writer::unsigned_number(std::uint64_t value) { integer(value); }

inline void Writer::signed_number(std::int64_t value) { integer(value); }

inline void Writer::number(double value) {
    base::append_json_float(*output_, value);
    has_value_ = true;
}

inline void Writer::boolean(bool value) {
    *output_ += value ? "true" : "false";
    has_value_ = true;
}

inline void Writer::null() {
    *output_ += "null";
    has_value_ = true;
}

inline void Writer::value_between(std::string& rest) {
    has_value_ = true;
    output_ = &rest;
}

}  // namespace kx::io::json
