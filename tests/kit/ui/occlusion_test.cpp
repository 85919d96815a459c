// Occlusion culling: what opaque layers drawn later cover wholly is not drawn, what they cover in
// part or not at all is, and the frame is the one drawn with nothing culled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kit/graphics/context.h"
#include "kit/graphics/text.h"
#include "kit/graphics/text.h"
#include "kit/ui/image_view.h"
#include "kit/ui/layer.h"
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

constexpr double kScale = 2;
constexpr int kWidth = 400, kHeight = 300;  // 200 × 150 points

using layertest::box;

kit::ImagePtr picture(const Color& colour) {
    kit::ImageContext ctx({20, 20}, false, 2);
    ctx.fillRect({0, 0, 20, 20}, colour);
    ctx.fillRect({5, 5, 10, 10}, Color::rgba(0.1, 0.7, 0.2, colour.a));
    return ctx.image();
}

// A white root holding `under` (a bordered layer with a drawing of its own, which counts the times
// it is drawn on the frame) and whatever a case puts above it.
class OcclusionTest : public pgtest::VirtualTimeTest {
  public:
    void SetUp() override {
        pgtest::VirtualTimeTest::SetUp();
        views.clear();
        drawn = 0;
        root = box({0, 0, 200, 150}, Color::white());
        under = box({40, 30, 60, 40}, Color::rgba(0.9, 0.2, 0.1, 1));
        under->setBorderWidth(2);
        under->setBorderColor(Color::rgba(0, 0, 0.5, 1));
        under->setDrawHandler([this](cairo_t* cr, const Rect& b) {
            if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) ++drawn;
            cairo_rectangle(cr, b.x() + 10, b.y() + 10, 20, 10);
            cairo_set_source_rgb(cr, 0.2, 0.3, 0.9);
            cairo_fill(cr);
        });
        root->addSublayer(under);
    }
    void TearDown() override {
        kit::setOcclusionCulling(true);
        pgtest::VirtualTimeTest::TearDown();
    }

    // The frame drawn as a host draws its windows, over a green frame, with or without culling,
    // at a scale and a time (now unless given).
    cairo_surface_t* frame(bool culling, double scale = kScale, double time = -1) {
        kit::setOcclusionCulling(culling);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
        kit::renderLayersInSuperlayer(cr, {root}, time < 0 ? now() : time, Color::clear());
        cairo_destroy(cr);
        cairo_surface_flush(s);
        kit::setOcclusionCulling(true);
        return s;
    }
    // The largest difference of a channel between the two frames (0-255), over rows y0 to y1.
    static int mostApart(cairo_surface_t* a, cairo_surface_t* b, int y0 = 0, int y1 = kHeight) {
        int most = 0;
        for (int y = y0; y < y1; ++y) {
            const auto* pa = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                               y * cairo_image_surface_get_stride(a));
            const auto* pb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                               y * cairo_image_surface_get_stride(b));
            for (int x = 0; x < kWidth; ++x)
                for (int shift = 0; shift < 32; shift += 8)
                    most = std::max(most, std::abs(int((pa[x] >> shift) & 255) -
                                                   int((pb[x] >> shift) & 255)));
        }
        return most;
    }
    static uint32_t pixelAt(cairo_surface_t* s, int x, int y) {
        return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                 y * cairo_image_surface_get_stride(s))[x];
    }

    using pgtest::VirtualTimeTest::advance;

    LayerPtr root, under;
    std::vector<kit::ViewPtr> views;
    int drawn = 0;
};

struct Case {
    const char* name;
    std::function<void(OcclusionTest&)> build;
    bool underDrawn;
};

