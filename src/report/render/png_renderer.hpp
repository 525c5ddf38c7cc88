// report/render/png_renderer.hpp: SVG text to PNG bytes at a uniform scale, with the one font the program
// carries. Every text is drawn with that font, whatever font the SVG names and whatever the machine has.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx::report {

/// The largest picture side, in pixels.
inline constexpr std::uint32_t MAX_PICTURE_SIDE = 16384;

/// A rasterised drawing.
struct RenderedPng {
    std::vector<std::uint8_t> png;  // the complete PNG file
    float svg_width = 0.0f;         // the parsed document's size, in SVG units (px)
    float svg_height = 0.0f;
    std::uint32_t pixel_width = 0;  // the picture's size
    std::uint32_t pixel_height = 0;
};

/// The failure to rasterise a drawing: one message, shown as it is.
struct RenderError {
    std::string message;
    friend bool operator==(const RenderError&, const RenderError&) = default;
};

class RenderOptions;
namespace detail {
/// Options with a new font set read from `font_path`, for tests that make the font fail to load.
RenderOptions make_render_options_from_file(const std::string& font_path);
}  // namespace detail

/// The renderer's settings: a font set that holds the built-in font and nothing else. It owns a reference
/// to that font set, so it moves but does not copy; build one per render or per report and pass it in.
class RenderOptions {
public:
    RenderOptions(RenderOptions&&) noexcept;
    RenderOptions& operator=(RenderOptions&&) noexcept;
    ~RenderOptions();

    struct FontSet;  // the font map, or why there is none; defined beside the renderer

private:
    explicit RenderOptions(std::unique_ptr<FontSet> fonts);
    std::unique_ptr<FontSet> fonts_;

    friend RenderOptions make_render_options();
    friend RenderOptions detail::make_render_options_from_file(const std::string& font_path);
    friend std::expected<RenderedPng, RenderError> render_svg_to_png(const RenderOptions& options,
                                                                     std::string_view svg, float scale);
};

/// Options whose only font is the built-in one, which is also the default and the sans-serif family.
/// Does not fail: when the font cannot be loaded, every render with these options fails with
/// "cannot load the built-in font: {}" instead of drawing pictures without their texts.
RenderOptions make_render_options();

/// Parses `svg` and draws it onto a picture of ceil(w × scale) × ceil(h × scale) pixels (w × h the
/// document's size, in single precision), encoded as PNG. Checks in this order: "invalid scale {}" unless
/// the scale is finite and positive; the built-in font; the SVG reader's own message; "a {}×{} px picture
/// is empty or larger than 16384 px" unless both sides lie in 1..=MAX_PICTURE_SIDE; "empty drawing" when
/// no picture of that size can be made; the drawing's and the PNG encoder's own messages. Where memory runs
/// out for the picture, its drawing or its encoding, the message is "Cannot allocate memory (os error 12)".
std::expected<RenderedPng, RenderError> render_svg_to_png(const RenderOptions& options, std::string_view svg,
                                                          float scale);

/// The error's message, unchanged.
std::string fmt_render_error(const RenderError& error);

/// Sends GLib's log, where librsvg, pango and GLib report trouble, nowhere instead of to stderr (and so into a tool
/// server's conversation); every failure that matters comes back as a `RenderError`. A process has one log writer,
/// so only a program installs it, once at start, never a library.
void discard_rendering_log();

}  // namespace kx::report
