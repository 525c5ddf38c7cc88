// cli/json_text.cpp: a small writer over the nlohmann value tree, so that every document spells its numbers
// and escapes its strings the way the project file does.
#include "cli/json_text.hpp"

#include <cmath>

#include "base/json_float.hpp"
#include "base/number_text.hpp"

namespace kx::cli {
namespace {

void append_string(std::string& out, const std::string& text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += hex_digits[byte >> 4];
                    out += hex_digits[byte & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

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
        case Type::number_float: {
            const double x = value.get<double>();
            out += std::isfinite(x) ? base::format_json_float(x) : std::string("null");
            return;
        }
        case Type::string: append_string(out, value.get_ref<const std::string&>()); return;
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
                append_string(out, key);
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
