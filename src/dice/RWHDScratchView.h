// A scratch card: a surface picture (the cup's lid) over a hidden picture (the throw). A finger
// stroke wipes the surface away along its path, in a band of the stroke width with round ends and
// corners, painted at device pixels as the finger moves; the hidden picture shows through the band.
// When the strokes made since the last reset reach past the card's sixth lines in all four
// directions (top, left, bottom, right), the card opens: the hidden picture shows whole and the
// completion runs, once.
//
// Strokes: the card follows one finger at a time, the first that comes down; it draws a line from
// each location to the next and keeps every point in `path`. A lift or a cancelled touch ends the
// stroke (the delegate hears of it) and runs the open test on the box of all the points since the
// last reset (the points themselves, without the stroke's width). A straight line has a box with no
// width or height and never opens the card; a tap neither.
//
// An open card ignores touches until `reset`. `reset` also ends a stroke under way: later moves of
// that finger draw nothing and its lift tests nothing, so only new strokes can open the fresh card.
//
// Main thread only.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "kit/graphics/image.h"
#include "kit/graphics/path.h"
#include "kit/ui/image_view.h"
#include "kit/ui/layer.h"
#include "kit/ui/paint_layer.h"
#include "kit/ui/view.h"

class RWHDScratchView;

class RWHDScratchViewDelegate {
  public:
    virtual ~RWHDScratchViewDelegate() = default;
    // A finger came down on the closed card.
    virtual void scratchViewScratchBegin(RWHDScratchView&) {}
    // The stroke's finger was lifted or its touch cancelled; sent before the open test.
    virtual void scratchViewScratchEnd(RWHDScratchView&) {}
};

class RWHDScratchView : public kit::View {
  public:
    using Completion = std::function<void(const std::any& userInfo)>;

    // The stroke's width for a screen `screenWidth` points wide (30 on a 320-point screen).
    static double strokeWidthForScreenWidth(double screenWidth) { return screenWidth * 0.09375; }

    static std::shared_ptr<RWHDScratchView> make(const kit::Rect& frame);
    RWHDScratchView(kit::MakeKey key, const kit::Rect& frame);
    ~RWHDScratchView() override;

    std::shared_ptr<RWHDScratchViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<RWHDScratchViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The hidden picture, stretched over the card.
    const kit::ImagePtr& image() const { return image_; }
    void setImage(kit::ImagePtr image);
    // The surface picture (may be null).
    const kit::ImagePtr& surfaceImage() const { return surfaceImage_; }
    void setSurfaceImage(kit::ImagePtr image);
    const kit::ImageViewPtr& surfaceImageView() const { return surfaceImageView_; }

    bool isOpen() const { return open_; }
    void setOpen(bool open) { open_ = open; }

    // Runs when the open test passes, with `userInfo` (empty unless set).
    const Completion& completion() const { return completion_; }
    void setCompletion(Completion completion) { completion_ = std::move(completion); }
    const std::any& userInfo() const { return userInfo_; }
    void setUserInfo(std::any userInfo) { userInfo_ = std::move(userInfo); }

    // The layer of the hidden picture, above the surface view, and the painting of the strokes
    // that masks it (no mask once open).
    const kit::LayerPtr& imageLayer() const { return imageLayer_; }
    const kit::PaintLayerPtr& shapeLayer() const { return shapeLayer_; }
    // Every touch point since the last reset.
    const kit::Path& path() const { return path_; }
    // Whether a stroke is under way.
    bool isScratching() const { return strokeTouch_.has_value(); }

    // Closes the card and forgets the strokes (and a stroke under way); the pictures stay.
    void reset();
    // Opens the card without a stroke: the surface picture goes and the hidden picture shows whole.
    // Neither the delegate nor the completion hears of it.
    void open();

    void touchesBegan(const std::vector<kit::Touch>& touches) override;
    void touchesMoved(const std::vector<kit::Touch>& touches) override;
    void touchesEnded(const std::vector<kit::Touch>& touches) override;
    void touchesCancelled(const std::vector<kit::Touch>& touches) override;

  private:
    // The set-up that needs the card's own pointer; run once by make().
    void initWithFrame();
    // The touch of the stroke under way among `touches`, or null.
    const kit::Touch* strokeTouchIn(const std::vector<kit::Touch>& touches) const;
    void endStroke(const std::vector<kit::Touch>& touches);
    // Opens the card when the strokes' box holds the four test points.
    void openTest();

    std::weak_ptr<RWHDScratchViewDelegate> delegate_;
    kit::ImagePtr image_;
    kit::ImagePtr surfaceImage_;
    kit::ImageViewPtr surfaceImageView_;
    bool open_ = false;
    Completion completion_;
    std::any userInfo_;
    kit::LayerPtr imageLayer_;
    kit::PaintLayerPtr shapeLayer_;
    kit::Path path_;
    std::optional<int64_t> strokeTouch_;
};
