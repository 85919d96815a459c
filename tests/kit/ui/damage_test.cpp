// Damage: what a frame must draw again, and frames drawn only there showing what whole frames do.
#include "kit/ui/damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kit/ui/animation.h"
#include "kit/ui/layer.h"
#include "kit/ui/paint_layer.h"
#include "kit/ui/render.h"
#include "kit/ui/shape_layer.h"
#include "support/virtual_time.h"
#include "layer_scene.h"

namespace {

using kit::AffineTransform;
using kit::Color;
using kit::Layer;
using kit::LayerPtr;
using kit::Rect;
using kit::Size;

constexpr double kScale = 2;
const Size kPixels{400, 300};  // 200 × 150 points

using layertest::box;

// A scene, a surface kept between frames as a host keeps its window's pixels, and its damage.
class DamageTest : public pgtest::VirtualTimeTest {
  protected:
    void SetUp() override {
        pgtest::VirtualTimeTest::SetUp();
        root = box({0, 0, 200, 150}, Color::white());
        plate = box({20, 20, 60, 60}, Color::rgba(0.2, 0.4, 0.8, 1));
        plate->setShadowOpacity(0.5);
        plate->setShadowRadius(3);
        plate->setShadowOffset({0, 4});
        badge = box({10, 10, 20, 20}, Color::red());
        plate->addSublayer(badge);
        clipper = box({110, 20, 60, 60}, Color::rgba(0, 0.6, 0, 1));
        clipper->setMasksToBounds(true);
        clipper->setCornerRadius(12);
        inner = box({30, 30, 60, 60}, Color::black());  // half outside its clipping superlayer
        clipper->addSublayer(inner);
        ring = kit::ShapeLayer::make();
        ring->setFrame({20, 95, 50, 50});
        ring->setPath(kit::Path::arc({25, 25}, 30, 0, 2 * M_PI, true));  // beyond its bounds
        ring->setFillColor(Color::clear());
        ring->setStrokeColor(Color::rgba(1, 0.5, 0, 1));
        ring->setLineWidth(6);
        sketch = Layer::make();  // a spot drawn from outside state
        sketch->setFrame({172, 10, 26, 80});
        sketch->setDrawHandler([this](cairo_t* cr, const Rect&) {
            cairo_rectangle(cr, 9, spotY, 8, 8);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.6);
            cairo_fill(cr);
        });
        paint = kit::PaintLayer::make();
        paint->setFrame({100, 95, 45, 45});
        paint->setStrokeColor(Color::rgba(0.5, 0, 0.5, 1));
        paint->setLineWidth(8);
        paint->setLineCap(CAIRO_LINE_CAP_ROUND);
        card = Layer::make();  // a picture showing through a painting, as a scratch card's
        card->setFrame({150, 95, 45, 45});
        card->setContents(kit::Image::imageWithColor(Color::rgba(0.9, 0.7, 0, 1)));
        scratch = kit::PaintLayer::make();
        scratch->setFrame({0, 0, 45, 45});
        scratch->setContentsScale(kScale);
        scratch->setLineWidth(10);
        scratch->setLineCap(CAIRO_LINE_CAP_ROUND);
        scratch->setLineJoin(CAIRO_LINE_JOIN_ROUND);
        card->setMask(scratch);
        for (const LayerPtr& l : std::vector<LayerPtr>{plate, clipper, ring, sketch, paint, card})
            root->addSublayer(l);
        frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kPixels.width),
                                           int(kPixels.height));
    }
    void TearDown() override {
        cairo_surface_destroy(frame);
        pgtest::VirtualTimeTest::TearDown();
    }

    // Damage of the next frame.
    std::vector<Rect> update() {
        return damage.update({root}, AffineTransform::scale(kScale, kScale), kPixels, now());
    }
    // Draws the next frame only where it changed; answers the damage.
    std::vector<Rect> drawFrame() {
        std::vector<Rect> damaged = update();
        cairo_t* cr = cairo_create(frame);
        for (const Rect& r : damaged) cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_scale(cr, kScale, kScale);
        {
            kit::FrameDamage::Culling culling(damage, frame, damaged);
            kit::renderLayerInSuperlayer(cr, *root, now());
        }
        cairo_destroy(cr);
        cairo_surface_flush(frame);
        return damaged;
    }
    // Antialiased edges cut by the clip come out a few units apart (Cairo rasterises a clipped
    // shape a little differently); a missed change differs by more.
    static bool nearlySame(uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 16) return false;
        return true;
    }
    // How many pixels of the kept frame differ from a whole frame drawn now.
    int pixelsOffAWholeFrame() {
        cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                            int(kPixels.width), int(kPixels.height));
        cairo_t* cr = cairo_create(whole);
        cairo_scale(cr, kScale, kScale);
        kit::renderLayerInSuperlayer(cr, *root, now());
        cairo_destroy(cr);
        cairo_surface_flush(whole);
        int off = 0;
        for (int y = 0; y < kPixels.height; ++y) {
            const auto* a = reinterpret_cast<const uint32_t*>(
                cairo_image_surface_get_data(frame) + y * cairo_image_surface_get_stride(frame));
            const auto* b = reinterpret_cast<const uint32_t*>(
                cairo_image_surface_get_data(whole) + y * cairo_image_surface_get_stride(whole));
            for (int x = 0; x < kPixels.width; ++x) off += !nearlySame(a[x], b[x]);
        }
        cairo_surface_destroy(whole);
        return off;
    }
    static double area(const std::vector<Rect>& rects) {
        double a = 0;
        for (const Rect& r : rects) a += r.width() * r.height();
        return a;
    }
    static bool covers(const std::vector<Rect>& rects, const Rect& device) {
        for (const Rect& r : rects)
            if (r.contains(device)) return true;
        return false;
    }

    kit::FrameDamage damage;
    cairo_surface_t* frame = nullptr;
    LayerPtr root, plate, badge, clipper, inner, sketch, card;
    std::shared_ptr<kit::ShapeLayer> ring;
    kit::PaintLayerPtr paint, scratch;
    double spotY = 10;
};

