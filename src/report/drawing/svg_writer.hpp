// report/drawing/svg_writer.hpp: the SVG text being built and its element writers. Writers never fail:
// an element with a coordinate or size that cannot be drawn is left out and counted in `skipped`.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kx::report {

/// A point or vector on the page, px; y grows downwards.
struct PagePoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const PagePoint&, const PagePoint&) = default;
    friend PagePoint operator+(PagePoint a, PagePoint b) { return {a.x + b.x, a.y + b.y}; }
    friend PagePoint operator-(PagePoint a, PagePoint b) { return {a.x - b.x, a.y - b.y}; }
    friend PagePoint operator*(double s, PagePoint a) { return {s * a.x, s * a.y}; }
    friend PagePoint operator*(PagePoint a, double s) { return {s * a.x, s * a.y}; }
};

/// hypot(x, y).
inline double length_of(PagePoint v) { return std::hypot(v.x, v.y); }

/// The document so far and the number of elements left out of it.
struct SvgWriter {
    std::string text;
    std::uint64_t skipped = 0;
};

/// Stroke, width, fill and dash of one element. Colours are "#rrggbb" texts that outlive the writer call
/// (the palettes' constants).
struct Style {
    std::optional<std::string_view> stroke;
    double stroke_width = 1.0;  // px
    std::optional<std::string_view> fill;
    bool dashed = false;
};

/// An unfilled, undashed stroke.
inline Style stroke_style(std::string_view colour, double width_px) {
    return Style{colour, width_px, std::nullopt, false};
}

/// A fill without stroke.
inline Style fill_style(std::string_view colour) { return Style{std::nullopt, 1.0, colour, false}; }

enum class TextAnchor : std::uint8_t { start, middle, end };

/// "start", "middle" or "end".
std::string_view text_anchor_name(TextAnchor anchor);

/// Enough for every double written with two decimals (309 integer digits, sign, point, decimals).
inline constexpr std::size_t svg_number_capacity = 320;

/// Writes the value with exactly two decimals, correctly rounded from its binary value with ties to even
/// (0.125 → "0.12", 2.675 → "2.67"), "-0.00" written "0.00"; NaN, "inf", "-inf" for non-finite values.
/// `out` holds at least `svg_number_capacity` chars; returns the end of the text.
char* write_svg_number(char* out, double value);

/// `write_svg_number` appended to a text.
void append_svg_number(std::string& out, double value);

/// The value with exactly two decimals: 2.5 → "2.50", -0.001 → "0.00", -0.007 → "-0.01".
std::string format_svg_number(double value);

/// "{x},{y}", both by `format_svg_number`.
std::string format_point(PagePoint point);

/// Two decimals without trailing zeros and point: 20 → "20", 2.5 → "2.5", 0.001 → "0"; a value that
/// rounds to zero has no sign (-0.001 → "0").
std::string format_trimmed_number(double value);

/// Appends the attributes of a Style: fill (or "none"); stroke, stroke-width, stroke-linecap and
/// stroke-linejoin when there is a stroke; stroke-dasharray "6 4" when dashed. Each begins with a blank.
void write_style_attributes(std::string& out, const Style& style);

/// A line; skipped when a coordinate is not finite.
void write_svg_line(SvgWriter& writer, PagePoint from, PagePoint to, const Style& style);

/// A polyline or polygon (`tag`); nothing for fewer than two points, skipped when a coordinate is not finite.
void write_svg_points(SvgWriter& writer, std::string_view tag, std::span<const PagePoint> points,
                      const Style& style);
void write_svg_polyline(SvgWriter& writer, std::span<const PagePoint> points, const Style& style);
void write_svg_polygon(SvgWriter& writer, std::span<const PagePoint> points, const Style& style);

/// A rect at `position` (its top-left corner) of `size`; skipped when not finite or a size is negative.
void write_svg_rect(SvgWriter& writer, PagePoint position, PagePoint size, const Style& style);

/// A circle; skipped when not finite or the radius is not greater than 0.
void write_svg_circle(SvgWriter& writer, PagePoint centre, double radius, const Style& style);

/// A text element with its content escaped for XML; skipped when the position is not finite or the font
/// size is not greater than 0. An empty text gives an empty element.
void write_svg_text(SvgWriter& writer, PagePoint position, double font_size, std::string_view colour,
                    TextAnchor anchor, std::string_view text);

/// Appends the text as XML character data: & < > " ' as entities; control characters (below U+0020
/// except tab, line feed and carriage return, and U+007F to U+009F) and U+FFFE, U+FFFF (not XML
/// characters) dropped; each ill-formed UTF-8 sequence replaced by U+FFFD.
void append_escaped_text(std::string& out, std::string_view text);

}  // namespace kx::report
