// report/render/png_renderer.cpp: librsvg parses and draws, cairo rasterises and encodes PNG, pango with
// fontconfig lays out text. The only file that includes these libraries.
//
// The font set is private and made once per process: a fontconfig configuration holding nothing but the
// built-in font, never the system's configuration files, font directories or environment. Fontconfig and
// pango need a file name, so the font lives in an anonymous memory file named by its /proc path.
#include "report/render/png_renderer.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "base/io_error.hpp"
#include "base/number_text.hpp"
#include "report/render/builtin_font.hpp"

namespace kx::report {

struct RenderOptions::FontSet {
    PangoFontMap* font_map = nullptr;  // a reference of its own
    std::string load_error;            // why the font could not be loaded; empty when it was

    FontSet() = default;
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;
    ~FontSet() {
        if (font_map != nullptr) g_object_unref(font_map);
    }
};

namespace {

GLogWriterOutput discard_log(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

// The built-in font as a file: "/proc/self/fd/N" of a memory file made on first use. It stays open for
// the life of the process: FreeType opens the file again whenever cairo's cache drops a face, and a
// closed number could be reused by another file. Only a success is kept, so a failed attempt (no free
// descriptor, say) is tried again by the next caller.
std::expected<std::string, std::string> builtin_font_path() {
    static std::mutex mutex;
    static std::optional<std::string> path;
    const std::lock_guard lock(mutex);
    if (path) return *path;

    const int fd = memfd_create("kestrelix-font", MFD_CLOEXEC);
    if (fd < 0) return std::unexpected(base::io_error_from_errno(errno).message);
    const std::span<const unsigned char> font = detail::builtin_font();
    std::size_t written = 0;
    while (written < font.size()) {
        const ssize_t n = write(fd, font.data() + written, font.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const base::IoError error = n < 0 ? base::io_error_from_errno(errno) : base::write_zero_error();
            close(fd);
            return std::unexpected(error.message);
        }
        written += static_cast<std::size_t>(n);
    }
    path = "/proc/self/fd/" + std::to_string(fd);
    return *path;
}

bool has_family_name(FcConfig* config) {
    const FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication);
    if (fonts == nullptr) return false;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr &&
            *family != 0)
            return true;
    }
    return false;
}

// A font configuration holding only the font file, and a pango font map on it; or why there is none.
// Neither is ever released: pango's fontconfig font map keeps a reference to its configuration when it
// is finalised, so a font set made per render would leak both. One set serves the whole process instead.
std::expected<PangoFontMap*, std::string> make_font_map(const std::string& font_path) {
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return std::unexpected("cannot create a font configuration");
    // Never compare the (empty) set of configuration files with the disk: a rescan would bring in the
    // system's fonts.
    FcConfigSetRescanInterval(config, 0);
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(font_path.c_str()))) {
        FcConfigDestroy(config);
        return std::unexpected("not a font file");
    }
    // With one face in the set, every family name, sans-serif included, resolves to it.
    if (!has_family_name(config)) {
        FcConfigDestroy(config);
        return std::unexpected("the font has no family name");
    }
    // Current before pango starts: pango's font map initialises fontconfig on a helper thread, which keeps
    // a current configuration instead of loading the system's from its files and environment.
    if (!FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return std::unexpected("cannot make the font configuration current");
    }
    // This constructor, unlike pango_cairo_font_map_new, consults no environment variable.
    PangoFontMap* font_map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (font_map == nullptr) return std::unexpected("cannot create a font map");
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(font_map), config);
    return font_map;
}

// The process's font map on the built-in font, made on first use; a failure is tried again next time.
std::expected<PangoFontMap*, std::string> builtin_font_map() {
    static std::mutex mutex;
    static PangoFontMap* font_map = nullptr;
    const std::lock_guard lock(mutex);
    if (font_map != nullptr) return font_map;
    const std::expected<std::string, std::string> path = builtin_font_path();
    if (!path) return std::unexpected(path.error());
    const std::expected<PangoFontMap*, std::string> made = make_font_map(*path);
    if (made) font_map = *made;
    return made;
}

