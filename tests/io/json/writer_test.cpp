// The JSON text writer: both layouts byte for byte, integer spelling, and text handed on between values.
#include "io/json/writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace kx::io::json {
namespace {

// The same write sequence runs against both layouts, so each row compares the two outputs for
// identical calls.
struct LayoutCase {
    const char* name;
    std::function<void(Writer&)> write;
    const char* pretty;
    const char* compact;
};

// Pretty output indents two spaces per level, puts a space after each colon and places each member
// on its own line. Empty containers stay "{}" and "[]" with no inner newline. Compact output has
// no whitespace. Array values are each preceded by element(), and object values by key().
TEST(JsonWriter, PrettyAndCompactLayouts) {
    const LayoutCase cases[] = {
        {"empty object", [](Writer& w) { w.begin_object(); w.end_object(); }, "{}", "{}"},
        {"empty array", [](Writer& w) { w.begin_array(); w.end_array(); }, "[]", "[]"},
        {"scalar alone", [](Writer& w) { w.string("a\"b"); }, "\"a\\\"b\"", "\"a\\\"b\""},
        {"members",
         [](Writer& w) {
             w.begin_object();
             w.key("a"); w.unsigned_number(1);
             w.key("b"); w.boolean(false);
             w.key("c"); w.null();
             w.end_object();
         },
         "{\n  \"a\": 1,\n  \"b\": false,\n  \"c\": null\n}", R"({"a":1,"b":false,"c":null})"},
        {"nested with empty containers",
         [](Writer& w) {
             w.begin_object();
             w.key("e"); w.begin_object(); w.end_object();
             w.key("l");
             w.begin_array();
             w.element(); w.number(1.5);
             w.element(); w.begin_array(); w.end_array();
             w.element(); w.begin_object(); w.key("x"); w.number(-0.0); w.end_object();
             w.end_array();
             w.end_object();
         },
         "{\n  \"e\": {},\n  \"l\": [\n    1.5,\n    [],\n    {\n      \"x\": -0.0\n    }\n  ]\n}",
         R"({"e":{},"l":[1.5,[],{"x":-0.0}]})"},
    };
    // Each layout gets a fresh string and writer, so the two runs share no state. The writer
    // appends into the string given to its factory.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pretty;
        Writer pretty_writer = Writer::pretty(pretty);
        c.write(pretty_writer);
        EXPECT_EQ(pretty, c.pretty);
        std::string compact;
        Writer compact_writer = Writer::compact(compact);
        c.write(compact_writer);
        EXPECT_EQ(compact, c.compact);
    }
}

// The second argument of pretty is the indent unit. It repeats once per level, so the null at
// depth three gets three tabs.
TEST(JsonWriter, IndentUnitRepeatsPerLevelAtAnyDepth) {
    std::string text;
    Writer writer = Writer::pretty(text, "\t");
    for (int depth = 0; depth < 3; ++depth) {
        writer.begin_array();
        writer.element();
    }
    writer.null();
    for (int depth = 0; depth < 3; ++depth) writer.end_array();
    EXPECT_EQ(text, "[\n\t[\n\t\t[\n\t\t\tnull\n\t\t]\n\t]\n]");
}

// The extreme 64-bit integers come out in every digit, and NaN, which JSON cannot hold, is written
// as null.
TEST(JsonWriter, IntegersAreWrittenInFull) {
    std::string text;
    Writer writer = Writer::compact(text);
    writer.begin_array();
    writer.element(); writer.unsigned_number(std::numeric_limits<std::uint64_t>::max());
    writer.element(); writer.signed_number(std::numeric_limits<std::int64_t>::min());
    writer.element(); writer.signed_number(0);
    writer.element(); writer.number(std::numeric_limits<double>::quiet_NaN());
    writer.end_array();
    EXPECT_EQ(text, "[18446744073709551615,-9223372036854775808,0,null]");
}

// A value the caller places itself: the text before it and the rest come out as two pieces.
TEST(JsonWriter, ValueBetweenSplitsTheTextAroundTheCallersValue) {
    // The text up to and including the key stays in head; in pretty layout it includes the space
    // after the colon. Everything written afterwards goes to rest, starting with the comma before
    // "z". The caller's value belongs between the two pieces.
    for (const bool pretty : {false, true}) {
        SCOPED_TRACE(pretty ? "pretty" : "compact");
        std::string head;
        std::string rest;
        Writer writer = pretty ? Writer::pretty(head) : Writer::compact(head);
        writer.begin_object();
        writer.key("a"); writer.unsigned_number(1);
        writer.key("id"); writer.value_between(rest);
        writer.key("z"); writer.begin_array(); writer.element(); writer.unsigned_number(2); writer.end_array();
        writer.end_object();
        if (pretty) {
            EXPECT_EQ(head, "{\n  \"a\": 1,\n  \"id\": ");
            EXPECT_EQ(rest, ",\n  \"z\": [\n    2\n  ]\n}");
        } else {
            EXPECT_EQ(head, R"({"a":1,"id":)");
            EXPECT_EQ(rest, R"(,"z":[2]})");
        }
    }
}

// The writer only appends: text taken away between two values leaves the rest as it would have been.
TEST(JsonWriter, TextTakenAwayBetweenValuesLeavesTheRestUnchanged) {
    // After each value, text is moved into taken and cleared. Matching the reference proves that
    // separators and indentation come from the writer's own state, not from what the string
    // already holds.
    std::string whole;
    std::string taken;
    std::string text;
    Writer writer = Writer::pretty(text);
    writer.begin_array();
    for (std::uint64_t i = 0; i < 3; ++i) {
        writer.element();
        writer.unsigned_number(i);
        taken += text;
        text.clear();
    }
    writer.end_array();
    taken += text;
    Writer reference = Writer::pretty(whole);
    reference.begin_array();
    for (std::uint64_t i = 0; i < 3; ++i) {
        reference.element();
        reference.unsigned_number(i);
    }
    reference.end_array();
    EXPECT_EQ(taken, whole);
    EXPECT_EQ(whole, "[\n  0,\n  1,\n  2\n]");
}

}  // namespace
}  // namespace kx::io::json
