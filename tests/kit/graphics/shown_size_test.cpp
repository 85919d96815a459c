// Pictures from outside decoded at most at the size they are shown at, within a budget for their
// memory in all.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/log.h"
#include "kit/graphics/context.h"
#include "kit/graphics/image.h"
#include "kit/graphics/picture_budget.h"
#include "pixels.h"
#include "support/hostile_pictures.h"

using kit::Color;
using kit::DecodeOptions;
using kit::Image;
using kit::ImagePtr;
using kit::PictureBudget;
using kit::PixelBox;
using kit::Size;
using pgtest::claimingSize;
using pgtest::colorNear;

namespace {

constexpr std::uint32_t kBlue = 0x306090, kRed = 0xff0000;
const Color kBlueColor = Color::rgba(0x30 / 255.0, 0x60 / 255.0, 0x90 / 255.0, 1);

// A feed thumbnail: 94 x 70 points with aspect fill, on a screen of scale 2.
constexpr PixelBox kThumbnail{188, 140, true};

// Lines logged while `run` runs.
template <class Run>
std::vector<std::string> logged(Run run) {
    std::vector<std::string> lines;
    kit::setLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
    run();
    kit::setLogSinkForTesting(nullptr);
    return lines;
}

std::string asText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A JPEG of one pixel whose header claims `w` x `h`.
std::string jpegClaiming(std::uint32_t w, std::uint32_t h) {
    return asText(claimingSize(Image::imageWithColor(kBlueColor)->jpegData(0.9), w, h));
}

// The aspect-fill rect of a 94 x 70 point thumbnail is 94 x 94 points for a square picture: 188
// pixels a side at scale 2.
constexpr int kShown = 188;

TEST(ShownSize, PicturesClaimingAHugeSizeAreMadeNoLargerThanTheyAreShown) {
    // Blue on the left half, red on the right, but for the SVG (all blue) and the JPEG (one
    // pixel's data).
    const std::string huge = pgtest::twoColourPng(8000, 8000, kBlue, kRed);
    const std::string interlaced = pgtest::twoColourPng(8000, 8000, kBlue, kRed, true);
    const std::string wide = pgtest::twoColourPng(8000, 2000, kBlue, kRed);
    const std::string small = pgtest::twoColourPng(300, 200, kBlue, kRed);
    const std::string svg = pgtest::oneColourSvg(8000, 8000, "#306090");
    const std::string jpeg = jpegClaiming(8000, 8000);
    enum Colours { halves, blue, unknown };
    struct Case {
        const char* name;
        const std::string& bytes;
        Size claimed;  // pixels
        PixelBox box;
        int width, height;  // pixels made
        Colours colours;
    };
    const Case cases[] = {
        {"8000 x 8000 PNG", huge, {8000, 8000}, kThumbnail, kShown, kShown, halves},
        {"interlaced PNG", interlaced, {8000, 8000}, kThumbnail, kShown, kShown, halves},
        {"JPEG of one pixel", jpeg, {8000, 8000}, kThumbnail, kShown, kShown, unknown},
        {"SVG", svg, {8000, 8000}, kThumbnail, kShown, kShown, blue},
        // A 4:1 picture would cover the thumbnail 280 x 70 points large, mostly outside it: it
        // is made no larger than twice the thumbnail's pixels.
        {"8000 x 2000 PNG", wide, {8000, 2000}, kThumbnail, 459, 115, halves},
        {"wide PNG fit", wide, {8000, 2000}, {200, 200, false}, 200, 50, halves},
        // Covering, it would be 800 x 200: more than twice the box's pixels, so it is made
        // smaller still, to 80,000 pixels.
        {"wide PNG covering", wide, {8000, 2000}, {200, 200, true}, 566, 141, halves},
        {"small PNG, large box", small, {300, 200}, {400, 400, true}, 300, 200, halves},
        {"small PNG, thumbnail", small, {300, 200}, kThumbnail, 210, 140, halves},
    };
    for (const Case& c : cases) {
        PictureBudget budget(64 << 20);
        ImagePtr image;
        const auto lines = logged([&] { image = Image::decode(c.bytes, 1, {c.box, &budget}); });
        ASSERT_TRUE(image) << c.name << (lines.empty() ? "" : ": " + lines[0]);
        EXPECT_TRUE(lines.empty()) << c.name << ": " << lines[0];
        EXPECT_EQ(image->pixelWidth(), c.width) << c.name;
        EXPECT_EQ(image->pixelHeight(), c.height) << c.name;
        // Only the pixels made take memory; the picture keeps its size in points.
        EXPECT_EQ(budget.used(), std::size_t(c.width) * std::size_t(c.height) * 4) << c.name;
        EXPECT_NEAR(image->size().width, c.claimed.width, c.claimed.width / 100) << c.name;
        EXPECT_NEAR(image->size().height, c.claimed.height, c.claimed.height / 100) << c.name;
        if (c.colours != unknown) {
            const Color right = c.colours == halves ? Color::red() : kBlueColor;
            const int y = c.height / 2;
            EXPECT_TRUE(colorNear(image->colorAtPixel(c.width / 4, y), kBlueColor)) << c.name;
            EXPECT_TRUE(colorNear(image->colorAtPixel(c.width * 3 / 4, y), right)) << c.name;
        }
        image.reset();
        EXPECT_EQ(budget.used(), 0u) << c.name;
    }
}

// A GIF of one white pixel.
const char kGif[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00"
    "\x01\x00\x01\x00\x00\x02\x02"
    "D\x01\x00;";

// A GIF is read whole before it is made smaller: one claiming a huge size is refused; a PNG
// whose data holds less than its header claims is no picture. Neither takes a share.
TEST(ShownSize, HugePicturesThatCannotBeMadeSmallWhileReadAreRefused) {
    const std::vector<std::uint8_t> gif(kGif, kGif + sizeof kGif - 1);
    ASSERT_TRUE(Image::decode(asText(gif), 1, {kThumbnail, nullptr}));
    const std::string onePixelPng =
        asText(Image::decode(pgtest::twoColourPng(1, 1, kBlue, kBlue))->pngData());
    // picture, the line it is refused with (empty: none)
    const std::pair<std::string, std::string> cases[] = {
        {asText(claimingSize(gif, 8000, 8000)),
         "Picture of 8000 x 8000 pixels not decoded: read whole"},
        {asText(claimingSize(gif, 2049, 2048)),
         "Picture of 2049 x 2048 pixels not decoded: read whole"},
        {asText(claimingSize({onePixelPng.begin(), onePixelPng.end()}, 8000, 8000)), ""},
    };
    for (const auto& [bytes, line] : cases) {
        PictureBudget budget(64 << 20);
        ImagePtr image;
        const auto lines = logged([&] { image = Image::decode(bytes, 1, {kThumbnail, &budget}); });
        EXPECT_FALSE(image) << line;
        EXPECT_EQ(budget.used(), 0u) << line;
        if (line.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u) << line;
            EXPECT_EQ(lines[0].substr(0, line.size()), line);
        }
    }
}

// The pictures decoded against a budget never take more than it holds: a picture whose share does
// not fit is refused while the others are held, and decodes once one of them has gone.
TEST(PictureBudgetTest, PicturesBeyondTheBudgetAreRefusedWhileTheOthersAreHeld) {
    const std::string picture = jpegClaiming(8000, 8000);  // 188 x 188 in a thumbnail
    constexpr std::size_t kShare = 188 * 188 * 4;
    PictureBudget budget(1 << 20);  // room for 7
    std::vector<ImagePtr> held;
    std::vector<std::string> lines = logged([&] {
        for (int i = 0; i < 10; ++i) {
            if (ImagePtr image = Image::decode(picture, 1, {kThumbnail, &budget}))
                held.push_back(image);
            EXPECT_LE(budget.used(), budget.limit());
        }
    });
    EXPECT_EQ(held.size(), 7u);
    EXPECT_EQ(budget.used(), 7 * kShare);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("do not fit"), std::string::npos) << lines[0];
    held.erase(held.begin());
    EXPECT_TRUE(Image::decode(picture, 1, {kThumbnail, &budget}));
    // Another picture's share is its own: a picture without a budget takes none.
    EXPECT_TRUE(Image::decode(picture, 1, {kThumbnail, nullptr}));
    EXPECT_EQ(budget.used(), 6 * kShare);
}

