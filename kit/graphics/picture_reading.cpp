/*
 * Checks the size a picture's header claims against fixed limits, settles the size it is made at,
 * and takes its budget share, all before any pixels exist; then builds those pixels row by row. A
 * reader calls DecodeTarget::accept first, passes the accepted width and height to a RowShrinker,
 * gives it the rows from the top through addRow, and takes the surface from finish. When the sizes
 * match, rows are copied straight in. Otherwise each picture column maps to one pixel column, and
 * rows are summed until the pixel row changes, when flush writes their averages.
 */
#include "kit/graphics/picture_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "kit/foundation/log.h"
#include "kit/graphics/picture_budget.h"

namespace kit::detail {

namespace {

constexpr double kMaxPictureSide = 32767;
constexpr double kMaxPicturePixels = 8192.0 * 8192.0;
// The most pixels a reader makes whole before it makes them smaller (16 MB).
constexpr double kMaxPixelsReadWhole = 2048.0 * 2048.0;

void refuse(double width, double height, const char* why) {
    char line[200];
    std::snprintf(line, sizeof line, "Picture of %.15g x %.15g pixels not decoded: %s", width,
                  height, why);
    logLine(line);
}

// The factor a picture of `width` x `height` is made smaller by to be shown in the box (1: not).
double shrinkFactor(double width, double height, const PixelBox& box) {
    // Box sides below 1 count as 1, so an empty box never gives a factor of 0.
    const double w = std::max(1.0, box.width), h = std::max(1.0, box.height);
    double factor = std::min(w / width, h / height);
    // Covering takes the factor that fills the box on both sides, capped so the pixels made are
    // about twice the box's area at most. Example: box 100 x 100, picture 1000 x 200 gives
    // max(0.1, 0.5) = 0.5, cap sqrt(20000 / 200000) ≈ 0.316, so 316 x 63 pixels.
    if (box.cover)
        factor = std::min(std::max(w / width, h / height), std::sqrt(2 * w * h / (width * height)));
    // Pictures are never made larger.
    return std::min(factor, 1.0);
}

}  // namespace

bool pictureSizeAllowed(double width, double height) {
    // A NaN side fails these comparisons and is refused.
    if (width <= kMaxPictureSide && height <= kMaxPictureSide &&
        width * height <= kMaxPicturePixels)
        return true;
    char why[100];
    std::snprintf(why, sizeof why, "larger than %.15g pixels a side or %.15g in all",
                  kMaxPictureSide, kMaxPicturePixels);
    refuse(width, height, why);
    return false;
}

bool DecodeTarget::accept(double width, double height, bool readWhole) {
    // Cleared first, so a refused call keeps no acceptance or share from an earlier one.
    accepted_ = false;
    share_.reset();
    // Also refuses NaN sides, which fail both comparisons.
    if (!(width >= 1 && height >= 1) || !pictureSizeAllowed(width, height)) return false;
    factor_ = options_.shownIn ? shrinkFactor(width, height, *options_.shownIn) : 1;
    if (factor_ < 1) {
        if (readWhole && width * height > kMaxPixelsReadWhole) {
            refuse(width, height,
                   "read whole before it is made smaller, and larger than 2048 x 2048");
            return false;
        }
        // Rounded, but never below 1: 3000 x 5 at factor 0.05 gives 150 x 1, not 150 x 0.
        width_ = std::max(1, int(std::lround(width * factor_)));
        height_ = std::max(1, int(std::lround(height * factor_)));
    } else {
        // A fractional claimed size is truncated.
        width_ = int(width);
        height_ = int(height);
    }
    if (PictureBudget* budget = options_.budget) {
        // Four bytes for each ARGB32 pixel, multiplied as size_t so a large picture cannot
        // overflow int.
        share_ = budget->take(std::size_t(width_) * std::size_t(height_) * 4);
        if (!share_) {
            char why[160];
            std::snprintf(why, sizeof why,
                          "its pixels (%d x %d) do not fit in what is left of the %zu MB for "
                          "pictures",
                          width_, height_, budget->limit() >> 20);
            refuse(width, height, why);
            return false;
        }
    }
    accepted_ = true;
    return true;
}

RowShrinker::RowShrinker(int inWidth, int inHeight, int channels, int width, int height)
    : inWidth_(inWidth),
      inHeight_(inHeight),
      channels_(channels),
      width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        return;
    }
    cairo_surface_flush(surface_);
    // With no sums kept, sums_ stays empty, which addRow and finish take to mean rows are copied
    // as they come.
    if (width_ == inWidth_ && height_ == inHeight_) return;  // copied as they come
    column_.resize(size_t(inWidth_));
    columns_.assign(size_t(width_), 0);
    for (int x = 0; x < inWidth_; ++x) {
        // Example: 5 picture columns into 2 map to 0, 0, 0, 1, 1, so columns_ is {3, 2}; int64_t
        // keeps the product from overflowing.
        column_[size_t(x)] = int(int64_t(x) * width_ / inWidth_);
        ++columns_[size_t(column_[size_t(x)])];
    }
    sums_.assign(size_t(width_) * 4, 0);
}

