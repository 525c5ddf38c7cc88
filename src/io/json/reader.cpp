/*
 * Implements the strict JSON reader as a cursor pos_ over text_. It scans syntax and classifies
 * numbers as unsigned, signed or floating. It decodes strings into a view that points either into
 * the input or into the scratch_ buffer, skips unwanted values, and performs typed reads that name
 * the found value on a mismatch. Every failing path returns false and keeps only the first
 * failure: syntax records message and position together, while fail stores only a message and
 * fix_position later pins it to the cursor. error_text turns the stored byte index into a line and
 * column.
 */
#include "io/json/reader.hpp"

#include <array>
#include <charconv>
#include <limits>

#include "base/unicode.hpp"
#include "io/json/messages.hpp"

namespace kx::io::json {

std::string_view syntax_message(SyntaxError error) {
    switch (error) {
        case SyntaxError::eof_while_parsing_list: return "EOF while parsing a list";
        case SyntaxError::eof_while_parsing_object: return "EOF while parsing an object";
        case SyntaxError::eof_while_parsing_string: return "EOF while parsing a string";
        case SyntaxError::eof_while_parsing_value: return "EOF while parsing a value";
        case SyntaxError::expected_colon: return "expected `:`";
        case SyntaxError::expected_list_comma_or_end: return "expected `,` or `]`";
        case SyntaxError::expected_object_comma_or_end: return "expected `,` or `}`";
        case SyntaxError::expected_some_ident: return "expected ident";
        case SyntaxError::expected_some_value: return "expected value";
        case SyntaxError::invalid_escape: return "invalid escape";
        case SyntaxError::invalid_number: return "invalid number";
        case SyntaxError::number_out_of_range: return "number out of range";
        case SyntaxError::invalid_unicode_code_point: return "invalid unicode code point";
        case SyntaxError::control_character_while_parsing_string:
            return "control character (\\u0000-\\u001F) found while parsing a string";
        case SyntaxError::key_must_be_a_string: return "key must be a string";
        case SyntaxError::lone_leading_surrogate_in_hex_escape: return "lone leading surrogate in hex escape";
        case SyntaxError::trailing_comma: return "trailing comma";
        case SyntaxError::trailing_characters: return "trailing characters";
        case SyntaxError::unexpected_end_of_hex_escape: return "unexpected end of hex escape";
        case SyntaxError::recursion_limit_exceeded: return "recursion limit exceeded";
    }
    // Reached only for a value outside the listed enumerators.
    return "invalid JSON";
}

// Picks the description by number kind, so the text keeps the number's own form: integer `-1` or
// floating point `1.5`.
std::string describe_number(const Number& number) {
    switch (number.kind) {
        case Number::Kind::unsigned_integer: return describe_unsigned(number.unsigned_value);
        case Number::Kind::signed_integer: return describe_signed(number.signed_value);
        case Number::Kind::floating: break;
    }
    return describe_float(number.float_value);
}

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Byte classes inside strings: 0 plain ASCII, 1 quote, backslash or control character, 2 not ASCII.
constexpr auto string_classes = [] {
    // Class 0 bytes are skipped by the fast loop in parse_string. Class 2 bytes go to UTF-8
    // decoding, and class 1 bytes end the run for special handling.
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 0x20; ++c) classes[static_cast<std::size_t>(c)] = 1;
    classes['"'] = 1;
    classes['\\'] = 1;
    for (int c = 0x80; c < 0x100; ++c) classes[static_cast<std::size_t>(c)] = 2;
    return classes;
}();

// The -1 result is what decode_hex_escape reports as an invalid escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- failures

std::string Reader::error_text() const {
    // The line is one plus the newlines before the index, and the column is the byte offset from
    // the line start. For "[1,]" with the trailing-comma error at ']', index 3 becomes 4 through
    // syntax's at_peek step, giving column 4, the one-based position of ']'.
    const std::size_t index = error_index_ <= text_.size() ? error_index_ : text_.size();
    std::size_t line = 1;
    std::size_t start_of_line = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text_[i] == '\n') {
            ++line;
            start_of_line = i + 1;
        }
    }
    return message_ + " at line " + std::to_string(line) + " column " + std::to_string(index - start_of_line);
}

// Only the first failure is kept. positioned_ is cleared so that the next fix_position records
// where the cursor then stands.
bool Reader::fail(std::string message) {
    if (!failed_) {
        failed_ = true;
        positioned_ = false;
        message_ = std::move(message);
    }
    return false;
}

