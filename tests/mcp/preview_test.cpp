// Tests of the preview tool: the picture and its description from a stand-in drawing step, the size limit
// before anything is read, the drawing step's own failure lines, and the rasterising failure.
#include "cli/mcp/preview.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/mcp/dispatch.hpp"
#include "support/base64_decoder.hpp"
#include "base/number_text.hpp"

namespace kx::mcp {
namespace preview_test {
namespace {

using nlohmann::json;

// A project path that the tests expect not to exist. It is used only where the expected reply does
// not depend on the file, so each such case shows that its refusal comes before the project is
// read.
const std::string missing = KX_SOURCE_DIR "/tests/program/data/no_such_project.json";

// Stands in for the drawing runner: a page of the requested size with one square, and a count of calls.
struct FakeDrawing {
    // The number of times draw has run. RefusalsBeforeDrawing requires it to stay 0.
    int calls = 0;
    // Ignores the path and always succeeds. Width and height go through format_plain into the SVG
    // attributes, so the PNG size the tests read back follows from the options the tool built.
    std::expected<std::string, std::vector<std::string>> draw(const std::string&, const cli::ExportSvgOptions& o) {
        ++calls;
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + base::format_plain(o.width) + "\" height=\"" +
               base::format_plain(o.height) + "\"><rect width=\"10\" height=\"10\" fill=\"#c00\"/></svg>";
    }
    // The returned callable captures this. The FakeDrawing must therefore outlive every call made
    // through it, which holds here because each test keeps its drawing local for the whole call.
    DrawSvg step() {
        return [this](const std::string& path, const cli::ExportSvgOptions& o) { return draw(path, o); };
    }
};

// Reads four bytes from at onward as an unsigned big-endian integer, the byte order PNG uses. For
// example, bytes 00 00 04 B0 give 0x4B0 = 1200. The caller must ensure at + 3 is inside the
// vector.
std::uint32_t big_endian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

// What picture_of reads back from a reply: the IHDR width and height, the decoded PNG length in
// bytes, and the text item. All stay zero or empty when the PNG is too short.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::size_t bytes = 0;
    std::string description;
};

// The PNG's IHDR size (bytes 16 to 23 after the signature and the chunk header) and the description.
Picture picture_of(const json& result) {
    // Every successful reply has two items: the image first, then its text.
    EXPECT_EQ(result["isError"], false) << result.dump();
    const json& image = result["content"][0];
    EXPECT_EQ(image["type"], "image");
    EXPECT_EQ(image["mimeType"], "image/png");
    const std::string data = image["data"].get<std::string>();
    const std::vector<std::uint8_t> png = kx::testing::decode_base64(data);
    // Padded base64 of n bytes is 4·⌈n/3⌉ characters; for example, 25 bytes give 4·9 = 36.
    // Equality rules out line breaks and missing padding.
    EXPECT_EQ(data.size(), 4 * ((png.size() + 2) / 3));
    EXPECT_GE(png.size(), 24u);
    // Stops before big_endian reads bytes 16 to 23 past the end. The zero width and height then
    // fail the caller's checks.
    if (png.size() < 24) return {};
    // The 8-byte signature and the 4-byte chunk length come first, so bytes 12 to 15 name the
    // first chunk, which must be IHDR.
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(result["content"][1]["type"], "text");
    return {big_endian(png, 16), big_endian(png, 20), png.size(), result["content"][1]["text"].get<std::string>()};
}

// With no options the page is 1200 × 850. No diagram gives the geometry layer, and no case or
// combination gives the first active load case. The byte count in the text is checked against the
// decoded PNG's own length.
TEST(RenderPreview, DefaultPageGivesA1200By850PictureAndItsDescription) {
    FakeDrawing drawing;
    const Picture picture = picture_of(detail::run_render_preview({{"path", "frame.json"}}, drawing.step()));
    EXPECT_EQ(picture.width, 1200u);
    EXPECT_EQ(picture.height, 850u);
    EXPECT_EQ(picture.description, "Drawing of frame.json, the first active load case, layer: geometry and loads, "
                                   "1200×850 px PNG (" + std::to_string(picture.bytes) + " bytes).");
}

TEST(RenderPreview, DescriptionNamesTheSourceAndTheLayer) {
    struct Case {
        json arguments;
        std::string source_and_layer;
        std::uint32_t width;
    };
    // Here a fractional width of 800.5 comes out as 801 px, and 3000 itself is accepted.
    // Lower-case n and v, and upper-case M, all give the named force layers. Mode 3 appears only
    // in the buckling layer name.
    const Case cases[] = {
        {{{"path", "f.json"}, {"diagram", "buckling"}, {"mode", 3u}}, "the first active load case, layer: buckling mode 3", 1200},
        {{{"path", "f.json"}, {"combination", "Wind"}, {"diagram", "M"}}, "load combination `Wind`, layer: bending moment M", 1200},
        {{{"path", "f.json"}, {"case", "2"}, {"diagram", "deformed"}, {"width", 800.5}}, "load case `2`, layer: deformed shape", 801},
        {{{"path", "f.json"}, {"diagram", "n"}, {"width", 3000u}}, "the first active load case, layer: axial force N", 3000},
        {{{"path", "f.json"}, {"diagram", "v"}}, "the first active load case, layer: shear force V", 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source_and_layer);
        FakeDrawing drawing;
        const Picture picture = picture_of(detail::run_render_preview(c.arguments, drawing.step()));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.description, "Drawing of f.json, " + c.source_and_layer + ", " + std::to_string(c.width) +
                                           "×850 px PNG (" + std::to_string(picture.bytes) + " bytes).");
    }
}

TEST(RenderPreview, RefusalsBeforeDrawing) {
    // 3000 is accepted in the previous test, while 3000.5 and a height of 4000 are refused here
    // with this text.
    const std::string limit = "error: a preview is at most 3000 px a side; use export_svg for larger drawings";
    struct Case {
        const char* name;
        json arguments;
        std::string text;
    };
    // output is refused as unknown because the preview has no file to write. A path of one space
    // counts as absent. In the last case, an empty case together with a combination still yields
    // the theme error, so theme is checked before that pair.
    const Case cases[] = {
        {"wide", {{"path", missing}, {"width", 3000.5}}, limit},
        {"tall", {{"path", missing}, {"height", 4000u}}, limit},
        {"output", {{"path", missing}, {"output", "a.png"}},
         "error: unknown argument `output`; expected one of: path, case, combination, diagram, mode, theory, "
         "reactions, labels, theme, width, height"},
        {"blank path", {{"path", " "}}, "error: `path` (a file path) is required"},
        {"not both after theme", {{"path", missing}, {"case", ""}, {"combination", "W"}, {"theme", "grey"}},
         "error: `theme` must be one of: color, print"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrawing drawing;
        const json result = detail::run_render_preview(c.arguments, drawing.step());
        // A refusal is exactly one text item with isError true, and nothing else.
        EXPECT_EQ(result, (json{{"content", {{{"text", c.text}, {"type", "text"}}}}, {"isError", true}}));
        // None of these refusals reaches the drawing step.
        EXPECT_EQ(drawing.calls, 0);
        // The tool as built gives the same answers.
        EXPECT_EQ(run_render_preview(c.arguments, tool_server_reading()), result);
    }
}

TEST(RenderPreview, DrawingFailureKeepsTheRunnersLinesAndRasterisingFailureIsPrefixed) {
    // The same text the export runner gives for page size in DrawsTheProjectAsExportSvgWould, here
    // returned by a drawing step that refuses. The reply must carry it unchanged, without a second
    // "error: ".
    const std::vector<std::string> page = {
        "error: --width must be 240..=10000 px and --height must be 200..=10000 px"};
    const DrawSvg refuses = [&](const std::string&, const cli::ExportSvgOptions&) {
        return std::expected<std::string, std::vector<std::string>>(std::unexpect, page);
    };
    const json small = detail::run_render_preview({{"path", "f.json"}, {"width", 100u}}, refuses);
    EXPECT_EQ(small["isError"], true);
    EXPECT_EQ(small["content"][0]["text"], page[0]);

    // Returns a truncated document as a success, so the failure can only come from rasterising.
    // That failure gets the "cannot render the drawing" prefix, and no image item is added.
    const DrawSvg broken = [](const std::string&, const cli::ExportSvgOptions&) {
        return std::expected<std::string, std::vector<std::string>>("<svg");
    };
    const json unreadable = detail::run_render_preview({{"path", "f.json"}}, broken);
    EXPECT_EQ(unreadable["isError"], true);
    const std::string text = unreadable["content"][0]["text"].get<std::string>();
    EXPECT_EQ(text.rfind("error: cannot render the drawing: ", 0), 0u) << text;
    EXPECT_EQ(unreadable["content"].size(), 1u);
}

// The tool as built draws with the export runner.
TEST(RenderPreview, DrawsTheProjectAsExportSvgWould) {
    // Uses the real reading rules and export runner, so the sizes and texts below come from the
    // actual drawing and rasteriser.
    const std::string portal = KX_SOURCE_DIR "/examples/portal_frame.json";
    const Picture geometry = picture_of(run_render_preview({{"path", portal}}, tool_server_reading()));
    EXPECT_EQ(geometry.width, 1200u);
    EXPECT_EQ(geometry.height, 850u);
    EXPECT_EQ(geometry.description, "Drawing of " + portal + ", the first active load case, layer: geometry and loads, "
                                    "1200×850 px PNG (" + std::to_string(geometry.bytes) + " bytes).");

    // Both sizes are given here: 800.5 becomes 801 px, and the height of 600 is used as given.
    const Picture mode = picture_of(
        run_render_preview({{"path", portal}, {"diagram", "buckling"}, {"mode", 3u}, {"width", 800.5}, {"height",
                           600u}}, tool_server_reading()));
    EXPECT_EQ(mode.width, 801u);
    EXPECT_EQ(mode.height, 600u);
    EXPECT_EQ(mode.description, "Drawing of " + portal + ", the first active load case, layer: buckling mode 3, "
                                "801×600 px PNG (" + std::to_string(mode.bytes) + " bytes).");

    const Picture combination =
        picture_of(run_render_preview({{"path", portal}, {"combination", "ULS"}, {"diagram", "m"}, {"width", 3000u}},
                                      tool_server_reading()));
    EXPECT_EQ(combination.width, 3000u);
    // Only the part before the size is compared: the source, the layer and the lower-case m mapped
    // to M.
    EXPECT_EQ(combination.description.substr(0, combination.description.find(", 3000")),
              "Drawing of " + portal + ", load combination `ULS`, layer: bending moment M");

    // The runner's lines as they are: one "error: " each, none added.
    const auto failure = [](const json& result) {
        EXPECT_EQ(result["isError"], true);
        EXPECT_EQ(result["content"].size(), 1u);
        return result["content"][0]["text"].get<std::string>();
    };
    // The missing file gives the runner's page-size line rather than a read error, so with the
    // real runner the size check also comes first.
    EXPECT_EQ(failure(run_render_preview({{"path", missing}, {"width", 100u}}, tool_server_reading())),
              "error: --width must be 240..=10000 px and --height must be 200..=10000 px");
    // The portal example has no load case called Snow.
    EXPECT_EQ(failure(run_render_preview({{"path", portal}, {"case", "Snow"}}, tool_server_reading())),
              "error: no load case matches `Snow`");
    // Only the start of the mode error is fixed; the text after the colon is not checked.
    EXPECT_EQ(failure(run_render_preview({{"path", portal}, {"diagram", "buckling"}, {"mode", 100u}, {"case", "Wind"}},
                                         tool_server_reading()))
                  .rfind("error: mode 100 does not exist: ", 0),
              0u);
}

// Only the buckling layer uses the mode number in these cases; every other layer is called with 1
// and does not show it.
TEST(PreviewLayerName, EveryLayer) {
    EXPECT_EQ(preview_layer_name(cli::ResultLayer::none, 1), "geometry and loads");
    EXPECT_EQ(preview_layer_name(cli::ResultLayer::deformed, 1), "deformed shape");
    EXPECT_EQ(preview_layer_name(cli::ResultLayer::n, 1), "axial force N");
    EXPECT_EQ(preview_layer_name(cli::ResultLayer::v, 1), "shear force V");
    EXPECT_EQ(preview_layer_name(cli::ResultLayer::m, 1), "bending moment M");
    EXPECT_EQ(preview_layer_name(cli::ResultLayer::buckling, 12), "buckling mode 12");
    // A RenderError's text is given the same prefix that rasterising failures carry in tool
    // replies.
    EXPECT_EQ(render_error_message(report::RenderError{"invalid scale 0"}),
              "cannot render the drawing: invalid scale 0");
}

}  // namespace
}  // namespace preview_test
}  // namespace kx::mcp
