#include "dice/JGPDiceRecordViewController.h"

#include "dice/JGPDiceRecordManager.h"
#include "dice/JGPDiceRecordTableViewCell.h"
#include "kit/graphics/image.h"
#include "kit/ui/animation.h"
#include "kit/ui/gesture.h"
#include "kit/ui/image_view.h"
#include "ui/Addition.h"

namespace {

constexpr double kTrashSlideDuration = 0.6;
constexpr double kBallFadeDuration = 0.4;
constexpr double kBallDropDuration = 2.0;
constexpr double kWiggleAngle = 0.2;
constexpr double kWiggleDuration = 0.1;
constexpr const char* kWiggleKey = "wiggleAnimation";
constexpr double kClearButtonSize = 40;

kit::ImageViewPtr paperHeader(double width) {
    auto header = kit::ImageView::make(kit::Image::named("paper_repeat_bg"));
    header->setFrame({0, 0, width, JGPDiceRecordViewController::kHeaderHeight});
    return header;
}

}  // namespace

std::shared_ptr<JGPDiceRecordViewController> JGPDiceRecordViewController::make() {
    return kit::make<JGPDiceRecordViewController>();
}

JGPDiceRecordViewController::JGPDiceRecordViewController(kit::MakeKey key)
    : kit::ViewController(key, std::string("JGPDiceRecordViewController")) {
    registerJGPDiceRecordViewControllerNib();
    registerJGPDiceRecordTableViewCellNib();
}

JGPDiceRecordViewController::~JGPDiceRecordViewController() = default;

kit::ViewPtr JGPDiceRecordViewController::viewWithTag(int tag) {
    kit::ViewPtr root = viewIfLoaded();
    return root ? root->viewWithTag(tag) : nullptr;
}

void JGPDiceRecordViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    auto table = recordTableView();
    if (!table) return;
    table->setSeparatorStyle(shouldHideSeprator_ ? kit::TableViewCellSeparatorStyle::None
                                                 : kit::TableViewCellSeparatorStyle::SingleLine);
    table->setTableFooterView(kit::ImageView::make(kit::Image::named("paper_bottom_bg")));
    normalMode();

    std::weak_ptr<JGPDiceRecordViewController> weakSelf =
        sharedAs<JGPDiceRecordViewController>();
    table->addGestureRecognizer(kit::make<kit::LongPressGestureRecognizer>(
        [weakSelf](kit::LongPressGestureRecognizer& recognizer) {
            if (auto strip = weakSelf.lock()) strip->actionClearMode(recognizer);
        }));

    clearButton_ = kit::Button::make(kit::ButtonType::Custom);
    clearButton_->setImage(kit::Image::named("delete_history"), kit::ControlState::Normal);
    placeClearButton();
    clearButton_->addTarget(kit::ControlEvent::TouchUpInside,
                            [weakSelf](kit::Control& sender, kit::ControlEvent) {
                                if (auto strip = weakSelf.lock()) strip->actionClear(&sender);
                            });
    clearButton_->setHidden(true);
    view()->insertSubviewAbove(clearButton_, table);
    // Records given before the view loaded.
    table->reloadData();
}

void JGPDiceRecordViewController::viewDidLayoutSubviews() {
    kit::ViewController::viewDidLayoutSubviews();
    placeClearButton();
}

void JGPDiceRecordViewController::placeClearButton() {
    auto table = recordTableView();
    if (!table || !clearButton_) return;
    clearButton_->setFrame({table->frame().width() - 45, table->frame().minY() - 20,
                            kClearButtonSize, kClearButtonSize});
}

void JGPDiceRecordViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    if (!clearButton_) return;
    const kit::Rect f = clearButton_->frame();
    clearButton_->setFrame({f.minX(),
                            scrollView.frame().minY() - 20 - scrollView.contentOffset().y -
                                scrollView.contentInset().top,
                            f.width(), f.height()});
}

void JGPDiceRecordViewController::setShouldHideSeprator(bool hide) {
    shouldHideSeprator_ = hide;
    if (auto table = recordTableView()) {
        table->setSeparatorStyle(hide ? kit::TableViewCellSeparatorStyle::None
                                      : kit::TableViewCellSeparatorStyle::SingleLine);
    }
}

