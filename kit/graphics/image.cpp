#include "kit/graphics/image.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "kit/foundation/bundle.h"
#include "kit/foundation/log.h"
#include "kit/foundation/module.h"
#include "kit/graphics/context.h"
#include "kit/graphics/jpeg_reader.h"
#include "kit/graphics/svg_module.h"

namespace kit {

namespace {

std::atomic<double> gScreenScale{2.0};

std::mutex gNamedMutex;
std::map<std::pair<std::string, double>, ImagePtr>& namedCache() {
    static std::map<std::pair<std::string, double>, ImagePtr> cache;
    return cache;
}

bool fileExists(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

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

// A parsed SVG document and its size in points (pixels at scale 1).
struct Svg {
    std::shared_ptr<void> document;
    double width = 0, height = 0;

    // The size in pixels at `scale`; nothing when the document has no size or one beyond the
    // largest picture.
    std::optional<std::pair<int, int>> pixelSize(double scale) const {
        const double pw = toPixels(width, scale), ph = toPixels(height, scale);
        if (pw <= 0 || ph <= 0 || !pictureSizeAllowed(pw, ph)) return std::nullopt;
        return std::pair{int(pw), int(ph)};
    }
};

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

ImagePtr renderSvg(std::string_view bytes, double scale) {
    if (!(scale > 0)) scale = screenScale();
    std::optional<Svg> svg = parseSvg(bytes);
    return svg ? Image::fromSurface(drawSvg(*svg, scale), scale) : nullptr;
}

// ---- Pixels of named pictures kept on disk ----
//
// One file per name and scale: a header, then the rows of premultiplied ARGB32 pixels (4 bytes per
// pixel, no padding), or no rows for a picture named but not yet drawn (its size is what a later
// run needs first, without reading the SVG). The header names the SVG file's size and
// modification time when it was read; an entry whose file has changed since is read again and
// written over.

constexpr char kPixelsMagic[4] = {'P', 'G', 'P', 'X'};
constexpr uint32_t kPixelsVersion = 1;  // raised when drawing would give other pixels

struct PixelsHeader {
    char magic[4];
    uint32_t version;
    int32_t width, height;
    double scale;
    uint64_t sourceSize;
    int64_t sourceTime;  // nanoseconds
};

struct SourceFile {
    uint64_t size = 0;
    int64_t time = 0;
};

std::optional<SourceFile> sourceFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return SourceFile{uint64_t(st.st_size),
                      int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::mutex gDiskCacheMutex;
std::string gDiskCacheDir;

std::string diskCacheDir() {
    std::lock_guard lock(gDiskCacheMutex);
    return gDiskCacheDir;
}

std::string entryPath(const std::string& dir, std::string name, double scale) {
    std::replace(name.begin(), name.end(), '/', '_');
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "@%gx.pixels", scale);
    return dir + "/" + name + suffix;
}

bool readFully(int fd, void* to, size_t length) {
    auto* p = static_cast<char*>(to);
    while (length > 0) {
        const ssize_t n = ::read(fd, p, length);
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

struct EntrySize {
    int width, height;
    bool pixels;  // false: only the size is kept
};

// What an entry holds, when it is one for this source file and scale.
std::optional<EntrySize> entrySize(const std::string& entry, const SourceFile& source,
                                   double scale) {
    const int fd = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    PixelsHeader h{};
    const bool read = readFully(fd, &h, sizeof h);
    struct stat st;
    const bool sized = fstat(fd, &st) == 0;
    ::close(fd);
    if (!read || !sized || std::memcmp(h.magic, kPixelsMagic, 4) != 0 ||
        h.version != kPixelsVersion || h.scale != scale || h.sourceSize != source.size ||
        h.sourceTime != source.time || h.width <= 0 || h.height <= 0 || h.width > 32767 ||
        h.height > 32767) {
        return std::nullopt;
    }
    const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height) * 4;
    if (uint64_t(st.st_size) != sizeof h + pixels && uint64_t(st.st_size) != sizeof h) {
        return std::nullopt;
    }
    return EntrySize{int(h.width), int(h.height), uint64_t(st.st_size) != sizeof h};
}

cairo_surface_t* readEntry(const std::string& entry, int width, int height) {
    const int fd = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    bool ok = data && ::lseek(fd, sizeof(PixelsHeader), SEEK_SET) == off_t(sizeof(PixelsHeader));
    if (ok && stride == width * 4) {
        ok = readFully(fd, data, size_t(width) * height * 4);
    } else {
        for (int y = 0; ok && y < height; ++y) ok = readFully(fd, data + size_t(y) * stride, width * 4);
    }
    ::close(fd);
    if (!ok) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Written to a temporary file that then takes the entry's place; nothing is kept on failure. Only
// the size when there is no surface.
void writeEntry(const std::string& entry, int width, int height, cairo_surface_t* surface,
                const SourceFile& source, double scale) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(entry).parent_path(), ignored);
    std::string pattern = entry + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    PixelsHeader h{};
    std::memcpy(h.magic, kPixelsMagic, 4);
    h.version = kPixelsVersion;
    h.width = width;
    h.height = height;
    h.scale = scale;
    h.sourceSize = source.size;
    h.sourceTime = source.time;
    bool ok = ::write(fd, &h, sizeof h) == ssize_t(sizeof h);
    const unsigned char* data = surface ? cairo_image_surface_get_data(surface) : nullptr;
    const int stride = surface ? cairo_image_surface_get_stride(surface) : 0;
    for (int y = 0; ok && data && y < h.height; ++y) {
        const size_t row = size_t(h.width) * 4;
        ok = ::write(fd, data + size_t(y) * stride, row) == ssize_t(row);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(pattern.c_str(), entry.c_str()) != 0) std::remove(pattern.c_str());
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

// Named SVG pictures, drawn on first use and kept on disk when a folder is set.
class NamedPictures {
  public:
    static ImagePtr svg(const std::string& path, const std::string& name, double scale) {
        std::optional<SourceFile> source = sourceFile(path);
        if (!source) return nullptr;
        const std::string dir = diskCacheDir();
        const std::string entry = dir.empty() ? std::string() : entryPath(dir, name, scale);
        if (!entry.empty()) {
            if (std::optional<EntrySize> kept = entrySize(entry, *source, scale)) {
                const int w = kept->width, h = kept->height;
                const bool pixels = kept->pixels;
                return lazy(w, h, scale,
                            [entry, path, w, h, pixels, source = *source, scale]() -> cairo_surface_t* {
                                if (pixels) {
                                    if (cairo_surface_t* read = readEntry(entry, w, h)) return read;
                                }
                                std::string bytes;
                                std::optional<Svg> svg;
                                if (readFile(path, bytes)) svg = parseSvg(bytes);
                                if (!svg) return nullptr;
                                return draw(*svg, entry, source, scale);
                            });
            }
        }
        std::string bytes;
        if (!readFile(path, bytes) || !looksLikeSvg(bytes)) return nullptr;
        std::optional<Svg> svg = parseSvg(bytes);
        const auto size = svg ? svg->pixelSize(scale) : std::nullopt;
        if (!size) return nullptr;
        const auto [w, h] = *size;
        if (!entry.empty()) writeEntry(entry, w, h, nullptr, *source, scale);
        return lazy(w, h, scale, [svg = *svg, entry, source = *source, scale]() -> cairo_surface_t* {
            return draw(svg, entry, source, scale);
        });
    }

  private:
    // Draws the picture and keeps its pixels when there is a folder.
    static cairo_surface_t* draw(const Svg& svg, const std::string& entry, const SourceFile& source,
                                 double scale) {
        cairo_surface_t* drawn = drawSvg(svg, scale);
        if (drawn && !entry.empty()) {
            writeEntry(entry, cairo_image_surface_get_width(drawn),
                       cairo_image_surface_get_height(drawn), drawn, source, scale);
        }
        return drawn;
    }

    static ImagePtr lazy(int w, int h, double scale, Image::Drawer draw) {
        return std::shared_ptr<const Image>(new Image(w, h, scale, std::move(draw)));
    }
};

void Image::setNamedDiskCacheDirectory(std::string dir) {
    std::lock_guard lock(gDiskCacheMutex);
    gDiskCacheDir = std::move(dir);
}

void setScreenScale(double scale) {
    gScreenScale = scale > 0 ? scale : 1.0;
}
double screenScale() {
    return gScreenScale;
}

std::string imagesDir() { return Bundle::main().resourcesDir() + "/images"; }

ImagePtr Image::fromSurface(cairo_surface_t* surface, double scale) {
    if (!surface) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || !(scale > 0)) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        cairo_surface_t* converted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(converted);
        if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8 ||
            cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A1) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_mask_surface(cr, surface, 0, 0);
        } else {
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        surface = converted;
    }
    cairo_surface_flush(surface);
    return std::make_shared<Image>(surface, scale);
}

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

ImagePtr Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    double screen = screenScale();
    {
        std::lock_guard lock(gNamedMutex);
        auto it = namedCache().find({name, screen});
        if (it != namedCache().end()) return it->second;
    }

