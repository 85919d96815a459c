// Temporary definitions so that the headers link while the implementations are written.
#include "kit/ui/application.h"
#include "kit/ui/gesture.h"
#include "kit/ui/screen.h"
#include "kit/ui/view.h"
#include "kit/ui/window.h"

namespace kit {

Responder::~Responder() = default;
bool Responder::becomeFirstResponder() {
    return false;
}
bool Responder::resignFirstResponder() {
    return true;
}
bool Responder::isFirstResponder() const {
    return false;
}
std::shared_ptr<Responder> Responder::firstResponder() {
    return nullptr;
}
void Responder::touchesBegan(const std::vector<Touch>&) {}
void Responder::touchesMoved(const std::vector<Touch>&) {}
void Responder::touchesEnded(const std::vector<Touch>&) {}
void Responder::touchesCancelled(const std::vector<Touch>&) {}
void Responder::motionBegan(EventSubtype) {}
void Responder::motionEnded(EventSubtype) {}
void Responder::motionCancelled(EventSubtype) {}

Point Touch::locationInView(const View*) const {
    return locationInWindow;
}
Point Touch::previousLocationInView(const View*) const {
    return previousLocationInWindow;
}

TimingFunction timingFunctionForCurve(AnimationCurve) {
    return TimingFunction::easeInEaseOut();
}

// The two-item form stores both items, both attributes, the multiplier and the constant exactly as
// passed, in a newly allocated shared constraint.
LayoutConstraintPtr LayoutConstraint::make(const std::shared_ptr<View>& item, LayoutAttribute a,
                                           const std::shared_ptr<View>& item2, LayoutAttribute a2,
                                           double m, double c) {
    return std::make_shared<LayoutConstraint>(item, a, item2, a2, m, c);
}
// The single-item form passes no second item, NotAnAttribute and a multiplier of 1, so only item,
// attribute and constant c carry meaning; for example, make(v, a, 100) stores multiplier 1 and
// constant 100.
LayoutConstraintPtr LayoutConstraint::make(const std::shared_ptr<View>& item, LayoutAttribute a,
                                           double c) {
    return make(item, a, nullptr, LayoutAttribute::NotAnAttribute, 1, c);
}
LayoutConstraint::LayoutConstraint(const std::shared_ptr<View>& item, LayoutAttribute a,
                                   const std::shared_ptr<View>& item2, LayoutAttribute a2, double m,
                                   double c)
    : first_(item),
      firstAttribute_(a),
      second_(item2),
      secondAttribute_(a2),
      multiplier_(m),
      constant_(c) {}
// This only stores the new constant; nothing here asks any view to lay out again.
void LayoutConstraint::setConstant(double c) {
    constant_ = c;
}

// Each view creates its own Layer, and every geometry, transform, opacity, hidden, colour,
// clipping and redisplay accessor below forwards straight to that layer. So reading a view
// property returns whatever the layer currently holds.
View::View(const Rect& frame) : layer_(Layer::make()) {
    layer_->setFrame(frame);
}
View::~View() = default;
Rect View::frame() const {
    return layer_->frame();
}
void View::setFrame(const Rect& f) {
    layer_->setFrame(f);
}
Rect View::bounds() const {
    return layer_->bounds();
}
void View::setBounds(const Rect& b) {
    layer_->setBounds(b);
}
// The view's center is the layer's position; for example, setCenter({100, 50}) sets the layer
// position to (100, 50).
Point View::center() const {
    return layer_->position();
}
void View::setCenter(Point c) {
    layer_->setPosition(c);
}
AffineTransform View::transform() const {
    return layer_->affineTransform();
}
void View::setTransform(const AffineTransform& t) {
    layer_->setAffineTransform(t);
}
// The full layer transform is kept apart from the affine transform above; each form uses the
// layer's matching accessor.
LayerTransform View::layerTransform() const {
    return layer_->transform();
}
void View::setLayerTransform(const LayerTransform& t) {
    layer_->setTransform(t);
}
double View::alpha() const {
    return layer_->opacity();
}
void View::setAlpha(double a) {
    layer_->setOpacity(a);
}
bool View::isHidden() const {
    return layer_->isHidden();
}
void View::setHidden(bool h) {
    layer_->setHidden(h);
}
Color View::backgroundColor() const {
    return layer_->backgroundColor();
}
void View::setBackgroundColor(const Color& c) {
    layer_->setBackgroundColor(c);
}
// clipsToBounds reads and writes the layer's masksToBounds flag.
bool View::clipsToBounds() const {
    return layer_->masksToBounds();
}
void View::setClipsToBounds(bool c) {
    layer_->setMasksToBounds(c);
}
void View::setNeedsDisplay() {
    layer_->setNeedsDisplay();
}
// No view is ever found by tag here: viewWithTag, window and nextResponder return null,
// isDescendantOfView is false, and the subview editing methods below leave their arguments
// untouched.
ViewPtr View::viewWithTag(int) {
    return nullptr;
}
std::shared_ptr<Window> View::window() const {
    return nullptr;
}
void View::addSubview(const ViewPtr&) {}
void View::insertSubview(const ViewPtr&, size_t) {}
void View::insertSubviewBelow(const ViewPtr&, const ViewPtr&) {}
void View::insertSubviewAbove(const ViewPtr&, const ViewPtr&) {}
void View::bringSubviewToFront(const ViewPtr&) {}
void View::sendSubviewToBack(const ViewPtr&) {}
void View::removeFromSuperview() {}
void View::removeAllSubviews() {}
bool View::isDescendantOfView(const View*) const {
    return false;
}
ResponderPtr View::nextResponder() const {
    return nullptr;
}
// This only raises the flag; layoutIfNeeded and layoutSubviews here neither read nor clear it.
void View::setNeedsLayout() {
    needsLayout_ = true;
}
void View::layoutIfNeeded() {}
void View::layoutSubviews() {}
// The proposed size is ignored and the current bounds size is returned; for example, bounds of
// 320x44 give 320x44 for any argument.
Size View::sizeThatFits(Size) const {
    return bounds().size;
}
void View::sizeToFit() {}
// Constraint methods drop their arguments; the autoresizing translation flag is the only
// constraint-related state stored.
void View::addConstraint(const LayoutConstraintPtr&) {}
void View::addConstraints(const std::vector<LayoutConstraintPtr>&) {}
void View::removeConstraint(const LayoutConstraintPtr&) {}
void View::setTranslatesAutoresizingMaskIntoConstraints(bool on) {
    translatesAutoresizing_ = on;
}
void View::updateConstraintsIfNeeded() {}
void View::draw(cairo_t*, const Rect&) {}
// Every conversion returns its input unchanged, as if all views shared one coordinate space;
// transformToRoot gives a default-constructed transform.
Point View::convertPointTo(Point p, const View*) const {
    return p;
}
Point View::convertPointFrom(Point p, const View*) const {
    return p;
}
Rect View::convertRectTo(const Rect& r, const View*) const {
    return r;
}
Rect View::convertRectFrom(const Rect& r, const View*) const {
    return r;
}
AffineTransform View::transformToRoot() const {
    return {};
}
// hitTest returns null for every point, while pointInside tests the point against the view's own
// bounds; for example, bounds (0, 0, 100, 50) contain (10, 10) but not (10, 60).
ViewPtr View::hitTest(Point) {
    return nullptr;
}
bool View::pointInside(Point p) const {
    return bounds().contains(p);
}
void View::addGestureRecognizer(const GestureRecognizerPtr&) {}
void View::removeGestureRecognizer(const GestureRecognizerPtr&) {}
ViewPtr View::snapshotViewAfterScreenUpdates(bool) {
    return nullptr;
}
ImagePtr View::renderImage(double) const {
    return nullptr;
}
// Every animate variant runs the animations block at once and ignores duration, delay, options,
// curve and spring values. The completion block is never called, and a null animations block is
// skipped.
void View::animate(double, double, AnimationOptions, AnimationCurve, const AnimationsBlock& a,
                   CompletionBlock) {
    if (a) a();
}
void View::animate(double, double, AnimationOptions, const AnimationsBlock& a, CompletionBlock) {
    if (a) a();
}
void View::animate(double, const AnimationsBlock& a, CompletionBlock) {
    if (a) a();
}
void View::animateWithSpring(double, double, double, double, AnimationOptions,
                             const AnimationsBlock& a, CompletionBlock) {
    if (a) a();
}
// The begin/commit animation calls store nothing, and areAnimationsEnabled reports true even after
// setAnimationsEnabled(false).
void View::beginAnimations(const std::string&) {}
void View::setAnimationDuration(double) {}
void View::setAnimationDelay(double) {}
void View::setAnimationCurve(AnimationCurve) {}
void View::setAnimationBeginsFromCurrentState(bool) {}
void View::setAnimationDelegate(const std::shared_ptr<ViewAnimationDelegate>&) {}
void View::setAnimationDidStopHandler(std::function<void(const std::string&, bool)>) {}
void View::commitAnimations() {}
void View::setAnimationsEnabled(bool) {}
bool View::areAnimationsEnabled() {
    return true;
}
// The block runs directly. isAnimating is always false, so callers that widen their area by the
// presentation layer during an animation, such as TableView::tileCells, take the plain path.
void View::performWithoutAnimation(const AnimationsBlock& a) {
    if (a) a();
}
bool View::isAnimating() {
    return false;
}
void View::animatableChange(const char*, const AnimValue&, const AnimValue&) {}

// One function-local static Screen is built on the first call and serves as the main screen.
// configure overwrites size, scale and idiom without checking them.
Screen& Screen::main() {
    static Screen screen;
    return screen;
}
void Screen::configure(Size size, double scale, UserInterfaceIdiom idiom) {
    size_ = size;
    scale_ = scale;
    idiom_ = idiom;
}
std::shared_ptr<View> Screen::snapshotViewAfterScreenUpdates(bool) {
    return nullptr;
}

WindowPtr Window::make() {
    return make(Screen::main().bounds());
}
WindowPtr Window::make(const Rect& frame) {
    return std::make_shared<Window>(frame);
}
Window::Window(const Rect& frame) : View(frame) {}
Window::~Window() = default;
void Window::setRootView(const ViewPtr&) {}
void Window::makeKeyAndVisible() {}
void Window::makeKeyWindow() {}
bool Window::isKeyWindow() const {
    return false;
}
// The window level is stored. setRootView, the key-window calls, nextResponder and render do
// nothing or return false or null.
void Window::setWindowLevel(double level) {
    windowLevel_ = level;
}
ResponderPtr Window::nextResponder() const {
    return nullptr;
}
ImagePtr Window::render(double) const {
    return nullptr;
}

Application::Application() = default;
// Both accessors return the one Application held by a function-local static shared_ptr, which is
// created on first use.
Application& Application::shared() {
    return *sharedPtr();
}
std::shared_ptr<Application> Application::sharedPtr() {
    static auto app = std::make_shared<Application>();
    return app;
}
void Application::setDelegate(std::shared_ptr<ApplicationDelegate> d) {
    delegate_ = std::move(d);
}
ResponderPtr Application::nextResponder() const {
    return nullptr;
}
// launch reports success for any options, while openURL below reports failure for any URL.
bool Application::launch(const LaunchOptions&) {
    return true;
}
void Application::setApplicationState(ApplicationState s) {
    state_ = s;
}
void Application::terminate() {}
bool Application::openURL(const std::string&, const std::string&, const Json&) {
    return false;
}
void Application::receiveRemoteNotification(const Json&) {}
// The caller receives a copy of the stored window list.
std::vector<std::shared_ptr<Window>> Application::windows() const {
    return windows_;
}
// Layout, rendering, touch routing, shake, cancellation and reset entry points do nothing.
void Application::layoutIfNeeded() {}
void Application::renderWindows(cairo_t*, double) const {}
void Application::handleTouch(int64_t, TouchPhase, Point) {}
void Application::cancelAllTouches() {}
void Application::sendShake() {}
void Application::cancelTouchesInView(const View&) {}
void Application::reset() {}

// addAction drops a null function, so a recognizer built without an action starts with an empty
// action list.
GestureRecognizer::GestureRecognizer(Action action) {
    addAction(std::move(action));
}
GestureRecognizer::~GestureRecognizer() = default;
void GestureRecognizer::addAction(Action a) {
    if (a) actions_.push_back(std::move(a));
}
void GestureRecognizer::setEnabled(bool e) {
    enabled_ = e;
}
// Each call appends, so passing the same recognizer twice lists it twice.
void GestureRecognizer::requireGestureRecognizerToFail(const GestureRecognizerPtr& o) {
    requiredToFail_.push_back(o);
}
// Both location queries return the default point whatever view is passed.
Point GestureRecognizer::locationInView(const View*) const {
    return {};
}
Point GestureRecognizer::locationOfTouch(size_t, const View*) const {
    return {};
}
void GestureRecognizer::touchesBegan(const std::vector<Touch>&) {}
void GestureRecognizer::touchesMoved(const std::vector<Touch>&) {}
void GestureRecognizer::touchesEnded(const std::vector<Touch>&) {}
void GestureRecognizer::touchesCancelled(const std::vector<Touch>&) {}
// reset puts the state back to Possible, and setState stores any state without checking the
// transition.
void GestureRecognizer::reset() {
    state_ = GestureRecognizerState::Possible;
}
bool GestureRecognizer::isRecognizing() const {
    return false;
}
void GestureRecognizer::setState(GestureRecognizerState s) {
    state_ = s;
}

// The typed callback is wrapped in an Action that casts the GestureRecognizer argument back to
// TapGestureRecognizer; that cast relies on the action being called with this recognizer. A null
// callback becomes an empty Action, which addAction then discards.
TapGestureRecognizer::TapGestureRecognizer(std::function<void(TapGestureRecognizer&)> a)
    : GestureRecognizer(
          a ? Action([a](GestureRecognizer& g) { a(static_cast<TapGestureRecognizer&>(g)); })
            : Action{}) {}
void TapGestureRecognizer::touchesBegan(const std::vector<Touch>&) {}
void TapGestureRecognizer::touchesMoved(const std::vector<Touch>&) {}
void TapGestureRecognizer::touchesEnded(const std::vector<Touch>&) {}
void TapGestureRecognizer::touchesCancelled(const std::vector<Touch>&) {}
// Only the base reset runs, returning the state to Possible.
void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
}

