// The button panel under the dice cup: one layout per play mode, its buttons turned into messages to
// the delegate (the dice game screen), and the hint texts that lead the player through a throw.
//
// The four layouts (built in JGPButtonViewControllerLayout.cpp):
//   mode 1 (scratch, shake)      hint 40, centred play button 6, start label 302
//   mode 2 (scratch, one-key)    hint 401, centred play button 4, start label 402
//   mode 3 (hold, one-key)       hint 102, open button 1, play button 4, labels 103 and 104
//   mode 4 (hold, shake)         hint 20, open button 1, play button 5, labels 103 and 104
// The start in modes 2 and 3 puts the one-key shuffle button (tag 2) in the play button's place.
// Controls are found by their tags; the game screen also reads and writes them that way.
//
// Sizes come from the main screen: on a screen 480 points tall the buttons are a quarter of the
// width, elsewhere a third.
//
// A locked button shows its selected picture and takes no touches (selected, user interaction
// off); an unlocked one the reverse. The open button reacts to touch-down and to a lift inside only:
// a lift outside it sends nothing and leaves the one-key shuffle button locked.
//
// Main thread only.
#pragma once

#include <memory>

#include "kit/graphics/geometry.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/view_controller.h"

class JGPButtonViewController;

// What the panel tells the dice game screen; each message carries the panel.
class JGPButtonViewControllerDelegate {
  public:
    virtual ~JGPButtonViewControllerDelegate() = default;
    // The open button went down.
    virtual void longPressButtonOpen(JGPButtonViewController&) {}
    // A touch of the open button ended with a lift inside it.
    virtual void endPressButtonOpen(JGPButtonViewController&) {}
    // The panel's lockButton ran.
    virtual void lockButton(JGPButtonViewController&) {}
    // The panel's view has loaded; and each tap of the one-key shuffle button in mode 2.
    virtual void shuffle(JGPButtonViewController&) {}
    // The one-key shuffle button went down / came up (inside or outside) in mode 3.
    virtual void longShuffle(JGPButtonViewController&) {}
    virtual void endShuffle(JGPButtonViewController&) {}
    // The first start of a mode-3 panel.
    virtual void resetImage(JGPButtonViewController&) {}
    // Every start (the play button), before anything else.
    virtual void cleanDiceRecordInfo(JGPButtonViewController&) {}
};

class JGPButtonViewController : public kit::ViewController {
  public:
    // Tags of the controls.
    static constexpr int kOpenButtonTag = 1;           // modes 3, 4
    static constexpr int kOneKeyShuffleButtonTag = 2;  // modes 2, 3, from the start on
    static constexpr int kPlayButtonTagOneKey = 4;     // modes 2, 3
    static constexpr int kPlayButtonTagMode4 = 5;
    static constexpr int kPlayButtonTagMode1 = 6;
    static constexpr int kHintLabelTagMode1 = 40;
    static constexpr int kHintLabelTagMode2 = 401;
    static constexpr int kHintLabelTagMode3 = 102;
    static constexpr int kHintLabelTagMode4 = 20;
    static constexpr int kOpenLabelTag = 103;              // modes 3, 4
    static constexpr int kShuffleLabelTagLongPress = 104;  // modes 3, 4
    static constexpr int kShuffleLabelTagMode2 = 402;
    static constexpr int kShuffleLabelTagMode1 = 302;

    // The panel's texts.
    static constexpr const char* kTextTapToStart = "点击按钮，开始玩耍";
    static constexpr const char* kTextOpened = "已开牌";
    static constexpr const char* kTextStart = "开始玩";
    static constexpr const char* kTextOneMore = "再来一把";
    static constexpr const char* kTextHoldToOpen = "长按开牌";
    static constexpr const char* kTextShuffling = "开始洗牌";
    static constexpr const char* kTextShuffleAgain = "重复洗牌";
    static constexpr const char* kTextOneKeyShuffle = "一键洗牌";
    static constexpr const char* kTextPleaseShake = "请摇晃手机，进行洗牌";
    static constexpr const char* kTextShakeToShuffle = "摇晃手机，进行洗牌";
    static constexpr const char* kTextShuffledScratch = "洗牌完毕，请用手指刮开骰盅";
    static constexpr const char* kTextShuffledPeek = "洗牌完毕，点击左上角瞄牌";

