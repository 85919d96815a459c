/*
 * Builds the dice game screen apart from its round logic and show. viewDidLoad lays down, in
 * order, the background, a white round plate ringing the cup, the cup (with the screen as its
 * delegate), the mode's button panel, the record strip, the camera pull-cord and the hidden music
 * bang; later subviews are later in the root's subview list. Four settings notifications are
 * observed through weak captures, and their tokens are kept in observers_ until the destructor
 * removes them. The pull-cord drops and lifts by animating its Top constraint, with cameraMoves_
 * deciding whether a lift may hide it. A pull or tap on the cord opens the screenshot share
 * screen.
 */
#include "dice/JGPMainPageViewController.h"

#include <cmath>

#include "app/AppDelegate.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/constraint.h"
#include "kit/ui/navigation_bar.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/screen.h"
#include "ui/FrameExtension.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutConstraint;

// Spring-animation lengths in seconds for the cord's drop, lift and return after a pull.
constexpr double kCameraDropDuration = 0.65;
constexpr double kCameraLiftDuration = 0.4;
constexpr double kCameraSpringBackDuration = 0.4;
constexpr double kMusicBangSize = 122;
constexpr double kBarButtonWidth = 50, kBarButtonHeight = 44;
// Strip heights and the pad cup's side, in points; recordStripHeight picks between the two strip
// heights.
constexpr double kRecordStripHeight = 90;
constexpr double kShortRecordStripHeight = 70;
constexpr double kPadCupSide = 480;

kit::Size screenSize() {
    return kit::Screen::main().bounds().size;
}

// The cup, at the top of the screen's view. On a pad a cup as wide as the screen less 100 points
// would push the button panel under it (its buttons a third of the width high) past the record
// strip and the screen's bottom edge: there the cup is smaller, centred, and the panel, its
// buttons and their labels end above the strip.
kit::Rect cupFrame(double w, double h) {
    // The 480-point-tall screen is checked first. On it, a 320-wide screen gives a 190-point cup
    // at (65, 10).
    if (h == 480) return {65, 10, w - 130, w - 130};
    if (kit::Screen::main().idiom() == kit::UserInterfaceIdiom::Pad) {
        // Pad example: 768 points wide gives x = (768 - 480) / 2 = 144.
        return {(w - kPadCupSide) / 2, 35, kPadCupSide, kPadCupSide};
    }
    // Other screens, for example 375 wide: a 275-point cup at (50, 35).
    return {50, 35, w - 100, w - 100};
}

// The strip at the bottom: 90 points high, which leaves its paper (a row and the torn edge under
// it, 62 points) room to bounce. On the two short phones that would cover the labels under the
// panel's buttons; there it is 70 points high, its paper and its bounce still whole.
double recordStripHeight() {
    const double h = screenSize().height;
    // Example: 568 tall gives 70, and 667 tall gives 90.
    return h == 480 || h == 568 ? kShortRecordStripHeight : kRecordStripHeight;
}

}  // namespace

std::shared_ptr<JGPMainPageViewController> JGPMainPageViewController::make() {
    return kit::make<JGPMainPageViewController>();
}

JGPMainPageViewController::JGPMainPageViewController(kit::MakeKey key)
    : JGPBaseViewController(key) {}

JGPMainPageViewController::~JGPMainPageViewController() {
    // Observers are removed and any show under way is ended, so its sound stops even though the
    // screen is going away.
    removeNotification();
    endBaoZiShow();
}

// ---- Lifecycle ----

