// cli/mcp/message_json.cpp: the event handler that builds the value, and the fault texts.
#include "cli/mcp/message_json.hpp"

#include <cstddef>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "base/json_string.hpp"
#include "base/unicode.hpp"

namespace kx::mcp {
namespace {

using nlohmann::json;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string at_column(std::string_view fault, std::size_t column) {
    return std::string(fault) + " at column " + std::to_string(column);
}

// nlohmann's texts read "[json.exception.parse_error.101] parse error at line 1, column 3: {fault}" or
// "[json.exception.out_of_range.406] {fault}"; the fault alone is kept, its place is added by the caller.
std::string fault_of(const nlohmann::detail::exception& error) {
    std::string_view text = error.what();
    if (const std::size_t tag_end = text.find("] "); tag_end != std::string_view::npos)
        text.remove_prefix(tag_end + 2);
    if (text.starts_with("parse error"))
        if (const std::size_t colon = text.find(": "); colon != std::string_view::npos) text.remove_prefix(colon + 2);
    return std::string(text);
}

// A fault quotes at most this many bytes of the text the reader stopped in: a line may hold an unterminated
// string of many megabytes.
constexpr std::size_t quoted_text_max_bytes = 64;
constexpr std::string_view quote_cut_mark = "\u2026";  // …

// `text` up to the last whole character that ends within `max_bytes`; a byte that is not UTF-8 becomes U+FFFD.
std::string whole_characters(std::string_view text, std::size_t max_bytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = base::decode_utf8(text, end).length;
        if (end + length > max_bytes) break;
        end += length;
    }
    return base::replace_invalid_utf8(text.substr(0, end));
}

// `token` as text: a character cut off at its end completed from `line` (the token was read up to byte
// `position` of it), where its other bytes follow; any other byte that is not UTF-8 as U+FFFD.
std::string completed_text(std::string_view token, std::string_view line, std::size_t position) {
    std::size_t last = 0;  // where the last character begins
    for (std::size_t pos = 0; pos < token.size(); pos += base::decode_utf8(token, pos).length) last = pos;
    if (base::decode_utf8(token, last).valid) return base::replace_invalid_utf8(token);
    const std::string_view cut = token.substr(last);
    std::string text = base::replace_invalid_utf8(token.substr(0, last));
    if (position >= cut.size() && position <= line.size() && line.substr(position - cut.size(), cut.size()) == cut) {
        const base::Utf8Sequence in_line = base::decode_utf8(line, position - cut.size());
        if (in_line.valid && in_line.length > cut.size()) {
            text += line.substr(position - cut.size(), in_line.length);
            return text;
        }
    }
    return text + base::replace_invalid_utf8(cut);
}

// The text the reader stopped in (`token`, read up to byte `position` of `line`), as a fault quotes it: whole
// characters, at most `quoted_text_max_bytes` of them and then "…" when there were more. The reader stops
// after the first byte it cannot use, which may be the first byte of a character: that character is completed
// from the line so that the quote shows it and stays valid UTF-8, or, when it would end past the limit, left
// out with the rest.
std::string quoted_text(std::string_view token, std::string_view line, std::size_t position) {
    if (token.empty()) return {};
    // A long token is looked at only as far as a character that begins within the limit can reach.
    constexpr std::size_t looked_at = quoted_text_max_bytes + 4;
    const bool longer = token.size() > quoted_text_max_bytes;
    const std::string text = longer ? base::replace_invalid_utf8(token.substr(0, looked_at))
                                    : completed_text(token, line, position);
    if (!longer && text.size() <= quoted_text_max_bytes) return text;
    return whole_characters(text, quoted_text_max_bytes) + std::string(quote_cut_mark);
}

// nlohmann's fault with its quote of `token` ("last read: '{token}'", "number overflow parsing '{token}'")
// replaced by `quoted_text`.
std::string fault_quoting_whole_characters(std::string fault, const std::string& token, std::string_view line,
                                           std::size_t position) {
    const std::string quote = quoted_text(token, line, position);
    if (quote == token) return fault;
    const std::string as_read = "'" + token + "'";
    if (const std::size_t at = fault.find(as_read); at != std::string::npos)
        fault.replace(at, as_read.size(), "'" + quote + "'");
    return fault;
}

// The byte where nesting first passes the limit, counted from 1. Only called after the parser stopped
// there, so everything before it is well-formed JSON and brackets inside strings are all that need skipping.
std::size_t column_of_excess_depth(std::string_view line) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > message_max_depth) return i + 1;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return line.size();
}

