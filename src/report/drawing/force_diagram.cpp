// report/drawing/force_diagram.cpp: magnitude scales, diagram runs by sign, and value labels placed without
// overlap through a grid of the boxes already placed.
#include "report/drawing/force_diagram.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "report/drawing/labels.hpp"

namespace kx::report {
namespace {

// Samples per polynomial segment handed to sample(); the runs, fills and outline are built from
// these points only, so a finer step gives a smoother curve and a closer zero crossing.
constexpr std::uint32_t steps_per_segment = 24;
constexpr double diagram_label_font_size = 10.0;
constexpr double label_gap_px = 10.0;            // from the diagram tip along the ordinate
constexpr double label_drop_below_px = 6.0;      // the text height, for labels below a diagram
// u is a unit page vector with y pointing down, so 0.3 means the ordinate heads down the page more
// than about 17.5° below the horizontal.
constexpr double label_below_direction = 0.3;    // page y of the ordinate direction past which a label is below
constexpr double label_half_width_per_character_px = 3.0;
constexpr double label_box_above_px = 10.0;
constexpr double label_box_below_px = 3.0;
// Two candidates closer than this share of the member length in position, and than
// candidate_value_tolerance of the diagram's largest value in value, count as one: on a 4 m member
// with a largest value of 100 kN, within 4 mm and 100 N.
constexpr double candidate_position_tolerance = 0.001;  // of the member length
constexpr double candidate_value_tolerance = 0.001;     // of the largest value
// Floor for the length in the position tolerance, so a zero-length member still gets a positive
// tolerance.
constexpr double smallest_member_length_m = 1e-6;

// Cells of the placed-box grid: about a short label wide and a line high, at most 256 a side.
constexpr double grid_cell_width_px = 64.0;
// Worked: an 800 × 600 px page gets ceil(12.5) = 13 columns and ceil(37.5) = 38 rows, with cells
// of max(61.5, 64) = 64 px by max(15.8, 16) = 16 px.
constexpr double grid_cell_height_px = 16.0;
// On a larger page the cells grow instead of multiplying: 32000 px wide gives 256 columns of 125
// px.
constexpr double grid_max_cells_per_side = 256.0;

// Strict comparisons on all four sides, so boxes that only share an edge or a corner do not
// overlap.
bool overlaps(const LabelBox& a, const LabelBox& b) {
    return a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
}

bool finite_box(const LabelBox& box) {
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
           std::isfinite(box.bottom);
}

// The negated comparison also catches a NaN, zero or negative extent, and each of these gives one
// cell.
std::size_t cells_along(double extent, double cell) {
    const double wanted = std::ceil(extent / cell);
    if (!(wanted >= 1.0)) return 1;
    return static_cast<std::size_t>(std::min(wanted, grid_max_cells_per_side));
}

// Clamped in floating point first, so that a far-off coordinate cannot overflow the conversion.
std::size_t cell_of(double coordinate, double cell_size, std::size_t count) {
    // Callers pass finite coordinates only, because place() returns early for a box with a
    // non-finite side; count is at least 1 from cells_along, so count − 1 does not wrap. Example:
    // x = −500 gives cell 0, and x = 5000 on 13 columns of 64 px gives cell 12.
    const double index = std::floor(coordinate / cell_size);
    return static_cast<std::size_t>(std::clamp(index, 0.0, static_cast<double>(count - 1)));
}

// The return after the switch serves only a value outside the three enumerators.
const fem::PiecewisePolynomial& component_of(const analysis::MemberDiagrams& diagrams, DiagramComponent component) {
    switch (component) {
        case DiagramComponent::N: return diagrams.n;
        case DiagramComponent::V: return diagrams.v;
        case DiagramComponent::M: return diagrams.m;
    }
    return diagrams.m;
}

// The larger extreme magnitude of a polynomial, NaN for an empty one.
double largest_magnitude(const fem::PiecewisePolynomial& p) {
    const fem::Extremes extremes = p.extremes();
    return larger_ignoring_nan(std::fabs(extremes.minimum.second), std::fabs(extremes.maximum.second));
}

// max(running, |value|) over finite values only.
double larger_finite_magnitude(double running, double value) {
    return std::isfinite(value) ? larger_ignoring_nan(running, std::fabs(value)) : running;
}

double larger_finite_magnitude(double running, const std::optional<double>& value) {
    return value ? larger_finite_magnitude(running, *value) : running;
}

// The larger side of the box of all member end points; 0 without members or with a non-finite point.
double member_box_side(const std::map<core::EntityId, analysis::MemberShape>& shapes) {
    if (shapes.empty()) return 0.0;
    constexpr double inf = std::numeric_limits<double>::infinity();
    double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
    for (const auto& [id, shape] : shapes) {
        // The far end is start + length·(cos, sin), the same point MemberFrame::base gives at x =
        // length.
        const core::Point ends[] = {shape.start,
                                    {shape.start.x + shape.length * shape.direction.cos,
                                     shape.start.y + shape.length * shape.direction.sin}};
        for (const core::Point& p : ends) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0.0;
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
    }
    // Only the larger side is kept: a box 6 m wide and 3 m high gives 6.
    return larger_ignoring_nan(max_x - min_x, max_y - min_y);
}

// A label whose box the grid took; all of them are written only after every member's fills and
// outline, so no later polygon covers a label.
struct QueuedLabel {
    PagePoint at;
    std::string text;
};

// A run of samples of one sign, as a slice of the member's run points.
struct Run {
    bool positive = true;  // values ≥ 0
    // first indexes the run's first point in the points buffer; count is the number of points from
    // there, zero-crossing points included.
    std::size_t first = 0;
    std::size_t count = 0;
};

// Splits the samples into runs of one sign, closing a run at the interpolated zero crossing; non-finite
// samples are dropped and break the run. `points` and `runs` are scratch buffers, cleared first.
void split_into_runs(const std::vector<std::pair<double, double>>& samples,
                     std::vector<std::pair<double, double>>& points, std::vector<Run>& runs) {
    points.clear();
    runs.clear();
    // Starts broken so the first finite sample opens a run; a non-finite sample sets it again, so
    // the next finite sample opens a new run and no crossing is interpolated across the gap.
    bool broken = true;
    double px = 0.0, pv = 0.0;
    for (const auto& [x, v] : samples) {
        if (!std::isfinite(x) || !std::isfinite(v)) {
            broken = true;
            continue;
        }
        // Zero counts as positive, so a sample of exactly 0 does not start a new run after
        // positive values.
        const bool positive = v >= 0.0;
        if (broken) {
            runs.push_back({positive, points.size(), 0});
        } else if (positive != runs.back().positive) {
            // Linear zero of the step from (px, pv) to (x, v); this point closes the old run and
            // opens the new one, so both polygons meet on the axis. Example: (0, 2) then (1, −2)
            // give x0 = 0 + 1·2/4 = 0.5, points (0, 2), (0.5, 0), (0.5, 0), (1, −2) and runs {+,
            // 0, 2} and {−, 2, 2}.
            const double x0 = v == pv ? x : px + (x - px) * pv / (pv - v);
            points.emplace_back(x0, 0.0);
            ++runs.back().count;
            runs.push_back({positive, points.size(), 1});
            points.emplace_back(x0, 0.0);
        }
        points.emplace_back(x, v);
        ++runs.back().count;
        broken = false;
        px = x;
        pv = v;
    }
}

// Where a member's diagram lies on the page: S + x·(c, s) + k·v·(−s, c).
struct MemberFrame {
    // Held by reference, so a frame must not outlive the view it was built from.
    const ViewTransform& view;
    core::Point start;
    double c = 1.0;
    double s = 0.0;
    double k = 0.0;  // model metres per unit of value