// Always returns false, so callers can write "return fix_position()". It sets the index only for a
// failure from fail that has not yet been positioned.
bool Reader::fix_position() {
    if (failed_ && !positioned_) {
        positioned_ = true;
        error_index_ = pos_;
    }
    return false;
}

bool Reader::syntax(SyntaxError error, bool at_peek) {
    if (!failed_) {
        failed_ = true;
        positioned_ = true;
        message_ = std::string(syntax_message(error));
        // With at_peek, the offending byte sits at pos_ unconsumed; pos_ + 1 makes error_text's
        // column count it from one. At the end of text, pos_ itself is used.
        error_index_ = at_peek && pos_ < text_.size() ? pos_ + 1 : pos_;
    }
    return false;
}

// ---------------------------------------------------------------- syntax

bool Reader::parse_ident(std::string_view rest) {
    // The caller has eaten the first letter. Each byte is consumed even on a mismatch, so the
    // error lands just after the wrong byte.
    for (char expected : rest) {
        if (pos_ >= text_.size()) return syntax(SyntaxError::eof_while_parsing_value);
        const char next = text_[pos_++];
        if (next != expected) return syntax(SyntaxError::expected_some_ident);
    }
    return true;
}

bool Reader::parse_number(bool positive, Number& out) {
    // The caller has already eaten any '-', so start steps back one byte. That way from_chars
    // below sees the sign.
    const std::size_t start = positive ? pos_ : pos_ - 1;  // the text of the number, sign included
    auto peek_or_null = [&]() -> int { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 0; };

    if (pos_ >= text_.size()) return syntax(SyntaxError::eof_while_parsing_value);
    const int first = static_cast<unsigned char>(text_[pos_++]);
    std::uint64_t significand = 0;
    bool fits = true;       // the integer digits still fit 64 bits
    bool all_zero = true;   // no digit of the significand is other than 0
    std::int64_t integer_digits = 0;   // counted from the first non-zero digit
    std::int64_t leading_fraction_zeros = 0;
    if (first == '0') {
        // A leading zero may not be followed by a digit, so "01" is refused.
        if (is_digit(peek_or_null())) return syntax(SyntaxError::invalid_number, true);
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        all_zero = false;
        integer_digits = 1;
        while (is_digit(peek_or_null())) {
            const auto digit = static_cast<std::uint64_t>(peek_or_null() - '0');
            // The test catches overflow before it happens. 18446744073709551615 still fits, but
            // one more digit clears fits and leaves significand frozen while digits are still
            // counted.
            if (fits && significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
            if (fits) significand = significand * 10 + digit;
            ++integer_digits;
            ++pos_;
        }
    } else {
        return syntax(SyntaxError::invalid_number);
    }

    // An integer too long for 64 bits is read as floating, so 18446744073709551616 becomes a
    // double.
    bool is_float = !fits;
    std::int64_t exponent = 0;
    if (peek_or_null() == '.') {
        is_float = true;
        ++pos_;
        std::size_t fraction_digits = 0;
        while (is_digit(peek_or_null())) {
            // While every digit so far is zero, zeros after the point are counted. For 0.00012,
            // leading_fraction_zeros is 3, which the range check below uses.
            if (peek_or_null() != '0') {
                all_zero = false;
            } else if (all_zero) {
                ++leading_fraction_zeros;
            }
            ++fraction_digits;
            ++pos_;
        }
        // "1." at the end of text is an EOF error, while "1.x" is an invalid number.
        if (fraction_digits == 0) {
            return syntax(pos_ < text_.size() ? SyntaxError::invalid_number : SyntaxError::eof_while_parsing_value,
                          true);
        }
    }
    if (peek_or_null() == 'e' || peek_or_null() == 'E') {
        is_float = true;
        ++pos_;
        bool positive_exponent = true;
        if (peek_or_null() == '+') {
            ++pos_;
        } else if (peek_or_null() == '-') {
            positive_exponent = false;
            ++pos_;
        }
        // Text that ends after "e" or "e+" is an EOF error.
        if (pos_ >= text_.size()) return syntax(SyntaxError::eof_while_parsing_value);
        const char next = text_[pos_++];
        if (!is_digit(static_cast<unsigned char>(next))) return syntax(SyntaxError::invalid_number);
        std::int64_t value = next - '0';
        while (is_digit(peek_or_null())) {
            const int digit = peek_or_null() - '0';
            ++pos_;
            // value never passes the 32-bit maximum, so the int64 arithmetic cannot overflow. A
            // larger exponent makes a non-zero number out of range when positive, and a signed
            // zero when negative or when the significand is zero, as in "1e-99999999999".
            if (value * 10 + digit > std::numeric_limits<std::int32_t>::max()) {
                // An exponent beyond 32 bits: infinity is refused, the rest is zero.
                if (!all_zero && positive_exponent) return syntax(SyntaxError::number_out_of_range);
                while (is_digit(peek_or_null())) ++pos_;
                out.kind = Number::Kind::floating;
                out.float_value = positive ? 0.0 : -0.0;
                return true;
            }
            value = value * 10 + digit;
        }
        exponent = positive_exponent ? value : -value;
    }

    // A non-negative integer that fits is unsigned. A negative integer is signed only if its
    // magnitude is at most 2^63, so -9223372036854775808 becomes INT64_MIN through the unsigned
    // negation, while one lower, or "-0", goes on to floating.
    if (!is_float) {
        if (positive) {
            out.kind = Number::Kind::unsigned_integer;
            out.unsigned_value = significand;
            return true;
        }
        // -0 and integers below the signed 64-bit range are floating.
        if (significand != 0 && significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
            out.kind = Number::Kind::signed_integer;
            out.signed_value = static_cast<std::int64_t>(0 - significand);
            return true;
        }
    }

    out.kind = Number::Kind::floating;
    // Any spelling of zero, such as "0.000e5", yields a signed zero without calling from_chars.
    if (all_zero) {
        out.float_value = positive ? 0.0 : -0.0;
        return true;
    }
    double value = 0.0;
    // from_chars converts exactly the consumed text, whose grammar was already checked above.
    const auto result = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the leading digit decides between overflow and underflow.
        const std::int64_t lead = integer_digits > 0 ? integer_digits - 1 : -leading_fraction_zeros - 1;
        if (lead + exponent > 0) return syntax(SyntaxError::number_out_of_range);
        value = positive ? 0.0 : -0.0;
    } else if (result.ec != std::errc{}) {
        return syntax(SyntaxError::invalid_number);
    }
    out.float_value = value;
    return true;
}