// The fault the parser stopped at, read up to byte `position` of `line`, with its place.
std::string fault_at(std::string_view line, std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) {
    return at_column(fault_quoting_whole_characters(fault_of(error), token, line, position), position);
}

// A string literal at least this long with nothing to unescape is copied into the value whole instead of
// through the parser, which handles text one byte at a time (a client may send a 50 MB `id`).
constexpr std::size_t plain_string_min_bytes = 1024;

// The text between the quotes of such a literal, and which string of the line it is (keys included,
// counted from 0 in reading order).
struct PlainString {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t ordinal = 0;
};

// The long literals without escapes or control bytes whose text is valid UTF-8: exactly the strings the
// parser would read back unchanged. Strings are found the way JSON delimits them (a quote outside a string
// opens one; inside, a backslash takes the next byte along). Where the line is not valid JSON these may
// not be the parser's strings; the parse over the shortened line then fails and the whole line is read
// again by the parser alone, so a fault is always reported from the original text.
std::vector<PlainString> long_plain_strings(std::string_view line) {
    std::vector<PlainString> found;
    if (line.size() < plain_string_min_bytes) return found;
    std::size_t ordinal = 0;
    for (std::size_t pos = line.find('"'); pos != std::string_view::npos; pos = line.find('"', pos)) {
        const std::size_t begin = pos + 1;
        bool plain = true;
        std::size_t i = begin;
        for (;;) {
            i += base::plain_json_run(line.substr(i));
            if (i >= line.size()) return found;  // unterminated: the parser stops too
            if (line[i] == '"') break;
            if (line[i] != '\\') return found;  // a control byte: the parser stops here
            plain = false;
            i += 2;  // the escaped byte is text whatever it is
            if (i > line.size()) return found;
        }
        if (plain && i - begin >= plain_string_min_bytes && base::is_valid_utf8(line.substr(begin, i - begin)))
            found.push_back({begin, i, ordinal});
        ++ordinal;
        pos = i + 1;
    }
    return found;
}

// The line as the parser is to see it: each plain string's text is stepped over, so the parser reads an
// empty literal in its place.
class ShortenedLine {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    ShortenedLine() = default;
    ShortenedLine(std::string_view line, std::size_t at, std::span<const PlainString> skipped)
        : line_(line.data()), at_(line.data() + at), next_(skipped.data()), last_(skipped.data() + skipped.size()) {}

    reference operator*() const { return *at_; }
    ShortenedLine& operator++() {
        ++at_;
        if (next_ != last_ && at_ == line_ + next_->begin) {
            at_ = line_ + next_->end;
            ++next_;
        }
        return *this;
    }
    ShortenedLine operator++(int) {
        ShortenedLine before = *this;
        ++*this;
        return before;
    }
    bool operator==(const ShortenedLine& other) const { return at_ == other.at_; }

private:
    const char* line_ = nullptr;
    const char* at_ = nullptr;
    const PlainString* next_ = nullptr;
    const PlainString* last_ = nullptr;
};

// What an event handler keeps of how the reading stopped: the parser's fault, or nesting past the limit.
class ReadingFaults {
public:
    explicit ReadingFaults(std::string_view line) : line_(line) {}

    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        fault_ = fault_at(line_, position, token, error);
        return false;
    }

    bool too_deep() const { return too_deep_; }
    const std::string& fault() const { return fault_; }

protected:
    /// False, and the reading stops, when a container would open with `depth` levels already open, the limit.
    bool may_open(std::size_t depth) {
        too_deep_ = depth == static_cast<std::size_t>(message_max_depth);
        return !too_deep_;
    }

    std::string_view line_;

