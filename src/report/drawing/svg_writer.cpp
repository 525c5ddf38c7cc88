// report/drawing/svg_writer.cpp: number text and element templates of the SVG writer.
#include "report/drawing/svg_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/number_text.hpp"
#include "base/unicode.hpp"

namespace kx::report {
namespace {

// Below this magnitude v·100 stays under 2^53, so the rounded hundredths fit a double exactly.
constexpr double fast_path_limit = 9.0e13;

char* copy_text(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The hundredths of `value`, rounded to the nearest integer from its exact binary value, ties to even.
// p = v·100 is rounded once; e = fma(v, 100, −p) is that rounding's exact error, so v·100 = p + e exactly.
// Rounding is monotone and k ± 0.5 are doubles here, so p alone decides except when it lands on a half:
// then the sign of e says on which side of the half the exact product lies (e = 0 is a true tie).
double rounded_hundredths(double value) {
    const double p = value * 100.0;
    const double e = std::fma(value, 100.0, -p);
    double k = std::nearbyint(p);  // ties to even in the default rounding mode
    const double half = p - k;     // exact: p and k share their binary exponent range
    if (half == 0.5 && e > 0.0) k += 1.0;
    if (half == -0.5 && e < 0.0) k -= 1.0;
    return k;
}

char* write_fast(char* out, double value) {
    const double k = rounded_hundredths(value);
    if (k == 0.0) return copy_text(out, "0.00");  // also every value that rounds to "-0.00"
    auto hundredths = static_cast<std::uint64_t>(std::fabs(k));
    if (k < 0.0) *out++ = '-';
    out = std::to_chars(out, out + 24, hundredths / 100).ptr;
    const auto fraction = static_cast<unsigned>(hundredths % 100);
    *out++ = '.';
    *out++ = static_cast<char>('0' + fraction / 10);
    *out++ = static_cast<char>('0' + fraction % 10);
    return out;
}

void append_number(std::string& out, double value) {
    char buffer[svg_number_capacity];
    out.append(buffer, write_svg_number(buffer, value));
}

void append_attribute(std::string& out, std::string_view name, double value) {
    out += ' ';
    out += name;
    out += "=\"";
    append_number(out, value);
    out += '"';
}

bool finite(PagePoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Ends an element whose geometric attributes are written: its style, "/>" and a line feed.
void close_element(std::string& out, const Style& style) {
    write_style_attributes(out, style);
    out += "/>\n";
}

constexpr bool is_dropped_code_point(char32_t cp) {
    const bool control = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0x7F && cp <= 0x9F);
    return control || cp == 0xFFFE || cp == 0xFFFF;
}

}  // namespace

std::string_view text_anchor_name(TextAnchor anchor) {
    switch (anchor) {
        case TextAnchor::start: return "start";
        case TextAnchor::middle: return "middle";
        case TextAnchor::end: return "end";
    }
    return "start";
}

char* write_svg_number(char* out, double value) {
    if (std::isnan(value)) return copy_text(out, "NaN");
    if (std::isinf(value)) return copy_text(out, value < 0.0 ? "-inf" : "inf");
    if (std::fabs(value) < fast_path_limit) return write_fast(out, value);
    // Large magnitudes: the exact decimal expansion, correctly rounded by the standard library. No value
    // this large rounds to zero, so the sign is always right.
    return std::to_chars(out, out + svg_number_capacity, value, std::chars_format::fixed, 2).ptr;
}

void append_svg_number(std::string& out, double value) { append_number(out, value); }

std::string format_svg_number(double value) {
    char buffer[svg_number_capacity];
    return std::string(buffer, write_svg_number(buffer, value));
}

std::string format_point(PagePoint point) {
    std::string text;
    append_number(text, point.x);
    text += ',';
    append_number(text, point.y);
    return text;
}

std::string format_trimmed_number(double value) {
    std::string text = format_svg_number(value);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // "-0.001" gives "-0" here: a value shown as zero carries no sign.
    return base::strip_negative_zero(text);
}

void write_style_attributes(std::string& out, const Style& style) {
    out += " fill=\"";
    out += style.fill.value_or("none");
    out += '"';
    if (style.stroke) {
        out += " stroke=\"";
        out += *style.stroke;
        out += '"';
        append_attribute(out, "stroke-width", style.stroke_width);
        out += " stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    }
    if (style.dashed) out += " stroke-dasharray=\"6 4\"";
}

void write_svg_line(SvgWriter& writer, PagePoint from, PagePoint to, const Style& style) {
    if (!finite(from) || !finite(to)) {
        ++writer.skipped;
        return;
    }
    std::string& out = writer.text;
    out += "<line";
    append_attribute(out, "x1", from.x);
    append_attribute(out, "y1", from.y);
    append_attribute(out, "x2", to.x);
    append_attribute(out, "y2", to.y);
    close_element(out, style);
}

void write_svg_points(SvgWriter& writer, std::string_view tag, std::span<const PagePoint> points,
                      const Style& style) {
    if (points.size() < 2) return;
    if (!std::all_of(points.begin(), points.end(), finite)) {
        ++writer.skipped;
        return;
    }
    std::string& out = writer.text;
    out += '<';
    out += tag;
    out += " points=\"";
    char buffer[2 * svg_number_capacity + 2];
    for (std::size_t i = 0; i < points.size(); ++i) {
        char* end = buffer;
        if (i > 0) *end++ = ' ';
        end = write_svg_number(end, points[i].x);
        *end++ = ',';
        end = write_svg_number(end, points[i].y);
        out.append(buffer, end);
    }
    out += '"';
    close_element(out, style);
}

void write_svg_polyline(SvgWriter& writer, std::span<const PagePoint> points, const Style& style) {
    write_svg_points(writer, "polyline", points, style);
}

void write_svg_polygon(SvgWriter& writer, std::span<const PagePoint> points, const Style& style) {
    write_svg_points(writer, "polygon", points, style);
}

void write_svg_rect(SvgWriter& writer, PagePoint position, PagePoint size, const Style& style) {
    // `!(s >= 0)` also refuses NaN.
    if (!finite(position) || !finite(size) || !(size.x >= 0.0) || !(size.y >= 0.0)) {
        ++writer.skipped;
        return;
    }
    std::string& out = writer.text;
    out += "<rect";
    append_attribute(out, "x", position.x);
    append_attribute(out, "y", position.y);
    append_attribute(out, "width", size.x);
    append_attribute(out, "height", size.y);
    close_element(out, style);
}

void write_svg_circle(SvgWriter& writer, PagePoint centre, double radius, const Style& style) {
    if (!finite(centre) || !std::isfinite(radius) || !(radius > 0.0)) {
        ++writer.skipped;
        return;
    }
    std::string& out = writer.text;
    out += "<circle";
    append_attribute(out, "cx", centre.x);
    append_attribute(out, "cy", centre.y);
    append_attribute(out, "r", radius);
    close_element(out, style);
}

void write_svg_text(SvgWriter& writer, PagePoint position, double font_size, std::string_view colour,
                    TextAnchor anchor, std::string_view text) {
    if (!finite(position) || !std::isfinite(font_size) || !(font_size > 0.0)) {
        ++writer.skipped;
        return;
    }
    std::string& out = writer.text;
    out += "<text";
    append_attribute(out, "x", position.x);
    append_attribute(out, "y", position.y);
    append_attribute(out, "font-size", font_size);
    out += " fill=\"";
    out += colour;
    out += "\" text-anchor=\"";
    out += text_anchor_name(anchor);
    out += "\">";
    append_escaped_text(out, text);
    out += "</text>\n";
}

void append_escaped_text(std::string& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            switch (byte) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                default:
                    if (!is_dropped_code_point(byte)) out += static_cast<char>(byte);
            }
            ++pos;
            continue;
        }
        const base::Utf8Sequence d = base::decode_utf8(text, pos);
        if (!d.valid)
            base::append_utf8(out, 0xFFFD);
        else if (!is_dropped_code_point(d.code_point))
            out.append(text.substr(pos, d.length));
        pos += d.length;
    }
}

}  // namespace kx::report