void JGPMainPageViewController::viewDidLoad() {
    JGPBaseViewController::viewDidLoad();
    // Shows the navigation bar without animation.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);

    // Observers are added before the cup exists, which is why notificationForDiceNum checks for a
    // null cup.
    addNotification();
    addLeftNavBarItem();
    addRightNavBarItem();

    const kit::Size screen = screenSize();
    const double w = screen.width, h = screen.height;
    kit::ViewPtr root = view();
    bgImageView_ = kit::ImageView::make({0, 0, w, h});
    bgImageView_->setImage(kit::Image::named("light_bg"));
    root->addSubview(bgImageView_);

    const kit::Rect cup = cupFrame(w, h);
    // Ring width around the cup: 1 point on 480-tall screens, 4 elsewhere.
    const double ring = h == 480 ? 1 : 4;
    // The plate is the cup grown by the ring on every side. A 275-point cup gives a 283-point
    // plate, and a corner radius of 141.5 makes that square a circle.
    const kit::Rect plate{cup.minX() - ring, cup.minY() - ring, cup.width() + 2 * ring,
                          cup.height() + 2 * ring};
    plateView_ = kit::View::make(plate);
    plateView_->setBackgroundColor(kit::Color::white());
    const kit::LayerPtr& layer = plateView_->layer();
    layer->setCornerRadius(plate.width() / 2);
    layer->setShadowColor(kit::Color::black());
    layer->setShadowOpacity(0.6);
    layer->setShadowRadius(5);
    layer->setShadowOffset({0.01, 4});
    // Still while the ring fills round it: drawn from one bitmap with its shadow.
    layer->setShouldRasterize(true);
    root->addSubview(plateView_);

    // The cup shares the cup frame and sits over the plate, so only the ring of the plate shows
    // around it.
    circularProgressView_ = JGPCircularProgressView::make(cup);
    circularProgressView_->setDelegate(sharedAs<JGPMainPageViewController>());
    root->addSubview(circularProgressView_);

    // The panel is built for the current one-key and scratch settings before the other pieces are
    // added.
    choiceModel();
    addRecordView();
    addCamera();
    addMusicBang();
    setTitleViewType(kTitleViewTypeDice);
}

void JGPMainPageViewController::viewDidAppear(bool animated) {
    JGPBaseViewController::viewDidAppear(animated);
    // Being first responder is what lets shakes reach motionBegan; it is given up again in
    // viewWillDisappear.
    becomeFirstResponder();
}

void JGPMainPageViewController::viewWillDisappear(bool animated) {
    resignFirstResponder();
    JGPBaseViewController::viewWillDisappear(animated);
}

void JGPMainPageViewController::willMoveToParentViewController(
    const kit::ViewControllerPtr& parent) {
    JGPBaseViewController::willMoveToParentViewController(parent);
    // Covered by another screen the show goes on; popped, the screen closes and the show ends.
    if (!parent) endBaoZiShow();
}

// ---- Navigation bar ----

void JGPMainPageViewController::addLeftNavBarItem() {
    backButton_ = kit::Button::make(kit::ButtonType::Custom);
    // Sized through FrameExtension to 50 by 44 points before being wrapped as the bar's custom
    // view.
    FrameExtension::setWidth(*backButton_, kBarButtonWidth);
    FrameExtension::setHeight(*backButton_, kBarButtonHeight);
    backButton_->setImage(kit::Image::named("red_bag_back"), kit::ControlState::Normal);
    backButton_->setImage(kit::Image::named("red_bag_back_press"), kit::ControlState::Highlighted);
    // A weak capture, because the screen owns the button that owns this closure.
    std::weak_ptr<JGPMainPageViewController> weakSelf = sharedAs<JGPMainPageViewController>();
    backButton_->addTarget(kit::ControlEvent::TouchUpInside,
                           [weakSelf](kit::Control& sender, kit::ControlEvent) {
                               if (auto screen = weakSelf.lock()) screen->backClick(&sender);
                           });
    navigationItem()->setLeftBarButtonItem(kit::BarButtonItem::withCustomView(backButton_));
}

void JGPMainPageViewController::addRightNavBarItem() {
    settingButton_ = kit::Button::make(kit::ButtonType::Custom);
    FrameExtension::setWidth(*settingButton_, kBarButtonWidth);
    FrameExtension::setHeight(*settingButton_, kBarButtonHeight);
    settingButton_->setImage(kit::Image::named("wplrk_setting"), kit::ControlState::Normal);
    std::weak_ptr<JGPMainPageViewController> weakSelf = sharedAs<JGPMainPageViewController>();
    settingButton_->addTarget(kit::ControlEvent::TouchUpInside,
                              [weakSelf](kit::Control& sender, kit::ControlEvent) {
                                  if (auto screen = weakSelf.lock()) {
                                      screen->actionShowSetting(&sender);
                                  }
                              });
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(settingButton_));
}

void JGPMainPageViewController::backClick(kit::Control*) {
    // Pops without animation; leaving the stack ends any show through
    // willMoveToParentViewController.
    if (auto nav = navigationController()) nav->popViewController(false);
}

void JGPMainPageViewController::actionShowSetting(kit::Control*) {
    showSetting();
}

void JGPMainPageViewController::showSetting() {
    // Passes in the last settings controller and keeps whatever presentFrom returns.
    settingViewController_ =
        JGPSettingViewController::presentFrom(*this, settingViewController_, JGPSettingTypeDice);
}