bool Reader::decode_hex_escape(std::uint32_t& out) {
    // With fewer than four bytes left, the cursor is moved to the end so the error points at the
    // end of text.
    if (text_.size() - pos_ < 4) {
        pos_ = text_.size();
        return syntax(SyntaxError::eof_while_parsing_string);
    }
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        const int value = hex_value(text_[pos_++]);
        if (value < 0) return syntax(SyntaxError::invalid_escape);
        n = (n << 4) + static_cast<std::uint32_t>(value);
    }
    out = n;
    return true;
}

bool Reader::parse_escape() {
    if (pos_ >= text_.size()) return syntax(SyntaxError::eof_while_parsing_string);
    const char c = text_[pos_++];
    switch (c) {
        case '"': scratch_ += '"'; return true;
        case '\\': scratch_ += '\\'; return true;
        case '/': scratch_ += '/'; return true;
        case 'b': scratch_ += '\b'; return true;
        case 'f': scratch_ += '\f'; return true;
        case 'n': scratch_ += '\n'; return true;
        case 'r': scratch_ += '\r'; return true;
        case 't': scratch_ += '\t'; return true;
        case 'u': break;
        default: return syntax(SyntaxError::invalid_escape);
    }
    std::uint32_t n = 0;
    if (!decode_hex_escape(n)) return false;
    // A trailing (low) surrogate may not come first.
    if (n >= 0xDC00 && n <= 0xDFFF) return syntax(SyntaxError::lone_leading_surrogate_in_hex_escape);
    if (n >= 0xD800 && n <= 0xDBFF) {
        for (char expected : {'\\', 'u'}) {
            if (pos_ >= text_.size()) return syntax(SyntaxError::eof_while_parsing_string);
            if (text_[pos_++] != expected) return syntax(SyntaxError::unexpected_end_of_hex_escape);
        }
        std::uint32_t n2 = 0;
        if (!decode_hex_escape(n2)) return false;
        if (n2 < 0xDC00 || n2 > 0xDFFF) return syntax(SyntaxError::lone_leading_surrogate_in_hex_escape);
        n = (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
    }
    base::append_utf8(scratch_, static_cast<char32_t>(n));
    return true;
}

// Called with pos_ just after the opening quote. Without escapes, out views text_ directly. The
// first escape switches to scratch_, which receives each run between escapes. A view into scratch_
// lasts only until the next string with an escape clears it.
bool Reader::parse_string(std::string_view& out) {
    std::size_t start = pos_;
    bool copied = false;
    for (;;) {
        while (pos_ < text_.size()) {
            const std::uint8_t cls = string_classes[static_cast<unsigned char>(text_[pos_])];
            if (cls == 0) {
                ++pos_;
            } else if (cls == 2) {
                // A non-ASCII byte must start a sequence that base::decode_utf8 accepts; that
                // sequence is skipped whole.
                const base::Utf8Sequence sequence = base::decode_utf8(text_, pos_);
                if (!sequence.valid) return syntax(SyntaxError::invalid_unicode_code_point);
                pos_ += sequence.length;
            } else {
                break;
            }
        }
        if (pos_ >= text_.size()) return syntax(SyntaxError::eof_while_parsing_string);
        const char c = text_[pos_];
        if (c == '"') {
            if (copied) {
                scratch_.append(text_.data() + start, pos_ - start);
                out = scratch_;
            } else {
                out = text_.substr(start, pos_ - start);
            }
            ++pos_;
            return true;
        }
        if (c == '\\') {
            if (!copied) {
                scratch_.clear();
                copied = true;
            }
            scratch_.append(text_.data() + start, pos_ - start);
            ++pos_;
            if (!parse_escape()) return false;
            start = pos_;
        } else {
            ++pos_;
            // The control byte is consumed first, so the error's column points at it.
            return syntax(SyntaxError::control_character_while_parsing_string);
        }
    }
}

bool Reader::ignore_escape() {
    if (pos_ >= text_.size()) return syntax(SyntaxError::eof_while_parsing_string);
    switch (text_[pos_++]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return true;
        case 'u': {
            std::uint32_t ignored = 0;
            return decode_hex_escape(ignored);
        }
        default: return syntax(SyntaxError::invalid_escape);
    }
}

// Skips until the next quote, backslash or control byte. Unlike parse_string, it does not check
// non-ASCII bytes as UTF-8.
bool Reader::ignore_string() {
    for (;;) {
        while (pos_ < text_.size() && string_classes[static_cast<unsigned char>(text_[pos_])] != 1) ++pos_;
        if (pos_ >= text_.size()) return syntax(SyntaxError::eof_while_parsing_string);
        const char c = text_[pos_++];
        if (c == '"') return true;
        if (c == '\\') {
            if (!ignore_escape()) return false;
        } else {
            return syntax(SyntaxError::control_character_while_parsing_string);
        }
    }
}

// Accepts the same number grammar as parse_number but builds no value and checks no range. It
// expects any '-' to be eaten already.
bool Reader::ignore_number() {
    auto peek_or_null = [&]() -> int { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 0; };
    const int first = peek_or_null();
    if (pos_ < text_.size()) ++pos_;
    if (first == '0') {
        if (is_digit(peek_or_null())) return syntax(SyntaxError::invalid_number, true);
    } else if (first >= '1' && first <= '9') {
        while (is_digit(peek_or_null())) ++pos_;
    } else {
        return syntax(SyntaxError::invalid_number);
    }
    if (peek_or_null() == '.') {
        ++pos_;
        bool digits = false;
        while (is_digit(peek_or_null())) {
            ++pos_;
            digits = true;
        }
        if (!digits) return syntax(SyntaxError::invalid_number, true);
    }
    if (peek_or_null() == 'e' || peek_or_null() == 'E') {
        ++pos_;
        if (peek_or_null() == '+' || peek_or_null() == '-') ++pos_;
        const int next = peek_or_null();
        if (pos_ < text_.size()) ++pos_;
        if (!is_digit(next)) return syntax(SyntaxError::invalid_number);
        while (is_digit(peek_or_null())) ++pos_;
    }
    return true;
}

// Each outer pass reads one scalar or opens one container. It then closes every container that
// ends, and inside an object it reads the next key and colon. It returns once the stack is empty.
bool Reader::ignore_value() {
    // The open arrays and objects as a stack of their opening bytes: no recursion, no depth limit.
    std::string frames;
    for (;;) {
        const int c = peek_whitespace();
        bool opened = false;
        switch (c) {
            case -1: return syntax(SyntaxError::eof_while_parsing_value, true);
            case 'n': eat(); if (!parse_ident("ull")) return false; break;
            case 't': eat(); if (!parse_ident("rue")) return false; break;
            case 'f': eat(); if (!parse_ident("alse")) return false; break;
            case '-': eat(); if (!ignore_number()) return false; break;
            case '"': eat(); if (!ignore_string()) return false; break;
            case '[':
            case '{':
                frames += static_cast<char>(c);
                eat();
                opened = true;
                break;
            default:
                if (is_digit(c)) {
                    if (!ignore_number()) return false;
                    break;
                }
                return syntax(SyntaxError::expected_some_value, true);
        }
        if (frames.empty()) return true;
        // Right after an opening bracket a comma is not accepted, so "[,1]" fails at the comma as
        // "expected value", while "[]" closes at once.
        bool accept_comma = !opened;
        // Close every container that ends here; stop where the next value (or key) starts.
        for (;;) {
            const char frame = frames.back();
            const int next = peek_whitespace();
            if (next == ',' && accept_comma) {
                eat();
                break;
            }
            if ((next == ']' && frame == '[') || (next == '}' && frame == '{')) {
                eat();
                frames.pop_back();
                if (frames.empty()) return true;
                accept_comma = true;
                continue;
            }
            if (next < 0) {
                return syntax(frame == '[' ? SyntaxError::eof_while_parsing_list : SyntaxError::eof_while_parsing_object,
                              true);
            }
            if (accept_comma) {
                return syntax(frame == '[' ? SyntaxError::expected_list_comma_or_end
                                           : SyntaxError::expected_object_comma_or_end,
                              true);
            }
            // Leaving here means a new element or key starts at the next byte, with no comma
            // consumed. This happens only just after an opening bracket.
            break;
        }
        // Inside an object, a string key and a colon must come before the next value.
        if (frames.back() == '{') {
            const int key = peek_whitespace();
            if (key == '"') {
                eat();
            } else if (key < 0) {
                return syntax(SyntaxError::eof_while_parsing_object, true);
            } else {
                return syntax(SyntaxError::key_must_be_a_string, true);
            }
            if (!ignore_string()) return false;
            const int colon = peek_whitespace();
            if (colon == ':') {
                eat();
            } else if (colon < 0) {
                return syntax(SyntaxError::eof_while_parsing_object, true);
            } else {
                return syntax(SyntaxError::expected_colon, true);
            }
        }
    }
}

bool Reader::parse_object_colon() {
    const int c = peek_whitespace();
    if (c == ':') {
        eat();
        return true;
    }
    return syntax(c < 0 ? SyntaxError::eof_while_parsing_object : SyntaxError::expected_colon, true);
}

// Called where the sequence must end. A comma followed by ']' is a trailing comma, and any other
// comma or byte means extra elements, reported as trailing characters.
bool Reader::end_seq() {
    const int c = peek_whitespace();
    if (c == ']') {
        eat();
        return true;
    }
    if (c == ',') {
        eat();
        return syntax(peek_whitespace() == ']' ? SyntaxError::trailing_comma : SyntaxError::trailing_characters, true);
    }
    return syntax(c < 0 ? SyntaxError::eof_while_parsing_list : SyntaxError::trailing_characters, true);
}

bool Reader::end_map() {
    const int c = peek_whitespace();
    if (c == '}') {
        eat();
        return true;
    }
    // Any comma before the closing brace is reported as a trailing comma.
    if (c == ',') return syntax(SyntaxError::trailing_comma, true);
    return syntax(c < 0 ? SyntaxError::eof_while_parsing_object : SyntaxError::trailing_characters, true);
}

// Moves past a closer, or a comma, without recording any failure.
void Reader::end_seq_quiet() {
    const int c = peek_whitespace();
    if (c == ']') {
        eat();
    } else if (c == ',') {
        eat();
        peek_whitespace();
    }
}

void Reader::end_map_quiet() {
    if (peek_whitespace() == '}') eat();
}

bool Reader::end_of_text() {
    // Only whitespace may follow the top-level value.
    if (peek_whitespace() >= 0) return syntax(SyntaxError::trailing_characters, true);
    return true;
}

// Reads the found value only as far as needed to describe it. Scalars are consumed whole, while
// '[' and '{' are left unread. A syntax error met on the way takes precedence. Otherwise fail and
// fix_position report the mismatch at the cursor after the scalar.
bool Reader::peek_invalid_type(std::string_view expected) {
    const int c = peek_whitespace();
    std::string found;
    switch (c) {
        case 'n':
            eat();
            if (!parse_ident("ull")) return false;
            found = describe_null;
            break;
        case 't':
            eat();
            if (!parse_ident("rue")) return false;
            found = describe_bool(true);
            break;
        case 'f':
            eat();
            if (!parse_ident("alse")) return false;
            found = describe_bool(false);
            break;
        case '"': {
            eat();
            std::string_view text;
            if (!parse_string(text)) return false;
            found = describe_string(text);
            break;
        }
        case '[': found = describe_sequence; break;
        case '{': found = describe_map; break;
        default: {
            if (c == '-' || is_digit(c)) {
                const bool positive = c != '-';
                if (!positive) eat();
                Number number;
                if (!parse_number(positive, number)) return false;
                found = describe_number(number);
                break;
            }
            return syntax(SyntaxError::expected_some_value, true);
        }
    }
    fail(invalid_type(found, expected));
    return fix_position();
}

// ---------------------------------------------------------------- arrays and objects

int Reader::next_element(Seq& seq) {
    // Returns 1 when an element follows, 0 at ']' (left unconsumed), and -1 after recording an
    // error. seq.first says no comma is needed yet, so "[1 2]" fails as expected comma and "[1,]"
    // as trailing comma.
    int c = peek_whitespace();
    if (c == ']') return 0;
    if (c == ',' && !seq.first) {
        eat();
        c = peek_whitespace();
    } else if (c >= 0) {
        if (!seq.first) {
            syntax(SyntaxError::expected_list_comma_or_end, true);
            return -1;
        }
        seq.first = false;
    } else {
        syntax(SyntaxError::eof_while_parsing_list, true);
        return -1;
    }
    if (c == ']') {
        syntax(SyntaxError::trailing_comma, true);
        return -1;
    }
    if (c < 0) {
        syntax(SyntaxError::eof_while_parsing_value, true);
        return -1;
    }
    return 1;
}

// Follows the same return rule as next_element. The key comes from parse_string, so it may view
// scratch_ and must be copied before another string is read.
int Reader::next_key(Map& map, std::string_view& key) {
    int c = peek_whitespace();
    if (c == '}') return 0;
    if (c == ',' && !map.first) {
        eat();
        c = peek_whitespace();
    } else if (c >= 0) {
        if (!map.first) {
            syntax(SyntaxError::expected_object_comma_or_end, true);
            return -1;
        }
        map.first = false;
    } else {
        syntax(SyntaxError::eof_while_parsing_object, true);
        return -1;
    }
    if (c == '"') {
        eat();
        return parse_string(key) ? 1 : -1;
    }
    if (c == '}') {
        syntax(SyntaxError::trailing_comma, true);
    } else if (c < 0) {
        syntax(SyntaxError::eof_while_parsing_value, true);
    } else {
        syntax(SyntaxError::key_must_be_a_string, true);
    }
    return -1;
}

// ---------------------------------------------------------------- typed values

bool Reader::read_number(Number& out, std::string_view expected) {
    const int c = peek_whitespace();
    if (c < 0) return syntax(SyntaxError::eof_while_parsing_value, true);
    // The '-' is eaten here, which parse_number(false, ...) relies on to include the sign.
    if (c == '-') {
        eat();
        return parse_number(false, out);
    }
    if (is_digit(c)) return parse_number(true, out);
    // The result is ignored, because peek_invalid_type has already recorded the failure.
    // fix_position only supplies the false result.
    peek_invalid_type(expected);
    return fix_position();
}

bool Reader::read_u64(std::uint64_t& out) {
    Number number;
    if (!read_number(number, "u64")) return false;
    switch (number.kind) {
        case Number::Kind::unsigned_integer: out = number.unsigned_value; return true;
        // A negative integer is a wrong value, so -1 yields "invalid value: integer `-1`, expected
        // u64". A float is a wrong type.
        case Number::Kind::signed_integer: fail(invalid_value(describe_number(number), "u64")); break;
        case Number::Kind::floating: fail(invalid_type(describe_number(number), "u64")); break;
    }
    return fix_position();
}

bool Reader::read_u32(std::uint32_t& out) {
    Number number;
    if (!read_number(number, "u32")) return false;
    switch (number.kind) {
        case Number::Kind::unsigned_integer:
            // A value above 4294967295 is reported as an invalid value rather than being
            // truncated.
            if (number.unsigned_value <= std::numeric_limits<std::uint32_t>::max()) {
                out = static_cast<std::uint32_t>(number.unsigned_value);
                return true;
            }
            fail(invalid_value(describe_number(number), "u32"));
            break;
        case Number::Kind::signed_integer: fail(invalid_value(describe_number(number), "u32")); break;
        case Number::Kind::floating: fail(invalid_type(describe_number(number), "u32")); break;
    }
    return fix_position();
}

bool Reader::read_f64(double& out) {
    Number number;
    if (!read_number(number, "f64")) return false;
    switch (number.kind) {
        // Every number kind is accepted; a 64-bit integer is rounded to the nearest double.
        case Number::Kind::unsigned_integer: out = static_cast<double>(number.unsigned_value); break;
        case Number::Kind::signed_integer: out = static_cast<double>(number.signed_value); break;
        case Number::Kind::floating: out = number.float_value; break;
    }
    return true;
}

bool Reader::read_bool(bool& out) {
    const int c = peek_whitespace();
    if (c == 't') {
        eat();
        out = true;
        return parse_ident("rue");
    }
    if (c == 'f') {
        eat();
        out = false;
        return parse_ident("alse");
    }
    if (c < 0) return syntax(SyntaxError::eof_while_parsing_value, true);
    peek_invalid_type("a boolean");
    return fix_position();
}

bool Reader::read_string(std::string& out) {
    const int c = peek_whitespace();
    if (c == '"') {
        eat();
        std::string_view text;
        if (!parse_string(text)) return false;
        out.assign(text);
        return true;
    }
    if (c < 0) return syntax(SyntaxError::eof_while_parsing_value, true);
    peek_invalid_type("a string");
    return fix_position();
}

bool Reader::read_unit() {
    const int c = peek_whitespace();
    if (c == 'n') {
        eat();
        return parse_ident("ull");
    }
    if (c < 0) return syntax(SyntaxError::eof_while_parsing_value, true);
    peek_invalid_type("unit");
    return fix_position();
}

bool Reader::read_identifier(std::span<const std::string_view> names, std::string_view expected,
                             std::size_t& index) {
    const int c = peek_whitespace();
    if (c == '"') {
        eat();
        std::string_view text;
        if (!parse_string(text)) return false;
        // The first exact match wins. An unmatched string fails with the list of names, positioned
        // after its closing quote.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == text) {
                index = i;
                return true;
            }
        }
        fail(unknown_variant(text, names));
        return fix_position();
    }
    if (c < 0) return syntax(SyntaxError::eof_while_parsing_value, true);
    peek_invalid_type(expected);
    return fix_position();
}

// Accepts a variant either as "name" or as a one-entry object {"name": null}. enter is called
// before the brace is eaten, and leave only after the null has been read.
bool Reader::read_enum(std::span<const std::string_view> names, std::size_t& index) {
    const int c = peek_whitespace();
    if (c == '"') return read_identifier(names, "variant identifier", index);
    if (c == '{') {
        if (!enter()) return false;
        eat();
        const int key = peek_whitespace();
        if (key < 0) return syntax(SyntaxError::eof_while_parsing_value, true);
        // An empty object names no variant and is refused.
        if (key == '}') return syntax(SyntaxError::expected_some_value, true);
        if (key != '"') return syntax(SyntaxError::key_must_be_a_string, true);
        if (!read_identifier(names, "variant identifier", index) || !parse_object_colon() || !read_unit()) return false;
        leave();
        const int end = peek_whitespace();
        if (end == '}') {
            eat();
            return true;
        }
        // A second entry, or anything else after the null, is refused.
        return syntax(end < 0 ? SyntaxError::eof_while_parsing_object : SyntaxError::expected_some_value);
    }
    return syntax(c < 0 ? SyntaxError::eof_while_parsing_value : SyntaxError::expected_some_value, true);
}

}  // namespace kx::io::json
