// Rendering SVG text to PNG: picture sizes, the order of the checks and their messages, the pixels as
// cairo decodes them again, and that the built-in font is the only font, whatever the machine has.
#include "report/render/png_renderer.hpp"

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "report/drawing/svg_writer.hpp"

// Declared here for the spawn test, which copies this process's environment into the child's but
// leaves out every FONTCONFIG_ and KX_PNG_ entry.
extern char** environ;

namespace {

using kx::report::make_render_options;
using kx::report::detail::make_render_options_from_file;
using kx::report::MAX_PICTURE_SIDE;
using kx::report::render_svg_to_png;
using kx::report::RenderOptions;

// Pastes size_attributes verbatim into the root element, so a case can leave out width and height
// or give percentages. The root also sets sans-serif as the default family, and the document ends
// with a newline.
std::string svg_document(std::string_view size_attributes, std::string_view body) {
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") + std::string(size_attributes) +
           R"( font-family="sans-serif">)" + std::string(body) + "</svg>\n";
}

// A page like the drawings': the background, a portal frame whose beam is a 3 px line along y = 600,
// node dots, labels and a title text with the symbols the drawings print.
const std::string frame_drawing = svg_document(
    R"(width="1200.00" height="850.00" viewBox="0 0 1200 850")",
    R"(<rect x="0" y="0" width="1200" height="850" fill="#fafaf8"/>)"
    R"(<g id="structure" stroke="#222c38" stroke-width="3">)"
    R"(<line x1="100" y1="600" x2="1100" y2="600"/><line x1="100" y1="600" x2="100" y2="200"/>)"
    R"(<line x1="1100" y1="600" x2="1100" y2="200"/><line x1="100" y1="200" x2="1100" y2="200"/></g>)"
    R"(<g fill="#464e5a" font-size="14"><text x="600" y="190">M1</text><text x="80" y="620">N1</text></g>)"
    R"(<text x="40" y="800" font-size="16" fill="#222c38">Δ = 12.5 mm · θ × α − 3</text>)");

// Builds a 300×60 white page with one 24 px text in the named family. The text holds Greek letters
// and a multiplication sign, so glyphs outside ASCII are drawn too. The family test and the child
// process compare the bytes of these pages.
std::string text_drawing(std::string_view family) {
    return svg_document(R"(width="300" height="60")",
                        R"(<rect width="300" height="60" fill="#ffffff"/><text x="10" y="40" font-size="24" )"
                        R"(font-family=")" + std::string(family) + R"(">Frame Δα θ × 1.5</text>)");
}

// A PNG decoded by cairo: 32-bit premultiplied ARGB per pixel, rows `stride` bytes apart.
struct Decoded {
    // Width and height stay 0, and pixels stays empty, when cairo reports that the PNG could not
    // be decoded.
    int width = 0;
    int height = 0;
    // Packed with no stride padding, so the pixel at (x, y) is at index y * width + x.
    std::vector<std::uint32_t> pixels;  // row by row

    // Does no bounds check: x must lie in [0, width) and y in [0, height). For example, at(1200,
    // 1197) on a 2400-wide picture reads index 1197 * 2400 + 1200 = 2874000. The word is read in
    // native order, so 0xfffafaf8 is opaque #fafaf8.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Cursor over PNG bytes held in memory, fed to cairo's stream reader. The vector must outlive the
// decode call.
struct PngReader {
    const std::vector<std::uint8_t>* png;
    std::size_t offset = 0;
};

// Cairo asks for exactly `length` bytes on each call. If fewer remain, this returns a read error
// rather than a short read. The subtraction cannot wrap, because offset only ever grows by lengths
// that fitted.
cairo_status_t read_png_bytes(void* closure, unsigned char* data, unsigned int length) {
    auto& reader = *static_cast<PngReader*>(closure);
    if (reader.png->size() - reader.offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader.png->data() + reader.offset, length);
    reader.offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// Copies each row out before the surface is destroyed, because the data pointer belongs to the
// surface. Cairo returns an error surface rather than null on failure, so destroying it is still
// valid, and the caller gets an empty Decoded.
Decoded decode(const std::vector<std::uint8_t>& png) {
    PngReader reader{&png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_png_bytes, &reader);
    Decoded decoded;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        // Cairo requires a flush before its pixel data is read directly.
        cairo_surface_flush(surface);
        decoded.width = cairo_image_surface_get_width(surface);
        decoded.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < decoded.height; ++y) {
            // The ptrdiff_t cast makes y * stride use pointer-width arithmetic.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            decoded.pixels.insert(decoded.pixels.end(), row, row + decoded.width);
        }
    }
    cairo_surface_destroy(surface);
    return decoded;
}

// Turns a render into one string: "(rendered)" on success, otherwise the formatted error. Cases
// can then compare messages with EXPECT_EQ. Each call uses fresh default options.
std::string render_error(std::string_view svg, float scale) {
    const auto rendered = render_svg_to_png(make_render_options(), svg, scale);
    if (rendered) return "(rendered)";
    return kx::report::fmt_render_error(rendered.error());
}

// Returns the whole file as bytes. A file that cannot be opened reads as an empty vector.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Owns a fresh directory under the system temp path and removes the whole tree on destruction,
// ignoring errors. It is non-copyable, so no two owners remove the same tree.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the XXXXXX in place, hence the mutable string. If it fails, path_
        // stays empty, and every user asserts on that before going on.
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-png-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Scale 2 turns the 1200×850 page into 2400×1700 pixels, while the SVG size is reported unscaled.
// The PNG signature is checked, and the decoded pixels are spot-checked.
TEST(PngRenderer, DrawingAtScaleTwoIsTwiceItsPixelSize) {
    RenderOptions options = make_render_options();
    const auto first = render_svg_to_png(options, frame_drawing, 2.0f);
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_EQ(first->pixel_width, 2400u);
    EXPECT_EQ(first->pixel_height, 1700u);
    EXPECT_EQ(first->svg_width, 1200.0f);
    EXPECT_EQ(first->svg_height, 850.0f);
    // The fixed 8-byte signature every PNG starts with.
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    ASSERT_GE(first->png.size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), first->png.begin()));

