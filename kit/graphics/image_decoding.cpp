// Decoding: pictures made from bytes (PNG, JPEG, GIF, SVG) and from files, within the largest
// picture, and SVG documents drawn through the SVG module.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "kit/foundation/log.h"
#include "kit/foundation/module.h"
#include "kit/graphics/image.h"
#include "kit/graphics/image_internal.h"
#include "kit/graphics/jpeg_reader.h"
#include "kit/graphics/svg_module.h"

namespace kit {

namespace {

// The largest picture made from outside bytes: no side beyond cairo's largest image surface, and
// no more pixels in all than 8,192 x 8,192 (256 MB of pixels), so that a few bytes whose header
// claims a huge size cannot take gigabytes.
constexpr double kMaxPictureSide = 32767;
constexpr double kMaxPicturePixels = 8192.0 * 8192.0;

// Whether a picture of `width` x `height` pixels is within those limits; one console line when
// it is not.
bool pictureSizeAllowed(double width, double height) {
    if (width <= kMaxPictureSide && height <= kMaxPictureSide &&
        width * height <= kMaxPicturePixels)
        return true;
    char line[160];
    std::snprintf(line, sizeof line,
                  "Picture of %.15g x %.15g pixels not decoded: larger than %.15g pixels a side or "
                  "%.15g in all",
                  width, height, kMaxPictureSide, kMaxPicturePixels);
    logLine(line);
    return false;
}

// Pixels for a length in points; 0 for a length no picture can have (not a positive number).
double toPixels(double points, double scale) {
    const double pixels = std::ceil(points * scale - 1e-9);
    return pixels > 0 ? pixels : 0;
}

// The SVG module, loaded with the first SVG document; null (with one console line) without it.
const SvgModule* svgModule() {
    static const SvgModule* module = [] {
        OptError error;
        const SvgModule* loaded = moduleEntryAs<const SvgModule>(kSvgModule, kSvgModuleEntry, &error);
        if (!loaded) logLine("SVG pictures can't be drawn: " + error->description);
        return loaded;
    }();
    return module;
}

}  // namespace

namespace detail {

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string lowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool looksLikeSvg(std::string_view bytes) {
    std::string_view head = bytes.substr(0, 4096);
    size_t i = 0;
    if (head.starts_with("\xEF\xBB\xBF")) i = 3;
    while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
    if (i >= head.size() || head[i] != '<') return false;
    return head.find("<svg") != std::string_view::npos;
}

std::optional<std::pair<int, int>> Svg::pixelSize(double scale) const {
    const double pw = toPixels(width, scale), ph = toPixels(height, scale);
    if (pw <= 0 || ph <= 0 || !pictureSizeAllowed(pw, ph)) return std::nullopt;
    return std::pair{int(pw), int(ph)};
}

std::optional<Svg> parseSvg(std::string_view bytes) {
    const SvgModule* module = svgModule();
    if (!module) return std::nullopt;
    Svg svg;
    void* document = module->parse(bytes.data(), bytes.size(), &svg.width, &svg.height);
    if (!document) return std::nullopt;
    svg.document.reset(document, module->release);
    return svg;
}

// The document's pixels at `scale`; null when it has no size or can't be drawn.
cairo_surface_t* drawSvg(const Svg& svg, double scale) {
    const auto size = svg.pixelSize(scale);
    if (!size) return nullptr;
    const auto [pw, ph] = *size;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    const bool ok = svgModule()->draw(svg.document.get(), cr, svg.width, svg.height);
    cairo_destroy(cr);
    if (!ok || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return surface;
}

}  // namespace detail

namespace {

using namespace detail;

ImagePtr renderSvg(std::string_view bytes, double scale) {
    if (!(scale > 0)) scale = screenScale();
    std::optional<Svg> svg = parseSvg(bytes);
    return svg ? Image::fromSurface(drawSvg(*svg, scale), scale) : nullptr;
}

// GdkPixbuf keeps 8-bit RGB(A), not premultiplied; Cairo wants premultiplied native-endian ARGB.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf) {
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return nullptr;
    int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    int dstStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const guint8* s = src + size_t(y) * srcStride;
        auto* d = reinterpret_cast<uint32_t*>(dst + size_t(y) * dstStride);
        for (int x = 0; x < w; ++x, s += channels) {
            uint32_t a = alpha ? s[3] : 255;
            uint32_t r = (s[0] * a + 127) / 255;
            uint32_t g = (s[1] * a + 127) / 255;
            uint32_t b = (s[2] * a + 127) / 255;
            d[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// The gdk-pixbuf loaders tell the picture's size before they allocate its pixels; a size beyond
// the largest picture is answered with 0 x 0, which makes the loader stop with an error (as the
// file-info query of gdk-pixbuf does).
void refuseHugePicture(GdkPixbufLoader* loader, gint width, gint height, gpointer refused) {
    if (pictureSizeAllowed(width, height)) return;
    *static_cast<bool*>(refused) = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// A PNG or GIF (its first frame) read by gdk-pixbuf's loader of `format`; null when it can't be.
GdkPixbuf* loadPixbuf(std::string_view bytes, const char* format) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format, nullptr);
    if (!loader) return nullptr;
    bool refused = false;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(refuseHugePicture), &refused);
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                      gsize(bytes.size()), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok && !refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

// Raster pictures come as PNG, JPEG or GIF, known by their first bytes. Other formats are not
// read: some of gdk-pixbuf's loaders for them (icons, for one) allocate what their header claims
// before telling the picture's size.
ImagePtr decodeRaster(std::string_view bytes, double scale) {
    using namespace std::string_view_literals;
    GdkPixbuf* pixbuf = nullptr;
    if (bytes.starts_with("\xff\xd8\xff"sv))
        pixbuf = readJpeg(bytes, pictureSizeAllowed);
    else if (bytes.starts_with("\x89PNG\r\n\x1a\n"sv))
        pixbuf = loadPixbuf(bytes, "png");
    else if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv))
        pixbuf = loadPixbuf(bytes, "gif");
    if (!pixbuf) return nullptr;
    ImagePtr result;
    // A loader that made its pixels without telling their size first is checked here.
    if (pictureSizeAllowed(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf))) {
        GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf);
        cairo_surface_t* surface = surfaceFromPixbuf(oriented ? oriented : pixbuf);
        if (oriented) g_object_unref(oriented);
        if (surface) result = Image::fromSurface(surface, scale);
    }
    g_object_unref(pixbuf);
    return result;
}

double scaleFromFileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    if (stem.ends_with("@3x")) return 3;
    if (stem.ends_with("@2x")) return 2;
    return 1;
}

}  // namespace

ImagePtr Image::decode(std::span<const std::uint8_t> bytes, double scale) {
    return decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  scale);
}

ImagePtr Image::decode(std::string_view bytes, double scale) {
    if (bytes.empty()) return nullptr;
    if (looksLikeSvg(bytes)) return renderSvg(bytes, scale);
    if (!(scale > 0)) scale = 1;
    return decodeRaster(bytes, scale);
}

ImagePtr Image::fromFile(const std::string& path, double scale) {
    std::string bytes;
    if (!readFile(path, bytes)) return nullptr;
    if (!(scale > 0)) {
        if (lowerExtension(path) == "svg" || looksLikeSvg(bytes))
            scale = screenScale();
        else
            scale = scaleFromFileName(path);
    }
    return decode(std::string_view(bytes), scale);
}

}  // namespace kit