TEST_F(DamageTest, TheFirstFrameIsWholeAndAnUnchangedOneIsEmpty) {
    EXPECT_EQ(update(), std::vector<Rect>{Rect(0, 0, 400, 300)});
    EXPECT_TRUE(update().empty());
    damage.invalidate();
    EXPECT_EQ(update(), std::vector<Rect>{Rect(0, 0, 400, 300)});
    EXPECT_EQ(damage.update({root}, AffineTransform::scale(1, 1), {200, 150}, now()),
              std::vector<Rect>{Rect(0, 0, 200, 150)});  // another scale: all of it
}

// Every kind of change, one at a time: the frame drawn only where it changed shows what a whole
// frame shows, and a change of one small layer draws a small part of the frame.
TEST_F(DamageTest, FramesDrawnWhereTheyChangedMatchWholeFrames) {
    const struct {
        std::string what;
        std::function<void()> change;
        double mostPixels;  // of the 120,000
    } cases[] = {
        {"a colour", [&] { badge->setBackgroundColor(Color::blue()); }, 30000},  // with the shadow
        {"a move", [&] { badge->setPosition({45, 40}); }, 30000},
        {"a turn", [&] { badge->setTransform(kit::LayerTransform::makeRotation(0.3)); }, 30000},
        {"hidden", [&] { badge->setHidden(true); }, 30000},
        {"shown", [&] { badge->setHidden(false); }, 30000},
        {"a superlayer's opacity", [&] { plate->setOpacity(0.5); }, 40000},
        {"a superlayer moved", [&] { plate->setPosition({60, 60}); }, 60000},
        {"a clipped sublayer", [&] { inner->setBackgroundColor(Color::red()); }, 20000},
        {"the clip's corners", [&] { clipper->setCornerRadius(30); }, 20000},
        {"sublayers reordered", [&] { root->insertSublayer(ring, 0); }, 120000},
        {"a layer removed", [&] { badge->removeFromSuperlayer(); }, 40000},
        {"a layer added", [&] { clipper->addSublayer(box({5, 5, 10, 10}, Color::blue())); }, 16000},
        {"a small layer added to a large one",
         [&] { root->addSublayer(box({185, 100, 10, 10}, Color::blue())); }, 1000},
        {"a small layer's colour",
         [&] { clipper->sublayers().back()->setBackgroundColor(Color::red()); }, 1000},
        {"a path beyond its bounds", [&] { ring->setLineWidth(12); }, 30000},
        {"a mask",
         [&] {
             auto mask = box({0, 0, 30, 60}, Color::black());
             clipper->setMask(mask);
         },
         40000},
        // Changes of parts: only the part is drawn again, not the layer's whole box.
        {"a part of a drawing",
         [&] {
             spotY = 40;
             sketch->setNeedsDisplayInRect({9, 10, 8, 38});
         },
         2500},
        {"a stroke's end, from the whole path", [&] { ring->setStrokeEnd(0.6); }, 30000},
        {"the stroke's end moved on", [&] { ring->setStrokeEnd(0.63); }, 8000},
        {"the stroke's start moved", [&] { ring->setStrokeStart(0.05); }, 8000},
        {"a painted line", [&] { paint->strokeLine({5, 5}, {20, 12}); }, 3000},
        {"lines painted into a mask",
         [&] {
             scratch->strokeLine({5, 5}, {20, 5});
             scratch->strokeLine({20, 5}, {20, 20});
         },
         4000},
        {"a dot painted", [&] { paint->strokeLine({30, 10}, {30, 10}); }, 1500},
        {"a square dot painted",
         [&] {
             paint->setLineCap(CAIRO_LINE_CAP_SQUARE);
             paint->strokeLine({38, 20}, {38, 20});
         },
         1500},
        {"many lines in one frame",
         [&] {
             for (int i = 0; i < 30; ++i) paint->strokeLine({2.0 + i, 30}, {3.0 + i, 40.0 - i % 7});
         },
         12000},
    };
    drawFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const std::vector<Rect> damaged = drawFrame();
        EXPECT_FALSE(damaged.empty());
        EXPECT_LE(area(damaged), c.mostPixels);
        EXPECT_EQ(pixelsOffAWholeFrame(), 0);
    }
}