    const Decoded picture = decode(first->png);
    ASSERT_EQ(picture.width, 2400);
    ASSERT_EQ(picture.height, 1700);
    // Opposite corners show that the background reaches every edge.
    EXPECT_EQ(picture.at(0, 0), 0xfffafaf8u);
    EXPECT_EQ(picture.at(2399, 1699), 0xfffafaf8u);
    // The beam covers y = 598.5..601.5, so pixel rows 1197..1202 at scale 2, wholly.
    EXPECT_EQ(picture.at(1200, 1197), 0xff222c38u);
    EXPECT_EQ(picture.at(1200, 1202), 0xff222c38u);
    // Row 1204 lies below the stroke's last covered row, 1202, so it shows the background colour.
    EXPECT_EQ(picture.at(1200, 1204), 0xfffafaf8u);

    // The same options again, and after a move: the same bytes.
    const auto second = render_svg_to_png(options, frame_drawing, 2.0f);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->png == first->png) << "the PNG bytes differ";
    // Rendering through moved-into options must give the same bytes as the first render.
    const RenderOptions moved = std::move(options);
    const auto third = render_svg_to_png(moved, frame_drawing, 2.0f);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE(third->png == first->png) << "the PNG bytes differ";
}

// Each side is the scaled size rounded up. For example, 240.3 becomes 241, 0.001 still becomes 1
// px, and exactly 16384 is accepted as MAX_PICTURE_SIDE.
TEST(PngRenderer, PictureSidesAreTheScaledSizeRoundedUp) {
    struct SizeCase {
        const char* name;
        std::string size_attributes;
        float scale;
        std::uint32_t width, height;
    };
    const SizeCase cases[] = {
        {"fraction_rounds_up", R"(width="240.3" height="200")", 1.0f, 241, 200},
        {"scaled_fraction", R"(width="240.3" height="200")", 2.0f, 481, 400},  // 480.6 → 481
        {"half_pixel_page", R"(width="800.5" height="600")", 1.0f, 801, 600},
        {"largest_side", R"(width="16384" height="1")", 1.0f, MAX_PICTURE_SIDE, 1},
        {"tiny_document", R"(width="0.001" height="0.001")", 1.0f, 1, 1},
    };
    const RenderOptions options = make_render_options();
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is empty. The decoded header must agree with the reported pixel sizes.
        const auto rendered = render_svg_to_png(options, svg_document(c.size_attributes, ""), c.scale);
        ASSERT_TRUE(rendered.has_value()) << rendered.error().message;
        EXPECT_EQ(rendered->pixel_width, c.width);
        EXPECT_EQ(rendered->pixel_height, c.height);
        const Decoded picture = decode(rendered->png);
        EXPECT_EQ(picture.width, static_cast<int>(c.width));
        EXPECT_EQ(picture.height, static_cast<int>(c.height));
    }
}

