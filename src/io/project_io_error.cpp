// io/project_io_error.cpp: the messages of loading and saving a project file.
#include "io/project_io_error.hpp"

#include "base/number_text.hpp"
#include "core/model/overloaded.hpp"

namespace kx::io {

namespace {

using core::detail::Overloaded;

// Non-finite values are the only ones these messages carry, and print as NaN, inf or -inf.
std::string value_text(double value) { return base::format_plain(value); }

}  // namespace

// The text is chosen by visiting `kind` with one lambda per alternative, and std::visit needs
// every lambda to return the same type, std::string. A literal joined to a std::string with
// operator+ already yields one.
std::string display_project_io_error(const ProjectIoError& error) {
    using E = ProjectIoError;
    return std::visit(
        Overloaded{
            [](const E::ReadFailed& e) { return "cannot read " + e.path + ": " + base::format_io_error(e.error); },
            [](const E::WriteFailed& e) { return "cannot write " + e.path + ": " + base::format_io_error(e.error); },
            [](const E::InvalidJson& e) { return "invalid project file: " + e.message; },
            [](const E::MissingFormatVersion&) {
                // This alternative carries no data, so its text is a bare literal, wrapped in
                // std::string to match the return type of the other lambdas.
                return std::string("invalid project file: missing or non-integer `format_version`");
            },
            [](const E::UnsupportedFormatVersion& e) {
                // Both numbers print as unsigned, e.g. found 2 and supported 1 give "project
                // format version 2 is not supported (this build reads version 1)".
                return "project format version " + base::format_unsigned(e.found) +
                       " is not supported (this build reads version " + base::format_unsigned(e.supported) + ")";
            },
            [](const E::UnknownUnit& e) { return "unknown unit `" + e.unit + "` for `units." + e.field + "`"; },
            [](const E::InvalidModel& e) { return "invalid project file: " + core::format_model_error(e.error); },
            [](const E::InvalidDisplayColor& e) {
                return "invalid `display_color` `" + e.value + "` for section " + core::format_id(e.section) +
                       ": expected `#rrggbb`";
            },
            [](const E::NonFiniteValue& e) {
                // This comes from saving, not loading: the entity reference names what holds the
                // value and `key` its record key, e.g. "cannot save node 3: `x` is NaN, which JSON
                // cannot represent".
                return "cannot save " + core::format_entity_ref(e.subject) + ": `" + e.key + "` is " +
                       value_text(e.value) + ", which JSON cannot represent";
            },
            [](const E::NonFiniteAnalysisSetting& e) {
                // Analysis settings belong to no entity, so only the key and the value are named.
                return "cannot save the analysis settings: `" + e.key + "` is " + value_text(e.value) +
                       ", which JSON cannot represent";
            },
            [](const E::InvalidSectionPart& e) {
                return "invalid project file: section " + core::format_id(e.section) + ", part " +
                       base::format_unsigned(e.part) + ": " + e.message;
            },
            [](const E::DuplicateSupportDisplacement& e) {
                return "invalid project file: load case " + core::format_id(e.load_case) +
                       " defines more than one support displacement for node " + core::format_id(e.node);
            },
        },
        error.kind);
}

}  // namespace kx::io