// Damaged in the frames while it moves and in the first frame after it ended, then no more.
TEST_F(DamageTest, AnAnimatedLayerDamagesItsPlacesWhileItMovesAndOnceAfter) {
    drawFrame();
    kit::BasicAnimation slide("position.x");
    slide.setFromValue(50.0);
    slide.setToValue(150.0);
    slide.setDuration(1);
    badge->addAnimation(slide, "slide");
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        advance(0.25);
        const std::vector<Rect> damaged = drawFrame();
        if (i <= 3) {
            EXPECT_FALSE(damaged.empty());
        } else {
            EXPECT_TRUE(damaged.empty());  // ended in the frame before
        }
        EXPECT_EQ(pixelsOffAWholeFrame(), 0);
    }
}

// A stroke growing round a ring damages, frame by frame, only the places around its end.
TEST_F(DamageTest, AGrowingStrokeDamagesOnlyAroundItsEnd) {
    kit::BasicAnimation grow("strokeEnd");
    grow.setFromValue(0.1);
    grow.setToValue(0.9);
    grow.setDuration(1);
    ring->addAnimation(grow, "grow");
    drawFrame();  // the animation added: the ring's whole box
    for (int i = 1; i <= 21; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        advance(0.05);
        const std::vector<Rect> damaged = drawFrame();
        if (i < 20) {
            EXPECT_LE(area(damaged), 8000);
        }  // at its end the animation goes: all of it
        EXPECT_EQ(pixelsOffAWholeFrame(), 0);
    }
}

// The shadow of a layer is made of what its sublayers draw: it changes with them.
TEST_F(DamageTest, ASublayerChangeDamagesTheShadowItCasts) {
    drawFrame();
    badge->setPosition({0, 0});  // half out of the plate: its shadow falls beside the plate
    const std::vector<Rect> damaged = drawFrame();
    // The plate's shadow below it (4 points down, blurred).
    EXPECT_TRUE(covers(damaged, Rect(2 * 20, 2 * 80, 2 * 60, 2 * 4)));
    EXPECT_EQ(pixelsOffAWholeFrame(), 0);
}

}  // namespace
