// io/json/reader.hpp: the strict JSON reader over UTF-8 text that project files are read with.
//
// The reader walks the text once, in place: strings without escapes are handed out as views into the
// text, numbers are classified as unsigned, signed or floating. It keeps the first failure with the
// byte index where it stopped; `error_text` prints it as "{message} at line {} column {}".
//
// Every operation returns false once it failed and leaves the failure in the reader. Failures of the
// syntax carry their position at once; failures about what a value means (unknown field, invalid type,
// ...) are raised without one and take the reader's position when the value that holds them ends
// (`fix_position`), so an unknown key is reported just after the key, a missing field after the `}`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kx::io::json {

enum class SyntaxError : std::uint8_t {
    eof_while_parsing_list,
    eof_while_parsing_object,
    eof_while_parsing_string,
    eof_while_parsing_value,
    expected_colon,
    expected_list_comma_or_end,
    expected_object_comma_or_end,
    expected_some_ident,
    expected_some_value,
    invalid_escape,
    invalid_number,
    number_out_of_range,
    invalid_unicode_code_point,
    control_character_while_parsing_string,
    key_must_be_a_string,
    lone_leading_surrogate_in_hex_escape,
    trailing_comma,
    trailing_characters,
    unexpected_end_of_hex_escape,
    recursion_limit_exceeded,
};

/// The message of a syntax failure, e.g. "EOF while parsing a list".
std::string_view syntax_message(SyntaxError error);

/// A JSON number as read: non-negative integers that fit 64 bits are unsigned, negative ones that fit
/// are signed, everything else (a fraction, an exponent, -0, an integer beyond 64 bits) is floating.
struct Number {
    enum class Kind : std::uint8_t { unsigned_integer, signed_integer, floating };
    Kind kind = Kind::unsigned_integer;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0.0;
};

/// "integer `7`", "integer `-1`", "floating point `1.0`".
std::string describe_number(const Number& number);

class Reader {
public:
    /// Arrays and objects nested deeper than this many levels fail with "recursion limit exceeded".
    static constexpr int max_depth = 127;

    explicit Reader(std::string_view text) : text_(text) {}

    // ---- failure state
    bool failed() const { return failed_; }
    /// "{message} at line {} column {}" of the first failure.
    std::string error_text() const;
    const std::string& error_message() const { return message_; }
    /// Raises a failure that has no position yet; the first failure wins. Returns false.
    bool fail(std::string message);
    /// Gives a failure without position the reader's current position. Returns false.
    bool fix_position();
    /// Raises a syntax failure at the current position (`at_peek`: one byte further, as when the
    /// offending byte was looked at but not taken). Returns false.
    bool syntax(SyntaxError error, bool at_peek = false);