TEST(PngRenderer, PicturesOutsideTheSizeRangeAreRefused) {
    struct LimitCase {
        const char* name;
        std::string size_attributes;
        float scale;
        std::string message;
    };
    // 1200 × 13.7f = 16439.9998 and 850 × 13.7f = 11644.9998 in exact arithmetic; rounded to single
    // precision both are whole (16440, 11645), and so are their ceilings.
    const LimitCase cases[] = {
        {"too_large", R"(width="1200" height="850")", 13.7f,
         "a 16440×11645 px picture is empty or larger than 16384 px"},
        {"one_past_the_largest", R"(width="16385" height="1")", 1.0f,
         "a 16385×1 px picture is empty or larger than 16384 px"},
        {"zero_width", R"(width="0" height="850")", 1.0f, "a 0×850 px picture is empty or larger than 16384 px"},
        {"no_size", R"(viewBox="0 0 100 100")", 1.0f, "a 0×0 px picture is empty or larger than 16384 px"},
        {"relative_size", R"(width="100%" height="100%")", 1.0f,
         "a 0×0 px picture is empty or larger than 16384 px"},
        {"overflow_to_infinity", R"(width="1e30" height="1")", 1e30f,
         "a inf×1" + std::string(30, '0') + " px picture is empty or larger than 16384 px"},
    };
    // A missing size and a percentage size both count as 0×0. In the last case, 1e30 × 1e30
    // overflows single precision to inf in the width, while the height is printed in full digits.
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render_error(svg_document(c.size_attributes, ""), c.scale), c.message);
    }
}

// The scale is checked before anything else: "hello" is not XML and frame_drawing is valid, yet
// both give the scale message. Negative zero keeps its sign in the text, and NaN and both
// infinities are refused.
TEST(PngRenderer, InvalidScaleIsReportedBeforeTheTextIsRead) {
    struct ScaleCase {
        float scale;
        std::string message;
    };
    const ScaleCase cases[] = {
        {0.0f, "invalid scale 0"},
        {-0.0f, "invalid scale -0"},
        {-1.0f, "invalid scale -1"},
        {std::numeric_limits<float>::quiet_NaN(), "invalid scale NaN"},
        {std::numeric_limits<float>::infinity(), "invalid scale inf"},
        {-std::numeric_limits<float>::infinity(), "invalid scale -inf"},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.message);
        // Checking both an invalid text and a valid drawing shows that the text's content does not
        // change which message wins.
        EXPECT_EQ(render_error("hello", c.scale), c.message);
        EXPECT_EQ(render_error(frame_drawing, c.scale), c.message);
    }
}

TEST(PngRenderer, TextsThatAreNotSvgGiveTheReadersMessage) {
    const std::string not_xml = render_error("hello", 1.0f);
    // The reader's message is passed on with any trailing newline removed.
    EXPECT_TRUE(not_xml.starts_with("XML parse error")) << not_xml;
    EXPECT_FALSE(not_xml.ends_with("\n"));
    EXPECT_EQ(render_error("<html/>", 1.0f), "XML does not have <svg> root");
    // An empty text must fail with some non-empty message.
    const std::string empty = render_error("", 1.0f);
    EXPECT_NE(empty, "(rendered)");
    EXPECT_FALSE(empty.empty());
    // The reader's message comes before the size check: this text has neither a root nor a size.
    EXPECT_EQ(render_error("<html/>", 1e30f), "XML does not have <svg> root");
}

