#include "io/json/held.hpp"

#include "io/json/messages.hpp"

namespace kx::io::json {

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
    return std::string(describe_null);
}

bool read_held(Reader& reader, Held& out) {
    const int c = reader.peek_whitespace();
    switch (c) {
        case -1: return reader.syntax(SyntaxError::eof_while_parsing_value, true);
        case 'n':
            reader.eat();
            out.kind = Held::Kind::null;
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
            out.text.assign(text);
            return true;
        }
        case '[': {
            if (!reader.enter()) return false;
            reader.eat();
            out.kind = Held::Kind::sequence;
            Reader::Seq seq;
            bool ok = true;
            for (;;) {
                const int next = reader.next_element(seq);
                if (next <= 0) {
                    ok = next == 0;
                    break;
                }
                out.items.emplace_back();
                if (!read_held(reader, out.items.back())) {
                    ok = false;
                    break;
                }
            }
            reader.leave();
            return reader.finish_seq(ok);
        }
        case '{': {
            if (!reader.enter()) return false;
            reader.eat();
            out.kind = Held::Kind::map;
            Reader::Map map;
            bool ok = true;
            for (;;) {
                std::string_view key;
                const int next = reader.next_key(map, key);
                if (next <= 0) {
                    ok = next == 0;
                    break;
                }
                out.entries.push_back(HeldEntry{std::string(key), Held{}});
                if (!reader.parse_object_colon() || !read_held(reader, out.entries.back().value)) {
                    ok = false;
                    break;
                }
            }
            reader.leave();
            return reader.finish_map(ok);
        }
        default: break;
    }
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
    return reader.syntax(SyntaxError::expected_some_value, true);
}

}  // namespace kx::io::json
