// The drawing runner's page check, which only callers in the program can reach with values the command
// line and the tool arguments cannot spell (NaN, infinities); it comes before the file is read.
#include "cli/export_svg.hpp"

#include "cli/project_reading.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kx::cli {
namespace {

TEST(RenderDrawing, PageOutsideTheRangesFailsBeforeTheFileIsRead) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Page {
        const char* name;
        double width, height;
    };
    const Page pages[] = {{"nan width", nan, 850.0},  {"nan height", 1200.0, nan}, {"infinite width", inf, 850.0},
                          {"negative infinite height", 1200.0, -inf}, {"narrow", 239.99, 850.0},
                          {"low", 1200.0, 199.99},   {"wide", 10000.01, 850.0}, {"tall", 1200.0, 10000.01}};
    const CommandFailure page_failure{{"error: --width must be 240..=10000 px and --height must be 200..=10000 px"}, 2};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        ExportSvgOptions options;
        options.width = p.width;
        options.height = p.height;
        const auto drawn = render_drawing(KX_TEST_DATA_DIR "/no_such_project.json", options, command_line_reading());
        ASSERT_FALSE(drawn.has_value());
        EXPECT_EQ(drawn.error(), page_failure);
    }

    // The bounds themselves are pages: the missing file is what fails then.
    ExportSvgOptions smallest;
    smallest.width = 240.0;
    smallest.height = 200.0;
    const auto missing = render_drawing(KX_TEST_DATA_DIR "/no_such_project.json", smallest, command_line_reading());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().exit_status, 2);
    EXPECT_TRUE(missing.error().messages.at(0).starts_with("error: cannot read ")) << missing.error().messages.at(0);
}

}  // namespace
}  // namespace kx::cli
