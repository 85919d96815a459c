#include "launchad/RWGetLaunchInfoOperation.h"

#include <string>

#include "kit/ui/screen.h"
#include "net/RequestorAssistant.h"

RWGetLaunchInfoOperation::RWGetLaunchInfoOperation(kit::MakeKey key) : CommonOperation(key) {
    setAction(kAction);
    setUseUserToken(false);
    setIsNormalPost(true);
    setProtocolMethod(GetLaunchInfoProtocol::kCallback);
}

long RWGetLaunchInfoOperation::sizeTypeForScreen() {
    const kit::Size size = kit::Screen::main().bounds().size;
    if (size.width == 320) return size.height == 480 ? 1 : 2;
    if (size.width == 375) return 3;
    return 4;
}

ParamDict RWGetLaunchInfoOperation::paramDict() {
    ParamDict params = CommonOperation::paramDict();
    params.set("type", std::to_string(sizeType_));
    return params;
}

void RWGetLaunchInfoOperation::generateResponse(const kit::Json* reply) {
    launchInfo_ = nullptr;
    if (!reply || !reply->is_object()) return;
    auto body = reply->find("body");
    if (body != reply->end()) launchInfo_ = RWADLaunchInfo::itemFromDictionary(*body);
}

std::optional<CallbackInvocation> RWGetLaunchInfoOperation::callbackInvocationOnObject(
    const std::shared_ptr<Requestor>& requestor) {
    return invocationOnTarget(requestor, protocolMethod(), {launchInfo_});
}

std::optional<uint64_t> RequestorAssistant::requestGetADLaunchInfoByType(
    long type, const std::shared_ptr<Requestor>& requestor) {
    auto operation = kit::make<RWGetLaunchInfoOperation>();
    operation->setSizeType(type);
    return sendOperation(operation, requestor);
}