// ---- Settings notifications ----

void JGPMainPageViewController::addNotification() {
    using Handler = void (JGPMainPageViewController::*)(const kit::Notification&);
    // Pairs each notification name with the member function that handles it, so the loop registers
    // exactly four observers.
    const std::pair<const char*, Handler> observed[] = {
        {JGPSettingViewController::kSoundDidChangeNotification,
         &JGPMainPageViewController::notificationForSound},
        {JGPSettingViewController::kOneKeyDidChangeNotification,
         &JGPMainPageViewController::notificationForOneKey},
        {JGPSettingViewController::kScratchDidChangeNotification,
         &JGPMainPageViewController::notificationForScratch},
        {JGPSettingViewController::kDiceNumDidChangeNotification,
         &JGPMainPageViewController::notificationForDiceNum},
    };
    std::weak_ptr<JGPMainPageViewController> weakSelf = sharedAs<JGPMainPageViewController>();
    for (const auto& entry : observed) {
        const Handler handler = entry.second;
        // A null object means notifications from any sender are delivered. The token is kept so
        // removeNotification can unregister it.
        observers_.push_back(kit::NotificationCenter::defaultCenter().addObserver(
            entry.first, nullptr, [weakSelf, handler](const kit::Notification& notification) {
                // Calls the member through its pointer only while the screen is still alive.
                if (auto screen = weakSelf.lock()) ((*screen).*handler)(notification);
            }));
    }
}

void JGPMainPageViewController::removeNotification() {
    // Clearing the list afterwards makes a second call do nothing.
    for (auto token : observers_) kit::NotificationCenter::defaultCenter().removeObserver(token);
    observers_.clear();
}

// The sound player reads the setting itself at every sound.
void JGPMainPageViewController::notificationForSound(const kit::Notification&) {}

void JGPMainPageViewController::notificationForOneKey(const kit::Notification&) {
    // The play mode depends on both the one-key and scratch settings, so either change rebuilds
    // the panel and cup.
    choiceModel();
}

void JGPMainPageViewController::notificationForScratch(const kit::Notification&) {
    choiceModel();
}

void JGPMainPageViewController::notificationForDiceNum(const kit::Notification& notification) {
    if (!circularProgressView_) return;
    // Reads the new count from the notification's user info and redraws the cup's dice straight
    // away.
    circularProgressView_->generateTheDice(
        notification.userInfo[JGPSettingViewController::kDiceNumKey].asInteger());
}

// ---- Controls ----

void JGPMainPageViewController::seeButtonView(bool show) {
    seeDice_ = false;
    kit::ViewPtr root = view();
    // Built lazily on the first call. The 70-point button at (5, 5) and the label at (5, 60)
    // overlap, so the label sits on the button's lower part.
    if (!seeButton_) {
        seeButton_ = kit::Button::make(kit::ButtonType::Custom, {5, 5, 70, 70});
        seeButton_->setImage(kit::Image::named("eye_close"), kit::ControlState::Normal);
        seeButton_->setImage(kit::Image::named("eye_open"), kit::ControlState::Highlighted);
        seeButton_->setHidden(true);
        std::weak_ptr<JGPMainPageViewController> weakSelf = sharedAs<JGPMainPageViewController>();
        seeButton_->addTarget(kit::ControlEvent::TouchDown,
                              [weakSelf](kit::Control&, kit::ControlEvent) {
                                  if (auto screen = weakSelf.lock()) screen->seeButtonDown();
                              });
        // Release inside or outside both end the peek, so sliding a finger off the button still
        // stops it.
        seeButton_->addTarget(kit::ControlEvent::TouchUpInside | kit::ControlEvent::TouchUpOutside,
                              [weakSelf](kit::Control&, kit::ControlEvent) {
                                  if (auto screen = weakSelf.lock()) screen->seeButtonUp();
                              });
        root->addSubview(seeButton_);

        seeLable_ = kit::Label::make({5, 60, 70, 29});
        seeLable_->setText(kTextPeek);
        seeLable_->setTextAlignment(kit::TextAlignment::Center);
        seeLable_->setFont(kit::Font::systemFont(12));
        seeLable_->setTextColor(kit::colorWithHexString("#AEAEAE"));
        seeLable_->setBackgroundColor(kit::Color::clear());
        seeLable_->setHidden(true);
        root->addSubview(seeLable_);
    }
    const int mode = playMode();
    if (circularProgressView_) {
        // The cup takes touches except in the two long-press-open modes.
        circularProgressView_->setUserInteractionEnabled(
            mode != JGPDicePlayModeLongPressOpenOneKeyShuffle &&
            mode != JGPDicePlayModeLongPressOpenShakeShuffle);
    }
    seeButton_->setUserInteractionEnabled(false);
    seeButton_->setHidden(!show);
    seeLable_->setHidden(!show);
}

