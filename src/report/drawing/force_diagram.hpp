// report/drawing/force_diagram.hpp: the group "diagram": the N, V or M diagram of a static result along
// every member, filled by sign, outlined and labelled at its extremes; and the magnitude scales of a result
// that decide which drawn values count as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/results.hpp"
#include "io/project.hpp"
#include "report/drawing/palette.hpp"
#include "report/drawing/svg_writer.hpp"
#include "report/drawing/view.hpp"

namespace kx::report {

/// The member force drawn as a diagram.
enum class DiagramComponent : std::uint8_t { N, V, M };

/// The force scale F* and the moment scale M* of a result: a drawn force counts as zero when its
/// magnitude is at most 1e-9·F*, a moment when it is at most 1e-9·M*.
struct DiagramMagnitudes {
    double force = 0.0;   // F*, N
    double moment = 0.0;  // M*, N·m
};

/// Share of a magnitude scale at or below which a drawn value counts as zero.
inline constexpr double zero_value_fraction = 1e-9;

/// F* = max(F, M / Lext) and M* = max(M, F·Lext), with F (M) the largest finite reaction force (moment)
/// or N and V (M) extreme, and Lext the larger side of the box of all member ends (0 when a point is
/// not finite or there is no member). A NaN operand of a maximum is ignored.
DiagramMagnitudes largest_diagram_magnitudes(const analysis::CaseResult& result);

/// max |extreme| of the component's polynomial over all members; members without a finite value are
/// passed over; 0 when none has one.
double largest_component_value(const analysis::CaseResult& result, DiagramComponent component);

/// A value label's box on the page, px.
struct LabelBox {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

/// The box of a label of font size 10 anchored in its middle at `at`: 3 px either side per character
/// (code point) of the text, 10 px above and 3 px below the baseline.
LabelBox value_label_box(PagePoint at, std::string_view text);

namespace detail {

/// The label boxes placed so far in one diagram, indexed by a uniform grid over the page so that a new
/// box is compared only with its neighbours. Coordinates off the page fall into the edge cells, which
/// keeps every overlapping pair in a shared cell. A box with a non-finite side overlaps nothing and is
/// never indexed.
class PlacedBoxes {
public:
    PlacedBoxes(double page_width, double page_height);

    /// Places the box unless it overlaps one placed before (strictly on every side, so touching edges do
    /// not overlap); returns whether it was placed.
    bool place(const LabelBox& box);

private:
    std::size_t columns_;
    std::size_t rows_;
    double cell_width_;   // px
    double cell_height_;  // px
    std::vector<std::vector<std::uint32_t>> cells_;  // indices into boxes_, row by row
    std::vector<LabelBox> boxes_;
};

}  // namespace detail

/// Writes the group of the component's diagram, its largest ordinate `height_m` model metres from the
/// member axis (M on the tension side). False, with nothing written, when the largest value is not
/// finite or counts as zero. Labels whose boxes overlap one already placed are dropped.
bool draw_force_diagram(SvgWriter& writer, const analysis::CaseResult& result, DiagramComponent component,
                        double height_m, const ViewTransform& view, const io::UnitSystem& units,
                        const Palette& palette, DiagramMagnitudes scales);

}  // namespace kx::report