    static constexpr const char* kLabelColor = "#666666";
    static constexpr const char* kOneKeyLabelColor = "#C3C3C3";
    static constexpr double kLabelFontSize = 12;
    static constexpr double kButtonTop = 30;
    static constexpr double kLabelHeight = 29;

    static std::shared_ptr<JGPButtonViewController> make() {
        return kit::make<JGPButtonViewController>();
    }
    explicit JGPButtonViewController(kit::MakeKey key);
    ~JGPButtonViewController() override;

    std::shared_ptr<JGPButtonViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<JGPButtonViewControllerDelegate> d) { delegate_ = std::move(d); }

    // True exactly while the mode-3 layout is built.
    bool scrapOpenAndOneKeyShuffle() const { return scrapOpenAndOneKeyShuffle_; }
    void setScrapOpenAndOneKeyShuffle(bool on) { scrapOpenAndOneKeyShuffle_ = on; }
    // Set once a throw has been opened (and by the first start in mode 3); never cleared. The
    // layouts then show "已开牌" and "再来一把".
    bool restartPlay() const { return restartPlay_; }
    void setRestartPlay(bool on) { restartPlay_ = on; }
    // A game has been started and not ended.
    bool shakeShuffle() const { return shakeShuffle_; }
    void setShakeShuffle(bool on) { shakeShuffle_ = on; }

    // Frames computed when the view loads: the left and right buttons of two, and the labels under
    // them.
    const kit::Rect& openButtonSize() const { return openButtonSize_; }
    const kit::Rect& shuffleButtonSize() const { return shuffleButtonSize_; }
    const kit::Rect& openLableSize() const { return openLableSize_; }
    const kit::Rect& shuffleLabelSize() const { return shuffleLabelSize_; }
    // The button of the one-button layouts.
    static kit::Rect centreButtonFrame();
    // Whether the panel uses its small-screen layout (a screen 480 points tall).
    static bool isSmallScreen();

    // The view: a transparent strip (the game's background shows through).
    void loadView() override;
    // Tells the delegate to shuffle, then computes the frames; the view starts empty.
    void viewDidLoad() override;

    // ---- Layouts (each removes every control first) ----
    void longPressOpenAndOneKeyShuffle();
    void longPressOpenAndShakeShuffle();
    void scrapingOpenAndOneKeyShuffle();
    void scrapingOpenAndshakeShuffle();
    // Builds the layout of the mode the settings select.
    void reset();
    // Tells the delegate, then locks the one-key shuffle button, unlocks the open button and locks
    // the mode-1 play button (whichever of them the layout has).
    void lockButton();

    // The control with a tag in the panel's view, or null.
    kit::ButtonPtr buttonWithTag(int tag);
    kit::LabelPtr labelWithTag(int tag);
    // Locks or unlocks a button (none: nothing happens).
    static void setLocked(const kit::ButtonPtr& button, bool locked);
    static bool isLocked(const kit::Button& button);

    // ---- Button actions (wired to the panel's own buttons) ----
    void startPlay(kit::Control* sender);
    void longPress(kit::Control* sender);
    void endPress(kit::Control* sender);
    void shuffle(kit::Control* sender);
    void shake(kit::Control* sender);
    void longShuffle(kit::Control* sender);
    void endShuffle(kit::Control* sender);

  private:
    using Action = void (JGPButtonViewController::*)(kit::Control*);

    // Layout pieces.
    kit::LabelPtr addLabel(const kit::Rect& frame, int tag, const char* text);
    kit::ButtonPtr addButton(const kit::Rect& frame, int tag, const char* normal,
                             const char* highlighted, const char* selected);
    void wire(const kit::ButtonPtr& button, kit::ControlEvent events, Action action);
    // The layouts' common steps.
    void beginLayout(bool oneKeyHold);
    void buildLongPressLayout(int hintTag, int playTag, const char* lockedPlayImage);
    void buildScrapingLayout(int hintTag, int hintHeight, int playTag, const char* selectedImage,
                             int shuffleTag, const char* hint);
    void showRestartTexts(int hintTag, int shuffleTag);
    void setText(int tag, const char* text);
    void setText(int tag, const char* text, const char* color);

    std::weak_ptr<JGPButtonViewControllerDelegate> delegate_;
    bool scrapOpenAndOneKeyShuffle_ = false;
    bool restartPlay_ = false;
    bool shakeShuffle_ = false;
    kit::Rect openButtonSize_;
    kit::Rect shuffleButtonSize_;
    kit::Rect openLableSize_;
    kit::Rect shuffleLabelSize_;
};
