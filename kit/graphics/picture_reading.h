// What the picture readers share (image_decoding.cpp, png_reader.cpp, jpeg_reader.cpp): the size a
// picture is decoded at, settled from the size its header claims before any pixels are made, and
// the rows of a picture made into pixels at that size.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/graphics/image.h"

namespace kit::detail {

// The largest picture made from outside bytes: no side beyond cairo's largest image surface, and
// no more pixels in all than 8,192 x 8,192 (256 MB of pixels), so that a few bytes whose header
// claims a huge size cannot take gigabytes. Whether a picture of `width` x `height` pixels is
// within; one console line when it is not.
bool pictureSizeAllowed(double width, double height);

// The size one picture is decoded at (DecodeOptions), and its share of the budget.
class DecodeTarget {
  public:
    explicit DecodeTarget(const DecodeOptions& options) : options_(options) {}

    // Settles the size from the size the picture claims (upright), before any pixels are made.
    // False, with one console line, when that is beyond the largest picture; when `readWhole` (the
    // reader makes the whole picture before it can make it smaller), the picture must be made
    // smaller and it is larger than 2,048 x 2,048 pixels; or when the budget refuses the share.
    bool accept(double width, double height, bool readWhole = false);
    bool accepted() const { return accepted_; }

    // The size to make, once accepted: the claimed size, or smaller.
    int width() const { return width_; }
    int height() const { return height_; }
    // The made size over the claimed size (1 for the whole picture).
    double factor() const { return factor_; }
    bool shrinks() const { return factor_ < 1; }
    // The budget's share for the pixels (null without a budget).
    std::shared_ptr<const void> share() const { return share_; }

  private:
    DecodeOptions options_;
    bool accepted_ = false;
    int width_ = 0, height_ = 0;
    double factor_ = 1;
    std::shared_ptr<const void> share_;
};

// Makes pixels of `width` x `height` from the rows of a picture of `inWidth` x `inHeight` (no
// smaller), given one at a time from the top: each pixel the average of the picture's pixels that
// fall in it, so only one row of sums is kept. Rows are 8-bit RGB or RGBA (`channels` 3 or 4),
// not premultiplied.
class RowShrinker {
  public:
    RowShrinker(int inWidth, int inHeight, int channels, int width, int height);
    ~RowShrinker();
    RowShrinker(const RowShrinker&) = delete;
    RowShrinker& operator=(const RowShrinker&) = delete;

    // False when the pixels could not be made (no memory).
    bool ok() const { return surface_ != nullptr; }
    // The next row of the picture; rows past its height are ignored.
    void addRow(const std::uint8_t* row);
    // The pixels (Cairo ARGB32, premultiplied), the caller's to destroy; pixels whose rows never
    // came are clear. Null when not ok().
    cairo_surface_t* finish();

  private:
    void flush();

    int inWidth_, inHeight_, channels_, width_, height_;
    cairo_surface_t* surface_;
    int nextRow_ = 0;                     // of the picture
    int outRow_ = 0;                      // of the pixels, whose sums are being made
    int rowsSummed_ = 0;                  // picture rows in the sums
    std::vector<int> column_;             // the pixel column of each picture column
    std::vector<std::uint32_t> columns_;  // picture columns in each pixel column
    std::vector<std::uint64_t> sums_;     // premultiplied A, R, G, B of each pixel column
};

}  // namespace kit::detail