    // ---- bytes
    std::size_t index() const { return pos_; }
    /// Skips whitespace (space, tab, line feed, carriage return); the next byte, or -1 at the end.
    int peek_whitespace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
            ++pos_;
        }
        return -1;
    }
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    void eat() { ++pos_; }

    // ---- nesting: one level per array or object entered
    bool enter() {
        if (--remaining_depth_ == 0) return syntax(SyntaxError::recursion_limit_exceeded, true);
        return true;
    }
    void leave() { ++remaining_depth_; }

    // ---- syntax pieces
    /// Reads the rest of a literal after its first byte ("ull" of null).
    bool parse_ident(std::string_view rest);
    /// Reads a number whose first byte (after an eaten '-' when `positive` is false) is next.
    bool parse_number(bool positive, Number& out);
    /// Reads a string whose opening quote was eaten. The view points into the text or into a scratch
    /// buffer that the next string read reuses.
    bool parse_string(std::string_view& out);
    /// Skips one whole value of any kind, checking its syntax only; no nesting limit, no recursion.
    bool ignore_value();
    bool parse_object_colon();
    /// After the last element of an array: `]` (taken), else a failure. The quiet forms move the
    /// reader as the checks would and report nothing (used when the content already failed).
    bool end_seq();
    bool end_map();
    void end_seq_quiet();
    void end_map_quiet();
    /// Nothing but whitespace may follow the top-level value.
    bool end_of_text();

    /// Describes the value that starts here (taking it, unless it is an array or an object) and
    /// raises "invalid type: {}, expected {expected}"; a byte that starts no value gives "expected value".
    bool peek_invalid_type(std::string_view expected);

    // ---- walking arrays and objects (the reader stands after `[` or `{`)
    struct Seq {
        bool first = true;
    };
    /// 1: an element starts here; 0: the array ends (its `]` not taken); -1: failure.
    int next_element(Seq& seq);
    struct Map {
        bool first = true;
    };
    /// 1: a key was read (valid until the next string is read); 0: the object ends; -1: failure.
    int next_key(Map& map, std::string_view& key);

    // ---- typed values
    /// Any number; anything else is "invalid type: {}, expected {expected}".
    bool read_number(Number& out, std::string_view expected);
    bool read_u64(std::uint64_t& out);
    bool read_u32(std::uint32_t& out);
    bool read_f64(double& out);
    bool read_bool(bool& out);
    bool read_string(std::string& out);
    /// null, as the value of an enumeration given in object form ("expected unit" otherwise).
    bool read_unit();
    /// A string naming one of `names` (its index), or "unknown variant"; anything else is
    /// "invalid type: {}, expected {expected}".
    bool read_identifier(std::span<const std::string_view> names, std::string_view expected, std::size_t& index);
    /// An enumeration value: the string of a name, or an object whose one key is the name and whose
    /// value is null.
    bool read_enum(std::span<const std::string_view> names, std::size_t& index);

    /// null: returns true with `present` false. Otherwise `read_some()` reads the value.
    template <class ReadSome>
    bool read_option(bool& present, ReadSome&& read_some) {
        if (peek_whitespace() == 'n') {
            eat();
            present = false;
            return parse_ident("ull");
        }
        present = true;
        return read_some();
    }

    /// An array; `element()` reads each element in turn. Anything else is an invalid type.
    template <class Element>
    bool read_seq(std::string_view expected, Element&& element) {
        const int c = peek_whitespace();
        if (c != '[') return c < 0 ? syntax(SyntaxError::eof_while_parsing_value, true) : invalid_here(expected);
        if (!enter()) return false;
        eat();
        Seq seq;
        bool ok = true;
        for (;;) {
            const int next = next_element(seq);
            if (next <= 0) {
                ok = next == 0;
                break;
            }
            if (!element()) {
                ok = false;
                break;
            }
        }
        leave();
        return finish_seq(ok);
    }

    /// An object read as a map; `entry(key)` takes the colon after the key and reads the value. The key
    /// view is valid until `entry` reads a string.
    template <class Entry>
    bool read_map(std::string_view expected, Entry&& entry) {
        const int c = peek_whitespace();
        if (c != '{') return c < 0 ? syntax(SyntaxError::eof_while_parsing_value, true) : invalid_here(expected);
        if (!enter()) return false;
        eat();
        Map map;
        bool ok = true;
        for (;;) {
            std::string_view key;
            const int next = next_key(map, key);
            if (next <= 0) {
                ok = next == 0;
                break;
            }
            if (!entry(key)) {
                ok = false;
                break;
            }
        }
        leave();
        return finish_map(ok);
    }

    /// A record: an object (`visit_map()` walks it from after `{`) or an array (`visit_seq()` walks it
    /// from after `[`). Anything else is "invalid type: {}, expected {expected}".
    template <class VisitMap, class VisitSeq>
    bool read_struct(std::string_view expected, VisitMap&& visit_map, VisitSeq&& visit_seq) {
        const int c = peek_whitespace();
        if (c == '{') {
            if (!enter()) return false;
            eat();
            const bool ok = visit_map();
            leave();
            return finish_map(ok);
        }
        if (c == '[') {
            if (!enter()) return false;
            eat();
            const bool ok = visit_seq();
            leave();
            return finish_seq(ok);
        }
        return c < 0 ? syntax(SyntaxError::eof_while_parsing_value, true) : invalid_here(expected);
    }

    /// Closes an array whose content was read (`ok`) or failed, and positions a failure.
    bool finish_seq(bool ok) {
        if (ok) return end_seq();
        end_seq_quiet();
        return fix_position();
    }
    bool finish_map(bool ok) {
        if (ok) return end_map();
        end_map_quiet();
        return fix_position();
    }

    /// `peek_invalid_type` with the failure positioned where the value ends.
    bool invalid_here(std::string_view expected) {
        peek_invalid_type(expected);
        return fix_position();
    }

private:
    bool decode_hex_escape(std::uint32_t& out);
    bool parse_escape();
    bool ignore_string();
    bool ignore_escape();
    bool ignore_number();

    std::string_view text_;
    std::size_t pos_ = 0;
    int remaining_depth_ = max_depth + 1;
    std::string scratch_;

    bool failed_ = false;
    bool positioned_ = false;
    std::size_t error_index_ = 0;
    std::string message_;
};

}  // namespace kx::io::json
