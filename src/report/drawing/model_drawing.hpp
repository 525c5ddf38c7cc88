// report/drawing/model_drawing.hpp: the static drawing of a model: page, view, palette, layers in their
// order, notes and title block, as one standalone SVG document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/entities.hpp"
#include "io/project.hpp"
#include "report/drawing/view.hpp"

namespace kx::report {

/// The member force drawn as a diagram.
enum class DiagramComponent : std::uint8_t { N, V, M };

/// The settings of one drawing.
struct DrawingOptions {
    std::optional<core::EntityId> loads_case;  // whose loads are drawn; none draws no loads group
    std::optional<double> deformation_scale;   // used only when finite and > 0
    std::string title;
    std::string subtitle;
    double width = default_page_width_px;    // px
    double height = default_page_height_px;  // px
    double diagram_height = 0.1;             // largest diagram ordinate, as a fraction of the model size
    bool print_theme = false;
    bool labels = true;
    bool deformed = false;
    bool reactions = false;
    bool title_block = true;
    std::optional<DiagramComponent> diagram;
};

/// What the drawing reads of a static result's header: whether it is current for the model it was
/// computed from, that model's revision, and the analysis it came from.
struct ResultStamp {
    bool status_current = false;
    std::uint64_t model_revision = 0;
    core::AnalysisOrder order = core::AnalysisOrder::first_order;
    struct SecondOrder {
        std::uint32_t iterations = 0;
        std::uint32_t member_subdivisions = 0;
    };
    std::optional<SecondOrder> second_order;  // present for a second-order result
};

/// The SVG document of the model with the loads of `options.loads_case` and the title block. A result is
/// drawn only when it is current and from the model's revision; otherwise the notes say it is out of date.
/// Never fails: what cannot be drawn is clamped, replaced by a default, or left out and counted.
std::string draw_model_svg(const core::Model& model, const ResultStamp* result, const io::UnitSystem& units,
                           const DrawingOptions& options);

}  // namespace kx::report
