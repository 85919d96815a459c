#include "dice/JGPAboutUsViewController.h"

std::shared_ptr<JGPAboutUsViewController> JGPAboutUsViewController::make() {
    return kit::make<JGPAboutUsViewController>();
}

JGPAboutUsViewController::JGPAboutUsViewController(kit::MakeKey key)
    : JGPBaseViewController(key, std::string("JGPAboutUsViewController")) {
    registerJGPAboutUsViewControllerNib();
}

JGPAboutUsViewController::~JGPAboutUsViewController() = default;

void JGPAboutUsViewController::viewDidLoad() {
    JGPBaseViewController::viewDidLoad();
}

void JGPAboutUsViewController::didReceiveMemoryWarning() {
    JGPBaseViewController::didReceiveMemoryWarning();
}
