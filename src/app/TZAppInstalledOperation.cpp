/*
 * Builds the install report: a normal post to the address in the kInstallReportUrl build setting,
 * carrying the base parameters, the advertising identifier and, when present, the hardware
 * address. The reply is ignored and requestors hear back through AppInstalledProtocol's callback
 * with no extra arguments.
 */
#include "app/TZAppInstalledOperation.h"

#include "app/RWADID.h"
#include "kit/foundation/bundle.h"

TZAppInstalledOperation::TZAppInstalledOperation(kit::MakeKey key) : CommonOperation(key) {
    setRequestURLString(kit::BuildSettings::value("kInstallReportUrl"));
    setIsNormalPost(true);
    setProtocolMethod(AppInstalledProtocol::kCallback);
}

ParamDict TZAppInstalledOperation::paramDict() {
    ParamDict params = CommonOperation::paramDict();
    params.set("idfa", RWADID::idfa());
    if (auto mac = RWADID::macaddress()) params.set("mac", *mac);
    return params;
}

void TZAppInstalledOperation::generateResponse(const kit::Json* /*reply*/) {}

std::optional<CallbackInvocation> TZAppInstalledOperation::callbackInvocationOnObject(
    const std::shared_ptr<Requestor>& requestor) {
    return invocationOnTarget(requestor, protocolMethod(), {});
}
