// The dice game screen: the cup on its plate, the button panel of the current play mode under it,
// the record strip at the bottom, the peek button, the camera pull-cord and the music bang of the
// five-of-a-kind show; back and settings buttons in the navigation bar.
//
// A round: start (the panel's play button), shuffle (a shake, or the one-key shuffle button), an
// optional peek through the cover, and the opening (holding the open button until the ring is
// full, or scratching the cover away). The opened throw goes on the strip and, once, to the front
// of the 10-throw history; a five of a kind then sets off the show (about 14.9 s, touches and the
// back button blocked). The one-key and scratch settings choose one of four play modes; changing
// either in the settings panel rebuilds the mode, changing the dice count redraws the dice at once.
//
// The screen is first responder while shown, so shakes reach it. The round logic is in
// JGPMainPageViewControllerRound.cpp, the show in JGPMainPageViewControllerShow.cpp.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/JGPBaseViewController.h"
#include "dice/JGPButtonViewController.h"
#include "dice/JGPCircularProgressView.h"
#include "dice/JGPDiceRecordViewController.h"
#include "dice/JGPSettingViewController.h"
#include "kit/foundation/notification_center.h"
#include "kit/media/audio_player.h"
#include "kit/ui/button.h"
#include "kit/ui/gesture.h"
#include "kit/ui/image_view.h"
#include "kit/ui/label.h"
#include "share/NPLShareScreenshotViewController.h"