// U+FFFE is not an XML character: the reader refuses a document holding it, so the drawings' text writer
// leaves it out and a label that carries one still renders, with the rest of its text.
TEST(PngRenderer, LabelHoldingANonCharacterRendersThroughTheTextWriter) {
    // The bytes EF BF BE are the UTF-8 form of U+FFFE.
    const std::string label = "Beam \xEF\xBF\xBE 1";  // U+FFFE between the words
    kx::report::SvgWriter writer;
    // The label is written at (10, 40), 24 px, black, anchored at the start.
    kx::report::write_svg_text(writer, {10.0, 40.0}, 24.0, "#000000", kx::report::TextAnchor::start, label);
    const std::string background = R"(<rect width="300" height="60" fill="#ffffff"/>)";
    const std::string document = svg_document(R"(width="300" height="60")", background + writer.text);
    const auto rendered = render_svg_to_png(make_render_options(), document, 1.0f);
    ASSERT_TRUE(rendered.has_value()) << rendered.error().message;
    const Decoded picture = decode(rendered->png);
    int ink = 0;
    // Counts pixels whose low byte, the blue channel, is below 0x80. On the white page, only dark
    // text lowers it, so the count measures ink.
    for (std::uint32_t pixel : picture.pixels) ink += (pixel & 0xffu) < 0x80u ? 1 : 0;
    EXPECT_GT(ink, 50);

    // The same label placed straight into a text element, without the writer, must be refused by
    // the XML reader.
    const std::string raw =
        svg_document(R"(width="300" height="60")", background + R"(<text x="10" y="40">)" + label + "</text>");
    EXPECT_TRUE(render_error(raw, 1.0f).starts_with("XML parse error"));
}

// Whatever family a text names, and whatever fonts the machine has installed, the one built-in font draws
// it; so every family below gives the same bytes as sans-serif, and the text leaves ink on the page.
TEST(PngRenderer, EveryFamilyIsTheBuiltInFont) {
    const RenderOptions options = make_render_options();
    // Sans-serif is the reference render. Its ink count shows that the built-in font actually drew
    // the text.
    const auto sans = render_svg_to_png(options, text_drawing("sans-serif"), 1.0f);
    ASSERT_TRUE(sans.has_value()) << sans.error().message;
    const Decoded picture = decode(sans->png);
    int ink = 0;
    for (std::uint32_t pixel : picture.pixels) ink += (pixel & 0xffu) < 0x80u ? 1 : 0;
    EXPECT_GT(ink, 100);

    // Mixes generic families, names commonly installed on machines, and a name no font has. All of
    // them must give byte-identical output.
    for (const char* family : {"DejaVu Sans", "serif", "monospace", "Liberation Sans", "No Such Family"}) {
        SCOPED_TRACE(family);
        const auto other = render_svg_to_png(options, text_drawing(family), 1.0f);
        ASSERT_TRUE(other.has_value());
        EXPECT_TRUE(other->png == sans->png) << "the PNG bytes differ";
    }
}

