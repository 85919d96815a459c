#include "kit/graphics/png_reader.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace kit::detail {

namespace {

struct Input {
    std::string_view bytes;
    size_t at = 0;
};

void readInput(png_structp png, png_bytep to, png_size_t length) {
    auto* input = static_cast<Input*>(png_get_io_ptr(png));
    if (length > input->bytes.size() - input->at) png_error(png, "cut short");
    std::memcpy(to, input->bytes.data() + input->at, length);
    input->at += length;
}

// Errors end the reading quietly: the picture is not decoded.
[[noreturn]] void stopReading(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// What a reading holds that must be let go of, kept outside the function that libpng may jump
// out of.
struct Held {
    RowShrinker* shrinker = nullptr;
    std::vector<png_byte> row;
    std::vector<png_byte> whole;
    std::vector<png_bytep> rows;
    ~Held() { delete shrinker; }
};

// The rows, once the transforms are set: every pass of an interlaced picture but the last is
// read and let go of; the last pass's rows (the odd rows, whole) each stand for two.
void shrinkInterlaced(png_structp png, int width, int height, Held& held) {
    int rows = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 passRows = PNG_PASS_ROWS(png_uint_32(height), pass);
        if (PNG_PASS_COLS(png_uint_32(width), pass) > 0) rows += int(passRows);
    }
    const int lastPassRows = int(PNG_PASS_ROWS(png_uint_32(height), 6));
    for (int i = 0; i < rows; ++i) {
        png_read_row(png, held.row.data(), nullptr);
        if (i < rows - lastPassRows) continue;
        held.shrinker->addRow(held.row.data());
        held.shrinker->addRow(held.row.data());
    }
    held.shrinker->addRow(held.row.data());  // an odd height's last row; ignored otherwise
}

// libpng stops on an error by a long jump back here: nothing in this function (or those it
// calls) has a destructor to skip.
cairo_surface_t* read(png_structp png, png_infop info, DecodeTarget& target, Held& held) {
    if (setjmp(png_jmpbuf(png))) return nullptr;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!target.accept(width, height)) return nullptr;
    // 8-bit RGBA, whatever the picture holds.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const bool lastPassOnly = interlaced && target.shrinks() && height >= 2;
    if (interlaced && !lastPassOnly) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = size_t(width) * 4;
    if (png_get_rowbytes(png, info) != rowBytes) return nullptr;
    held.shrinker = new RowShrinker(int(width), int(height), 4, target.width(), target.height());
    if (!held.shrinker->ok()) return nullptr;
    if (lastPassOnly) {
        held.row.resize(rowBytes);
        shrinkInterlaced(png, int(width), int(height), held);
    } else if (interlaced) {  // whole: no larger than the pixels made of it
        held.whole.resize(rowBytes * height);
        held.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) held.rows[y] = held.whole.data() + y * rowBytes;
        png_read_image(png, held.rows.data());
        for (png_bytep row : held.rows) held.shrinker->addRow(row);
    } else {
        held.row.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, held.row.data(), nullptr);
            held.shrinker->addRow(held.row.data());
        }
    }
    return held.shrinker->finish();
}

}  // namespace

cairo_surface_t* readPng(std::string_view bytes, DecodeTarget& target) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stopReading, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    Input input{bytes};
    png_set_read_fn(png, &input, readInput);
    cairo_surface_t* surface;
    {
        Held held;
        surface = read(png, info, target, held);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return surface;
}

}  // namespace kit::detail
