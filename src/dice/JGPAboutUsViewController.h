// The about screen, pushed by the home menu's settings panel. Everything it shows comes from its
// nib "JGPAboutUsViewController"; the base screen gives it the title image and the back button.
//
// Main thread only.
#pragma once

#include <memory>

#include "app/JGPBaseViewController.h"

class JGPAboutUsViewController : public JGPBaseViewController {
  public:
    static std::shared_ptr<JGPAboutUsViewController> make();
    explicit JGPAboutUsViewController(kit::MakeKey key);
    ~JGPAboutUsViewController() override;

    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
};

// Registers the nib "JGPAboutUsViewController" (once; later calls do nothing).
void registerJGPAboutUsViewControllerNib();