    PagePoint base(double x) const { return view.to_page(start.x + x * c, start.y + x * s); }
    // The point k·v model metres along the local y axis (−s, c) from the axis point at x; the sign
    // of k decides on which side positive values lie.
    PagePoint tip(double x, double v) const {
        return view.to_page(start.x + x * c - k * v * s, start.y + x * s + k * v * c);
    }
};

// The label point beside the tip of (x, v): 10 px further along the ordinate's page direction, and a
// text height lower when that direction points down the page.
PagePoint label_point(const MemberFrame& frame, double x, double v) {
    const PagePoint tip = frame.tip(x, v);
    // The ordinate in model axes; page y grows downward, so its page direction has the y component
    // negated.
    const double ox = -frame.k * v * frame.s;
    const double oy = frame.k * v * frame.c;
    const double length = std::hypot(ox, oy);
    PagePoint u;
    // For v = 0, k = 0 or a product that overflows, u is left as constructed.
    if (std::isfinite(ox) && std::isfinite(oy) && std::isfinite(length) && length > 0.0)
        u = {ox / length, -oy / length};
    PagePoint at = tip + label_gap_px * u;
    // Text is written at its baseline and rises above it, so a label under a downward ordinate
    // drops a further text height to stay clear of the tip: straight down, 10 + 6 = 16 px below
    // it.
    if (u.y > label_below_direction) at.y += label_drop_below_px;
    return at;
}

std::string value_text(double value, DiagramComponent component, const io::UnitSystem& units) {
    // Two decimals, in the project's moment unit for M and its force unit for N and V.
    if (component == DiagramComponent::M) return format_moment_label(value, units.moment, 2);
    return format_force_label(value, units.force, 2);
}

// The extremes of the member, or its one value when it is (relatively) constant.
std::size_t label_candidates(const fem::PiecewisePolynomial& p, double length, double largest,
                             std::array<std::pair<double, double>, 4>& out) {
    const fem::Extremes extremes = p.extremes();
    const auto [xmin, vmin] = extremes.minimum;
    const auto [xmax, vmax] = extremes.maximum;
    // largest is the diagram's largest value over all members, so a member counts as constant when
    // its range is tiny against the whole diagram, not against its own values.
    if (std::fabs(vmax - vmin) <= zero_value_fraction * largest) {
        const double middle = length / 2.0;
        // value_at may give no value at the middle; the start value is used then.
        out[0] = {middle, p.value_at(middle).value_or(p.value_at_start())};
        return 1;
    }
    // Order matters: place_member_labels keeps the first of near-equal candidates and places boxes
    // in this order, so the maximum, then the minimum, win over the end values.
    out = {{{xmax, vmax}, {xmin, vmin}, {0.0, p.value_at_start()}, {length, p.value_at_end()}}};
    return 4;
}

// The state shared by all members of one diagram.
struct DiagramPass {
    SvgWriter& writer;
    const Palette& palette;
    const io::UnitSystem& units;
    DiagramComponent component;
    // A scales the ordinates so that the largest lies height_m from the axis; t comes from the
    // component's magnitude scale, and a value at or below it gets no label.
    double largest = 0.0;    // A
    double threshold = 0.0;  // t
    // Shared by every member, so labels of neighbouring members also avoid each other.
    detail::PlacedBoxes boxes;
    std::vector<QueuedLabel> labels;
    // Scratch, reused member after member.
    std::vector<std::pair<double, double>> run_points;
    std::vector<Run> runs;
    std::vector<PagePoint> page_points;
};

void draw_member_areas(DiagramPass& pass, const MemberFrame& frame,
                       const std::vector<std::pair<double, double>>& samples) {
    split_into_runs(samples, pass.run_points, pass.runs);
    for (const Run& run : pass.runs) {
        const auto first = pass.run_points.begin() + static_cast<std::ptrdiff_t>(run.first);
        const auto last = first + static_cast<std::ptrdiff_t>(run.count);
        // A run of one point has no area, and a run of zeros only has none either; both are
        // skipped.
        if (run.count < 2 || std::all_of(first, last, [](const auto& p) { return p.second == 0.0; })) continue;
        pass.page_points.clear();
        // Each polygon starts and ends on the member axis under its first and last points, so the
        // fill closes against the axis.
        pass.page_points.push_back(frame.base(first->first));
        for (auto p = first; p != last; ++p) pass.page_points.push_back(frame.tip(p->first, p->second));
        pass.page_points.push_back(frame.base((last - 1)->first));
        const PaletteSlot fill = run.positive ? PaletteSlot::diagram_positive : PaletteSlot::diagram_negative;
        write_svg_polygon(pass.writer, pass.page_points, fill_style(pass.palette[fill]));
    }
    if (samples.empty()) return;
    pass.page_points.clear();
    pass.page_points.push_back(frame.base(samples.front().first));
    // The outline runs in one line from the axis through every sample and back, across sign
    // changes, and is drawn after the fills so it lies over them.
    for (const auto& [x, v] : samples) pass.page_points.push_back(frame.tip(x, v));
    pass.page_points.push_back(frame.base(samples.back().first));
    write_svg_polyline(pass.writer, pass.page_points, stroke_style(pass.palette[PaletteSlot::diagram_outline], 1.0));
}

void place_member_labels(DiagramPass& pass, const MemberFrame& frame, const fem::PiecewisePolynomial& p,
                         double length) {
    std::array<std::pair<double, double>, 4> candidates;
    const std::size_t count = label_candidates(p, length, pass.largest, candidates);
    std::array<std::pair<double, double>, 4> recorded;
    std::size_t recorded_count = 0;
    const double position_tolerance = candidate_position_tolerance * std::max(length, smallest_member_length_m);
    const double value_tolerance = candidate_value_tolerance * pass.largest;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [x, v] = candidates[i];
        // Non-finite values and values that count as zero get no label.
        if (!std::isfinite(v) || std::fabs(v) <= pass.threshold) continue;
        // A candidate close to one already recorded in both position and value is skipped, such as
        // a maximum at x = length that equals the end value.
        const bool seen = std::any_of(recorded.begin(), recorded.begin() + recorded_count, [&](const auto& r) {
            return std::fabs(r.first - x) <= position_tolerance && std::fabs(r.second - v) <= value_tolerance;
        });
        if (seen) continue;
        // Recorded before placing, so a near-duplicate of a candidate whose box was refused is
        // skipped too.
        recorded[recorded_count++] = {x, v};
        const PagePoint at = label_point(frame, x, v);
        std::string text = value_text(v, pass.component, pass.units);
        // A refused box drops the label; the text is queued only when the grid took the box.
        if (pass.boxes.place(value_label_box(at, text))) pass.labels.push_back({at, std::move(text)});
    }
}

}  // namespace

