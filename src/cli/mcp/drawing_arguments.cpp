// cli/mcp/drawing_arguments.cpp: the drawing arguments of the drawing tools.
#include "cli/mcp/drawing_arguments.hpp"

namespace kx::mcp {

// Passes when at most one of the two is present.
ArgumentResult<void> check_case_or_combination(bool has_case, bool has_combination) {
    if (has_case && has_combination) return std::unexpected("give either `case` or `combination`, not both");
    return {};
}

ArgumentResult<cli::ExportSvgOptions> parse_drawing_options(const nlohmann::json& arguments) {
    // Each reader returns on its first failure, so of several bad arguments only the one read
    // first in this order is reported.
    const auto case_ = optional_string_argument(arguments, "case");
    if (!case_) return std::unexpected(case_.error());
    const auto combination = optional_string_argument(arguments, "combination");
    if (!combination) return std::unexpected(combination.error());
    const auto diagram = optional_diagram_argument(arguments, "diagram");
    if (!diagram) return std::unexpected(diagram.error());
    // `mode` is checked against first_mode..last_mode, the same range buckling's `modes` uses.
    const auto mode = optional_bounded_integer_argument(arguments, "mode", first_mode, last_mode);
    if (!mode) return std::unexpected(mode.error());
    const auto theory = optional_theory_argument(arguments, "theory");
    if (!theory) return std::unexpected(theory.error());
    const auto reactions = optional_bool_argument(arguments, "reactions");
    if (!reactions) return std::unexpected(reactions.error());
    const auto labels = optional_bool_argument(arguments, "labels");
    if (!labels) return std::unexpected(labels.error());
    const auto theme = optional_theme_argument(arguments, "theme");
    if (!theme) return std::unexpected(theme.error());
    const auto width = optional_number_argument(arguments, "width");
    if (!width) return std::unexpected(width.error());
    const auto height = optional_number_argument(arguments, "height");
    if (!height) return std::unexpected(height.error());
    // Last, so that a wrong value of any other drawing argument is reported first.
    if (auto both = check_case_or_combination(case_->has_value(), combination->has_value()); !both)
        return std::unexpected(both.error());

    // Starts from the ExportSvgOptions defaults; each `value_or(options.x)` keeps that default
    // when the argument is absent.
    cli::ExportSvgOptions options;
    // The views point into `arguments`, so the texts are copied into owned strings.
    if (*case_) options.case_ = std::string(**case_);
    if (*combination) options.combination = std::string(**combination);
    options.width = width->value_or(options.width);
    options.height = height->value_or(options.height);
    options.mode = mode->value_or(options.mode);
    options.diagram = diagram->value_or(options.diagram);
    // Theory is passed on as read, absent or not, with no default filled in here.
    options.theory = *theory;
    options.reactions = reactions->value_or(options.reactions);
    options.labels = labels->value_or(options.labels);
    options.theme = theme->value_or(options.theme);
    return options;
}

}  // namespace kx::mcp
