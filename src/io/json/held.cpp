/*
 * Reads a JSON value of any shape into a Held tree, and describes a held value for type-mismatch
 * messages. read_held chooses the kind from the first non-space byte and records it before reading
 * the rest. It recurses into arrays and objects through the reader's sequence and map helpers,
 * appending each element or entry before filling it in place. describe maps each kind to the text
 * that follows "invalid type:" in a failure message.
 */
#include "io/json/held.hpp"

#include "io/json/messages.hpp"

namespace kx::io::json {

// Scalars carry their value in the text. Sequences and maps are named only by kind, so a map of
// any size reads "map".
std::string describe(const Held& value) {
    switch (value.kind) {
        case Held::Kind::null: return std::string(describe_null);
        case Held::Kind::boolean: return describe_bool(value.boolean);
        case Held::Kind::unsigned_integer: return describe_unsigned(value.unsigned_value);
        case Held::Kind::signed_integer: return describe_signed(value.signed_value);
        case Held::Kind::floating: return describe_float(value.float_value);
        case Held::Kind::string: return describe_string(value.text);
        case Held::Kind::sequence: return std::string(describe_sequence);
        case Held::Kind::map: return std::string(describe_map);
    }
    // Reached only when kind holds a value outside the listed enumerators. It falls back to the
    // null text.
    return std::string(describe_null);
}

bool read_held(Reader& reader, Held& out) {
    const int c = reader.peek_whitespace();
    switch (c) {
        // A peek of -1 means the text has ended. The true argument asks syntax to place the error
        // one byte past the cursor when any text remains.
        case -1: return reader.syntax(SyntaxError::eof_while_parsing_value, true);
        case 'n':
            reader.eat();
            out.kind = Held::Kind::null;
            // The first letter is already eaten, so only the rest is matched. The kind is set
            // first, so out says null even if the match then fails.
            return reader.parse_ident("ull");
        case 't':
            reader.eat();
            out.kind = Held::Kind::boolean;
            out.boolean = true;
            return reader.parse_ident("rue");
        case 'f':
            reader.eat();
            out.kind = Held::Kind::boolean;
            out.boolean = false;
            return reader.parse_ident("alse");
        case '"': {
            reader.eat();
            std::string_view text;
            if (!reader.parse_string(text)) return false;
            out.kind = Held::Kind::string;
            // The copy is needed because the view may point into the reader's scratch buffer,
            // which the next string containing an escape overwrites.
            out.text.assign(text);
            return true;
        }
        case '[':
            out.kind = Held::Kind::sequence;
            return reader.read_seq("a sequence", [&] {
                // The element is appended before it is read. On failure, the partly read element
                // stays at the end of items.
                out.items.emplace_back();
                return read_held(reader, out.items.back());
            });
        case '{':
            out.kind = Held::Kind::map;
            return reader.read_map("a map", [&](std::string_view key) {
                // The key is copied out of the view for the same scratch-buffer reason. A repeated
                // key adds a second entry rather than replacing the first.
                out.entries.push_back(HeldEntry{std::string(key), Held{}});
                return reader.parse_object_colon() && read_held(reader, out.entries.back().value);
            });
        default: break;
    }
    // A leading '-' is eaten here, so parse_number starts at the first digit and takes the sign
    // from positive. It steps one byte back to include the '-' in the text it converts.
    if (c == '-' || (c >= '0' && c <= '9')) {
        const bool positive = c != '-';
        if (!positive) reader.eat();
        Number number;
        if (!reader.parse_number(positive, number)) return false;
        switch (number.kind) {
            case Number::Kind::unsigned_integer:
                out.kind = Held::Kind::unsigned_integer;
                out.unsigned_value = number.unsigned_value;
                break;
            case Number::Kind::signed_integer:
                out.kind = Held::Kind::signed_integer;
                out.signed_value = number.signed_value;
                break;
            case Number::Kind::floating:
                out.kind = Held::Kind::floating;
                out.float_value = number.float_value;
                break;
        }
        return true;
    }
    // Any other byte, such as ']' or a stray letter, cannot start a value.
    return reader.syntax(SyntaxError::expected_some_value, true);
}

}  // namespace kx::io::json
