#include "kit/graphics/jpeg_reader.h"

// libjpeg's header wants FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

namespace kit {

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
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) stopReading(cinfo);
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
void cmykToRgb(const JSAMPLE* cmyk, guchar* rgb, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = cmyk[3];
        rgb[0] = guchar(cmyk[0] * k / 255);
        rgb[1] = guchar(cmyk[1] * k / 255);
        rgb[2] = guchar(cmyk[2] * k / 255);
    }
}

}  // namespace

// libjpeg stops on an error by a long jump back here: nothing in this function has a destructor
// to skip.
GdkPixbuf* readJpeg(std::string_view bytes, bool (*sizeAllowed)(double width, double height)) {
    jpeg_decompress_struct cinfo;
    Errors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stopReading;
    errors.manager.output_message = ignoreWarning;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = limitScans;
    GdkPixbuf* volatile pixbuf = nullptr;
    if (setjmp(errors.stop)) {
        if (pixbuf) g_object_unref(pixbuf);
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, int(cinfo.output_width),
                            int(cinfo.output_height));
    if (!pixbuf) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    if (const int orientation = exifOrientation(&cinfo)) {  // the markers go with the pixels read
        const char value[2] = {char('0' + orientation), 0};
        gdk_pixbuf_set_option(pixbuf, "orientation", value);
    }
    guchar* const pixels = gdk_pixbuf_get_pixels(pixbuf);
    const size_t stride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
    JSAMPARRAY cmykRow =
        cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                           cinfo.output_width * 4, 1)
             : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        guchar* row = pixels + cinfo.output_scanline * stride;
        JSAMPROW into = cmyk ? cmykRow[0] : row;
        if (jpeg_read_scanlines(&cinfo, &into, 1) != 1) stopReading(reinterpret_cast<j_common_ptr>(&cinfo));
        if (cmyk) cmykToRgb(cmykRow[0], row, cinfo.output_width);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixbuf;
}

}  // namespace kit
