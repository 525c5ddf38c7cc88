// cli/json_text.cpp: a small writer over the nlohmann value tree, so that every document spells its numbers
// and escapes its strings the way the project file does.
#include "cli/json_text.hpp"

#include "base/json_float.hpp"
#include "base/json_string.hpp"
#include "base/number_text.hpp"

namespace kx::cli {
namespace {

struct Layout {
    bool pretty = false;
};

// Writes nothing in compact mode; in pretty mode each level adds two spaces, so depth 3 puts a
// newline and then 6 spaces.
void append_newline_indent(std::string& out, const Layout& layout, int depth) {
    if (!layout.pretty) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Recursive, one call per value, with depth counting the enclosing containers. For example, pretty
// {"a":[1]} traces to "{", newline, 2 spaces, "a": "[", newline, 4 spaces, "1", newline, 2 spaces,
// "]", newline, "}".
void append_value(std::string& out, const nlohmann::json& value, const Layout& layout, int depth) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
        // A discarded value and a binary value (at 97) have no JSON spelling, so both come out as
        // null and the text stays valid JSON.
        case Type::discarded: out += "null"; return;
        case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Type::number_unsigned: out += base::format_unsigned(value.get<std::uint64_t>()); return;
        case Type::number_integer: out += base::format_signed(value.get<std::int64_t>()); return;
        case Type::number_float: base::append_json_float(out, value.get<double>()); return;
        case Type::string: base::append_json_string(out, value.get_ref<const std::string&>()); return;
        case Type::binary: out += "null"; return;
        case Type::array:
        case Type::object: {
            const bool is_object = value.is_object();
            // Handled first so that an empty container gets no newline or indent between its
            // brackets, in either layout.
            if (value.empty()) {
                out += is_object ? "{}" : "[]";
                return;
            }
            out += is_object ? '{' : '[';
            bool first = true;
            // For an object, items() follows the object's own key order. Each item after the first
            // is preceded by a comma and then the newline and indent.
            for (const auto& item : value.items()) {
                if (!first) out += ',';
                first = false;
                append_newline_indent(out, layout, depth + 1);
                if (is_object) {
                    base::append_json_string(out, item.key());
                    out += layout.pretty ? ": " : ":";
                }
                append_value(out, item.value(), layout, depth + 1);
            }
            // Puts the closing bracket back at the parent's depth.
            append_newline_indent(out, layout, depth);
            out += is_object ? '}' : ']';
            return;
        }
    }
}

}  // namespace

std::string json_pretty(const nlohmann::json& document) {
    std::string out;
    append_value(out, document, Layout{.pretty = true}, 0);
    return out;
}

std::string json_compact(const nlohmann::json& document) {
    std::string out;
    append_json_compact(out, document);
    return out;
}

void append_json_compact(std::string& out, const nlohmann::json& document) {
    append_value(out, document, Layout{.pretty = false}, 0);
}

}  // namespace kx::cli
