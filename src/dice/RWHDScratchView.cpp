#include "dice/RWHDScratchView.h"

#include "kit/ui/screen.h"

std::shared_ptr<RWHDScratchView> RWHDScratchView::make(const kit::Rect& frame) {
    auto card = kit::make<RWHDScratchView>(frame);
    card->initWithFrame();
    return card;
}

RWHDScratchView::RWHDScratchView(kit::MakeKey key, const kit::Rect& frame)
    : kit::View(key, frame) {}

void RWHDScratchView::initWithFrame() {
    setBackgroundColor(kit::Color::clear());
    const kit::Rect card = bounds();

    surfaceImageView_ = kit::ImageView::make(card);
    addSubview(surfaceImageView_);

    imageLayer_ = kit::Layer::make();
    imageLayer_->setFrame(card);
    layer()->addSublayer(imageLayer_);

    shapeLayer_ = kit::PaintLayer::make();
    shapeLayer_->setFrame(card);
    shapeLayer_->setLineWidth(strokeWidthForScreenWidth(kit::Screen::main().bounds().width()));
    shapeLayer_->setLineCap(CAIRO_LINE_CAP_ROUND);
    shapeLayer_->setLineJoin(CAIRO_LINE_JOIN_ROUND);
    shapeLayer_->setStrokeColor(kit::Color::blue());
    imageLayer_->setMask(shapeLayer_);
}

RWHDScratchView::~RWHDScratchView() = default;

void RWHDScratchView::setImage(kit::ImagePtr image) {
    image_ = std::move(image);
    imageLayer_->setContents(image_);
}

void RWHDScratchView::setSurfaceImage(kit::ImagePtr image) {
    surfaceImage_ = std::move(image);
    surfaceImageView_->setImage(surfaceImage_);
}

void RWHDScratchView::reset() {
    path_ = kit::Path();
    open_ = false;
    strokeTouch_.reset();
    shapeLayer_->clear();
    imageLayer_->setMask(shapeLayer_);
}

void RWHDScratchView::open() {
    setSurfaceImage(nullptr);
    open_ = true;
    imageLayer_->setMask(nullptr);
}

const kit::Touch* RWHDScratchView::strokeTouchIn(const std::vector<kit::Touch>& touches) const {
    if (!strokeTouch_) return nullptr;
    for (const kit::Touch& touch : touches) {
        if (touch.id == *strokeTouch_) return &touch;
    }
    return nullptr;
}

void RWHDScratchView::touchesBegan(const std::vector<kit::Touch>& touches) {
    kit::View::touchesBegan(touches);
    if (open_ || strokeTouch_ || touches.empty()) return;
    const kit::Touch& touch = touches.front();
    strokeTouch_ = touch.id;
    const auto keep = self();
    if (auto d = delegate()) d->scratchViewScratchBegin(*this);
    if (!strokeTouch_ || open_) return;  // the delegate reset or opened the card
    path_.moveTo(touch.locationInView(this));
}

void RWHDScratchView::touchesMoved(const std::vector<kit::Touch>& touches) {
    kit::View::touchesMoved(touches);
    if (open_) return;
    const kit::Touch* touch = strokeTouchIn(touches);
    if (!touch) return;
    const kit::Point from = path_.currentPoint();
    const kit::Point to = touch->locationInView(this);
    path_.lineTo(to);
    shapeLayer_->strokeLine(from, to);
}

void RWHDScratchView::touchesEnded(const std::vector<kit::Touch>& touches) {
    kit::View::touchesEnded(touches);
    endStroke(touches);
}

void RWHDScratchView::touchesCancelled(const std::vector<kit::Touch>& touches) {
    kit::View::touchesCancelled(touches);
    endStroke(touches);
}

void RWHDScratchView::endStroke(const std::vector<kit::Touch>& touches) {
    if (open_ || !strokeTouchIn(touches)) return;
    strokeTouch_.reset();
    const auto keep = self();
    if (auto d = delegate()) d->scratchViewScratchEnd(*this);
    if (open_) return;
    openTest();
}

void RWHDScratchView::openTest() {
    const kit::Rect box = path_.boundingBox();
    const double w = bounds().width(), h = bounds().height();
    const kit::Point tests[] = {
        {w / 2, h / 6}, {w / 6, h / 2}, {w / 2, h - h / 6}, {w - w / 6, h / 2}};
    for (const kit::Point& p : tests) {
        if (!box.contains(p)) return;
    }
    open_ = true;
    imageLayer_->setMask(nullptr);
    if (completion_) {
        const Completion completion = completion_;  // the call may replace it
        completion(userInfo_);
    }
}
