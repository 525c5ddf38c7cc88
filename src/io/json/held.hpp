// io/json/held.hpp: a JSON value held in memory, for the values whose meaning is known only once the
// whole value was read (the internally tagged shapes and member loads). Numbers keep their kind:
// unsigned, signed or floating; an object keeps its entries in input order, repeated keys included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/json/reader.hpp"

namespace kx::io::json {

struct HeldEntry;

struct Held {
    enum class Kind : std::uint8_t { null, boolean, unsigned_integer, signed_integer, floating, string, sequence, map };
    Kind kind = Kind::null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0.0;
    std::string text;
    std::vector<Held> items;                          // sequence
    std::vector<HeldEntry> entries;  // map
};

struct HeldEntry {
    std::string key;
    Held value;
};

/// How a held value is named in "invalid type: {}, expected {}": null, boolean `true`, integer `3`,
/// floating point `1.5`, string "x", sequence, map.
std::string describe(const Held& value);

/// Reads one whole value of any kind into `out`, nesting counted against the reader's limit.
bool read_held(Reader& reader, Held& out);

}  // namespace kx::io::json