std::unique_ptr<RenderOptions::FontSet> font_set(const std::expected<PangoFontMap*, std::string>& font_map,
                                                 bool take_reference) {
    auto fonts = std::make_unique<RenderOptions::FontSet>();
    if (font_map)
        fonts->font_map = take_reference ? static_cast<PangoFontMap*>(g_object_ref(*font_map)) : *font_map;
    else
        fonts->load_error = font_map.error();
    return fonts;
}

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};
using Handle = std::unique_ptr<RsvgHandle, GObjectDeleter<RsvgHandle>>;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// The library's message with its trailing line breaks removed; the GError is freed.
std::string take_message(GError* error, std::string_view fallback) {
    if (error == nullptr) return std::string(fallback);
    std::string message = error->message != nullptr ? error->message : std::string(fallback);
    g_error_free(error);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

std::unexpected<RenderError> fail(std::string message) { return std::unexpected(RenderError{std::move(message)}); }

// Memory that ran out, in the words the program uses wherever an allocation fails.
std::unexpected<RenderError> fail_out_of_memory() {
    return fail(base::format_io_error(base::io_error_from_errno(ENOMEM)));
}

// A failure cairo reports: its own text, except that memory running out is said as everywhere else.
std::unexpected<RenderError> fail_cairo(cairo_status_t status) {
    if (status == CAIRO_STATUS_NO_MEMORY) return fail_out_of_memory();
    return fail(cairo_status_to_string(status));
}

cairo_status_t append_png_bytes(void* closure, const unsigned char* data, unsigned int length) {
    auto& png = *static_cast<std::vector<std::uint8_t>*>(closure);
    try {
        png.insert(png.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

// librsvg lays out text with pango's default font map of the calling thread: ours for the duration of
// one render, then unset again so that the thread holds no reference to options that may be destroyed.
class DefaultFontMap {
public:
    explicit DefaultFontMap(PangoFontMap* font_map) { pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(font_map)); }
    DefaultFontMap(const DefaultFontMap&) = delete;
    DefaultFontMap& operator=(const DefaultFontMap&) = delete;
    ~DefaultFontMap() { pango_cairo_font_map_set_default(nullptr); }
};

}  // namespace

RenderOptions::RenderOptions(std::unique_ptr<FontSet> fonts) : fonts_(std::move(fonts)) {}
RenderOptions::RenderOptions(RenderOptions&&) noexcept = default;
RenderOptions& RenderOptions::operator=(RenderOptions&&) noexcept = default;
RenderOptions::~RenderOptions() = default;

RenderOptions detail::make_render_options_from_file(const std::string& font_path) {
    return RenderOptions(font_set(make_font_map(font_path), false));
}

RenderOptions make_render_options() {
    return RenderOptions(font_set(builtin_font_map(), true));
}

std::expected<RenderedPng, RenderError> render_svg_to_png(const RenderOptions& options, std::string_view svg,
                                                          float scale) {
    if (!(std::isfinite(scale) && scale > 0.0f)) return fail("invalid scale " + base::format_plain_float(scale));
    const RenderOptions::FontSet* fonts = options.fonts_.get();
    if (fonts == nullptr) return fail("cannot load the built-in font: the render options were moved from");
    if (!fonts->load_error.empty()) return fail("cannot load the built-in font: " + fonts->load_error);

    // Without a base file librsvg resolves no reference: the text is all it reads.
    GError* error = nullptr;
    const Handle handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    if (!handle) return fail(take_message(error, "cannot read the SVG text"));

    // A document without a width and height in absolute units has no size: 0 × 0.
    double width = 0.0;
    double height = 0.0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) width = height = 0.0;
    const float svg_width = static_cast<float>(width);
    const float svg_height = static_cast<float>(height);
    // Single precision throughout, so that a size and a scale give the same picture wherever they meet.
    const float pixel_width = std::ceil(svg_width * scale);
    const float pixel_height = std::ceil(svg_height * scale);
    constexpr auto max_side = static_cast<float>(MAX_PICTURE_SIDE);
    // Written so that a NaN side fails.
    if (!(pixel_width >= 1.0f && pixel_height >= 1.0f && pixel_width <= max_side && pixel_height <= max_side))
        return fail("a " + base::format_plain_float(pixel_width) + "×" + base::format_plain_float(pixel_height) +
                    " px picture is empty or larger than " + base::format_unsigned(MAX_PICTURE_SIDE) + " px");

    const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixel_width),
                                                     static_cast<int>(pixel_height)));
    // The pixels are the one large allocation of a render: where they do not fit, the picture cannot be made.
    if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
        return status == CAIRO_STATUS_NO_MEMORY ? fail_out_of_memory() : fail("empty drawing");
    {
        const Context context(cairo_create(surface.get()));
        cairo_scale(context.get(), scale, scale);
        const RsvgRectangle viewport{0.0, 0.0, width, height};
        const DefaultFontMap default_font_map(fonts->font_map);
        if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &error)) {
            // The drawing stops when cairo runs out of memory; the context tells why better than librsvg's text.
            if (cairo_status(context.get()) == CAIRO_STATUS_NO_MEMORY) {
                if (error != nullptr) g_error_free(error);
                return fail_out_of_memory();
            }
            return fail(take_message(error, "cannot draw the SVG document"));
        }
        if (const cairo_status_t status = cairo_status(context.get()); status != CAIRO_STATUS_SUCCESS)
            return fail_cairo(status);
    }
    cairo_surface_flush(surface.get());

    RenderedPng rendered{.png = {},
                         .svg_width = svg_width,
                         .svg_height = svg_height,
                         .pixel_width = static_cast<std::uint32_t>(pixel_width),
                         .pixel_height = static_cast<std::uint32_t>(pixel_height)};
    if (const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), append_png_bytes, &rendered.png);
        status != CAIRO_STATUS_SUCCESS)
        return fail_cairo(status);
    return rendered;
}

void discard_rendering_log() {
    // GLib refuses a second writer, so a second call changes nothing.
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_writer_func(discard_log, nullptr, nullptr); });
}

std::string fmt_render_error(const RenderError& error) { return error.message; }

}  // namespace kx::report

#if defined(__SANITIZE_ADDRESS__)
// The process's font set lives until exit, and fontconfig links its patterns' parts by offsets rather than
// pointers, so the leak checker of sanitised builds cannot see that they are still in use.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Without this the leak checker lists the suppressions it used on standard error at exit, and a program
// run that draws would no longer print exactly what the program wrote.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
