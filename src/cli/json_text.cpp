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

void append_newline_indent(std::string& out, const Layout& layout, int depth) {
    if (!layout.pretty) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void append_value(std::string& out, const nlohmann::json& value, const Layout& layout, int depth) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
        case Type::discarded: out += "null"; return;
        case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Type::number_unsigned: out += base::format_unsigned(value.get<std::uint64_t>()); return;
        case Type::number_integer: {
            const std::int64_t n = value.get<std::int64_t>();
            if (n < 0) {
                out += '-';
                // Negating through unsigned keeps the most negative value defined.
                out += base::format_unsigned(0 - static_cast<std::uint64_t>(n));
            } else {
                out += base::format_unsigned(static_cast<std::uint64_t>(n));
            }
            return;
        }
        case Type::number_float: base::append_json_float(out, value.get<double>()); return;
        case Type::string: base::append_json_string(out, value.get_ref<const std::string&>()); return;
        case Type::binary: out += "null"; return;
        case Type::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                append_newline_indent(out, layout, depth + 1);
                append_value(out, element, layout, depth + 1);
            }
            append_newline_indent(out, layout, depth);
            out += ']';
            return;
        }
        case Type::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ',';
                first = false;
                append_newline_indent(out, layout, depth + 1);
                base::append_json_string(out, key);
                out += layout.pretty ? ": " : ":";
                append_value(out, member, layout, depth + 1);
            }
            append_newline_indent(out, layout, depth);
            out += '}';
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
    append_value(out, document, Layout{.pretty = false}, 0);
    return out;
}

}  // namespace kx::cli