namespace detail {

// The initialisers read columns_ and rows_, so these must stay declared before cell_width_,
// cell_height_ and cells_. Each cell is at least 64 × 16 px and grows when the cap on cells
// applies, so the grid spans the whole page.
PlacedBoxes::PlacedBoxes(double page_width, double page_height)
    : columns_(cells_along(page_width, grid_cell_width_px)),
      rows_(cells_along(page_height, grid_cell_height_px)),
      cell_width_(std::max(page_width / static_cast<double>(columns_), grid_cell_width_px)),
      cell_height_(std::max(page_height / static_cast<double>(rows_), grid_cell_height_px)),
      cells_(columns_ * rows_) {}

bool PlacedBoxes::place(const LabelBox& box) {
    // A non-finite box is reported as placed but is never stored or indexed, so it blocks no later
    // box.
    if (!finite_box(box)) return true;
    // Clamping keeps the order of coordinates, so two overlapping boxes always share a cell of
    // these ranges and scanning them finds every overlap.
    const std::size_t c0 = cell_of(box.left, cell_width_, columns_);
    const std::size_t c1 = cell_of(box.right, cell_width_, columns_);
    const std::size_t r0 = cell_of(box.top, cell_height_, rows_);
    const std::size_t r1 = cell_of(box.bottom, cell_height_, rows_);
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c)
            for (const std::uint32_t i : cells_[r * columns_ + c])
                if (overlaps(box, boxes_[i])) return false;
    const auto index = static_cast<std::uint32_t>(boxes_.size());
    boxes_.push_back(box);
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c) cells_[r * columns_ + c].push_back(index);
    return true;
}

}  // namespace detail