    const std::string dir = imagesDir() + "/";
    std::string ext = lowerExtension(name);
    std::string base = name;
    if (ext == "svg" || ext == "png" || ext == "jpg" || ext == "jpeg")
        base = name.substr(0, name.size() - ext.size() - 1);
    else
        ext.clear();

    ImagePtr image;
    if (ext.empty() || ext == "svg") {
        std::string path = dir + base + ".svg";
        if (fileExists(path)) image = NamedPictures::svg(path, base, screen);
    }
    if (!image && (ext.empty() || ext == "png")) {
        // The variant for the screen first, then the sharper ones, then the plain one.
        int preferred = std::clamp(int(std::lround(screen)), 1, 3);
        std::vector<int> order{preferred};
        for (int s : {3, 2, 1})
            if (s != preferred) order.push_back(s);
        for (int s : order) {
            std::string path = dir + base + (s == 1 ? "" : "@" + std::to_string(s) + "x") + ".png";
            if (fileExists(path) && (image = fromFile(path, s))) break;
        }
    }
    if (!image && (ext.empty() || ext == "jpg" || ext == "jpeg")) {
        for (const char* e : {".jpg", ".jpeg"}) {
            std::string path = dir + base + e;
            if (ext == "jpeg" && std::strcmp(e, ".jpg") == 0) continue;
            if (fileExists(path) && (image = fromFile(path, 0))) break;
        }
    }
    if (image) {
        std::lock_guard lock(gNamedMutex);
        namedCache()[{name, screen}] = image;
    }
    return image;
}

