// Tests of the SVG writer: number texts, element templates, elements left out, and text escaping.
#include "report/drawing/svg_writer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/svg_document.hpp"

namespace svg_writer_test {
namespace {

using namespace kx::report;
using kx::report::testing::parse_fragment;

// NaN and infinity serve below both as number inputs and as invalid element coordinates.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct NumberCase {
    double value;
    const char* text;
};

// Results are rounded from the double's exact binary value, ties to even. 0.125 and 0.375 are
// exact ties, giving 0.12 and 0.38. 2.675 is stored just below the tie and gives 2.67. Tiny
// negatives such as −0.001 print without a minus sign.
TEST(SvgNumber, TwoDecimalsCorrectlyRoundedWithoutNegativeZero) {
    const NumberCase cases[] = {
        {-0.001, "0.00"},  {-0.007, "-0.01"}, {2.5, "2.50"},   {0.125, "0.12"},  {0.375, "0.38"},
        {2.675, "2.67"},   {1e6, "1000000.00"}, {0.0, "0.00"}, {-0.0, "0.00"},  {-0.005, "-0.01"},
        {0.005, "0.01"},   {-12.5, "-12.50"}, {143.58974358974359, "143.59"}, {1e15, "1000000000000000.00"},
        {-2.5e14, "-250000000000000.00"},  {nan, "NaN"}, {inf, "inf"}, {-inf, "-inf"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(format_svg_number(c.value), c.text);
    }
}

// The standard library's exact fixed-point conversion, with the one rule of our own: no "-0.00".
std::string reference_text(double value) {
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2).ptr;
    std::string text(buffer, end);
    // Only the exact text "-0.00" is changed, so −0.007 still reads "-0.01".
    if (text == "-0.00") text = "0.00";
    return text;
}

// The fixed seed makes every run draw the same ten million values, so a failure repeats.
TEST(SvgNumberSlow, AgreesWithStandardFixedConversionOnTenMillionValues) {
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> exponent(-6.0, 16.0);
    std::uniform_int_distribution<std::int64_t> hundredths(-1'000'000'000'000LL, 1'000'000'000'000LL);
    char buffer[svg_number_capacity];
    std::uint64_t mismatches = 0;
    constexpr int count = 10'000'000;
    for (int i = 0; i < count; ++i) {
        double value = 0.0;
        // The four kinds of value take turns, chosen by i modulo 4.
        switch (i % 4) {
            case 0:  // any bit pattern: tiny, huge and non-finite values alike
                value = std::bit_cast<double>(random());
                // Non-finite patterns are skipped, since their texts are pinned by the table test
                // rather than by to_chars.
                if (!std::isfinite(value)) continue;
                break;
            case 1:  // spread over the magnitudes a drawing meets, either sign
                // The exponent spans −6 to 16, so magnitudes run from a millionth to 1e16.
                value = std::pow(10.0, exponent(random)) * (random() & 1 ? -1.0 : 1.0);
                break;
            case 2:  // the double nearest a half-hundredth: the ties and near-ties
                // For a hundredths count of 123 this gives 1.235, stored as the nearest double: a
                // tie or near-tie at the third decimal.
                value = (static_cast<double>(hundredths(random)) + 0.5) / 100.0;
                break;
            default: {  // one step either side of such a value
                // The modulo keeps the count within ±100000 hundredths, so the value stays under
                // 1000 in magnitude. nextafter then moves one representable step up or down.
                const double half = (static_cast<double>(hundredths(random) % 100'000) + 0.5) / 100.0;
                value = std::nextafter(half, random() & 1 ? inf : -inf);
            }
        }
        const std::string_view ours(buffer, write_svg_number(buffer, value));
        // Every mismatch is counted, but only the first five are reported; hexfloat shows the
        // exact bits of the value.
        if (ours != reference_text(value) && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << value << ": " << ours << " vs " << reference_text(value);
    }
    EXPECT_EQ(mismatches, 0u);
}

// The value is rounded to two decimals first, then trailing zeros, a bare point and the sign of
// zero are dropped: 0.001 becomes "0.00", then "0".
TEST(SvgNumber, TrimmedNumberDropsZerosPointAndTheSignOfZero) {
    const NumberCase cases[] = {
        {20.0, "20"}, {2.5, "2.5"}, {-0.0, "0"}, {0.0, "0"}, {0.001, "0"},
        {-0.001, "0"}, {-12.5, "-12.5"}, {-5.0, "-5"}, {0.125, "0.12"}, {100.0, "100"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(format_trimmed_number(c.value), c.text);
    }
}

// Each coordinate follows the two-decimal rules, so −0.001 loses its sign.
TEST(SvgNumber, PointIsXCommaY) { EXPECT_EQ(format_point({-0.001, 12.345}), "0.00,12.35"); }

const Style black_stroke = stroke_style("#000000", 1.5);

// A stroke style writes fill="none" plus round caps and joins, and each element ends with a
// newline.
TEST(SvgElements, LineIsWrittenByteForByte) {
    SvgWriter writer;
    write_svg_line(writer, {1, 2}, {3, 4}, black_stroke);
    EXPECT_EQ(writer.text,
              "<line x1=\"1.00\" y1=\"2.00\" x2=\"3.00\" y2=\"4.00\" fill=\"none\" stroke=\"#000000\" "
              "stroke-width=\"1.50\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n");
    EXPECT_EQ(writer.skipped, 0u);
}

// Style's fields are given here as stroke colour, width, fill colour and dashed. With no stroke
// the width is not written, with no fill the fill is "none", and every attribute text starts with
// a space.
TEST(SvgElements, StyleAttributes) {
    struct StyleCase {
        const char* name;
        Style style;
        const char* text;
    };
    const StyleCase cases[] = {
        {"dashed_without_stroke", Style{std::nullopt, 1.0, std::nullopt, true}, " fill=\"none\" stroke-dasharray=\"6 4\""},
        {"fill_only", fill_style("#fafaf8"), " fill=\"#fafaf8\""},
        {"dashed_stroke_and_fill", Style{"#222c38", 2.5, "#ffffff", true},
         " fill=\"#ffffff\" stroke=\"#222c38\" stroke-width=\"2.50\" stroke-linecap=\"round\" "
         "stroke-linejoin=\"round\" stroke-dasharray=\"6 4\""},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        write_style_attributes(out, c.style);
        EXPECT_EQ(out, c.text);
    }
}

// Points are joined by single spaces as x,y pairs. A fill-only style writes no stroke attributes,
// and the text's size and colour become font-size and fill.
TEST(SvgElements, TemplatesOfTheOtherElements) {
    SvgWriter writer;
    const std::array<PagePoint, 3> points{PagePoint{0, 0}, PagePoint{10, 0.5}, PagePoint{-1, 2}};
    write_svg_polyline(writer, points, black_stroke);
    write_svg_polygon(writer, points, fill_style("#b91e46"));
    write_svg_rect(writer, {40, 728}, {1120, 82}, fill_style("#fafaf8"));
    write_svg_circle(writer, {5, 6}, 2.5, fill_style("#222c38"));
    write_svg_text(writer, {50, 103.85}, 11, "#b91e46", TextAnchor::end, "10.00 kN");
    EXPECT_EQ(writer.text,
              "<polyline points=\"0.00,0.00 10.00,0.50 -1.00,2.00\" fill=\"none\" stroke=\"#000000\" "
              "stroke-width=\"1.50\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
              "<polygon points=\"0.00,0.00 10.00,0.50 -1.00,2.00\" fill=\"#b91e46\"/>\n"
              "<rect x=\"40.00\" y=\"728.00\" width=\"1120.00\" height=\"82.00\" fill=\"#fafaf8\"/>\n"
              "<circle cx=\"5.00\" cy=\"6.00\" r=\"2.50\" fill=\"#222c38\"/>\n"
              "<text x=\"50.00\" y=\"103.85\" font-size=\"11.00\" fill=\"#b91e46\" "
              "text-anchor=\"end\">10.00 kN</text>\n");
}

TEST(SvgElements, InvalidElementsAreLeftOutAndCounted) {
    struct SkipCase {
        const char* name;
        void (*write)(SvgWriter&);
        bool written;
        std::uint64_t skipped;
    };
    // Being static lets the captureless lambdas use s and still convert to the plain function
    // pointer in SkipCase.
    static const Style s = stroke_style("#000000", 1.0);
    // Non-finite numbers, negative sizes and non-positive radii or font sizes are counted as
    // skipped. A one-point polyline is left out without being counted, while zero width and empty
    // text are still written.
    const SkipCase cases[] = {
        {"line_with_nan", [](SvgWriter& w) { write_svg_line(w, {0, nan}, {1, 1}, s); }, false, 1},
        {"line_with_inf", [](SvgWriter& w) { write_svg_line(w, {0, 0}, {inf, 1}, s); }, false, 1},
        {"polyline_of_one_point",
         [](SvgWriter& w) {
             const PagePoint one[] = {{1, 1}};
             write_svg_polyline(w, one, s);
         },
         false, 0},
        {"polygon_with_nan",
         [](SvgWriter& w) {
             const PagePoint three[] = {{1, 1}, {2, nan}, {3, 3}};
             write_svg_polygon(w, three, s);
         },
         false, 1},
        {"rect_width_0", [](SvgWriter& w) { write_svg_rect(w, {0, 0}, {0, 5}, s); }, true, 0},
        {"rect_width_minus_1", [](SvgWriter& w) { write_svg_rect(w, {0, 0}, {-1, 5}, s); }, false, 1},
        {"rect_height_nan", [](SvgWriter& w) { write_svg_rect(w, {0, 0}, {1, nan}, s); }, false, 1},
        {"circle_r_0", [](SvgWriter& w) { write_svg_circle(w, {0, 0}, 0, s); }, false, 1},
        {"circle_r_nan", [](SvgWriter& w) { write_svg_circle(w, {0, 0}, nan, s); }, false, 1},
        {"text_size_0", [](SvgWriter& w) { write_svg_text(w, {0, 0}, 0, "#000000", TextAnchor::start, "a"); },
         false, 1},
        {"text_at_inf", [](SvgWriter& w) { write_svg_text(w, {inf, 0}, 11, "#000000", TextAnchor::start, "a"); },
         false, 1},
        {"empty_text", [](SvgWriter& w) { write_svg_text(w, {0, 0}, 11, "#000000", TextAnchor::start, ""); },
         true, 0},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        SvgWriter writer;
        c.write(writer);
        EXPECT_EQ(!writer.text.empty(), c.written);
        EXPECT_EQ(writer.skipped, c.skipped);
    }
    // Empty text still writes both tags with nothing between them.
    SvgWriter empty_text;
    write_svg_text(empty_text, {0, 0}, 11, "#000000", TextAnchor::middle, "");
    EXPECT_EQ(empty_text.text,
              "<text x=\"0.00\" y=\"0.00\" font-size=\"11.00\" fill=\"#000000\" text-anchor=\"middle\"></text>\n");
}

// The five XML specials become entities. Controls other than tab, LF and CR are dropped, along
// with DEL, U+0085, U+009F and the noncharacters U+FFFE and U+FFFF, while U+00A0 stays. Each
// invalid byte of a surrogate becomes one U+FFFD, but a sequence cut short at the end becomes a
// single one.
TEST(SvgText, EscapingAndDroppedCharacters) {
    struct EscapeCase {
        const char* name;
        std::string text;
        std::string escaped;
    };
    const EscapeCase cases[] = {
        {"markup", "<&''", "&lt;&amp;&apos;&apos;"},
        {"quote_and_greater", "\"a>b\"", "&quot;a&gt;b&quot;"},
        {"nul", std::string("a\0b", 3), "ab"},
        {"escape", "a\x1b[0mb", "a[0mb"},
        {"delete", "a\x7F" "b", "ab"},
        {"next_line_u0085", "a\xC2\x85" "b", "ab"},
        {"u009f", "a\xC2\x9F" "b", "ab"},
        {"nonchar_fffe", "a\xEF\xBF\xBE" "b", "ab"},
        {"nonchar_ffff", "a\xEF\xBF\xBF" "b", "ab"},
        {"tab_line_feed_carriage_return", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"kept_unicode", "\xCE\x94T = 20 K \xE2\x80\xA6 \xE2\x88\x92 kN\xC2\xB7m \xF0\x9F\x98\x80",
         "\xCE\x94T = 20 K \xE2\x80\xA6 \xE2\x88\x92 kN\xC2\xB7m \xF0\x9F\x98\x80"},
        {"u00a0_kept", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
        {"lone_continuation", "a\x80" "b", "a\xEF\xBF\xBD" "b"},
        {"surrogate", "a\xED\xA0\x80" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        {"truncated_at_end", "a\xE2\x82", "a\xEF\xBF\xBD"},
    };
    std::string all;
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SvgWriter writer;
        write_svg_text(writer, {1, 2}, 11, "#000000", TextAnchor::start, c.text);
        const std::string head = "<text x=\"1.00\" y=\"2.00\" font-size=\"11.00\" fill=\"#000000\" text-anchor=\"start\">";
        EXPECT_EQ(writer.text, head + c.escaped + "</text>\n");
        all += writer.text;
    }
    // Every case together is one well-formed document, whose texts read back as written.
    const auto elements = parse_fragment(all);
    ASSERT_TRUE(elements.has_value());
    ASSERT_EQ(elements->size(), std::size(cases));
    EXPECT_EQ((*elements)[0].text, "<&''");
    EXPECT_EQ((*elements)[1].text, "\"a>b\"");
}

}  // namespace
}  // namespace svg_writer_test