void JGPDiceRecordViewController::setIsClearMode(bool on) {
    isClearMode_ = on;
    if (auto listener = delegate()) listener->diceRecordViewController(*this, on);
}

// ---- What the screens call ----

void JGPDiceRecordViewController::applyRowInsets() {
    setInsets({-kHeaderHeight, 0, kRowHeight * double(recordInfoList_.size()), 0});
}

void JGPDiceRecordViewController::setInsets(const kit::EdgeInsets& insets) {
    auto table = recordTableView();
    if (!table) return;
    table->setContentInset(insets);
    // The list shows from its top.
    table->setContentOffset({0, -insets.top});
}

void JGPDiceRecordViewController::displayOneRecord(
    const std::shared_ptr<JGPDiceRecordInfo>& record) {
    if (!record) return;
    recordInfoList_ = {record};
    auto table = recordTableView();
    if (!table) return;  // shown when the view loads
    applyRowInsets();
    table->reloadData();
}

void JGPDiceRecordViewController::displayRecordList(
    std::vector<std::shared_ptr<JGPDiceRecordInfo>> list) {
    recordInfoList_ = std::move(list);
    if (auto table = recordTableView()) table->reloadData();
}

void JGPDiceRecordViewController::clearAllRecord() {
    const size_t rows = recordInfoList_.size();
    recordInfoList_.clear();
    auto table = recordTableView();
    if (!table) return;
    std::vector<kit::IndexPath> paths;
    for (size_t row = 0; row < rows; ++row) paths.push_back(kit::IndexPath::forRow(long(row), 0));
    table->deleteRowsAtIndexPaths(paths, kit::TableViewRowAnimation::Top);
}

void JGPDiceRecordViewController::clearHistoryRecord() {
    recordInfoList_.clear();
    JGPDiceRecordManager::sharedInstance()->clearRecord();
}

// ---- Modes ----

void JGPDiceRecordViewController::normalMode() {
    auto table = recordTableView();
    if (!table) return;
    table->setTableHeaderView(paperHeader(table->bounds().width()));
    applyRowInsets();
    // Clear mode switched scrolling off; normal mode gives it back.
    table->setScrollEnabled(true);
    if (clearButton_) {
        clearButton_->layer()->removeAllAnimations();
        clearButton_->setHidden(true);
    }
    setIsClearMode(false);
}

void JGPDiceRecordViewController::clearMode() {
    auto table = recordTableView();
    if (!table) return;
    table->setTableHeaderView(kit::ImageView::make(kit::Image::named("history_bg_line")));
    setInsets({});
    if (clearButton_) clearButton_->setHidden(false);
    table->setScrollEnabled(false);

    moveConstraints(kTrashOut, kTrashTopOut);
    view()->layoutIfNeeded();
    setTrashHidden(false);
    kit::View::animate(kTrashSlideDuration, [this] {
        moveConstraints(kTrashIn, kTrashTopIn);
        view()->layoutIfNeeded();
    });
    enableEditing();
}

void JGPDiceRecordViewController::enableEditing() {
    if (!clearButton_) return;
    kit::BasicAnimation wiggle("transform");
    wiggle.setToValue(kit::LayerTransform::makeRotation(kWiggleAngle));
    wiggle.setAutoreverses(true);
    wiggle.setDuration(kWiggleDuration);
    wiggle.setRepeatCount(kit::kRepeatForever);
    clearButton_->layer()->addAnimation(wiggle, kWiggleKey);
}

void JGPDiceRecordViewController::actionClearMode(kit::GestureRecognizer& recognizer) {
    if (!allowTrash_ || recognizer.state() != kit::GestureRecognizerState::Began) return;
    setIsClearMode(!isClearMode_);
    if (isClearMode_) {
        clearMode();
    } else {
        normalMode();
    }
}

void JGPDiceRecordViewController::cancelClear() {
    setIsClearMode(false);
    std::weak_ptr<JGPDiceRecordViewController> weakSelf =
        sharedAs<JGPDiceRecordViewController>();
    kit::View::animate(
        kTrashSlideDuration,
        [this] {
            moveConstraints(kTrashOut, kTrashTopOut);
            view()->layoutIfNeeded();
        },
        [weakSelf](bool) {
            auto strip = weakSelf.lock();
            if (!strip) return;
            strip->setTrashHidden(true);
            strip->normalMode();
        });
}

