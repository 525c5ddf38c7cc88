// cli/documents/json_text.cpp: the walk of a value tree, so that every document is laid out, spells its numbers and
// escapes its strings the way the project file does.
#include "cli/documents/json_text.hpp"

namespace kx::cli {
namespace {

// `Out` is the writer or a sink: both take the same calls.
template <class Out>
void write_value(Out& out, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
        case Type::discarded:
        case Type::binary: out.null(); return;
        case Type::boolean: out.boolean(value.get<bool>()); return;
        case Type::number_unsigned: out.unsigned_number(value.get<std::uint64_t>()); return;
        case Type::number_integer: out.signed_number(value.get<std::int64_t>()); return;
        case Type::number_float: out.number(value.get<double>()); return;
        case Type::string: out.string(value.get_ref<const std::string&>()); return;
        case Type::object:
            out.begin_object();
            for (const auto& member : value.items()) {
                out.key(member.key());
                write_value(out, member.value());
            }
            out.end_object();
            return;
        case Type::array:
            out.begin_array();
            for (const nlohmann::json& element : value) {
                out.element();
                write_value(out, element);
            }
            out.end_array();
            return;
    }
}

}  // namespace

void write_json_value(io::json::Writer& writer, const nlohmann::json& value) { write_value(writer, value); }

void write_json_value(JsonSink& sink, const nlohmann::json& value) { write_value(sink, value); }

std::string json_pretty(const nlohmann::json& document) {
    std::string out;
    io::json::Writer writer = io::json::Writer::pretty(out);
    write_value(writer, document);
    return out;
}

std::string json_compact(const nlohmann::json& document) {
    std::string out;
    append_json_compact(out, document);
    return out;
}

void append_json_compact(std::string& out, const nlohmann::json& document) {
    io::json::Writer writer = io::json::Writer::compact(out);
    write_value(writer, document);
}

}  // namespace kx::cli