void Image::clearNamedCache() {
    std::lock_guard lock(gNamedMutex);
    namedCache().clear();
}

void Image::forgetNamed(const std::string& name) {
    std::lock_guard lock(gNamedMutex);
    std::erase_if(namedCache(), [&name](const auto& entry) { return entry.first.first == name; });
}

ImagePtr Image::imageWithColor(const Color& color) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    color.setSource(cr);
    cairo_paint(cr);
    cairo_destroy(cr);
    return fromSurface(surface, 1.0);
}

Image::Image(cairo_surface_t* adoptedSurface, double scale)
    : surface_(adoptedSurface),
      scale_(scale),
      pixelWidth_(cairo_image_surface_get_width(adoptedSurface)),
      pixelHeight_(cairo_image_surface_get_height(adoptedSurface)) {}

Image::Image(int pixelWidth, int pixelHeight, double scale, Drawer draw)
    : surface_(nullptr),
      scale_(scale),
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      draw_(std::move(draw)) {}

// A resampled copy of an image's pixels: the image drawn with the device matrix scale (xx, yy),
// its top left at the fraction (fx, fy) of a device pixel, into pixels whose top left is that
// pixel. Null pixels: drawn once so, not kept yet.
struct Image::Resampled {
    double xx, yy, fx, fy;
    cairo_surface_t* pixels = nullptr;
    InkBands bands;  // where the pixels are not transparent

    bool sameDrawing(const Resampled& other) const {
        return xx == other.xx && yy == other.yy && fx == other.fx && fy == other.fy;
    }
    ~Resampled() {
        if (pixels) cairo_surface_destroy(pixels);
    }
};

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

cairo_surface_t* Image::surface() const {
    std::call_once(drawn_, [this] {
        if (!draw_) return;
        cairo_surface_t* made = draw_();
        draw_ = nullptr;
        if (made && (cairo_image_surface_get_width(made) != pixelWidth_ ||
                     cairo_image_surface_get_height(made) != pixelHeight_ ||
                     cairo_image_surface_get_format(made) != CAIRO_FORMAT_ARGB32)) {
            cairo_surface_destroy(made);
            made = nullptr;
        }
        // Nothing could be drawn: a clear picture of the promised size.
        surface_ = made ? made
                        : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
    });
    return surface_;
}

bool Image::isOpaque() const {
    std::call_once(opaqueFound_, [this] {
        cairo_surface_t* pixels = surface();
        cairo_surface_flush(pixels);
        const unsigned char* data = cairo_image_surface_get_data(pixels);
        const int stride = cairo_image_surface_get_stride(pixels);
        if (!data || pixelWidth_ <= 0 || pixelHeight_ <= 0) return;
        for (int y = 0; y < pixelHeight_; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            uint32_t all = 0xff000000u;
            for (int x = 0; x < pixelWidth_; ++x) all &= row[x];
            if ((all >> 24) != 0xff) return;
        }
        opaque_ = true;
    });
    return opaque_;
}