DiagramMagnitudes largest_diagram_magnitudes(const analysis::CaseResult& result) {
    const double extent = member_box_side(result.member_shapes);
    double reaction_force = 0.0, reaction_moment = 0.0;
    for (const auto& [node, reaction] : result.reactions) {
        // rx and ry count separately, not as their resultant.
        reaction_force = larger_finite_magnitude(larger_finite_magnitude(reaction_force, reaction.rx), reaction.ry);
        reaction_moment = larger_finite_magnitude(reaction_moment, reaction.mz);
    }
    double diagram_force = 0.0, diagram_moment = 0.0;
    for (const auto& [member, diagrams] : result.member_diagrams) {
        for (const fem::PiecewisePolynomial* p : {&diagrams.n, &diagrams.v}) {
            const fem::Extremes extremes = p->extremes();
            diagram_force = larger_finite_magnitude(diagram_force, extremes.minimum.second);
            diagram_force = larger_finite_magnitude(diagram_force, extremes.maximum.second);
        }
        const fem::Extremes moment = diagrams.m.extremes();
        diagram_moment = larger_finite_magnitude(diagram_moment, moment.minimum.second);
        diagram_moment = larger_finite_magnitude(diagram_moment, moment.maximum.second);
    }
    const double force = larger_ignoring_nan(reaction_force, diagram_force);
    const double moment = larger_ignoring_nan(reaction_moment, diagram_moment);
    DiagramMagnitudes scales;
    // Example: F = 10 kN, M = 50 kN·m and a 10 m side give F* = max(10000, 5000) = 10000 N and M*
    // = max(50000, 100000) = 100000 N·m; with no extent the division is skipped.
    scales.force = extent > 0.0 ? larger_ignoring_nan(force, moment / extent) : force;
    scales.moment = larger_ignoring_nan(moment, force * extent);
    return scales;
}

