// io/json/record.hpp: reading a record whose keys are known: an object with its keys in any order, or
// an array of its values in key order. Unknown and repeated keys fail where they stand, missing ones
// when the object ends (the first in key order); an array may stop early only before optional keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/json/messages.hpp"
#include "io/json/reader.hpp"

namespace kx::io::json {

/// One key of a record: its name, whether it must be given, and how its value is read into the record.
template <class T>
struct FieldLayout {
    std::string_view name;
    bool required = true;
    bool (*read)(Reader&, T&) = nullptr;
};

template <class T, std::size_t N>
struct RecordLayout {
    std::string_view text;        // "struct ProjectV1": the expectation when the value is of another kind
    std::string_view array_text;  // "struct ProjectV1 with 3 elements": an array form that is too short
    std::array<FieldLayout<T>, N> fields;
    std::array<std::string_view, N> names() const {
        std::array<std::string_view, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = fields[i].name;
        return out;
    }
};

/// Reads a record into `out`, which holds the defaults of the optional keys on entry.
template <class T, std::size_t N>
bool read_record(Reader& reader, const RecordLayout<T, N>& layout, T& out) {
    static_assert(N <= 32);
    return reader.read_struct(
        layout.text,
        [&] {
            Reader::Map map;
            std::uint32_t seen = 0;
            for (;;) {
                std::string_view key;
                const int next = reader.next_key(map, key);
                if (next < 0) return false;
                if (next == 0) break;
                std::size_t i = 0;
                while (i < N && layout.fields[i].name != key) ++i;
                if (i == N) {
                    const auto names = layout.names();
                    return reader.fail(unknown_field(key, names));
                }
                if (seen & (1u << i)) return reader.fail(duplicate_field(layout.fields[i].name));
                seen |= 1u << i;
                if (!reader.parse_object_colon() || !layout.fields[i].read(reader, out)) return false;
            }
            for (std::size_t i = 0; i < N; ++i) {
                if (layout.fields[i].required && !(seen & (1u << i))) return reader.fail(missing_field(layout.fields[i].name));
            }
            return true;
        },
        [&] {
            Reader::Seq seq;
            for (std::size_t i = 0; i < N; ++i) {
                const int next = reader.next_element(seq);
                if (next < 0) return false;
                if (next == 0) {
                    if (layout.fields[i].required) return reader.fail(invalid_length(i, layout.array_text));
                    continue;
                }
                if (!layout.fields[i].read(reader, out)) return false;
            }
            return true;
        });
}

/// A JSON array of records or values, each read by `read_element` ("a sequence" otherwise).
template <class T, class ReadElement>
bool read_vector(Reader& reader, std::vector<T>& out, ReadElement&& read_element) {
    out.clear();
    return reader.read_seq("a sequence", [&] {
        out.emplace_back();
        return read_element(reader, out.back());
    });
}

/// An enumeration value into an enum whose enumerators stand in the order of `names`.
template <class E, std::size_t N>
bool read_enum_value(Reader& reader, const std::array<std::string_view, N>& names, E& out) {
    std::size_t index = 0;
    if (!reader.read_enum(names, index)) return false;
    out = static_cast<E>(index);
    return true;
}

/// An optional value: null leaves it empty.
template <class T, class ReadSome>
bool read_optional(Reader& reader, std::optional<T>& out, ReadSome&& read_some) {
    bool present = false;
    const bool ok = reader.read_option(present, [&] {
        out.emplace();
        return read_some(reader, *out);
    });
    if (ok && !present) out.reset();
    return ok;
}

/// An optional string: null leaves it empty.
inline bool read_optional_string(Reader& reader, std::optional<std::string>& out) {
    return read_optional(reader, out, [](Reader& r, std::string& text) { return r.read_string(text); });
}

/// An array of exactly N numbers; the expectation reads "an array of length N".
template <std::size_t N>
bool read_float_array(Reader& reader, std::array<double, N>& out, std::string_view expected) {
    const int c = reader.peek_whitespace();
    if (c != '[') return c < 0 ? reader.syntax(SyntaxError::eof_while_parsing_value, true) : reader.invalid_here(expected);
    if (!reader.enter()) return false;
    reader.eat();
    Reader::Seq seq;
    bool ok = true;
    for (std::size_t count = 0; ok && count < N; ++count) {
        const int next = reader.next_element(seq);
        if (next < 0) {
            ok = false;
        } else if (next == 0) {
            ok = reader.fail(invalid_length(count, expected));
        } else {
            ok = reader.read_f64(out[count]);
        }
    }
    reader.leave();
    return reader.finish_seq(ok);
}

}  // namespace kx::io::json