Size Image::size() const {
    return {pixelWidth() / scale_, pixelHeight() / scale_};
}

Color Image::colorAtPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clear();
    const unsigned char* data = cairo_image_surface_get_data(surface());
    int stride = cairo_image_surface_get_stride(surface());
    uint32_t px;
    std::memcpy(&px, data + size_t(y) * stride + size_t(x) * 4, 4);
    uint32_t a = px >> 24;
    if (a == 0) return Color::clear();
    auto channel = [a](uint32_t v) { return std::min(1.0, double(v) / double(a)); };
    return Color::rgba(channel((px >> 16) & 255), channel((px >> 8) & 255), channel(px & 255),
                       a / 255.0);
}

Color Image::colorAtPoint(Point p) const {
    return colorAtPixel(int(std::floor(p.x * scale_)), int(std::floor(p.y * scale_)));
}

std::vector<std::uint8_t> Image::pngData() const {
    // Written for speed (zlib's fastest level, each row against its left neighbour): a frame of
    // the screen is written in a few milliseconds rather than a hundred, a little larger.
    const int w = pixelWidth(), h = pixelHeight();
    std::vector<std::uint8_t> out;
    if (w <= 0 || h <= 0) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    std::vector<std::uint8_t> row(size_t(w) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + length);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const unsigned char* data = cairo_image_surface_get_data(surface());
    const int stride = cairo_image_surface_get_stride(surface());
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        std::uint8_t* d = row.data();
        for (int x = 0; x < w; ++x, d += 4) {
            const uint32_t px = src[x];
            const uint32_t a = px >> 24;
            // Premultiplied to straight colour, rounded (opaque pixels, most of a screen, as they
            // are).
            auto straight = [a](uint32_t v) {
                if (a == 255) return std::uint8_t(v);
                return a ? std::uint8_t((v * 255 + a / 2) / a) : std::uint8_t(0);
            };
            d[0] = straight((px >> 16) & 255);
            d[1] = straight((px >> 8) & 255);
            d[2] = straight(px & 255);
            d[3] = std::uint8_t(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> Image::jpegData(double quality) const {
    int w = pixelWidth(), h = pixelHeight();
    if (w <= 0 || h <= 0) return {};
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    if (!pixbuf) return {};
    guint8* dst = gdk_pixbuf_get_pixels(pixbuf);
    int dstStride = gdk_pixbuf_get_rowstride(pixbuf);
    const unsigned char* src = cairo_image_surface_get_data(surface());
    int srcStride = cairo_image_surface_get_stride(surface());
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src + size_t(y) * srcStride);
        guint8* d = dst + size_t(y) * dstStride;
        for (int x = 0; x < w; ++x) {
            // Premultiplied values are the colour laid over black.
            d[3 * x] = (s[x] >> 16) & 255;
            d[3 * x + 1] = (s[x] >> 8) & 255;
            d[3 * x + 2] = s[x] & 255;
        }
    }
    int q = std::clamp(int(std::lround(quality * 100)), 0, 100);
    std::string qText = std::to_string(q);
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    std::vector<std::uint8_t> out;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "jpeg", &error, "quality",
                                  qText.c_str(), nullptr)) {
        out.assign(reinterpret_cast<std::uint8_t*>(buffer),
                   reinterpret_cast<std::uint8_t*>(buffer) + length);
    }
    if (error) g_error_free(error);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

namespace {

// Paints the image's pixels over (0, 0, width, height) of the user space, as drawInRect does.
void paintPixels(cairo_t* cr, cairo_surface_t* pixels, int width, int height, double alpha) {
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
}

}  // namespace

void Image::drawInRect(cairo_t* cr, const Rect& rect, double alpha) const {
    int pw = pixelWidth(), ph = pixelHeight();
    if (pw <= 0 || ph <= 0 || rect.isEmpty() || alpha <= 0) return;
    cairo_save(cr);
    cairo_new_path(cr);
    // An opaque picture replaces what lies beneath it: copied rather than blended over it, which
    // gives the same pixels for less.
    if (alpha >= 1 && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER && isOpaque())
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_translate(cr, rect.x(), rect.y());
    cairo_scale(cr, rect.width() / pw, rect.height() / ph);
    if (!drawResampled(cr, alpha)) paintPixels(cr, surface(), pw, ph, alpha);
    cairo_restore(cr);
}