private:
    std::string fault_;
    bool too_deep_ = false;
};

// Builds the value from the parser's events. Containers still open are reached through pointers that stay
// valid: only the innermost open container grows, and map nodes never move.
class ValueBuilder : public ReadingFaults {
public:
    /// Strings in `skipped` arrive empty from the parser and take their text from `line`; with
    /// `id_from_line`, a skipped top-level `id` is left in the line instead (`id_text`).
    ValueBuilder(std::string_view line, std::span<const PlainString> skipped, bool id_from_line)
        : ReadingFaults(line), skipped_(skipped), id_from_line_(id_from_line) {}
    ValueBuilder(ValueBuilder&&) = default;
    // A value not taken (a fault, or memory that ran out while it was built) is released without allocating.
    ~ValueBuilder() { release_json(root_); }

    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return put(json(nullptr)) != nullptr; }
    bool boolean(bool value) { return put(json(value)) != nullptr; }
    bool number_integer(number_integer_t value) { return put(json(value)) != nullptr; }
    bool number_unsigned(number_unsigned_t value) { return put(json(value)) != nullptr; }
    bool number_float(number_float_t value, const string_t&) { return put(json(value)) != nullptr; }
    bool string(string_t& value) {
        const PlainString* plain = next_skipped();
        if (plain == nullptr) return put(json(std::move(value))) != nullptr;
        if (id_from_line_ && at_top_level_id()) {
            json* slot = put(json(string_t()));
            id_text_ = line_.substr(plain->begin - 1, plain->end - plain->begin + 2);
            return slot != nullptr;
        }
        return put(json(text_of(*plain))) != nullptr;
    }
    bool binary(binary_t&) { return false; }  // never raised for JSON text

    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& key) {
        const PlainString* plain = next_skipped();
        key_ = plain == nullptr ? std::move(key) : text_of(*plain);
        return true;
    }

    json take() { return std::move(root_); }
    std::string_view id_text() const { return id_text_; }

