// cli/mcp/message_json.cpp: the event handler that builds the value, and the fault texts.
#include "cli/mcp/message_json.hpp"

#include <cstddef>
#include <utility>
#include <vector>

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

// Builds the value from the parser's events. Containers still open are reached through pointers that stay
// valid: only the innermost open container grows, and map nodes never move.
class ValueBuilder {
public:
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
    bool string(string_t& value) { return put(json(std::move(value))) != nullptr; }
    bool binary(binary_t&) { return false; }  // never raised for JSON text

    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& key) {
        key_ = std::move(key);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
        fault_ = at_column(fault_of(error), position);
        return false;
    }

    bool too_deep() const { return too_deep_; }
    const std::string& fault() const { return fault_; }
    json take() { return std::move(root_); }

private:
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
        // A key seen twice keeps the later value.
        json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    bool open(json container) {
        if (static_cast<int>(open_.size()) == message_max_depth) {
            too_deep_ = true;
            return false;
        }
        open_.push_back(put(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    json root_;
    std::vector<json*> open_;
    std::string key_;
    std::string fault_;
    bool too_deep_ = false;
};

}  // namespace

std::expected<nlohmann::json, std::string> parse_message_json(std::string_view line) {
    // nlohmann skips a leading byte-order mark and takes a NUL byte for the end of the input, so that a
    // valid message followed by NUL and junk would pass: both are refused before it sees them.
    if (line.starts_with(byte_order_mark)) return std::unexpected(at_column("unexpected byte-order mark", 1));
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos)
        return std::unexpected(at_column("unexpected NUL byte", nul + 1));

    ValueBuilder builder;
    bool parsed = false;
    try {
        parsed = json::sax_parse(line.begin(), line.end(), &builder, json::input_format_t::json, true, false);
    } catch (const json::exception& error) {
        return std::unexpected(fault_of(error));
    }
    if (builder.too_deep())
        return std::unexpected(at_column("recursion limit exceeded", column_of_excess_depth(line)));
    if (!parsed) return std::unexpected(builder.fault());
    return builder.take();
}

}  // namespace kx::mcp
