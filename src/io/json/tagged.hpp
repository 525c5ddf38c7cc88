// io/json/tagged.hpp: internally tagged unions, whose variant is named by the key `type` inside the
// value itself. The whole value is read first: the tag is checked where it stands, every other key
// (or every array element after the first, which is the tag) is held, and the variant's fields are
// then read from the held rest. Failures found in the held rest have no position of their own; they
// take the position where the enclosing record ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "io/json/held.hpp"
#include "io/json/reader.hpp"

namespace kx::io::json {

/// The key of the tag.
inline constexpr std::string_view tag_key = "type";

struct Tagged {
    std::size_t variant = 0;  // index into the variant names
    Held rest;                // a map (object form) or a sequence (array form)
};

/// From the text: an object with a string `type` anywhere, or an array whose first element is the tag.
/// Anything else fails with "invalid type: {}, expected {union_text}".
bool read_tagged(Reader& reader, std::string_view union_text, std::span<const std::string_view> variants,
                 Tagged& out);

/// From a held value (moved from): as `read_tagged`, and the tag may also be an unsigned integer that
/// selects the variant by position (at or beyond the count: "invalid value: integer `{}`, expected
/// {index_text}").
bool read_tagged_held(Reader& reader, Held& value, std::string_view union_text,
                      std::span<const std::string_view> variants, std::string_view index_text, Tagged& out);

// Values of held content; each failure is raised without position.
bool held_f64(Reader& reader, const Held& value, double& out);
bool held_u64(Reader& reader, const Held& value, std::uint64_t& out);
bool held_bool(Reader& reader, const Held& value, bool& out);
bool held_string(Reader& reader, Held& value, std::string& out);

/// The fields of a variant whose values are all required numbers, from a held map (keys any order,
/// unknown and repeated keys refused, missing ones named in field order) or a held sequence (values in
/// field order; too few: "invalid length {}, expected {array_text}"; too many: "invalid length {},
/// expected {} elements in sequence").
bool read_float_fields(Reader& reader, const Held& rest, std::string_view array_text,
                       std::span<const std::string_view> names, std::span<double* const> out);

}  // namespace kx::io::json

namespace kx::io::json {

/// A variant whose fields are all numbers: its array text, field names and members in field order.
template <class V, std::size_t N>
struct FloatVariantLayout {
    std::string_view array_text;  // "struct variant ShapeV1::Rectangular with 2 elements"
    std::array<std::string_view, N> names;
    std::array<double V::*, N> members;
};

template <class V, std::size_t N>
bool read_float_variant(Reader& reader, const Held& rest, const FloatVariantLayout<V, N>& layout, V& out) {
    std::array<double*, N> targets{};
    for (std::size_t i = 0; i < N; ++i) targets[i] = &(out.*layout.members[i]);
    return read_float_fields(reader, rest, layout.array_text, layout.names, targets);
}

/// `read_float_variant` into a tagged union record: its `value` becomes the alternative V.
template <class U, class V, std::size_t N>
bool read_float_alternative(Reader& reader, const Held& rest, const FloatVariantLayout<V, N>& layout, U& out) {
    V value;
    if (!read_float_variant(reader, rest, layout, value)) return false;
    out.value = value;
    return true;
}

}  // namespace kx::io::json