class JGPMainPageViewController : public JGPBaseViewController,
                                  public JGPButtonViewControllerDelegate,
                                  public JGPCircularProgressViewDelegate {
  public:
    // Texts the screen sets itself (the panel sets the others).
    static constexpr const char* kTextPeek = "瞄牌";
    static constexpr const char* kTextPeeking = "正在瞄牌";
    static constexpr const char* kTextOpening = "正在开牌";
    static constexpr const char* kTextShuffledLook = "洗牌完毕，点击左上角看牌";

    // The camera pull-cord: its size at rest, how far it hangs in, and how far a pull stretches it.
    static constexpr double kCameraWidth = 53, kCameraHeight = 106;
    static constexpr double kCameraDroppedTop = -35;
    static constexpr double kCameraMaxPull = 200;
    // The five-of-a-kind show (seconds): the dice turn and the strip bounces this long.
    static constexpr double kBaoZiDuration = 11.8;

    static std::shared_ptr<JGPMainPageViewController> make();
    explicit JGPMainPageViewController(kit::MakeKey key);
    ~JGPMainPageViewController() override;

    // ---- Lifecycle ----
    void viewDidLoad() override;
    // Super, then the screen becomes first responder (shakes reach it while it is shown).
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // A show under way ends when the screen leaves the navigation stack.
    void willMoveToParentViewController(const kit::ViewControllerPtr& parent) override;
    bool canBecomeFirstResponder() const override { return true; }

    // ---- Navigation bar ----
    void addLeftNavBarItem();
    void addRightNavBarItem();
    void backClick(kit::Control* sender);
    void actionShowSetting(kit::Control* sender);
    // The settings panel in its dice-game variant.
    void showSetting();

    // ---- Settings notifications ----
    void addNotification();
    void removeNotification();
    void notificationForSound(const kit::Notification& notification);
    void notificationForOneKey(const kit::Notification& notification);
    void notificationForScratch(const kit::Notification& notification);
    void notificationForDiceNum(const kit::Notification& notification);

    // ---- Controls ----
    // Makes the peek button on first use and shows or hides it (with its label); always clears
    // the peek flag, leaves the button not interactive and sets the cup's input by mode.
    void seeButtonView(bool show);
    // Lifts the camera pull-cord out of sight (true) or drops it in (false).
    void hideCamera(bool hide);
    // The view's picture at its bounds size, not opaque, at the screen's scale.
    static kit::ImagePtr imageWithUIView(kit::View& view);
    void addRecordView();
    void addCamera();
    void addMusicBang();
    void actionTapCamera(kit::GestureRecognizer& recognizer);
    void actionPanCamera(kit::PanGestureRecognizer& recognizer);
    // A new screenshot share screen with a picture of this screen without the cord, over the app
    // window; while the last one is still shown, nothing more opens.
    void showShareViewController();

    // ---- Round flow ----
    // Builds the button panel and the cup for the current settings (a fresh throw).
    void choiceModel();
    void motionBegan(kit::EventSubtype motion) override;
    void seeButtonDown();
    void seeButtonUp();
    // The play mode: the tag of the cup's scratch card.
    int playMode() const;

    // The button panel's messages.
    void longPressButtonOpen(JGPButtonViewController& panel) override;
    void endPressButtonOpen(JGPButtonViewController& panel) override;
    void shuffle(JGPButtonViewController& panel) override;
    void longShuffle(JGPButtonViewController& panel) override;
    void endShuffle(JGPButtonViewController& panel) override;
    void resetImage(JGPButtonViewController& panel) override;
    void cleanDiceRecordInfo(JGPButtonViewController& panel) override;

    // The cup's messages.
    void resetButton(JGPCircularProgressView& cup) override;
    void gameOver(JGPCircularProgressView& cup) override;
    void shuffleDice(JGPCircularProgressView& cup) override;
    void startScratchView() override;
    void endScratchView() override;

    // ---- The five-of-a-kind show ----
    void expressionOfBaoZi();
    void completeExpressionOfBaoZi();
    // Disables (true) or enables the back button.
    void frozenSetting(bool frozen);
    // Whether a show is under way.
    bool isBaoZiShowRunning() const { return showRunning_; }

    // ---- Properties ----
    const std::shared_ptr<JGPSettingViewController>& settingViewController() const {
        return settingViewController_;
    }
    const std::shared_ptr<JGPDiceRecordViewController>& diceRecordViewController() const {
        return diceRecordViewController_;
    }
    const std::shared_ptr<JGPCircularProgressView>& circularProgressView() const {
        return circularProgressView_;
    }
    const kit::ImageViewPtr& bgImageView() const { return bgImageView_; }
    const kit::ViewPtr& plateView() const { return plateView_; }
    const std::shared_ptr<JGPButtonViewController>& buttonViewController() const {
        return buttonViewController_;
    }
    bool shakeShuffle() const { return shakeShuffle_; }
    const kit::ImageViewPtr& cameraImageView() const { return cameraImageView_; }
    // The screenshot share screen opened last.
    const std::shared_ptr<NPLShareScreenshotViewController>& shareViewController() const {
        return shareViewController_;
    }
    const kit::ImageViewPtr& musicBangImageView() const { return musicBangImageView_; }
    const kit::ButtonPtr& seeButton() const { return seeButton_; }
    const kit::LabelPtr& seeLable() const { return seeLable_; }
    bool seeDice() const { return seeDice_; }
    const kit::ButtonPtr& backButton() const { return backButton_; }
    const kit::ButtonPtr& settingButton() const { return settingButton_; }

  private:
    // The panel's control with a tag, or null.
    kit::ButtonPtr panelButton(int tag) const;
    kit::LabelPtr panelLabel(int tag) const;
    void setPanelButtonLocked(int tag, bool locked) const;
    // The opened throw: on the strip and at the front of the history.
    void recordOpenedThrow();
    // After an opening: the pull-cord drops in, and a five of a kind starts the show.
    void afterOpening();
    // Whether a step of the show numbered `show` should still run.
    bool showGoesOn(uint64_t show) const { return showRunning_ && show == showNumber_; }
    // Ends a show under way at once: its sound stops, touches and the back button come back.
    void endBaoZiShow();

    std::shared_ptr<JGPSettingViewController> settingViewController_;
    std::shared_ptr<JGPDiceRecordViewController> diceRecordViewController_;
    std::shared_ptr<JGPCircularProgressView> circularProgressView_;
    kit::ImageViewPtr bgImageView_;
    kit::ViewPtr plateView_;
    std::shared_ptr<JGPButtonViewController> buttonViewController_;
    bool shakeShuffle_ = false;
    kit::ImageViewPtr cameraImageView_;
    std::shared_ptr<NPLShareScreenshotViewController> shareViewController_;
    kit::ImageViewPtr musicBangImageView_;
    kit::ButtonPtr seeButton_;
    kit::LabelPtr seeLable_;
    bool seeDice_ = false;
    kit::ButtonPtr backButton_;
    kit::ButtonPtr settingButton_;
    std::vector<kit::NotificationCenter::Token> observers_;
    // Counts the pull-cord's drops and lifts: a lift hides the cord only if nothing came after it.
    uint64_t cameraMoves_ = 0;

    // The show under way: its number (each show and each early end counts one up) and the sound
    // it started.
    bool showRunning_ = false;
    uint64_t showNumber_ = 0;
    std::weak_ptr<kit::AudioPlayer> showSound_;
};