// librsvg reads nothing but the text it is given: an image that names a file on disk is not drawn.
TEST(PngRenderer, ReferencedFilesAreNotLoaded) {
    // The red 20×20 PNG is rendered by the renderer itself, then written into the temp directory.
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const RenderOptions options = make_render_options();
    const auto red = render_svg_to_png(
        options, svg_document(R"(width="20" height="20")", R"(<rect width="20" height="20" fill="#ff0000"/>)"), 1.0f);
    ASSERT_TRUE(red.has_value());
    const std::filesystem::path red_path = dir.path() / "red.png";
    std::ofstream(red_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(red->png.data()), static_cast<std::streamsize>(red->png.size()));

    // Tries both a file URL and a bare absolute path to the same PNG.
    for (const std::string& href : {"file://" + red_path.string(), red_path.string()}) {
        SCOPED_TRACE(href);
        const auto page = render_svg_to_png(
            options,
            svg_document(R"(width="20" height="20")",
                         R"(<rect width="20" height="20" fill="#ffffff"/><image width="20" height="20" href=")" +
                             href + R"("/>)"),
            1.0f);
        // The render still succeeds; the image element is simply not drawn.
        ASSERT_TRUE(page.has_value()) << page.error().message;
        // The centre pixel stays opaque white, so the red picture was not loaded.
        EXPECT_EQ(decode(page->png).at(10, 10), 0xffffffffu);
    }
}

// Building options from a bad font path does not fail. Every later render does, with one message
// for both a missing file and a file that is not a font.
TEST(PngRenderer, FontThatCannotBeLoadedFailsEveryRender) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::filesystem::path not_a_font = dir.path() / "not-a-font.ttf";
    // Any non-font text will do here; the file only has to exist.
    std::ofstream(not_a_font) << "plain text, no font tables";
    for (const std::filesystem::path& path : {dir.path() / "missing.ttf", not_a_font}) {
        SCOPED_TRACE(path.string());
        const RenderOptions options = make_render_options_from_file(path.string());
        const auto rendered = render_svg_to_png(options, frame_drawing, 1.0f);
        ASSERT_FALSE(rendered.has_value());
        EXPECT_EQ(rendered.error().message, "cannot load the built-in font: not a font file");
        // The scale is still checked first.
        EXPECT_EQ(render_svg_to_png(options, frame_drawing, 0.0f).error().message, "invalid scale 0");
    }
}

// Runs only when the test below starts this program for it: renders the text drawing with everything the
// libraries print going to a capture file, writes the PNG beside it, and ends the process at once, so that
// nothing of the test framework lands in the capture after it.
TEST(PngRendererChild, DISABLED_RenderWithCapturedOutput) {
    // Set only by the parent test. Without it this body skips, even when disabled tests are run by
    // hand.
    const char* output = std::getenv("KX_PNG_CHILD_OUTPUT");
    if (output == nullptr) GTEST_SKIP();
    const std::string capture_path = std::string(output) + ".log";
    // O_TRUNC discards any capture left from an earlier run.
    const int capture = open(capture_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The distinct exit codes 3 and 4 reach the parent as a non-zero WEXITSTATUS, so the parent's
    // assertion fails.
    if (capture < 0) _exit(3);
    // Flushes before dup2, so output buffered earlier goes to the old streams and not into the
    // capture.
    std::fflush(stdout);
    std::fflush(stderr);
    // Both descriptors now point at the capture. Anything the libraries write to fd 1 or fd 2
    // lands in the log the parent checks.
    dup2(capture, STDOUT_FILENO);
    dup2(capture, STDERR_FILENO);
    const auto rendered = render_svg_to_png(make_render_options(), text_drawing("sans-serif"), 2.0f);
    if (!rendered) _exit(4);
    std::ofstream(output, std::ios::binary)
        .write(reinterpret_cast<const char*>(rendered->png.data()), static_cast<std::streamsize>(rendered->png.size()));
    // _exit skips stdio flushing at exit, hence the explicit flush. It also keeps the test
    // framework's own report out of the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

// FONTCONFIG_FILE pointing nowhere would make fontconfig complain on stderr, and change the fonts, if the
// system's configuration were ever loaded.
TEST(PngRenderer, SameBytesWithoutTheSystemFontConfiguration) {
    const TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string output = (dir.path() / "child.png").string();

    // The two controlling entries come first. Inherited FONTCONFIG_ and KX_PNG_ entries are
    // dropped, so neither a caller's setting nor a duplicate can override them.
    std::vector<std::string> environment{"FONTCONFIG_FILE=/nonexistent", "KX_PNG_CHILD_OUTPUT=" + output};
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with("FONTCONFIG_") && !std::string_view(*entry).starts_with("KX_PNG_"))
            environment.emplace_back(*entry);
    // envp points into the strings of `environment`, which must stay alive until posix_spawn
    // returns.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // /proc/self/exe starts this same test binary again.
    std::string program = "/proc/self/exe";
    // The filter selects only the child test. The second flag is needed because that test's name
    // starts with DISABLED_.
    std::string filter = "--gtest_filter=PngRendererChild.DISABLED_RenderWithCapturedOutput";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv{program.data(), filter.data(), disabled.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to /dev/null until the child redirects it itself. Its stderr is
    // inherited.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Zero means the child both rendered and wrote the PNG.
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const auto here = render_svg_to_png(make_render_options(), text_drawing("sans-serif"), 2.0f);
    ASSERT_TRUE(here.has_value());
    // The child's bytes, made with fontconfig pointed nowhere, must match a render in this
    // process. The empty log shows that the render printed nothing.
    EXPECT_TRUE(read_file(output) == here->png) << "the PNG bytes differ";
    EXPECT_TRUE(read_file(output + ".log").empty());
}

}  // namespace