// Draws the image with the kept resampled pixels when the device matrix of `cr` (pixels of the
// image -> device pixels) draws it as they were made; keeps them when it is the second drawing
// so in a row. False, having drawn nothing, otherwise.
bool Image::drawResampled(cairo_t* cr, double alpha) const {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Copies at whole pixels need no resampling; turned pictures, no fixed pixels.
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
    if (m.xx == 1 && m.yy == 1 && m.x0 == std::floor(m.x0) && m.y0 == std::floor(m.y0))
        return false;
    // A picture magnified a lot (a colour stretched over a bar) is cheap to draw and large to keep.
    if (m.xx * m.yy > 4) return false;
    // Only a bitmap has device pixels to fit.
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    double dsx = 1, dsy = 1;
    cairo_surface_get_device_scale(target, &dsx, &dsy);
    if (dsx != 1 || dsy != 1) return false;
    if (!std::isfinite(m.x0) || !std::isfinite(m.y0)) return false;

    const double left = std::floor(m.x0), top = std::floor(m.y0);
    const int width = int(std::ceil(m.x0 + pixelWidth() * m.xx) - left);
    const int height = int(std::ceil(m.y0 + pixelHeight() * m.yy) - top);
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
    Resampled wanted{m.xx, m.yy, m.x0 - left, m.y0 - top, nullptr, {}};

    cairo_surface_t* pixels = nullptr;
    InkBands bands;
    {
        std::lock_guard lock(resampledMutex_);
        if (!resampled_ || !resampled_->sameDrawing(wanted)) {
            resampled_ = std::make_unique<Resampled>(wanted);
            return false;
        }
        if (!resampled_->pixels) {
            cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* mc = cairo_create(made);
            cairo_matrix_t local = m;
            local.x0 -= left;
            local.y0 -= top;
            cairo_set_matrix(mc, &local);
            // Whole pixels, the picture's edges padded: the edges are cut when it is drawn, with
            // the other clips in effect then, as a picture drawn directly is.
            cairo_set_source_surface(mc, surface(), 0, 0);
            cairo_pattern_set_extend(cairo_get_source(mc), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(mc), CAIRO_FILTER_GOOD);
            cairo_paint(mc);
            cairo_destroy(mc);
            cairo_surface_flush(made);
            if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(made);
                return false;
            }
            resampled_->pixels = made;
            resampled_->bands = inkBandsOf(made);
        }
        // Wholly beneath what is drawn later: nothing to paint.
        if (const HiddenInk* hidden = hiddenInk();
            hidden && hidden->hides(cr, int(left), int(top), resampled_->bands))
            return true;
        pixels = cairo_surface_reference(resampled_->pixels);
        bands.boxes = resampled_->bands.boxes;
        bands.worthClipping = resampled_->bands.worthClipping;
    }
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, m.x0, m.y0, pixelWidth() * m.xx, pixelHeight() * m.yy);
    cairo_clip(cr);
    // Blended over what lies beneath, the empty parts change nothing.
    if (bands.worthClipping && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER)
        clipToInkBands(cr, bands, left, top);
    cairo_set_source_surface(cr, pixels, left, top);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_surface_destroy(pixels);
    return true;
}

void Image::drawAtPoint(cairo_t* cr, Point p, double alpha) const {
    Size s = size();
    drawInRect(cr, Rect(p, s), alpha);
}

ImagePtr Image::withScale(double scale) const {
    if (!(scale > 0)) return nullptr;
    return std::make_shared<Image>(cairo_surface_reference(surface()), scale);
}

Size Image::sizeOfCompressWithMaxLength(double maxLength) const {
    Size s = size();
    double w = s.width, h = s.height, L = maxLength;
    if (w <= L && h <= L) return s;
    if (w / L > h / L) return {L, h * L / w};
    return {w * L / h, L};
}

ImagePtr Image::imageWithCompressedMaxLength(double maxLength) const {
    return applyResizingWithRect(sizeOfCompressWithMaxLength(maxLength));
}

ImagePtr Image::applyResizingWithRect(Size size) const {
    ImageContext context(size, false, 1.0);
    if (context.pixelWidth() <= 0 || context.pixelHeight() <= 0) return nullptr;
    drawInRect(context.cr(), Rect(Point(), size));
    return context.image();
}

}  // namespace kit