void JGPDiceRecordViewController::actionClear(kit::Control*) {
    hideTableView();
}

void JGPDiceRecordViewController::hideTableView() {
    auto table = recordTableView();
    kit::ViewPtr ball = viewWithTag(kBallTag);
    if (!table || !ball || !clearButton_) return;
    ball->setAlpha(0);
    ball->setHidden(false);
    clearHistoryRecord();
    table->setTableHeaderView(paperHeader(table->bounds().width()));
    setInsets({-kHeaderHeight, 0, table->bounds().height() - 66, 0});
    table->reloadData();

    std::weak_ptr<JGPDiceRecordViewController> weakSelf =
        sharedAs<JGPDiceRecordViewController>();
    kit::ButtonPtr button = clearButton_;
    kit::View::animate(
        kBallFadeDuration,
        [ball, button] {
            ball->setAlpha(1);
            button->setAlpha(0);
        },
        [weakSelf](bool) {
            auto strip = weakSelf.lock();
            if (!strip) return;
            // The ball drops into the bin with a spring.
            kit::View::animateWithSpring(
                kBallDropDuration, 0, 0.25, 7.0, kit::AnimationOptions::None,
                [strip] {
                    if (auto c = strip->ballY()) c->setConstant(kBallInTrash);
                    strip->view()->layoutIfNeeded();
                },
                [weakSelf](bool) {
                    auto strip = weakSelf.lock();
                    if (!strip) return;
                    if (auto ball = strip->viewWithTag(kBallTag)) ball->setHidden(true);
                    kit::View::animate(
                        kTrashSlideDuration,
                        [strip] {
                            strip->moveConstraints(kTrashOut, kTrashTopOut);
                            strip->view()->layoutIfNeeded();
                        },
                        [weakSelf](bool) {
                            if (auto strip = weakSelf.lock()) strip->setTrashHidden(true);
                        });
                    if (auto c = strip->ballY()) c->setConstant(kBallParked);
                    strip->normalMode();
                    if (strip->clearButton_) strip->clearButton_->setAlpha(1);
                });
        });
}

void JGPDiceRecordViewController::moveConstraints(double trash, double trashTop) {
    if (auto c = trashY()) c->setConstant(trash);
    if (auto c = trashTopY()) c->setConstant(trashTop);
}

void JGPDiceRecordViewController::setTrashHidden(bool hidden) {
    for (int tag : {kTrashTag, kTrashTopTag}) {
        if (kit::ViewPtr bin = viewWithTag(tag)) bin->setHidden(hidden);
    }
}

// ---- The bounce ----

void JGPDiceRecordViewController::upDownAnimation() {
    count_ = 0;
    bounceStep();
}

void JGPDiceRecordViewController::bounceStep() {
    auto table = recordTableView();
    if (!table) return;
    const double y = count_ % 2 == 0 ? 144 : 150;
    std::weak_ptr<JGPDiceRecordViewController> weakSelf =
        sharedAs<JGPDiceRecordViewController>();
    kit::View::animate(
        kBounceStep, [table, y] { table->setContentOffset({0, y}); },
        [weakSelf](bool) {
            auto strip = weakSelf.lock();
            if (!strip) return;
            strip->count_ += 1;
            if (float(strip->count_) <= kBounceLastCount) strip->bounceStep();
        });
}

// ---- Table ----

long JGPDiceRecordViewController::tableViewNumberOfRowsInSection(kit::TableView&, long) {
    return long(recordInfoList_.size());
}

std::optional<double> JGPDiceRecordViewController::tableViewHeightForRowAtIndexPath(
    kit::TableView&, const kit::IndexPath&) {
    return kRowHeight;
}

kit::TableViewCellPtr JGPDiceRecordViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    auto cell = dequeOrCreateInTable<JGPDiceRecordTableViewCell>(table);
    if (path.row >= 0 && size_t(path.row) < recordInfoList_.size()) {
        cell->fillWithDiceRecordInfo(recordInfoList_[size_t(path.row)]);
    }
    return cell;
}