private:
    // The skipped literal that the next string event (a key or a value) stands for, if it is one.
    const PlainString* next_skipped() {
        const std::size_t ordinal = strings_seen_++;
        if (next_skipped_ == skipped_.size() || skipped_[next_skipped_].ordinal != ordinal) return nullptr;
        return &skipped_[next_skipped_++];
    }

    string_t text_of(const PlainString& plain) const { return string_t(line_.substr(plain.begin, plain.end - plain.begin)); }

    bool at_top_level_id() const { return open_.size() == 1 && open_.back()->is_object() && key_ == "id"; }

    json* put(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // A key seen twice keeps the later value, and a later `id` is not the one left in the line.
        if (at_top_level_id()) id_text_ = {};
        json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    bool open(json container) {
        if (!may_open(open_.size())) return false;
        open_.push_back(put(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    std::span<const PlainString> skipped_;
    bool id_from_line_ = false;
    std::size_t next_skipped_ = 0;
    std::size_t strings_seen_ = 0;
    std::string_view id_text_;
    json root_;
    std::vector<json*> open_;
    std::string key_;
};

// Only what decides the reply to a message: which members the top-level object has, and whether its `method` is a
// string. Nesting is capped as `ValueBuilder` caps it, so that both fail alike.
class ShapeReader : public ReadingFaults {
public:
    explicit ShapeReader(std::string_view line) : ReadingFaults(line) {}

    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return value(false); }
    bool boolean(bool) { return value(false); }
    bool number_integer(number_integer_t) { return value(false); }
    bool number_unsigned(number_unsigned_t) { return value(false); }
    bool number_float(number_float_t, const string_t&) { return value(false); }
    bool string(string_t&) { return value(true); }
    bool binary(binary_t&) { return false; }  // never raised for JSON text

    bool start_object(std::size_t) {
        if (depth_ == 0) shape_.object = true;
        return open();
    }
    bool start_array(std::size_t) { return open(); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& key) {
        if (depth_ == 1) member_ = key == "id"                       ? Member::id
                                   : key == "method"                 ? Member::method
                                   : key == "result" || key == "error" ? Member::result_or_error
                                                                       : Member::other;
        return true;
    }

    MessageShape shape() const { return shape_; }

private:
    enum class Member { other, id, method, result_or_error };

    // A value of the top-level object's member `member_` begins.
    bool value(bool is_string) {
        if (!shape_.object || depth_ != 1) return true;
        switch (member_) {
            case Member::id: shape_.has_id = true; break;
            case Member::method: shape_.method_is_string = is_string; break;
            case Member::result_or_error: shape_.has_result_or_error = true; break;
            case Member::other: break;
        }
        return true;
    }

    bool open() {
        (void)value(false);
        if (!may_open(depth_)) return false;
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    Member member_ = Member::other;
    MessageShape shape_;
};

// Reads the line with the event handler `make` gives for the long plain strings it is to step over (none for the
// second reading); the handler that read the whole value, or the fault.
template <class Handler, class Make>
std::expected<Handler, std::string> read_line(std::string_view line, Make make) {
    // nlohmann skips a leading byte-order mark and takes a NUL byte for the end of the input, so that a
    // valid message followed by NUL and junk would pass: both are refused before it sees them.
    if (line.starts_with(byte_order_mark)) return std::unexpected(at_column("unexpected byte-order mark", 1));
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos)
        return std::unexpected(at_column("unexpected NUL byte", nul + 1));

    // Long plain strings first, without the parser reading their text; any fault is found again below.
    if (const std::vector<PlainString> skipped = long_plain_strings(line); !skipped.empty()) {
        Handler handler = make(std::span<const PlainString>(skipped));
        try {
            if (json::sax_parse(ShortenedLine(line, 0, skipped), ShortenedLine(line, line.size(), {}), &handler,
                                json::input_format_t::json, true, false) &&
                !handler.too_deep())
                return handler;
        } catch (const json::exception&) {
        }
    }

    Handler handler = make(std::span<const PlainString>());
    bool parsed = false;
    try {
        parsed = json::sax_parse(line.begin(), line.end(), &handler, json::input_format_t::json, true, false);
    } catch (const json::exception& error) {
        return std::unexpected(fault_of(error));
    }
    if (handler.too_deep())
        return std::unexpected(at_column("recursion limit exceeded", column_of_excess_depth(line)));
    if (!parsed) return std::unexpected(handler.fault());
    return handler;
}

// Reads the line; see parse_request_json for `id_from_line`.
std::expected<RequestJson, std::string> parse_line(std::string_view line, bool id_from_line) {
    auto read = read_line<ValueBuilder>(line, [&](std::span<const PlainString> skipped) {
        return ValueBuilder(line, skipped, id_from_line);
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return RequestJson{read->take(), read->id_text()};
}

}  // namespace

void release_json(json& value) {
    if (value.is_array()) {
        json::array_t& elements = value.get_ref<json::array_t&>();
        for (; !elements.empty(); elements.pop_back()) release_json(elements.back());
    } else if (value.is_object()) {
        json::object_t& members = value.get_ref<json::object_t&>();
        while (!members.empty()) {
            const auto last = std::prev(members.end());
            release_json(last->second);
            members.erase(last);
        }
    }
    value = nullptr;  // an empty container reserves nothing on its way out
}

std::expected<nlohmann::json, std::string> parse_message_json(std::string_view line) {
    auto parsed = parse_line(line, false);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return std::move(parsed->value);
}

std::expected<RequestJson, std::string> parse_request_json(std::string_view line) { return parse_line(line, true); }

std::expected<MessageShape, std::string> read_message_shape(std::string_view line) {
    // A long plain string is stepped over as an empty one: its text decides nothing (no member name that
    // matters is that long), and reading it would take as much memory again.
    auto read = read_line<ShapeReader>(line, [&](std::span<const PlainString>) { return ShapeReader(line); });
    if (!read) return std::unexpected(std::move(read.error()));
    return read->shape();
}

}  // namespace kx::mcp
