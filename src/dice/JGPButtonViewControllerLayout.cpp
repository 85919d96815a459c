// The button panel's four layouts, built in code: which controls each mode shows, where, with which
// pictures, tags, first texts and actions.
#include <string>

#include "dice/JGPButtonViewController.h"
#include "kit/graphics/color.h"
#include "kit/graphics/font.h"
#include "kit/graphics/image.h"
#include "kit/ui/screen.h"

namespace {

constexpr double kHintHeight = 30;

// Read on every call, so each layout uses the main screen's current width.
double screenWidth() {
    return kit::Screen::main().bounds().width();
}

kit::ImagePtr image(const char* name) {
    // A null name gives a null image, which lets addButton leave a state without a picture (mode
    // 2's highlighted state, mode 3's locked play picture).
    return name ? kit::Image::named(name) : nullptr;
}

}  // namespace

// Every label starts centred in the panel's font size and grey colour. Callers change only the
// text, colour or visibility later.
kit::LabelPtr JGPButtonViewController::addLabel(const kit::Rect& frame, int tag, const char* text) {
    auto label = kit::Label::make(frame);
    label->setTag(tag);
    label->setFont(kit::Font::systemFont(kLabelFontSize));
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setTextColor(kit::colorWithHexString(kLabelColor));
    label->setText(text);
    view()->addSubview(label);
    return label;
}

kit::ButtonPtr JGPButtonViewController::addButton(const kit::Rect& frame, int tag,
                                                  const char* normal, const char* highlighted,
                                                  const char* selected) {
    // A custom button, so only the three background pictures set below give it its look.
    auto button = kit::Button::make(kit::ButtonType::Custom, frame);
    button->setTag(tag);
    button->setBackgroundImage(image(normal), kit::ControlState::Normal);
    button->setBackgroundImage(image(highlighted), kit::ControlState::Highlighted);
    button->setBackgroundImage(image(selected), kit::ControlState::Selected);
    view()->addSubview(button);
    return button;
}

void JGPButtonViewController::wire(const kit::ButtonPtr& button, kit::ControlEvent events,
                                   Action action) {
    // Captured weakly, so the panel's own buttons do not keep the panel alive. Once the panel is
    // gone, a tap does nothing.
    std::weak_ptr<JGPButtonViewController> weakSelf = sharedAs<JGPButtonViewController>();
    button->addTarget(events, [weakSelf, action](kit::Control& sender, kit::ControlEvent) {
        // Calls the wired member action on the panel, passing the control that sent the event.
        if (auto panel = weakSelf.lock()) ((*panel).*action)(&sender);
    });
}

void JGPButtonViewController::beginLayout(bool oneKeyHold) {
    // Every layout starts from an empty view, so tags never repeat across a rebuild.
    view()->removeAllSubviews();
    // Only longPressOpenAndOneKeyShuffle passes true; each other layout clears the flag.
    scrapOpenAndOneKeyShuffle_ = oneKeyHold;
}

void JGPButtonViewController::showRestartTexts(int hintTag, int shuffleTag) {
    // Before any throw has been opened the layout keeps its first texts. Afterwards the hint shows
    // "已开牌" and the start label "再来一把".
    if (!restartPlay_) return;
    setText(hintTag, kTextOpened);
    setText(shuffleTag, kTextOneMore);
}

// Modes 3 and 4: the open button on the left, the play button on the right, a label under each.
void JGPButtonViewController::buildLongPressLayout(int hintTag, int playTag,
                                                   const char* lockedPlayImage) {
    // The hint spans the full width at the top, above the buttons at kButtonTop.
    addLabel({0, 0, screenWidth(), kHintHeight}, hintTag, kTextTapToStart);

    auto openButton =
        addButton(openButtonSize_, kOpenButtonTag, "open_btn", "open_press", "open_lock");
    // The open button starts locked; lockButton is what unlocks it.
    setLocked(openButton, true);
    wire(openButton, kit::ControlEvent::TouchDown, &JGPButtonViewController::longPress);
    wire(openButton, kit::ControlEvent::TouchUpInside, &JGPButtonViewController::endPress);

    // Mode 3 passes no locked picture and mode 4 passes "refresh_lock". The frame is the right
    // slot computed in viewDidLoad.
    auto playButton = addButton(shuffleButtonSize_, playTag, "refresh", "refresh_on", lockedPlayImage);
    wire(playButton, kit::ControlEvent::TouchUpInside, &JGPButtonViewController::startPlay);

    // Hidden until the mode-3 start shows it.
    addLabel(openLableSize_, kOpenLabelTag, kTextHoldToOpen)->setHidden(true);
    addLabel(shuffleLabelSize_, kShuffleLabelTagLongPress, kTextStart);
    showRestartTexts(hintTag, kShuffleLabelTagLongPress);
}

// Modes 1 and 2: one play button in the middle with its label under it.
void JGPButtonViewController::buildScrapingLayout(int hintTag, int hintHeight, int playTag,
                                                  const char* selectedImage, int shuffleTag,
                                                  const char* hint) {
    // The hint height comes from the caller: 29 in mode 2 and kHintHeight in mode 1.
    addLabel({0, 0, screenWidth(), double(hintHeight)}, hintTag, hint);

    const kit::Rect centre = centreButtonFrame();
    // No highlighted picture is given, so this button shows no separate picture while pressed.
    auto playButton = addButton(centre, playTag, "refresh", nullptr, selectedImage);
    wire(playButton, kit::ControlEvent::TouchUpInside, &JGPButtonViewController::startPlay);

    // The label sits just under the centred button. Example: w = 320 on the small screen gives
    // side 80 and y 80 + 30 = 110, and w = 375 gives y 125 + 30 = 155.
    addLabel({0, centre.height() + kButtonTop, screenWidth(), kLabelHeight}, shuffleTag,
             kTextStart);
    showRestartTexts(hintTag, shuffleTag);
}

void JGPButtonViewController::longPressOpenAndOneKeyShuffle() {
    beginLayout(true);
    // Mode 3: play button tag 4 and hint tag 102; startPlay later swaps the play button for the
    // one-key button.
    buildLongPressLayout(kHintLabelTagMode3, kPlayButtonTagOneKey, nullptr);
}

void JGPButtonViewController::longPressOpenAndShakeShuffle() {
    beginLayout(false);
    buildLongPressLayout(kHintLabelTagMode4, kPlayButtonTagMode4, "refresh_lock");
}

void JGPButtonViewController::scrapingOpenAndOneKeyShuffle() {
    beginLayout(false);
    // Mode 2 keeps the play button's locked picture as "open_btn" and starts with the tap-to-start
    // hint.
    buildScrapingLayout(kHintLabelTagMode2, 29, kPlayButtonTagOneKey, "open_btn",
                        kShuffleLabelTagMode2, kTextTapToStart);
}

void JGPButtonViewController::scrapingOpenAndshakeShuffle() {
    beginLayout(false);
    // Mode 1 opens with the shake prompt as its hint instead of the tap-to-start text.
    buildScrapingLayout(kHintLabelTagMode1, kHintHeight, kPlayButtonTagMode1, "open_lock",
                        kShuffleLabelTagMode1, kTextShakeToShuffle);
}