// A cache that keeps pictures in case they are wanted again lets go of its oldest when a new
// picture needs the room; a picture the cache let go of that is still shown keeps its share.
TEST(PictureBudgetTest, ACacheLetsGoOfItsOldestPicturesToMakeRoom) {
    const std::string picture = jpegClaiming(8000, 8000);
    PictureBudget budget(1 << 20);  // room for 7
    std::mutex mutex;
    std::deque<ImagePtr> cache;  // newest last
    int letGo = 0;
    auto relief = budget.addReliever([&] {
        ImagePtr oldest;  // let go of outside the lock
        std::lock_guard lock(mutex);
        if (cache.empty()) return false;
        oldest = std::move(cache.front());
        cache.pop_front();
        ++letGo;
        return true;
    });
    std::vector<const Image*> decoded;
    for (int i = 0; i < 20; ++i) {
        ImagePtr image = Image::decode(picture, 1, {kThumbnail, &budget});
        ASSERT_TRUE(image) << i;
        EXPECT_LE(budget.used(), budget.limit());
        decoded.push_back(image.get());
        std::lock_guard lock(mutex);
        cache.push_back(std::move(image));
    }
    EXPECT_EQ(letGo, 13);
    ASSERT_EQ(cache.size(), 7u);
    EXPECT_EQ(cache.front().get(), decoded[13]);  // the newest stayed
    // Seven pictures shown: the cache lets go of them all, which makes no room.
    std::vector<ImagePtr> shown(cache.begin(), cache.end());
    std::vector<std::string> lines;
    ImagePtr another;
    lines = logged([&] { another = Image::decode(picture, 1, {kThumbnail, &budget}); });
    EXPECT_FALSE(another);
    EXPECT_TRUE(cache.empty());
    EXPECT_EQ(lines.size(), 1u);
    shown.pop_back();
    EXPECT_TRUE(Image::decode(picture, 1, {kThumbnail, &budget}));
    // Once the reliever has gone, it is asked no more.
    relief.reset();
    cache.push_back(Image::decode(picture, 1, {kThumbnail, &budget}));
    ASSERT_TRUE(cache.back());
    lines = logged([&] { another = Image::decode(picture, 1, {kThumbnail, &budget}); });
    EXPECT_FALSE(another);
    EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
