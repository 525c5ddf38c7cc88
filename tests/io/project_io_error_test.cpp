// Tests of the messages of loading and saving errors.
#include "io/project_io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

namespace kx::io {
namespace {

TEST(ProjectIoError, EveryVariantHasItsMessage) {
    using E = ProjectIoError;
    using core::EntityKind;
    // Used for the +inf and -inf cases of non-finite values.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        ProjectIoError error;
        std::string message;
    };
    // The errno codes map to the system's text plus "(os error N)". A support is named by its
    // node, so InvalidId reads "support at node 0". NaN, inf and -inf are printed in that form.
    // Only the read, write, unit and display-colour variants and the non-finite save errors lack
    // the "invalid project file:" prefix.
    const Case cases[] = {
        {{E::ReadFailed{"a/b.json", base::io_error_from_errno(ENOENT)}},
         "cannot read a/b.json: No such file or directory (os error 2)"},
        {{E::ReadFailed{"x.json",
                        base::IoError{base::IoError::Kind::invalid_data, 0, "stream did not contain valid UTF-8"}}},
         "cannot read x.json: stream did not contain valid UTF-8"},
        {{E::WriteFailed{"out/p.json", base::io_error_from_errno(EACCES)}},
         "cannot write out/p.json: Permission denied (os error 13)"},
        {{E::InvalidJson{"EOF while parsing a value at line 1 column 0"}},
         "invalid project file: EOF while parsing a value at line 1 column 0"},
        {{E::MissingFormatVersion{}}, "invalid project file: missing or non-integer `format_version`"},
        {{E::UnsupportedFormatVersion{2, 1}}, "project format version 2 is not supported (this build reads version 1)"},
        {{E::UnsupportedFormatVersion{18446744073709551615u, 1}},
         "project format version 18446744073709551615 is not supported (this build reads version 1)"},
        {{E::UnknownUnit{"kN.m", "moment"}}, "unknown unit `kN.m` for `units.moment`"},
        {{E::InvalidModel{core::ModelError{core::ModelError::AlreadyExists{{EntityKind::load_case, 2}}}}},
         "invalid project file: load case 2 already exists"},
        {{E::InvalidModel{core::ModelError{core::ModelError::InvalidId{{EntityKind::support, 0}}}}},
         "invalid project file: support at node 0 has invalid ID 0; IDs must be positive integers"},
        {{E::InvalidDisplayColor{"#gg0000", 7}}, "invalid `display_color` `#gg0000` for section 7: expected `#rrggbb`"},
        {{E::NonFiniteValue{{EntityKind::node, 4}, "x", std::nan("")}},
         "cannot save node 4: `x` is NaN, which JSON cannot represent"},
        {{E::NonFiniteValue{{EntityKind::support, 5}, "springs", inf}},
         "cannot save support at node 5: `springs` is inf, which JSON cannot represent"},
        {{E::NonFiniteValue{{EntityKind::member_load, 2}, "start", -inf}},
         "cannot save member load 2: `start` is -inf, which JSON cannot represent"},
        {{E::NonFiniteAnalysisSetting{"analysis.second_order.displacement_tolerance", inf}},
         "cannot save the analysis settings: `analysis.second_order.displacement_tolerance` is inf, which JSON "
         "cannot represent"},
        {{E::InvalidSectionPart{3, 2, "a generic part has no geometry"}},
         "invalid project file: section 3, part 2: a generic part has no geometry"},
        {{E::DuplicateSupportDisplacement{1, 4}},
         "invalid project file: load case 1 defines more than one support displacement for node 4"},
    };
    for (const Case& c : cases) {
        // The expected message doubles as the trace label, so a failure shows which case it was.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(display_project_io_error(c.error), c.message);
    }
}

}  // namespace
}  // namespace kx::io
