#include "kit/graphics/jpeg_reader.h"

// libjpeg's header wants FILE and size_t declared first.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace kit::detail {

namespace {

// Progressive pictures keep their coefficients in memory while their scans come in; libjpeg fails
// the picture rather than go beyond this. Real pictures have a dozen scans or so; many scans of
// a few bytes each would each go over the whole picture.
constexpr long kMaxDecoderMemory = 100L * 1024 * 1024;
constexpr int kMaxScans = 500;

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf stop;
};

[[noreturn]] void stopReading(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->stop, 1);
}

void ignoreWarning(j_common_ptr) {}

void limitScans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        stopReading(cinfo);
}

// The orientation (1-8) of the EXIF data in an APP1 marker, 0 when there is none.
int exifOrientation(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 + 8 ||
            std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            continue;
        const JOCTET* tiff = marker->data + 6;
        const size_t size = marker->data_length - 6;
        const bool little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) continue;
        auto u16 = [&](size_t at) -> unsigned {
            return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
        };
        auto u32 = [&](size_t at) -> size_t {
            return little ? size_t(u16(at)) | size_t(u16(at + 2)) << 16
                          : size_t(u16(at)) << 16 | size_t(u16(at + 2));
        };
        const size_t ifd = u32(4);
        if (u16(2) != 42 || ifd < 8 || ifd > size - 2) continue;
        const unsigned entries = u16(ifd);
        for (size_t entry = ifd + 2; entry + 12 <= size && entry < ifd + 2 + entries * 12u;
             entry += 12) {
            if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {  // Orientation, a SHORT
                const unsigned value = u16(entry + 8);
                return value >= 1 && value <= 8 ? int(value) : 0;
            }
        }
    }
    return 0;
}

// Adobe's CMYK, as JPEG files hold it, is inverted.
void cmykToRgb(const JSAMPLE* cmyk, JSAMPLE* rgb, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = cmyk[3];
        rgb[0] = JSAMPLE(cmyk[0] * k / 255);
        rgb[1] = JSAMPLE(cmyk[1] * k / 255);
        rgb[2] = JSAMPLE(cmyk[2] * k / 255);
    }
}

// The pixels turned upright by an EXIF orientation (2-8: mirrored, turned, or both); the pixels
// given are let go of.
cairo_surface_t* turnUpright(cairo_surface_t* pixels, int orientation) {
    const int w = cairo_image_surface_get_width(pixels), h = cairo_image_surface_get_height(pixels);
    const bool across = orientation >= 5;  // the sides swap
    cairo_surface_t* upright =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, across ? h : w, across ? w : h);
    // Where a pixel (x, y) goes: (xx * x + xy * y + x0, yx * x + yy * y + y0).
    const double W = w, H = h;
    const cairo_matrix_t turns[] = {
        // xx, yx, xy, yy, x0, y0
        {-1, 0, 0, 1, W, 0},   // 2: mirrored
        {-1, 0, 0, -1, W, H},  // 3: half a turn
        {1, 0, 0, -1, 0, H},   // 4: upside down
        {0, 1, 1, 0, 0, 0},    // 5: transposed
        {0, 1, -1, 0, H, 0},   // 6: a quarter turn clockwise
        {0, -1, -1, 0, H, W},  // 7: transversed
        {0, -1, 1, 0, 0, W},   // 8: a quarter turn back
    };
    const cairo_matrix_t m = turns[std::clamp(orientation, 2, 8) - 2];
    cairo_t* cr = cairo_create(upright);
    cairo_set_matrix(cr, &m);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(pixels);
    cairo_surface_flush(upright);
    if (cairo_surface_status(upright) == CAIRO_STATUS_SUCCESS) return upright;
    cairo_surface_destroy(upright);
    return nullptr;
}

// What a reading holds that must be let go of, kept outside the function that libjpeg may jump
// out of.
struct Held {
    RowShrinker* shrinker = nullptr;
    ~Held() { delete shrinker; }
};

// libjpeg stops on an error by a long jump back here: nothing in this function has a destructor
// to skip.
cairo_surface_t* read(jpeg_decompress_struct& cinfo, Errors& errors, DecodeTarget& target,
                      Held& held, int& orientation) {
    if (setjmp(errors.stop)) return nullptr;
    jpeg_read_header(&cinfo, TRUE);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    orientation = exifOrientation(&cinfo);  // the markers were read with the header
    const bool across = orientation >= 5;
    const double width = cinfo.image_width, height = cinfo.image_height;
    if (!target.accept(across ? height : width, across ? width : height)) return nullptr;
    const JDIMENSION targetWidth = JDIMENSION(across ? target.height() : target.width());
    const JDIMENSION targetHeight = JDIMENSION(across ? target.width() : target.height());
    // The smallest of libjpeg's scales (eighths) that leaves no fewer pixels than the target's.
    cinfo.scale_denom = 8;
    for (cinfo.scale_num = 1; cinfo.scale_num < 8; ++cinfo.scale_num) {
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= targetWidth && cinfo.output_height >= targetHeight) break;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    held.shrinker = new RowShrinker(int(cinfo.output_width), int(cinfo.output_height), 3,
                                    int(targetWidth), int(targetHeight));
    if (!held.shrinker->ok()) return nullptr;
    auto common = reinterpret_cast<j_common_ptr>(&cinfo);
    JSAMPARRAY scan =
        (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, cinfo.output_width * (cmyk ? 4 : 3), 1);
    JSAMPARRAY rgb =
        cmyk ? (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, cinfo.output_width * 3, 1) : scan;
    while (cinfo.output_scanline < cinfo.output_height) {
        if (jpeg_read_scanlines(&cinfo, scan, 1) != 1) stopReading(common);
        if (cmyk) cmykToRgb(scan[0], rgb[0], cinfo.output_width);
        held.shrinker->addRow(rgb[0]);
    }
    jpeg_finish_decompress(&cinfo);
    return held.shrinker->finish();
}

}  // namespace

cairo_surface_t* readJpeg(std::string_view bytes, DecodeTarget& target) {
    jpeg_decompress_struct cinfo;
    Errors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stopReading;
    errors.manager.output_message = ignoreWarning;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = limitScans;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
    cairo_surface_t* pixels;
    int orientation = 0;
    {
        Held held;
        pixels = read(cinfo, errors, target, held, orientation);
    }
    jpeg_destroy_decompress(&cinfo);
    return pixels && orientation >= 2 ? turnUpright(pixels, orientation) : pixels;
}

}  // namespace kit::detail
