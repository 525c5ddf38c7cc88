// report/report.cpp: the report's assembly: current results, title page, contents, chapters, package.
#include "report/report.hpp"

#include <utility>

#include "base/number_text.hpp"
#include "base/unicode.hpp"
#include "report/chapters/analysis.hpp"
#include "report/chapters/buckling.hpp"
#include "report/chapters/conventions.hpp"
#include "report/chapters/key_results.hpp"
#include "report/chapters/loads.hpp"
#include "report/chapters/model.hpp"
#include "report/chapters/results.hpp"
#include "report/context.hpp"
#include "report/docx/body.hpp"
#include "report/docx/figures.hpp"
#include "report/docx/package.hpp"

namespace kx::report {
namespace {

// Used twice, as the title page's subtitle and as the package's subject property, so the two
// always read the same.
constexpr std::string_view report_subject = "Structural analysis report";
constexpr std::string_view program_text = "Kestrelix 0.1.0";

// The title page's drawing: a chapter figure's page without its title block.
DrawingOptions title_page_template() {
    // Starts from a chapter figure's settings and drops only the title block, so the title page's
    // drawing reserves no title band at the bottom of its page.
    DrawingOptions options = chapter_figure_template({});
    options.title_block = false;
    return options;
}

// "none", or how many current results come from load cases and how many from combinations.
std::string results_reported(std::span<const analysis::CaseResult* const> current) {
    // An empty list gives "none" rather than a sentence of two zeros.
    if (current.empty()) return "none";
    std::uint64_t cases = 0;
    std::uint64_t combinations = 0;
    for (const analysis::CaseResult* result : current) {
        // Any source kind other than load_case counts as a combination; for example, three case
        // results and two combination results give "3 load cases and 2 load combinations".
        if (result->source.kind == analysis::ResultSource::Kind::load_case)
            ++cases;
        else
            ++combinations;
    }
    return base::format_unsigned(cases) + " load cases and " + base::format_unsigned(combinations) +
           " load combinations";
}

void write_item_table(DocxBody& body, const core::Model& model, std::string_view author,
                      std::span<const analysis::CaseResult* const> current) {
    TableSpec table = make_table({"Item", "Value"}, {CellAlignment::Left, CellAlignment::Left});
    // The caller passes the author already trimmed, so an author of only white space adds no row
    // at all.
    if (!author.empty()) table.rows.push_back({"Author", std::string(author)});
    table.rows.push_back({"Program", std::string(program_text)});
    table.rows.push_back({"Model revision", base::format_unsigned(model.revision)});
    table.rows.push_back({"Analysis theory", std::string(describe_analysis_theory(model))});
    table.rows.push_back({"Model", base::format_unsigned(model.nodes.size()) + " nodes, " +
                                       base::format_unsigned(model.members.size()) + " members, " +
                                       base::format_unsigned(model.supports.size()) + " supports"});
    // Counts only the current results that the caller passes in; stale results appear in the
    // analysis chapter instead.
    table.rows.push_back({"Results reported", results_reported(current)});
    add_table(body, table);
}

}  // namespace

std::vector<const analysis::CaseResult*> collect_static_results(const analysis::StaticResults& results) {
    std::vector<const analysis::CaseResult*> all;
    // Reserves exactly the size of both collections, so the pushes below never reallocate; the
    // pointers refer into `results` and stay valid only while it lives.
    all.reserve(results.case_results.size() + results.combination_results.size());
    for (const auto& [id, result] : results.case_results) all.push_back(&result);
    for (const auto& [id, result] : results.combination_results) all.push_back(&result);
    return all;
}

std::vector<const analysis::CaseResult*> current_static_results(std::span<const analysis::CaseResult* const> results,
                                                                const core::Model& model) {
    std::vector<const analysis::CaseResult*> current;
    for (const analysis::CaseResult* result : results)
        if (analysis::result_is_current(result->status, result->model_revision, model.revision)) current.push_back(result);
    return current;
}

std::vector<const analysis::BucklingResult*> current_buckling_results(
    std::span<const analysis::BucklingResult> results, const core::Model& model) {
    std::vector<const analysis::BucklingResult*> current;
    for (const analysis::BucklingResult& result : results)
        if (analysis::result_is_current(result.status, result.model_revision, model.revision)) current.push_back(&result);
    return current;
}

std::string report_title(std::string_view project_name) {
    // White space is trimmed before the empty test, so "  " also becomes "Untitled project".
    const std::string_view trimmed = base::trim_unicode_whitespace(project_name);
    return trimmed.empty() ? std::string("Untitled project") : std::string(trimmed);
}

std::expected<std::vector<std::uint8_t>, ReportError> build_report(const ReportInput& input,
                                                                   const ReportOptions& options) {
    const core::Model& model = input.model;
    // Every static result is collected first so that the analysis chapter can report the stale
    // ones next to the current ones.
    const std::vector<const analysis::CaseResult*> all_static = collect_static_results(input.static_results);
    const std::vector<const analysis::CaseResult*> current_static = current_static_results(all_static, model);
    const std::vector<const analysis::BucklingResult*> current_buckling =
        current_buckling_results(input.buckling_results, model);
    // These subtractions cannot wrap, because each current list is a filtered subset of the list
    // it is subtracted from.
    const std::size_t stale_static = all_static.size() - current_static.size();
    const std::size_t stale_buckling = input.buckling_results.size() - current_buckling.size();

    // One context is shared by every chapter, so the title, units, theme and figure switch stay
    // the same throughout the report.
    const ReportContext context{report_title(options.title), model, input.units, options.print_theme,
                                options.figures};
    const std::string author{base::trim_unicode_whitespace(options.author)};
    const std::string description{base::trim_unicode_whitespace(options.description)};
    DocxBody body;
    // The store gathers every figure's media for the package; its render options are made once
    // here and serve every drawing of the report.
    FigureStore store{{}, make_render_options(), 0};

    // Title page.
    add_paragraph(body, "Title", context.title);
    add_paragraph(body, "Subtitle", report_subject);
    // A model without members gets no title figure; a figure failure returns at once, so no
    // partial package is ever produced.
    if (!model.members.empty())
        if (auto figure = add_title_page_figure(context, body, store, title_page_template()); !figure)
            return std::unexpected(std::move(figure.error()));
    if (!description.empty()) add_normal_paragraph(body, description);
    write_item_table(body, model, author, current_static);

    add_page_break(body);
    add_contents_heading(body);

    // The chapters in their fixed order, each starting a new page through its Heading1 style.
    write_key_results_chapter(body, context, current_static);
    if (auto chapter = write_model_chapter(body, store, context); !chapter)
        return std::unexpected(std::move(chapter.error()));
    if (auto chapter = write_loads_chapter(body, store, context); !chapter)
        return std::unexpected(std::move(chapter.error()));
    // The analysis chapter receives all static results together with the current and stale counts,
    // so it can describe what the later chapters leave out.
    write_analysis_chapter(body, context, all_static, current_static.size(), stale_static, stale_buckling);
    // Writes one results chapter per current static result: load cases first, then combinations,
    // as collected.
    for (const analysis::CaseResult* result : current_static)
        if (auto written = write_results_chapter(body, store, context, *result); !written)
            return std::unexpected(std::move(written.error()));
    // The buckling chapter is left out entirely when no buckling result is current.
    if (!current_buckling.empty())
        if (auto written = write_buckling_chapter(body, store, context, current_buckling); !written)
            return std::unexpected(std::move(written.error()));
    write_conventions_chapter(body, input.units);

    const DocumentProperties properties{context.title, std::string(report_subject), author, description};
    // The body is moved in and consumed here; the contents are built from the headings written
    // above.
    const std::string markup = build_table_of_contents(std::move(body));
    // The package gets the finished markup, each figure's media and the same title, subject,
    // author and description shown on the title page.
    return write_docx_package(markup, store.media, properties);
}

}  // namespace kx::report
