// cli/documents/member_json.cpp: the member extrema entry.
#include "cli/documents/member_json.hpp"

#include <cmath>

namespace kx::cli {
namespace {

// Writes {"max", "min"} for one diagram. extremes() gives (low, high), each an (x, value) pair,
// and "max" goes first because it sorts below "min".
void write_extremum_range(JsonSink& sink, const fem::PiecewisePolynomial& function) {
    const auto [low, high] = function.extremes();
    const auto [x_max, max] = high;
    const auto [x_min, min] = low;
    sink.begin_object();
    sink.key("max");
    write_extremum(sink, x_max, max);
    sink.key("min");
    write_extremum(sink, x_min, min);
    sink.end_object();
}

}  // namespace

void write_extremum(JsonSink& sink, double x, double value) {
    sink.begin_object();
    number_member(sink, "value", value);
    number_member(sink, "x", x);
    sink.end_object();
}

std::pair<double, double> largest_by_magnitude(const fem::PiecewisePolynomial& function) {
    const auto [low, high] = function.extremes();
    // The strict comparison keeps the maximum on ties: low (2.0, −5.0) and high (7.0, 5.0) give
    // (7.0, 5.0), while a low of (2.0, −6.0) would win instead.
    return std::fabs(low.second) > std::fabs(high.second) ? low : high;
}

fem::PiecewisePolynomial deflection_from_chord(const analysis::MemberShape& shape) {
    const fem::PiecewisePolynomial& w = shape.transverse;
    const double w0 = w.value_at_start();
    const double w1 = w.value_at_end();
    const double length = shape.length;
    // The added line is minus the chord: w0 = 0.01, w1 = 0.03 and L = 4 give offset −0.01 and
    // slope −0.005, so the result is zero at both ends. A length of zero or less gives a zero
    // slope, so only −w0 is added.
    const double slope = length > 0.0 ? -(w1 - w0) / length : -0.0;
    return w.add_linear(-w0, slope);
}

// Keys go out in ascending byte order, so "m" precedes "member" and "length" precedes both. A
// missing shape writes null for "deflection" only; the three diagrams are written either way.
void write_member_extrema(JsonSink& sink, core::EntityId member_id, const analysis::MemberDiagrams& diagrams,
                          const analysis::MemberShape* shape) {
    sink.begin_object();
    sink.key("deflection");
    if (shape != nullptr) {
        const auto [x_max, max] = largest_by_magnitude(shape->transverse);
        const auto [x_chord, chord] = largest_by_magnitude(deflection_from_chord(*shape));
        sink.begin_object();
        sink.key("max");
        write_extremum(sink, x_max, max);
        sink.key("max_from_chord");
        write_extremum(sink, x_chord, chord);
        sink.end_object();
    } else {
        sink.null();
    }
    number_member(sink, "length", diagrams.length);
    sink.key("m");
    write_extremum_range(sink, diagrams.m);
    unsigned_member(sink, "member", member_id);
    sink.key("n");
    write_extremum_range(sink, diagrams.n);
    sink.key("v");
    write_extremum_range(sink, diagrams.v);
    sink.end_object();
}

nlohmann::json member_extrema_json(core::EntityId member_id, const analysis::MemberDiagrams& diagrams,
                                   const analysis::MemberShape* shape) {
    // The same writer fills a tree here, so the tree and the streamed text cannot drift apart.
    JsonTreeSink tree;
    write_member_extrema(tree, member_id, diagrams, shape);
    return tree.take();
}

}  // namespace kx::cli