// This uses the same wrapping as the tap recognizer, but casts to LongPressGestureRecognizer.
LongPressGestureRecognizer::LongPressGestureRecognizer(
    std::function<void(LongPressGestureRecognizer&)> a)
    : GestureRecognizer(
          a ? Action([a](GestureRecognizer& g) { a(static_cast<LongPressGestureRecognizer&>(g)); })
            : Action{}) {}
void LongPressGestureRecognizer::touchesBegan(const std::vector<Touch>&) {}
void LongPressGestureRecognizer::touchesMoved(const std::vector<Touch>&) {}
void LongPressGestureRecognizer::touchesEnded(const std::vector<Touch>&) {}
void LongPressGestureRecognizer::touchesCancelled(const std::vector<Touch>&) {}
void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
}

// This uses the same wrapping, casting to PanGestureRecognizer. Translation and velocity below
// read as the default point, and setTranslation stores nothing.
PanGestureRecognizer::PanGestureRecognizer(std::function<void(PanGestureRecognizer&)> a)
    : GestureRecognizer(
          a ? Action([a](GestureRecognizer& g) { a(static_cast<PanGestureRecognizer&>(g)); })
            : Action{}) {}
Point PanGestureRecognizer::translationInView(const View*) const {
    return {};
}
void PanGestureRecognizer::setTranslation(Point, const View*) {}
Point PanGestureRecognizer::velocityInView(const View*) const {
    return {};
}
void PanGestureRecognizer::touchesBegan(const std::vector<Touch>&) {}
void PanGestureRecognizer::touchesMoved(const std::vector<Touch>&) {}
void PanGestureRecognizer::touchesEnded(const std::vector<Touch>&) {}
void PanGestureRecognizer::touchesCancelled(const std::vector<Touch>&) {}
void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
}

}  // namespace kit
