#include "dice/JGPAboutUsViewController.h"

std::shared_ptr<JGPAboutUsViewController> JGPAboutUsViewController::make() {
    return std::make_shared<JGPAboutUsViewController>();
}

JGPAboutUsViewController::JGPAboutUsViewController()
    : JGPBaseViewController(std::string("JGPAboutUsViewController")) {
    registerJGPAboutUsViewControllerNib();
}

JGPAboutUsViewController::~JGPAboutUsViewController() = default;

void JGPAboutUsViewController::viewDidLoad() {
    JGPBaseViewController::viewDidLoad();
}

void JGPAboutUsViewController::didReceiveMemoryWarning() {
    JGPBaseViewController::didReceiveMemoryWarning();
}