double largest_component_value(const analysis::CaseResult& result, DiagramComponent component) {
    double largest = 0.0;
    for (const auto& [member, diagrams] : result.member_diagrams) {
        const double m = largest_magnitude(component_of(diagrams, component));
        if (std::isfinite(m)) largest = larger_ignoring_nan(largest, m);
    }
    return largest;
}

LabelBox value_label_box(PagePoint at, std::string_view text) {
    // Every byte but the UTF-8 continuation bytes starts a code point.
    const auto characters = std::count_if(text.begin(), text.end(), [](char b) {
        return (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    });
    const double half_width = label_half_width_per_character_px * static_cast<double>(characters);
    return {at.x - half_width, at.y - label_box_above_px, at.x + half_width, at.y + label_box_below_px};
}

bool draw_force_diagram(SvgWriter& writer, const analysis::CaseResult& result, DiagramComponent component,
                        double height_m, const ViewTransform& view, const io::UnitSystem& units,
                        const Palette& palette, DiagramMagnitudes scales) {
    const double largest = largest_component_value(result, component);
    const double scale = component == DiagramComponent::M ? scales.moment : scales.force;
    // The threshold comes from the result's scale, not from largest, so a diagram tiny against the
    // result's forces draws nothing; the return comes before anything is written.
    const double threshold = zero_value_fraction * scale;
    if (!std::isfinite(largest) || largest <= threshold) return false;
    // M is positive when it compresses local +y, so −h/A puts a moment on its tension side.
    const double k = component == DiagramComponent::M ? -height_m / largest : height_m / largest;

    // The grid covers the view's page; the label queue and scratch buffers start empty.
    DiagramPass pass{writer, palette, units, component, largest, threshold,
                     detail::PlacedBoxes(view.page_width, view.page_height), {}, {}, {}, {}};
    writer.text += "<g id=\"diagram\">\n";
    for (const auto& [member, diagrams] : result.member_diagrams) {
        const auto shape = result.member_shapes.find(member);
        // A member with diagrams but no shape is passed over.
        if (shape == result.member_shapes.end()) continue;
        const MemberFrame frame{view, shape->second.start, shape->second.direction.cos, shape->second.direction.sin,
                                k};
        const fem::PiecewisePolynomial& p = component_of(diagrams, component);
        draw_member_areas(pass, frame, p.sample(steps_per_segment));
        place_member_labels(pass, frame, p, shape->second.length);
    }
    // Every label is written after all members' polygons, in the order the grid accepted them.
    for (const QueuedLabel& label : pass.labels)
        write_svg_text(writer, label.at, diagram_label_font_size, palette[PaletteSlot::title], TextAnchor::middle, label.text);
    writer.text += "</g>\n";
    return true;
}

}  // namespace kx::report