void JGPMainPageViewController::hideCamera(bool hide) {
    if (!cameraImageView_) return;
    kit::ViewPtr root = view();
    kit::LayoutConstraintPtr top;
    // Finds the cord's Top constraint added in addCamera; without it the cord is left as it is.
    for (const auto& c : root->constraints()) {
        if (c->firstAttribute() == LayoutAttribute::Top && c->firstItem() == cameraImageView_) {
            top = c;
            break;
        }
    }
    if (!top) return;
    const double height = cameraImageView_->frame().height();
    kit::ImageViewPtr cord = cameraImageView_;
    // Each drop or lift takes a new number; the lift's completion compares against it.
    const uint64_t move = ++cameraMoves_;
    if (!hide) {
        // Drop: the cord starts fully above the top edge (a 106-point cord at -106). Layout is
        // forced so the spring starts from there.
        top->setConstant(-height);
        root->updateConstraintsIfNeeded();
        root->layoutIfNeeded();
        cord->setHidden(false);
        kit::View::animateWithSpring(kCameraDropDuration, 0, 0.5, 2.0,
                                     kit::AnimationOptions::CurveEaseOut,
                                     [root, top] {
                                         // At rest the top is at -35, so 106 - 35 = 71 points of
                                         // the cord show.
                                         top->setConstant(kCameraDroppedTop);
                                         root->layoutIfNeeded();
                                     });
        return;
    }
    // Lift: springs the top back to -height. The cord is hidden only in the completion, so it
    // stays visible while rising.
    kit::View::animateWithSpring(
        kCameraLiftDuration, 0, 0.5, 2.0, kit::AnimationOptions::CurveEaseOut,
        [root, top, height] {
            top->setConstant(-height);
            root->layoutIfNeeded();
        },
        [weakSelf = std::weak_ptr<JGPMainPageViewController>(sharedAs<JGPMainPageViewController>()),
         cord, move](bool) {
            // A drop that came during the lift keeps the cord shown.
            auto screen = weakSelf.lock();
            if (screen && screen->cameraMoves_ == move) cord->setHidden(true);
        });
}

kit::ImagePtr JGPMainPageViewController::imageWithUIView(kit::View& view) {
    return view.renderImage(0);
}

void JGPMainPageViewController::addRecordView() {
    diceRecordViewController_ = JGPDiceRecordViewController::make();
    diceRecordViewController_->setShouldHideSeprator(true);
    kit::ViewPtr root = view();
    kit::ViewPtr strip = diceRecordViewController_->view();
    // The strip is placed by constraints rather than its frame.
    strip->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(strip);
    // Bottom-pinned and centred at 80% of the width: a 375-point screen gives a 300-point strip,
    // 90 points high, or 70 on short phones.
    root->addConstraints({
        LayoutConstraint::make(strip, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom),
        LayoutConstraint::make(strip, LayoutAttribute::CenterX, root, LayoutAttribute::CenterX),
        LayoutConstraint::make(strip, LayoutAttribute::Width, root, LayoutAttribute::Width, 0.8),
        LayoutConstraint::make(strip, LayoutAttribute::Height, recordStripHeight()),
    });
    root->updateConstraintsIfNeeded();
    root->layoutIfNeeded();
}