TEST_F(OcclusionTest, CoveredLayersAreSkippedAndTheFrameIsTheSame) {
    const Color opaque = Color::rgba(0.3, 0.5, 0.7, 1);
    auto over = [](OcclusionTest& t, const Rect& frame, const Color& colour) {
        LayerPtr l = box(frame, colour);
        t.root->addSublayer(l);
        return l;
    };
    const Case cases[] = {
        {"nothing above", [](OcclusionTest&) {}, true},
        {"an opaque background over it all",
         [&](OcclusionTest& t) { over(t, {30, 20, 90, 60}, opaque); }, false},
        {"an opaque background over part of it",
         [&](OcclusionTest& t) { over(t, {30, 20, 50, 60}, opaque); }, true},
        {"two opaque backgrounds over a half each",
         [&](OcclusionTest& t) {
             over(t, {30, 20, 40, 60}, opaque);
             over(t, {70, 20, 50, 60}, opaque);
         },
         false},
        {"all but a fraction of a pixel along its edges",
         [&](OcclusionTest& t) { over(t, {40.2, 30.2, 59.6, 39.6}, opaque); }, true},
        {"a translucent background",
         [&](OcclusionTest& t) { over(t, {30, 20, 90, 60}, Color::rgba(0.3, 0.5, 0.7, 0.99)); },
         true},
        {"a translucent layer",
         [&](OcclusionTest& t) { over(t, {30, 20, 90, 60}, opaque)->setOpacity(0.9); }, true},
        {"a hidden layer",
         [&](OcclusionTest& t) { over(t, {30, 20, 90, 60}, opaque)->setHidden(true); }, true},
        {"a turned layer",
         [&](OcclusionTest& t) {
             over(t, {20, 0, 120, 110}, opaque)->setAffineTransform(AffineTransform::rotation(0.1));
         },
         true},
        {"a layer with a mask",
         [&](OcclusionTest& t) {
             over(t, {30, 20, 90, 60}, opaque)->setMask(box({0, 0, 90, 60}, Color::white()));
         },
         true},
        {"a layer clipped by its superlayer",
         [&](OcclusionTest& t) {
             LayerPtr clip = over(t, {30, 20, 50, 60}, Color::clear());
             clip->setMasksToBounds(true);
             clip->addSublayer(box({0, 0, 90, 60}, opaque));
         },
         true},
        {"a layer inside a superlayer with opacity",
         [&](OcclusionTest& t) {
             LayerPtr group = over(t, {30, 20, 90, 60}, Color::clear());
             group->setOpacity(0.5);
             group->addSublayer(box({0, 0, 90, 60}, opaque));
         },
         true},
        {"an opaque layer beneath it",
         [&](OcclusionTest& t) { t.root->insertSublayer(box({30, 20, 90, 60}, opaque), 0); },
         true},
        {"its own opaque sublayer over its bounds",
         [&](OcclusionTest& t) { t.under->addSublayer(box({-1, -1, 62, 42}, opaque)); }, false},
        {"round corners far from it",
         [&](OcclusionTest& t) { over(t, {10, 0, 150, 100}, opaque)->setCornerRadius(20); },
         false},
        {"round corners over its corners",
         [&](OcclusionTest& t) { over(t, {38, 28, 64, 44}, opaque)->setCornerRadius(12); }, true},
        {"an opaque contents picture",
         [&](OcclusionTest& t) {
             over(t, {30, 20, 90, 60}, Color::clear())->setContents(picture(Color::red()));
         },
         false},
        {"a translucent contents picture",
         [&](OcclusionTest& t) {
             over(t, {30, 20, 90, 60}, Color::clear())
                 ->setContents(picture(Color::rgba(1, 0, 0, 0.9)));
         },
         true},
        {"an image view with an opaque picture",
         [&](OcclusionTest& t) {
             auto view = kit::ImageView::make(picture(Color::red()));
             view->setFrame({30, 20, 90, 60});
             t.views.push_back(view);
             t.root->addSublayer(view->layer());
         },
         false},
        {"an image view fitting an opaque picture, its sides bare",
         [&](OcclusionTest& t) {
             auto view = kit::ImageView::make(picture(Color::red()));
             view->setFrame({30, 20, 90, 60});
             view->setContentMode(kit::ContentMode::ScaleAspectFit);
             t.views.push_back(view);
             t.root->addSublayer(view->layer());
         },
         true},
        {"an image view with a translucent picture",
         [&](OcclusionTest& t) {
             auto view = kit::ImageView::make(picture(Color::rgba(1, 0, 0, 0.5)));
             view->setFrame({30, 20, 90, 60});
             t.views.push_back(view);
             t.root->addSublayer(view->layer());
         },
         true},
        {"inside round corners, its sibling over it: the corners' edge pixels show both",
         [&](OcclusionTest& t) {
             LayerPtr cup = box({40, 30, 60, 40}, Color::clear());
             cup->setMasksToBounds(true);
             cup->setCornerRadius(15);
             t.root->addSublayer(cup);
             t.under->setFrame({0, 0, 60, 40});
             cup->addSublayer(t.under);
             cup->addSublayer(box({0, 0, 60, 40}, opaque));
         },
         true},
        {"a shadow beneath its own opaque body and the layers above",
         [&](OcclusionTest& t) {
             LayerPtr plate = over(t, {30, 20, 90, 60}, opaque);
             plate->setCornerRadius(30);
             plate->setShadowOpacity(0.6);
             plate->setShadowRadius(4);
             plate->setShadowOffset({0, 3});
             over(t, {50, 30, 40, 40}, opaque)->setCornerRadius(20);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {  // a fresh scene
            TearDown();
            SetUp();
        }
        c.build(*this);
        cairo_surface_t* whole = frame(false);
        drawn = 0;
        cairo_surface_t* culled = frame(true);
        EXPECT_EQ(drawn > 0, c.underDrawn);
        // Cairo rounds an antialiased edge cut by a clip a unit or two apart.
        EXPECT_LE(mostApart(culled, whole), 6);
        cairo_surface_destroy(culled);
        cairo_surface_destroy(whole);
    }
}

// A shape whose stroke animates is drawn anew at every frame; what covers its path but not all
// its stroke's reach (a square cap, a miter join) does not hide it.
TEST_F(OcclusionTest, AnAnimatedStrokeShowsWhereItReachesPastWhatCoversItsPath) {
    struct Shape {
        const char* name;
        Rect frame;
        kit::Path path;  // across the frame
        cairo_line_cap_t cap;
        Rect cover;  // over the frame and all but a little of the stroke
    };
    kit::Path line;
    line.moveTo({0, 5});
    line.lineTo({80, 5});
    kit::Path corner;
    corner.moveTo({0, 40});
    corner.lineTo({20, 0});
    corner.lineTo({40, 40});
    const Shape shapes[] = {
        {"a square cap", {60, 105, 80, 10}, line, CAIRO_LINE_CAP_SQUARE, {56, 100, 94, 20}},
        {"a sharp miter join", {60, 90, 40, 40}, corner, CAIRO_LINE_CAP_BUTT, {45, 78, 70, 63}},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        TearDown();
        SetUp();
        auto shape = kit::ShapeLayer::make();
        shape->setFrame(s.frame);
        shape->setPath(s.path);
        shape->setFillColor(Color::clear());
        shape->setStrokeColor(Color::rgba(0.8, 0.1, 0.6, 1));
        shape->setLineWidth(14);
        shape->setLineCap(s.cap);
        kit::BasicAnimation grow("strokeEnd");
        grow.setFromValue(0.0);
        grow.setToValue(1.0);
        grow.setDuration(10);
        shape->addAnimation(grow, "grow");
        root->addSublayer(shape);
        root->addSublayer(box(s.cover, Color::rgba(0.3, 0.5, 0.7, 1)));
        clock().advance(9);
        cairo_surface_t* whole = frame(false);
        cairo_surface_t* culled = frame(true);
        EXPECT_LE(mostApart(culled, whole), 6);
        cairo_surface_destroy(culled);
        cairo_surface_destroy(whole);
    }
}

// The background goes only where no opaque layer will be: a layer claiming an opaque area that it
// does not draw shows the frame's old pixels there.
TEST_F(OcclusionTest, TheBackgroundGoesOnlyWhereNoOpaqueLayerCovers) {
    root->setBackgroundColor(Color::clear());
    LayerPtr claims = Layer::make();
    claims->setFrame({0, 0, 100, 150});
    claims->setOpaqueAreaHandler([](const Rect& bounds) { return bounds; });
    root->addSublayer(claims);
    cairo_surface_t* culled = frame(true);
    EXPECT_EQ(pixelAt(culled, 10, 290), 0xff00ff00u);  // beneath the claim: the old green
    EXPECT_EQ(pixelAt(culled, 390, 290), 0u);          // elsewhere: the background
    cairo_surface_t* whole = frame(false);
    EXPECT_EQ(pixelAt(whole, 10, 290), 0u);
    cairo_surface_destroy(culled);
    cairo_surface_destroy(whole);
}

// A shadow made of a layer's sublayers is cast by the ink they draw, groups of their own included
// (a fading or masked sublayer, a drawing that paints a group): the layers and their shadow show
// as they are, and what they cover is culled only where they are drawn opaque.
TEST_F(OcclusionTest, AShadowMadeOfSublayersShowsThemAndTheirShadow) {
    // The card's sublayers lie in rows 10-60 (points) and its shadow, well below, in rows 80-130.
    struct Card {
        LayerPtr card, back, front;
    };
    auto fading = [] {
        kit::BasicAnimation fade("opacity");
        fade.setFromValue(1.0);
        fade.setToValue(0.0);
        fade.setDuration(1);
        return fade;
    };
    auto paintsAGroup = [](cairo_t* cr, const Rect& b) {
        cairo_push_group(cr);
        cairo_rectangle(cr, b.x(), b.y(), 70, 50);
        cairo_set_source_rgb(cr, 0.1, 0.6, 0.3);
        cairo_fill(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
    };
    const Color opaque = Color::rgba(0.3, 0.5, 0.7, 1);
    struct ShadowCase {
        const char* name;
        std::function<void(OcclusionTest&, Card&)> build;
    };
    const ShadowCase cases[] = {
        {"opaque sublayers", [](OcclusionTest&, Card&) {}},
        {"a fading sublayer", [&](OcclusionTest&, Card& c) { c.front->addAnimation(fading(), "f"); }},
        {"a translucent sublayer",
         [](OcclusionTest&, Card& c) { c.front->setBackgroundColor(Color::rgba(0, 0, 1, 0.5)); }},
        {"an opaque sublayer covering another",
         [](OcclusionTest&, Card& c) { c.front->setFrame(c.back->frame()); }},
        {"the shadowed layer fading",
         [&](OcclusionTest&, Card& c) { c.card->addAnimation(fading(), "f"); }},
        {"the shadowed layer opaque, a sublayer fading",
         [&](OcclusionTest&, Card& c) {
             c.card->setBackgroundColor(opaque);
             c.front->addAnimation(fading(), "f");
         }},
        {"a mask on the shadowed layer",
         [](OcclusionTest&, Card& c) { c.card->setMask(box({0, 0, 60, 50}, Color::white())); }},
        {"a mask on a sublayer",
         [](OcclusionTest&, Card& c) { c.front->setMask(box({0, 0, 20, 20}, Color::white())); }},
        {"the shadowed layer inside a group with opacity",
         [](OcclusionTest& t, Card& c) {
             LayerPtr group = box({0, 0, 200, 150}, Color::clear());
             group->setOpacity(0.5);
             c.card->removeFromSuperlayer();
             group->addSublayer(c.card);
             t.root->addSublayer(group);
         }},
        {"a sublayer whose drawing paints a group",
         [&](OcclusionTest&, Card& c) { c.front->setDrawHandler(paintsAGroup); }},
        {"no sublayers, a drawing that paints a group",
         [&](OcclusionTest&, Card& c) {
             c.back->removeFromSuperlayer();
             c.front->removeFromSuperlayer();
             c.card->setDrawHandler(paintsAGroup);
         }},
    };
    for (const ShadowCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {  // a fresh scene
            TearDown();
            SetUp();
        }
        Card card{box({20, 10, 160, 60}, Color::clear()), box({0, 0, 70, 50}, opaque),
                  box({10, 10, 60, 40}, Color::rgba(0.8, 0.1, 0.1, 1))};
        card.card->setShadowOpacity(1);
        card.card->setShadowRadius(2);
        card.card->setShadowOffset({0, 70});
        card.card->addSublayer(card.back);
        card.card->addSublayer(card.front);
        root->addSublayer(card.card);
        c.build(*this, card);
        advance(0.5);
        cairo_surface_t* whole = frame(false);
        cairo_surface_t* culled = frame(true);
        card.card->setShadowOpacity(0);
        cairo_surface_t* unshadowed = frame(false);
        EXPECT_LE(mostApart(culled, whole), 6);
        // Above the shadow, the layers as they are without one; below them, their shadow.
        EXPECT_LE(mostApart(culled, unshadowed, 0, 144), 2);
        EXPECT_GT(mostApart(culled, unshadowed, 200, 220), 40);
        cairo_surface_destroy(unshadowed);
        cairo_surface_destroy(culled);
        cairo_surface_destroy(whole);
    }
}

// A layer that slides while nothing else of its tree changes is drawn once into a bitmap and
// copied from it in the frames after; every frame is the one drawn directly, the frame right
// after a change within the tree included.
// A card for the kept-bitmap tests: a rounded layer holding a badge with a shadow and `under`,
// which counts the frames that compose the card again.
LayerPtr keptCard(OcclusionTest& t, const Rect& frame, LayerPtr* badgeOut) {
    LayerPtr card = box(frame, Color::rgba(0.2, 0.4, 0.8, 1));
    card->setCornerRadius(8);
    LayerPtr badge = box({10, 10, 40, 20}, Color::rgba(1, 1, 1, 0.6));
    badge->setShadowOpacity(0.5);
    card->addSublayer(badge);
    t.under->removeFromSuperlayer();
    card->addSublayer(t.under);
    t.root->addSublayer(card);
    *badgeOut = badge;
    return card;
}

struct KeptStep {
    const char* name;
    std::function<void()> change;
    bool composed;  // whether the frames after the change compose the card again
};

KeptStep fading(const LayerPtr& badge) {
    return {"a sublayer fading",
            [badge] {
                kit::BasicAnimation fade("opacity");
                fade.setFromValue(1.0);
                fade.setToValue(0.0);
                fade.setDuration(0.5);
                badge->addAnimation(fade, "fade");
            },
            true};
}

// Each step after two frames with nothing changed (the second keeps the card): the two frames
// after the change are those drawn directly, and the card is composed again only after a change.
void expectKeptSteps(OcclusionTest& t, const std::vector<KeptStep>& steps) {
    for (const KeptStep& step : steps) {
        SCOPED_TRACE(step.name);
        t.advance(0.01);
        cairo_surface_destroy(t.frame(true));
        t.advance(0.01);
        cairo_surface_destroy(t.frame(true));
        step.change();
        t.drawn = 0;
        t.advance(0.01);
        cairo_surface_t* first = t.frame(true);
        cairo_surface_t* second = t.frame(true);
        cairo_surface_t* whole = t.frame(false);
        EXPECT_LE(OcclusionTest::mostApart(first, whole), 2);
        EXPECT_LE(OcclusionTest::mostApart(second, whole), 2);
        cairo_surface_destroy(first);
        cairo_surface_destroy(second);
        EXPECT_EQ(t.drawn > 1, step.composed);  // the frame drawn whole composes it once
        // The frame drawn whole leaves the kept bitmap to the frames after it.
        const int drawnBefore = t.drawn;
        cairo_surface_t* third = t.frame(true);
        EXPECT_LE(OcclusionTest::mostApart(third, whole), 2);
        if (!step.composed) {
            EXPECT_EQ(t.drawn, drawnBefore);
        }
        cairo_surface_destroy(third);
        cairo_surface_destroy(whole);
    }
}

TEST_F(OcclusionTest, ASlidingLayerKeptAsOneBitmapShowsEveryChange) {
    LayerPtr badge;
    LayerPtr card = keptCard(*this, {20, 20, 100, 80}, &badge);
    kit::BasicAnimation slide("position.x");
    slide.setFromValue(70.0);
    slide.setToValue(130.0);
    slide.setDuration(1);
    card->addAnimation(slide, "slide");

    expectKeptSteps(*this, {
        {"still", [] {}, false},
        {"a sublayer recoloured", [&] { badge->setBackgroundColor(Color::red()); }, true},
        {"a sublayer at half opacity", [&] { badge->setOpacity(0.5); }, true},
        {"a sublayer added", [&] { card->addSublayer(box({60, 50, 10, 10}, Color::black())); },
         true},
        {"a shadow made of a sublayer's own sublayers",
         [&] { badge->addSublayer(box({5, 5, 10, 10}, Color::black())); }, true},
        fading(badge),
        {"the card turned", [&] { card->setTransform(kit::LayerTransform::makeRotation(0.1)); },
         true},
    });
}

// A layer starting to slide is drawn into its bitmap at its first frame, which is the frame
// drawn directly, and copied from it in the frames after. A frame drawn whole (a host checking
// its frames) leaves the bitmap to the frames after it.
TEST_F(OcclusionTest, ALayerStartingToSlideIsKeptFromItsFirstFrame) {
    LayerPtr badge;
    LayerPtr card = keptCard(*this, {20, 20, 100, 80}, &badge);
    int composed = 0;  // on any target, recordings included
    LayerPtr counted = box({60, 10, 30, 20}, Color::clear());
    counted->setDrawHandler([&](cairo_t* cr, const Rect& b) {
        ++composed;
        cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
        cairo_set_source_rgb(cr, 0.8, 0.6, 0.1);
        cairo_fill(cr);
    });
    card->addSublayer(counted);
    // A frame at rest drawn as a host draws it, then the card starts to slide.
    auto startSliding = [&] {
        card->removeAnimation("slide");
        cairo_surface_destroy(frame(true));
        kit::BasicAnimation slide("position.x");
        slide.setFromValue(70.0);
        slide.setToValue(130.0);
        slide.setDuration(1);
        card->addAnimation(slide, "slide");
    };
    // Frames a little apart, and whether each composed the card.
    std::vector<cairo_surface_t*> frames;
    auto slidingFrames = [&](int count) {
        std::vector<bool> composing;
        for (int i = 0; i < count; ++i) {
            advance(0.01);
            composed = 0;
            frames.push_back(frame(true));
            composing.push_back(composed > 0);
        }
        return composing;
    };
    auto expectLikeWhole = [&] {
        cairo_surface_t* whole = frame(false);
        EXPECT_LE(mostApart(frames.back(), whole), 2);
        cairo_surface_destroy(whole);
        for (cairo_surface_t* f : frames) cairo_surface_destroy(f);
        frames.clear();
    };

    startSliding();
    EXPECT_EQ(slidingFrames(1), std::vector<bool>{true});
    expectLikeWhole();  // the first frame

    startSliding();
    EXPECT_EQ(slidingFrames(3), (std::vector<bool>{true, false, false}));
    expectLikeWhole();

    // Right after a frame drawn whole: still copied from the bitmap.
    EXPECT_EQ(slidingFrames(3), (std::vector<bool>{false, false, false}));
    expectLikeWhole();
}

// A kept bitmap holds all that the tree draws, however far from the sliding layer's bounds its
// sublayers, shadows and drawings reach, and its texts and edges fall on the pixels they fall on
// when drawn directly. What an opaque layer outside the tree covers when it is made shows once
// the tree has slid from under it.
TEST_F(OcclusionTest, AKeptBitmapHoldsAllItsTreeDraws) {
    struct Reach {
        const char* name;
        std::function<void(const LayerPtr& card)> build;
    };
    auto drawing = [](const Rect& frame, std::function<void(cairo_t*, const Rect&)> draw) {
        LayerPtr l = box(frame, Color::clear());
        l->setDrawHandler(std::move(draw));
        return l;
    };
    const Reach reaches[] = {
        {"a sublayer reaching out on every side",
         [](const LayerPtr& card) {
             card->addSublayer(box({-15, -12, 130, 104}, Color::rgba(0, 0, 0, 0.3)));
         }},
        {"a shadow cast past its bounds",
         [](const LayerPtr& card) {
             card->setShadowOpacity(0.8);
             card->setShadowRadius(4);
             card->setShadowOffset({6, 9});
         }},
        {"a drawing inking beyond its layer",
         [&](const LayerPtr& card) {
             card->addSublayer(drawing({70, 50, 10, 10}, [](cairo_t* cr, const Rect&) {
                 cairo_rectangle(cr, 5, 5, 40, 30);
                 cairo_set_source_rgb(cr, 0.9, 0.1, 0.6);
                 cairo_fill(cr);
             }));
         }},
        {"a turned sublayer whose corners reach out",
         [](const LayerPtr& card) {
             LayerPtr turned = box({40, 20, 40, 40}, Color::rgba(0.1, 0.6, 0.2, 1));
             turned->setTransform(kit::LayerTransform::makeRotation(0.5));
             card->addSublayer(turned);
         }},
        {"a sublayer reaching out, clipped by the card",
         [](const LayerPtr& card) {
             card->setMasksToBounds(true);
             card->addSublayer(box({80, 60, 60, 60}, Color::rgba(0.9, 0.8, 0.1, 1)));
         }},
        {"a shadow made of sublayers reaching out",
         [](const LayerPtr& card) {
             LayerPtr holder = box({50, 40, 30, 30}, Color::clear());
             holder->addSublayer(box({20, 20, 30, 20}, Color::rgba(0.3, 0.3, 0.9, 1)));
             holder->setShadowOpacity(0.7);
             holder->setShadowRadius(3);
             card->addSublayer(holder);
         }},
        {"a text at a fraction of a pixel",
         [&](const LayerPtr& card) {
             card->addSublayer(drawing({10.25, 50.75, 80, 20}, [](cairo_t* cr, const Rect& b) {
                 kit::TextStyle style;
                 style.font = kit::Font::systemFont(13);
                 style.alignment = kit::TextAlignment::Center;
                 kit::drawText(cr, "开始玩 Play", b, style);
             }));
         }},
    };
    for (const Reach& reach : reaches) {
        for (double scale : {1.0, 2.0, 3.0}) {
            SCOPED_TRACE(std::string(reach.name) + " at " + std::to_string(scale));
            TearDown();  // a fresh scene
            SetUp();
            LayerPtr badge;
            LayerPtr card = keptCard(*this, {20.25, 20, 100, 80}, &badge);
            reach.build(card);
            cairo_surface_destroy(frame(true, scale));  // at rest, as a host draws it
            kit::BasicAnimation slide("position.x");
            slide.setFromValue(70.25);
            slide.setToValue(90.0);
            slide.setDuration(1);
            card->addAnimation(slide, "slide");
            root->addSublayer(box({15, 15, 30, 90}, Color::rgba(0.5, 0.5, 0.5, 1)));  // above
            advance(0.013);
            // Made at the first frame, copied at the second and after the card moved on; each
            // against the whole frame drawn directly.
            const double start = now();
            cairo_surface_t* made = frame(true, scale);
            cairo_surface_t* copied = frame(true, scale);
            advance(0.3);
            cairo_surface_t* moved = frame(true, scale);
            cairo_surface_t* whole = frame(false, scale, start);
            cairo_surface_t* movedWhole = frame(false, scale);
            EXPECT_LE(mostApart(made, whole), 2);
            EXPECT_LE(mostApart(copied, whole), 2);
            EXPECT_LE(mostApart(moved, movedWhole), 2);
            for (cairo_surface_t* f : {made, copied, moved, whole, movedWhole})
                cairo_surface_destroy(f);
        }
    }
}

// A sliding layer whose bitmap is opaque everywhere is copied over what lies beneath it rather
// than blended; a bitmap with one translucent pixel (a translucent background, a sublayer reaching
// out, an edge between pixels) is blended, inside a translucent superlayer too.
TEST_F(OcclusionTest, ASlidingOpaqueLayerIsCopiedOnlyWhileEveryPixelOfItIsOpaque) {
    LayerPtr badge;
    LayerPtr card = keptCard(*this, {20, 20, 100, 80}, &badge);
    card->setCornerRadius(0);
    badge->setShadowOpacity(0);
    kit::BasicAnimation slide("position.x");
    slide.setFromValue(70.0);
    slide.setToValue(130.0);
    slide.setDuration(1);
    card->addAnimation(slide, "slide");

    LayerPtr reaching = box({-10, 30, 30, 10}, Color::rgba(0, 0, 0, 0.4));
    expectKeptSteps(*this, {
        {"still", [] {}, false},
        {"its background translucent",
         [&] { card->setBackgroundColor(Color::rgba(0.2, 0.4, 0.8, 0.5)); }, true},
        {"opaque again", [&] { card->setBackgroundColor(Color::rgba(0.2, 0.4, 0.8, 1)); },
         true},
        {"a translucent sublayer reaching out", [&] { card->addSublayer(reaching); }, true},
        {"that sublayer gone", [&] { reaching->removeFromSuperlayer(); }, true},
        {"its superlayer at half opacity", [&] { root->setOpacity(0.5); }, false},
        {"its superlayer opaque again", [&] { root->setOpacity(1); }, false},
        {"its edges between pixels", [&] { card->setBounds({0, 0, 100.3, 80.3}); }, true},
    });
}

// A rasterized tree whose bitmap is mostly empty (two pictures at opposite corners) is painted
// only where it holds ink; the frames are those drawn directly.
TEST_F(OcclusionTest, ARasterizedTreeWithEmptyPartsShowsTheSame) {
    LayerPtr group = box({30.5, 20.25, 140, 100}, Color::clear());
    group->setShouldRasterize(true);
    group->addSublayer(box({0, 0, 40, 30}, Color::rgba(0.9, 0.3, 0.2, 0.8)));
    group->addSublayer(box({100, 70, 40, 30}, Color::rgba(0.2, 0.3, 0.9, 1)));
    root->addSublayer(group);
    // Direct, kept, from the kept bitmap; then with nothing culled.
    cairo_surface_t* frames[] = {frame(true), frame(true), frame(true)};
    cairo_surface_t* whole = frame(false);
    for (cairo_surface_t* f : frames) {
        EXPECT_LE(mostApart(f, whole), 2);
        cairo_surface_destroy(f);
    }
    cairo_surface_destroy(whole);
}

// A layer asking to be rasterized, at rest at a fraction of a pixel beside a layer that moves.
TEST_F(OcclusionTest, ARasterizedLayerKeptAsOneBitmapShowsEveryChange) {
    LayerPtr badge;
    LayerPtr card = keptCard(*this, {20.3, 20.7, 100, 80}, &badge);
    card->setShouldRasterize(true);
    LayerPtr moving = box({130, 40, 20, 20}, Color::rgba(0.1, 0.8, 0.3, 1));
    root->addSublayer(moving);
    kit::BasicAnimation swing("position.y");
    swing.setFromValue(40.0);
    swing.setToValue(120.0);
    swing.setDuration(10);
    moving->addAnimation(swing, "swing");

    expectKeptSteps(*this, {
        {"still", [] {}, false},
        {"a sublayer recoloured", [&] { badge->setBackgroundColor(Color::red()); }, true},
        {"moved by a fraction of a pixel",
         [&] { card->setPosition({card->position().x + 0.2, card->position().y}); }, true},
        {"its superlayer moved by a fraction of a pixel",
         [&] { root->setPosition({root->position().x, root->position().y + 0.3}); }, true},
        {"a sublayer added", [&] { card->addSublayer(box({60, 50, 10, 10}, Color::black())); },
         true},
        {"asking no more", [&] { card->setShouldRasterize(false); }, true},
        {"asking again", [&] { card->setShouldRasterize(true); }, true},
        {"still again", [] {}, false},
        fading(badge),
    });
}

// A picture under a round lid drawn later is not painted where the lid covers every pixel of its
// ink: the lid counts as the disc it is, not as the staircase of boxes that holds its area. A lid
// that claims to be opaque but is not shows where the picture was left out; an honest lid shows
// the frame drawn whole.
TEST_F(OcclusionTest, APictureWhollyUnderARoundLidIsNotPainted) {
    struct LidCase {
        const char* name;
        double inset;     // of the picture's disc within its square, in points
        Rect lid;         // the lid's frame (the picture's is 40, 30, 61, 61)
        double radius;    // of the lid's corners
        bool lidInGroup;  // the lid within a half transparent superlayer
        bool lidBelow;    // the lid drawn before the picture
        bool hidden;
    };
    const Rect at{40, 30, 61, 61};
    const LidCase cases[] = {
        {"a round picture within a round lid", 2, at, 30.5, false, false, true},
        {"a round picture as large as the lid", 0, at, 30.5, false, false, false},
        {"the lid moved half off the picture", 2, {70, 30, 61, 61}, 30.5, false, false, false},
        {"a square lid", 0, at, 0, false, false, true},
        {"the lid's superlayer half transparent", 2, at, 30.5, true, false, false},
        {"the lid below the picture", 2, at, 30.5, false, true, false},
    };
    under->removeFromSuperlayer();
    for (const LidCase& t : cases) {
        SCOPED_TRACE(t.name);
        kit::ImageContext disc({60, 60}, false, 2);
        disc.fillPath(kit::Path::ellipse(Rect(0, 0, 60, 60).inset(t.inset, t.inset)),
                      Color::rgba(0.9, 0.1, 0.1, 1));
        const kit::ImagePtr image = disc.image();
        // Drawn at 61 points from 60: resampled, and kept from its second frame on.
        LayerPtr picture = box(at, Color::clear());
        picture->setDrawHandler([image](cairo_t* cr, const Rect& b) { image->drawInRect(cr, b); });
        for (const bool honest : {true, false}) {
            SCOPED_TRACE(honest ? "an opaque lid" : "a lid claiming to be opaque");
            LayerPtr lid = box(t.lid, Color::clear());
            lid->setMasksToBounds(true);
            lid->setCornerRadius(t.radius);
            LayerPtr cover = box({0, 0, t.lid.width(), t.lid.height()}, Color::clear());
            const Color colour = Color::rgba(0.1, 0.2, 0.8, honest ? 1 : 0.3);
            cover->setDrawHandler([colour](cairo_t* cr, const Rect& b) {
                colour.setSource(cr);
                cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
                cairo_fill(cr);
            });
            cover->setOpaqueAreaHandler([](const Rect& b) { return b; });
            lid->addSublayer(cover);
            LayerPtr top = lid;
            if (t.lidInGroup) {
                top = box({0, 0, 200, 150}, Color::clear());
                top->setOpacity(0.5);
                top->addSublayer(lid);
            }
            root->addSublayer(t.lidBelow ? top : picture);
            root->addSublayer(t.lidBelow ? picture : top);
            cairo_surface_destroy(frame(true));  // the picture's first drawing: not kept yet
            cairo_surface_t* culled = frame(true);
            cairo_surface_t* whole = frame(false);
            if (honest)
                EXPECT_LE(mostApart(culled, whole), 2);
            else
                EXPECT_EQ(mostApart(culled, whole) > 40, t.hidden);
            cairo_surface_destroy(culled);
            cairo_surface_destroy(whole);
            top->removeFromSuperlayer();
            picture->removeFromSuperlayer();
        }
    }
}

// A shape's opaque disc hides what lies wholly beneath it, with the band of an opaque stroke
// drawn all round it; any other shape over the same place hides nothing. `under` (60 × 40 points
// centred on 70, 50) reaches 36.1 points from its centre, 37.4 with its antialiased edge.
TEST_F(OcclusionTest, WhatAnOpaqueDiscCoversIsNotDrawn) {
    const Color white = Color::white(), veiled = Color::rgba(1, 1, 1, 0.9);
    auto circle = [](double radius, double sweep = 2 * M_PI) {
        return kit::Path::arc({60, 60}, radius, -M_PI / 2, -M_PI / 2 + sweep, true);
    };
    kit::Path diamond;  // its corners on a circle of 45 points
    diamond.moveTo({60, 15});
    diamond.lineTo({105, 60});
    diamond.lineTo({60, 105});
    diamond.lineTo({15, 60});
    diamond.closePath();
    struct DiscCase {
        const char* name;
        kit::Path path;
        Color fill, stroke;
        double lineWidth, strokeEnd;
        bool underDrawn;
    };
    const DiscCase cases[] = {
        {"an opaque disc", circle(44), white, Color::clear(), 0, 1, false},
        {"an ellipse of the same size", kit::Path::ellipse({16, 16, 88, 88}), white,
         Color::clear(), 0, 1, false},
        {"a small disc within a full opaque ring", circle(34), white, white, 20, 1, false},
        {"the same ring half drawn", circle(34), white, white, 20, 0.5, true},
        {"the same ring translucent", circle(34), white, veiled, 20, 1, true},
        {"a translucent disc", circle(44), veiled, Color::clear(), 0, 1, true},
        {"a full ring round a translucent disc", circle(34), veiled, white, 20, 1, true},
        {"half a disc", circle(44, M_PI), white, Color::clear(), 0, 1, true},
        {"a diamond within the circle", diamond, white, Color::clear(), 0, 1, true},
        {"a disc too small", circle(35), white, Color::clear(), 0, 1, true},
    };
    for (const DiscCase& t : cases) {
        SCOPED_TRACE(t.name);
        auto shape = kit::ShapeLayer::make();
        shape->setFrame({10, -10, 120, 120});
        shape->setPath(t.path);
        shape->setFillColor(t.fill);
        shape->setStrokeColor(t.stroke);
        shape->setLineWidth(t.lineWidth);
        shape->setStrokeEnd(t.strokeEnd);
        root->addSublayer(shape);
        for (const double scale : {1.0, kScale}) {
            cairo_surface_t* whole = frame(false, scale);
            drawn = 0;
            cairo_surface_t* culled = frame(true, scale);
            EXPECT_EQ(drawn > 0, t.underDrawn) << "at scale " << scale;
            EXPECT_LE(mostApart(culled, whole), 2) << "at scale " << scale;
            cairo_surface_destroy(culled);
            cairo_surface_destroy(whole);
        }
        shape->removeFromSuperlayer();
    }
}

// A shadowed card holding a text slides out across the frame's edge: the frames drawn from its
// kept bitmap are those drawn directly, where the frame's edge cuts the text too.
TEST_F(OcclusionTest, ASlidingShadowedCardWithTextCutByTheFrameShowsTheSame) {
    LayerPtr card = box({100, 40, 120, 60}, Color::rgba(1, 0.98, 0.94, 1));
    card->setShadowOpacity(0.4);
    card->setShadowOffset({1, 1});
    card->setShadowRadius(2);
    LayerPtr label = box({20, 19.5, 90, 22}, Color::clear());
    label->setDrawHandler([](cairo_t* cr, const Rect& b) {
        kit::TextStyle style;
        style.font = kit::Font::systemFont(15);
        style.color = Color::rgba(0.2, 0.2, 0.2, 1);
        kit::drawText(cr, "骰子记录 Dice", b, style, kit::VerticalAlignment::Center);
    });
    card->addSublayer(label);
    root->addSublayer(card);
    root->setMasksToBounds(true);
    // At every quarter of a device pixel down, the text slides out across the frame's right edge
    // a few device pixels a frame.
    for (int quarter = 0; quarter < 4; ++quarter) {
        label->setFrame({20, 19.5 + 0.125 * quarter, 90, 22});
        kit::BasicAnimation slide("position.x");
        slide.setFromValue(200.0);
        slide.setToValue(230.0);
        slide.setDuration(1);
        card->addAnimation(slide, "slide");
        for (int i = 0; i < 25; ++i) {
            SCOPED_TRACE(std::to_string(quarter) + " " + std::to_string(i));
            advance(0.04);
            cairo_surface_t* culled = frame(true);
            cairo_surface_t* whole = frame(false);
            EXPECT_LE(mostApart(culled, whole), 2);
            cairo_surface_destroy(culled);
            cairo_surface_destroy(whole);
        }
    }
}

}  // namespace
