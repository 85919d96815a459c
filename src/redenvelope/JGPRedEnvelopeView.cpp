/*
 * Builds an envelope view with a button covering it, passes the button's taps on to the delegate,
 * and applies kind changes and upward steps on the main queue. Views are made through make, which
 * adds the button only once the view is held by a shared pointer. setGameType and move capture
 * weak pointers, so if the view is released before a queued block runs, that block does nothing.
 */
#include "redenvelope/JGPRedEnvelopeView.h"

#include "kit/foundation/runloop.h"
#include "kit/graphics/image.h"

std::shared_ptr<JGPRedEnvelopeView> JGPRedEnvelopeView::make(const kit::Rect& frame) {
    auto view = kit::make<JGPRedEnvelopeView>(frame);
    view->addButton();
    return view;
}

JGPRedEnvelopeView::JGPRedEnvelopeView(kit::MakeKey key, const kit::Rect& frame)
    : kit::View(key, frame),
      button_(kit::Button::make(kit::ButtonType::Custom, {{0, 0}, frame.size})) {}

void JGPRedEnvelopeView::addButton() {
    // Weak because the view owns the button and the button owns this closure; a strong capture
    // would keep both alive for good.
    std::weak_ptr<JGPRedEnvelopeView> weakSelf = sharedAs<JGPRedEnvelopeView>();
    button_->addTarget(kit::ControlEvent::TouchUpInside,
                       [weakSelf](kit::Control& sender, kit::ControlEvent) {
                           if (auto self = weakSelf.lock()) {
                               self->clickButton(static_cast<kit::Button*>(&sender));
                           }
                       });
    addSubview(button_);
}

JGPRedEnvelopeView::~JGPRedEnvelopeView() = default;

const char* JGPRedEnvelopeView::imageNameForGameType(int gameType) {
    switch (gameType) {
        case JGPRedEnvelopeGameTypeSingleEnvelope:
            return "yellow_bag";
        case JGPRedEnvelopeGameTypeDoubleEnvelope:
            return "red_bg";
        case JGPRedEnvelopeGameTypeSingleBomb:
            return "bomb_yellow";
        default:
            return "bomb_red";
    }
}

void JGPRedEnvelopeView::setGameType(int gameType) {
    gameType_ = gameType;
    std::weak_ptr<JGPRedEnvelopeView> weakSelf = sharedAs<JGPRedEnvelopeView>();
    kit::dispatch::main().async([weakSelf, gameType] {
        if (auto self = weakSelf.lock()) {
            self->button_->setImage(kit::Image::named(imageNameForGameType(gameType)),
                                    kit::ControlState::Normal);
        }
    });
}

void JGPRedEnvelopeView::move(long step) {
    // Only the first step of a batch queues the move; later ones join it.
    if (pendingStep_.fetch_add(step, std::memory_order_acq_rel) != 0) return;
    std::weak_ptr<JGPRedEnvelopeView> weakSelf = sharedAs<JGPRedEnvelopeView>();
    kit::dispatch::main().async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Example: move(2) queues the block and a later move(3) only adds to the count, so the
        // block takes 5, lifts the centre by 5 points and leaves the count at 0 for the next
        // batch.
        const long points = self->pendingStep_.exchange(0, std::memory_order_acq_rel);
        kit::Point center = self->center();
        center.y -= points;
        self->setCenter(center);
    });
}

void JGPRedEnvelopeView::clickButton(kit::Button* sender) {
    if (auto target = delegate()) target->clickRedEnvelope(sender);
}