void JGPMainPageViewController::addCamera() {
    kit::ViewPtr root = view();
    cameraImageView_ = kit::ImageView::make(kit::Image::named("camera"));
    cameraImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(cameraImageView_);
    // Right edge 10 points in from the root's right edge. The top starts 45 points above the
    // root's top, and hideCamera moves it from there.
    root->addConstraints({
        LayoutConstraint::make(cameraImageView_, LayoutAttribute::Right, root,
                               LayoutAttribute::Right, 1, -10),
        LayoutConstraint::make(cameraImageView_, LayoutAttribute::Top, root, LayoutAttribute::Top,
                               1, -45),
        LayoutConstraint::make(cameraImageView_, LayoutAttribute::Width, kCameraWidth),
        LayoutConstraint::make(cameraImageView_, LayoutAttribute::Height, kCameraHeight),
    });
    cameraImageView_->setUserInteractionEnabled(true);
    // Hidden until hideCamera(false) drops it in.
    cameraImageView_->setHidden(true);
    std::weak_ptr<JGPMainPageViewController> weakSelf = sharedAs<JGPMainPageViewController>();
    cameraImageView_->addGestureRecognizer(
        kit::make<kit::PanGestureRecognizer>([weakSelf](kit::PanGestureRecognizer& pan) {
            if (auto screen = weakSelf.lock()) screen->actionPanCamera(pan);
        }));
    cameraImageView_->addGestureRecognizer(
        kit::make<kit::TapGestureRecognizer>([weakSelf](kit::TapGestureRecognizer& tap) {
            if (auto screen = weakSelf.lock()) screen->actionTapCamera(tap);
        }));
}

void JGPMainPageViewController::actionTapCamera(kit::GestureRecognizer&) {
    showShareViewController();
}

void JGPMainPageViewController::actionPanCamera(kit::PanGestureRecognizer& pan) {
    kit::ViewPtr root = view();
    kit::ImageViewPtr cord = cameraImageView_;
    if (!cord) return;
    if (pan.state() == kit::GestureRecognizerState::Changed) {
        // Adds the drag since the last change to the cord's height. For example, 106 plus a
        // 30-point drag gives 136.
        const double candidate = cord->frame().height() + pan.translationInView(root).y;
        // Only heights from 106 up to, but not including, 200 are taken. Dragging up past the rest
        // height or down past the limit leaves the height unchanged.
        if (candidate >= kCameraHeight && candidate < kCameraMaxPull) {
            FrameExtension::setHeight(*cord, candidate);
            // Resetting the translation makes each Changed event report only the new movement.
            pan.setTranslation({0, 0}, root);
        }
    } else if (pan.state() == kit::GestureRecognizerState::Ended) {
        std::weak_ptr<JGPMainPageViewController> weakSelf = sharedAs<JGPMainPageViewController>();
        // On release the cord springs back to 106 points and then opens the share screen; other
        // end states do nothing.
        kit::View::animateWithSpring(
            kCameraSpringBackDuration, 0, 0.6, 2.0, kit::AnimationOptions::None,
            [cord] { FrameExtension::setHeight(*cord, kCameraHeight); },
            [weakSelf](bool) {
                if (auto screen = weakSelf.lock()) screen->showShareViewController();
            });
    }
}

void JGPMainPageViewController::showShareViewController() {
    // A second pull or tap while the share screen shows opens no second one.
    if (shareViewController_ && shareViewController_->isShown()) return;
    auto app = AppDelegate::current();
    // Without an app window there is nowhere to show the share screen, so nothing is created.
    if (!app || !app->window()) return;
    shareViewController_ = NPLShareScreenshotViewController::make();
    // The cord is hidden only while the picture is taken, so it does not appear in the screenshot.
    if (cameraImageView_) cameraImageView_->setHidden(true);
    kit::ImagePtr screenshot = imageWithUIView(*view());
    if (cameraImageView_) cameraImageView_->setHidden(false);
    shareViewController_->setScreenshot(screenshot);
    shareViewController_->showInView(app->window());
}

void JGPMainPageViewController::addMusicBang() {
    // Built only once, even if called again.
    if (musicBangImageView_) return;
    // Hung by a point 3 points from its left edge on its top edge, which sits on the view's top
    // edge 9.5 points left of the middle; at rest turned 45 degrees up and hidden.
    musicBangImageView_ = kit::ImageView::make(kit::Image::named("music_bang"));
    musicBangImageView_->setBounds({0, 0, kMusicBangSize, kMusicBangSize});
    // The anchor's x is 3 / 122 of the width, about 0.025. Because the anchor is set first, the
    // centre set next places that hanging point.
    musicBangImageView_->layer()->setAnchorPoint({3 / kMusicBangSize, 0});
    musicBangImageView_->setCenter({screenSize().width / 2 - 9.5, 0});
    // A rotation of -π/4, 45 degrees, is the resting turn the show starts from.
    musicBangImageView_->setLayerTransform(kit::LayerTransform::makeRotation(-M_PI / 4));
    musicBangImageView_->setHidden(true);
    view()->addSubview(musicBangImageView_);
}
