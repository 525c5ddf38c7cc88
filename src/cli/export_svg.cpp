// cli/export_svg.cpp: the export-svg runner: page check, project, source, the analysis the layer needs,
// and the drawing.
#include "cli/export_svg.hpp"

#include <cmath>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/buckling.hpp"
#include "analysis/first_order.hpp"
#include "analysis/result_source.hpp"
#include "base/number_text.hpp"
#include "cli/buckling.hpp"
#include "cli/export_docx.hpp"
#include "cli/project_reading.hpp"
#include "cli/selection.hpp"
#include "io/load.hpp"
#include "report/drawing/buckling_mode.hpp"
#include "report/drawing/model_drawing.hpp"

namespace kx::cli {
namespace {

using Kind = analysis::ResultSource::Kind;

// NaN and the infinities fail every comparison below or sit outside the ranges.
bool page_in_range(double width, double height) {
    // All four bounds are inclusive.
    return width >= min_request_width_px && width <= max_request_width_px && height >= min_request_height_px &&
           height <= max_request_height_px;
}

// What the request draws from: the named combination, else the named case, else the first active load
// case; none for a geometry drawing. `named_case` is the case named alongside a combination or alone.
struct DrawingSource {
    // Absent means a geometry-only drawing.
    std::optional<analysis::ResultSource> source;
    std::optional<core::EntityId> named_case;
    // The text under the title: "Load combination {id} {name}", "Load case {id} {name}" or
    // "Geometry".
    std::string subtitle;
};

std::expected<DrawingSource, CommandFailure> drawing_source(const core::Model& model, const ExportSvgOptions& options) {
    DrawingSource drawing;
    std::optional<core::EntityId> combination;
    // Each reference is resolved on its own, the case first, so a wrong case is reported before a wrong
    // combination.
    if (options.case_) {
        // A selection naming only the case; the resolved ID is taken from the front of its case
        // list. A failed selection ends with status 2.
        const auto targets = select_analysis_targets(model, CaseSelection{options.case_, std::nullopt, std::nullopt});
        if (!targets) return std::unexpected(command_failure(targets.error(), 2));
        drawing.named_case = targets->load_case_ids.front();
    }
    if (options.combination) {
        const auto targets =
            select_analysis_targets(model, CaseSelection{std::nullopt, options.combination, std::nullopt});
        if (!targets) return std::unexpected(command_failure(targets.error(), 2));
        combination = targets->combination_ids.front();
    }

    // A combination wins over a named case. The case stays in `named_case` so the static path can
    // analyse it too.
    if (combination) {
        drawing.source = analysis::ResultSource{Kind::load_combination, *combination};
        drawing.subtitle = "Load combination " + base::format_unsigned(*combination) + " " +
                           model.load_combinations.at(*combination).name;
        return drawing;
    }
    std::optional<core::EntityId> load_case = drawing.named_case;
    // With no case named, the first active case in the map's iteration order is used.
    if (!load_case)
        for (const auto& [id, candidate] : model.load_cases)
            if (candidate.active) {
                load_case = id;
                break;
            }
    // No combination, no named case and no active case leaves the source absent, which only a
    // geometry drawing can use.
    if (!load_case) {
        drawing.subtitle = "Geometry";
        return drawing;
    }
    drawing.source = analysis::ResultSource{Kind::load_case, *load_case};
    drawing.subtitle = "Load case " + base::format_unsigned(*load_case) + " " + model.load_cases.at(*load_case).name;
    return drawing;
}

// Only the N, V and M layers map to a force diagram; the others draw none.
std::optional<report::DiagramComponent> diagram_component(ResultLayer layer) {
    switch (layer) {
        case ResultLayer::n: return report::DiagramComponent::N;
        case ResultLayer::v: return report::DiagramComponent::V;
        case ResultLayer::m: return report::DiagramComponent::M;
        case ResultLayer::none:
        case ResultLayer::deformed:
        case ResultLayer::buckling: return std::nullopt;
    }
    // Reached only by a value outside the named enumerators.
    return std::nullopt;
}

std::expected<std::string, CommandFailure> draw_buckling(const io::Project& project, const DrawingSource& drawing,
                                                         const ExportSvgOptions& options,
                                                         const report::DrawingOptions& drawing_options) {
    // A buckling mode cannot be drawn without something to analyse, so a geometry-only source
    // fails with status 2.
    if (!drawing.source)
        return std::unexpected(command_failure("a buckling mode needs a load case or combination", 2));
    // `options.mode` is both the number of modes asked for and the 1-based mode drawn. Mode 3
    // requests three modes and draws index 2.
    const auto result = analysis::analyze_buckling(project.model, *drawing.source, options.mode,
                                                   buckling_memory_budget_bytes());
    if (!result) return std::unexpected(svg_analysis_failure(result.error()));
    // When fewer modes were found than the one requested, the run fails with status 1 and reports
    // the count found.
    if (result->modes.size() < options.mode)
        return std::unexpected(command_failure("mode " + base::format_unsigned(options.mode) +
                                                   " does not exist: " + base::format_unsigned(result->modes.size()) +
                                                   " critical load factor(s) found",
                                               1));
    return report::draw_buckling_mode_svg(project.model, *result, options.mode - 1, project.units, drawing_options);
}

// A static layer: the named case (alone or beside a combination) or the default case, and the named
// combination, analysed together; the combination's result is drawn when there is one.
std::expected<std::string, CommandFailure> draw_static(const io::Project& project, const DrawingSource& drawing,
                                                       const ExportSvgOptions& options,
                                                       report::DrawingOptions drawing_options) {
    const core::Model& model = project.model;
    std::vector<core::EntityId> case_ids;
    std::vector<core::EntityId> combination_ids;
    // For a combination source, the combination is analysed together with the case named beside
    // it, if any. Otherwise only the case source is analysed.
    if (drawing.source && drawing.source->kind == Kind::load_combination) {
        combination_ids.push_back(drawing.source->id);
        if (drawing.named_case) case_ids.push_back(*drawing.named_case);
    } else if (drawing.source) {
        case_ids.push_back(drawing.source->id);
    }
    if (case_ids.empty() && combination_ids.empty())
        return std::unexpected(command_failure("a result layer needs a load case or combination to analyse", 2));

    // `--theory`, when given, overrides the order set in the project's analysis settings.
    const bool second_order = options.theory ? *options.theory == Theory::second_order
                                             : model.analysis.order == core::AnalysisOrder::second_order;
    const auto results = analysis::analyze_static(model, case_ids, combination_ids, second_order);
    if (!results) return std::unexpected(svg_analysis_failure(results.error()));
    // The combination's result is drawn when one was requested; otherwise the single case's result
    // is.
    const analysis::CaseResult& drawn = combination_ids.empty() ? results->case_results.at(case_ids.front())
                                                                : results->combination_results.at(combination_ids.front());
    // These fields depend on the result, so they are filled here on the by-value copy rather than
    // in `render_drawing`.
    drawing_options.deformed = options.diagram == ResultLayer::deformed;
    drawing_options.diagram = diagram_component(options.diagram);
    drawing_options.reactions = options.reactions;
    return report::draw_model_svg(model, &drawn, project.units, drawing_options);
}

}  // namespace

// SVG export reports analysis failures exactly as the report export does: diagnostic lines, status
// 1.
CommandFailure svg_analysis_failure(const analysis::AnalysisError& error) { return report_analysis_failure(error); }

std::expected<std::string, CommandFailure> render_drawing(const std::filesystem::path& project_path,
                                                          const ExportSvgOptions& options,
                                                          const io::ReadRules& reading) {
    // The page size is checked first, so a bad size fails with status 2 before the project is
    // read.
    if (!page_in_range(options.width, options.height))
        return std::unexpected(
            command_failure("--width must be 240..=10000 px and --height must be 200..=10000 px", 2));
    const auto project = io::load_project(project_path, reading);
    if (!project) return std::unexpected(command_failure(io::display_project_io_error(project.error()), 2));
    const auto drawing = drawing_source(project->model, options);
    if (!drawing) return std::unexpected(drawing.error());

    report::DrawingOptions drawing_options;
    drawing_options.title = project->name;
    drawing_options.subtitle = drawing->subtitle;
    drawing_options.width = options.width;
    drawing_options.height = options.height;
    drawing_options.print_theme = options.theme == Theme::print;
    drawing_options.labels = options.labels;
    // Loads are tied to a case only when the source is a load case; a combination source leaves
    // `loads_case` unset.
    if (drawing->source && drawing->source->kind == Kind::load_case) drawing_options.loads_case = drawing->source->id;
    drawing_options.diagram_height = report::default_diagram_height;
    drawing_options.title_block = true;

    // Buckling is handled first. Then a bare drawing with no layer and no reactions needs no
    // analysis. Anything else, including layer none with reactions, goes through static analysis.
    if (options.diagram == ResultLayer::buckling) return draw_buckling(*project, *drawing, options, drawing_options);
    if (options.diagram == ResultLayer::none && !options.reactions)
        return report::draw_model_svg(project->model, nullptr, project->units, drawing_options);
    return draw_static(*project, *drawing, options, std::move(drawing_options));
}

std::uint8_t run_export_svg(const std::filesystem::path& project_path, const ExportSvgOptions& options,
                            const std::filesystem::path& output_path, const base::InheritedDescriptors& inherited) {
    StreamsOnProject streams = streams_on_project(project_path);
    // An output that is the project file is refused before anything is read.
    if (const auto refused = refuse_output_over_project(project_path, output_path, inherited, streams))
        return *refused;
    const auto svg = render_drawing(project_path, options, command_line_reading(streams));
    if (!svg) return finish_file_command(std::unexpected(svg.error()), output_path, inherited, streams);
    // A successful SVG is written by the same path as a failure, which leaves the output
    // untouched.
    return finish_file_command(std::string_view(*svg), output_path, inherited, streams);
}

}  // namespace kx::cli
