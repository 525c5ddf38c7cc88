/*
 * Reads internally tagged unions, either straight from the text or from a value already held,
 * splitting each one into a variant index and the held rest; it also turns held values into
 * numbers, booleans and strings. `read_tagged` checks the tag as it walks the object or array and
 * holds everything else. `read_tagged_held` does the same over a `Held` tree, moving its entries
 * out, and through `held_tag` also accepts an integer tag that picks a variant by position. The
 * held converters and `read_float_fields` then read a variant's fields from that rest. Their
 * failures carry no position and take one when the enclosing value ends.
 */
#include "io/json/tagged.hpp"

#include <cstdint>

#include "io/json/messages.hpp"

namespace kx::io::json {

bool read_tagged(Reader& reader, std::string_view union_text, std::span<const std::string_view> variants,
                 Tagged& out) {
    // Reset first so that a reused `Tagged` keeps no items or entries from an earlier read.
    out.rest = Held{};
    bool have_tag = false;
    // From the text only a string names the variant; an integer tag fails here as an invalid type,
    // unlike the held form.
    auto read_tag = [&] { return reader.read_identifier(variants, "variant identifier", out.variant); };
    bool ok = false;
    if (reader.peek_whitespace() == '[') {
        // Array form: the first element is the tag, the others are held in order.
        out.rest.kind = Held::Kind::sequence;
        ok = reader.read_seq(union_text, [&] {
            // The first call takes the tag and every later call holds an element, so `["Circle",
            // 2]` gives the variant Circle and a rest of one item.
            if (!have_tag) {
                have_tag = true;
                return read_tag();
            }
            out.rest.items.emplace_back();
            return read_held(reader, out.rest.items.back());
        });
    } else {
        // Object form (anything else fails as an invalid type): `type` anywhere, the other keys held.
        out.rest.kind = Held::Kind::map;
        ok = reader.read_map(union_text, [&](std::string_view key) {
            if (key == tag_key) {
                // A second `type` key fails at once, even when both keys name the same variant.
                if (have_tag) return reader.fail(duplicate_field(tag_key));
                have_tag = true;
                return reader.parse_object_colon() && read_tag();
            }
            // The key is copied before `read_held` runs, because the key view is only valid until
            // the next string is read.
            out.rest.entries.push_back(HeldEntry{std::string(key), Held{}});
            return reader.parse_object_colon() && read_held(reader, out.rest.entries.back().value);
        });
    }
    if (!ok) return false;
    if (have_tag) return true;
    // An empty array or an object without `type`, reported after its closing byte.
    reader.fail(missing_field(tag_key));
    return reader.fix_position();
}

namespace {

// Resolves a held tag. A string must equal one of the variant names. An unsigned integer is an
// index: with 3 variants, 2 selects the third and 3 fails with `index_text`. Any other kind is an
// invalid type.
bool held_tag(Reader& reader, const Held& tag, std::span<const std::string_view> variants,
              std::string_view index_text, std::size_t& out) {
    if (tag.kind == Held::Kind::string) {
        for (std::size_t i = 0; i < variants.size(); ++i) {
            if (variants[i] == tag.text) {
                out = i;
                return true;
            }
        }
        return reader.fail(unknown_variant(tag.text, variants));
    }
    if (tag.kind == Held::Kind::unsigned_integer) {
        if (tag.unsigned_value < variants.size()) {
            out = static_cast<std::size_t>(tag.unsigned_value);
            return true;
        }
        return reader.fail(invalid_value(describe_unsigned(tag.unsigned_value), index_text));
    }
    return reader.fail(invalid_type(describe(tag), "variant identifier"));
}

}  // namespace

bool read_tagged_held(Reader& reader, Held& value, std::string_view union_text,
                      std::span<const std::string_view> variants, std::string_view index_text, Tagged& out) {
    out.rest = Held{};
    if (value.kind == Held::Kind::map) {
        out.rest.kind = Held::Kind::map;
        bool have_tag = false;
        // Entries are taken by reference and the non-tag ones are moved into the rest, so `value`
        // is left hollowed out.
        for (auto& entry : value.entries) {
            if (entry.key == tag_key) {
                if (have_tag) return reader.fail(duplicate_field(tag_key));
                have_tag = true;
                if (!held_tag(reader, entry.value, variants, index_text, out.variant)) return false;
            } else {
                out.rest.entries.push_back(std::move(entry));
            }
        }
        if (!have_tag) return reader.fail(missing_field(tag_key));
        return true;
    }
    if (value.kind == Held::Kind::sequence) {
        out.rest.kind = Held::Kind::sequence;
        // An empty array has no tag at all, so it is reported as a missing `type`.
        if (value.items.empty()) return reader.fail(missing_field(tag_key));
        if (!held_tag(reader, value.items.front(), variants, index_text, out.variant)) return false;
        // The tag stands at index 0, so only the items after it are moved into the rest.
        for (std::size_t i = 1; i < value.items.size(); ++i) out.rest.items.push_back(std::move(value.items[i]));
        return true;
    }
    return reader.fail(invalid_type(describe(value), union_text));
}

bool held_f64(Reader& reader, const Held& value, double& out) {
    switch (value.kind) {
        // Every number kind is accepted. A very large unsigned value rounds to the nearest double.
        case Held::Kind::unsigned_integer: out = static_cast<double>(value.unsigned_value); return true;
        case Held::Kind::signed_integer: out = static_cast<double>(value.signed_value); return true;
        case Held::Kind::floating: out = value.float_value; return true;
        default: return reader.fail(invalid_type(describe(value), "f64"));
    }
}

bool held_u64(Reader& reader, const Held& value, std::uint64_t& out) {
    switch (value.kind) {
        case Held::Kind::unsigned_integer: out = value.unsigned_value; return true;
        // A signed integer is the right kind of value but outside the range, so it is reported as
        // an invalid value rather than an invalid type.
        case Held::Kind::signed_integer: return reader.fail(invalid_value(describe(value), "u64"));
        default: return reader.fail(invalid_type(describe(value), "u64"));
    }
}

bool held_bool(Reader& reader, const Held& value, bool& out) {
    if (value.kind != Held::Kind::boolean) return reader.fail(invalid_type(describe(value), "a boolean"));
    out = value.boolean;
    return true;
}

bool held_string(Reader& reader, Held& value, std::string& out) {
    if (value.kind != Held::Kind::string) return reader.fail(invalid_type(describe(value), "a string"));
    // The text is moved out of the held value, which is why `value` is not const.
    out = std::move(value.text);
    return true;
}

bool read_float_fields(Reader& reader, const Held& rest, std::string_view array_text,
                       std::span<const std::string_view> names, std::span<double* const> out) {
    const std::size_t count = names.size();
    if (rest.kind == Held::Kind::map) {
        // The bit mask has 32 bits, so `names` may hold at most 32 fields.
        std::uint32_t seen = 0;
        for (const auto& [key, value] : rest.entries) {
            std::size_t i = 0;
            while (i < count && names[i] != key) ++i;
            if (i == count) return reader.fail(unknown_field(key, names));
            if (seen & (1u << i)) return reader.fail(duplicate_field(names[i]));
            seen |= 1u << i;
            if (!held_f64(reader, value, *out[i])) return false;
        }
        // Missing fields are checked only after every entry has been read, and the first one in
        // field order is named: with names {width, height} and only `height` given, `width` is
        // reported.
        for (std::size_t i = 0; i < count; ++i) {
            if (!(seen & (1u << i))) return reader.fail(missing_field(names[i]));
        }
        return true;
    }
    if (rest.kind == Held::Kind::sequence) {
        for (std::size_t i = 0; i < count; ++i) {
            // With too few values, the count actually given is reported. For example, `[5]`
            // against two names gives "invalid length 1".
            if (i >= rest.items.size()) return reader.fail(invalid_length(i, array_text));
            if (!held_f64(reader, rest.items[i], *out[i])) return false;
        }
        // Extra values are checked only after every field has been read: `[1,2,3]` against two
        // names reports length 3.
        if (rest.items.size() > count) return reader.fail(invalid_length(rest.items.size(), elements_in_sequence(count)));
        return true;
    }
    return reader.fail(invalid_type(describe(rest), array_text));
}

}  // namespace kx::io::json
