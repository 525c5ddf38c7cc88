// cli/documents/json_text.hpp: the text of every JSON document the program prints or writes, made from a value tree.
// Objects come out in the tree's (sorted) key order, laid out by io/json/writer.hpp; a binary value is
// written as null.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cli/documents/json_sink.hpp"
#include "io/json/writer.hpp"

namespace kx::cli {

/// Pretty text: two-space indentation, "key": value, `[]` and `{}` for empty containers; no final newline.
std::string json_pretty(const nlohmann::json& document);

/// Compact text: no white space at all; no final newline.
std::string json_compact(const nlohmann::json& document);

/// `json_compact` appended to `out`, so that a caller can reserve room for a large text first.
void append_json_compact(std::string& out, const nlohmann::json& document);

/// Writes a value tree as one value, into a writer or a sink.
void write_json_value(io::json::Writer& writer, const nlohmann::json& value);
void write_json_value(JsonSink& sink, const nlohmann::json& value);

}  // namespace kx::cli
