// Compiled once per case by CTest: the case "Made" must compile, every other case must not.
#include "kit/ui/view.h"

struct Badge : kit::View {
    using kit::View::View;
};

void attempt() {
#if defined(Made)
    kit::ViewPtr view = kit::make<kit::View>(kit::Rect{0, 0, 10, 10});
    std::shared_ptr<Badge> badge = kit::make<Badge>();
    view->addSubview(badge);
#elif defined(OnTheStack)
    kit::View view;
#elif defined(OnTheStackWithFrame)
    kit::View view(kit::Rect{0, 0, 10, 10});
#elif defined(MakeShared)
    auto view = std::make_shared<kit::View>();
#elif defined(SubclassMakeShared)
    auto badge = std::make_shared<Badge>();
#elif defined(WithNew)
    std::shared_ptr<kit::View> view(new kit::View());
#elif defined(ForgedKey)
    auto view = std::make_shared<kit::View>(kit::MakeKey{});
#endif
}