RowShrinker::~RowShrinker() {
    if (surface_) cairo_surface_destroy(surface_);
}

void RowShrinker::addRow(const std::uint8_t* row) {
    if (!surface_ || nextRow_ >= inHeight_) return;
    const int y = nextRow_++;
    // Rounds to nearest: value 255 at alpha 128 gives (32640 + 127) / 255 = 128.
    auto premultiplied = [](std::uint32_t v, std::uint32_t a) { return (v * a + 127) / 255; };
    if (sums_.empty()) {
        auto* d =
            reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                             size_t(y) * cairo_image_surface_get_stride(surface_));
        for (int x = 0; x < width_; ++x, row += channels_) {
            const std::uint32_t a = channels_ == 4 ? row[3] : 255;
            d[x] = a << 24 | premultiplied(row[0], a) << 16 | premultiplied(row[1], a) << 8 |
                   premultiplied(row[2], a);
        }
        return;
    }
    const int outRow = int(int64_t(y) * height_ / inHeight_);
    // The first row finds outRow_ at 0 with nothing summed, so flush returns at once.
    if (outRow != outRow_) flush();
    outRow_ = outRow;
    ++rowsSummed_;
    for (int x = 0; x < inWidth_; ++x, row += channels_) {
        const std::uint32_t a = channels_ == 4 ? row[3] : 255;
        std::uint64_t* sum = &sums_[size_t(column_[size_t(x)]) * 4];
        sum[0] += a;
        sum[1] += premultiplied(row[0], a);
        sum[2] += premultiplied(row[1], a);
        sum[3] += premultiplied(row[2], a);
    }
}

// The sums become the pixels of their row.
void RowShrinker::flush() {
    if (rowsSummed_ == 0) return;
    auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                               size_t(outRow_) *
                                                   cairo_image_surface_get_stride(surface_));
    for (int x = 0; x < width_; ++x) {
        std::uint64_t* sum = &sums_[size_t(x) * 4];
        // The number of picture pixels summed into this pixel, used to round each sum to its
        // nearest average.
        const std::uint64_t n = std::uint64_t(columns_[size_t(x)]) * std::uint64_t(rowsSummed_);
        auto average = [n](std::uint64_t s) { return std::uint32_t((s + n / 2) / n); };
        d[x] =
            average(sum[0]) << 24 | average(sum[1]) << 16 | average(sum[2]) << 8 | average(sum[3]);
        // Cleared here so the next pixel row starts from zero.
        sum[0] = sum[1] = sum[2] = sum[3] = 0;
    }
    rowsSummed_ = 0;
}

cairo_surface_t* RowShrinker::finish() {
    if (!surface_) return nullptr;
    // The last pixel row is never flushed by addRow, as no later row changes outRow_.
    if (!sums_.empty()) flush();
    // Cairo must be told of pixels written straight into its data.
    cairo_surface_mark_dirty(surface_);
    // The surface becomes the caller's, so the destructor leaves it alone and a second finish
    // answers null.
    return std::exchange(surface_, nullptr);
}

}  // namespace kit::detail
