// The install report: the app id, the advertising identifier and the hardware address as plain
// multipart fields, to the report server's own address (build setting kInstallReportUrl).
#pragma once

#include <memory>

#include "net/CommonOperation.h"
#include "net/Requestor.h"

// Whoever wants to hear the outcome of an install report.
class AppInstalledProtocol : public virtual Requestor {
  public:
    static constexpr const char* kCallback = "operation:appInstallDidFinish:";

    AppInstalledProtocol() {
        registerCallback(kCallback, &AppInstalledProtocol::operationAppInstallDidFinish);
    }
    virtual void operationAppInstallDidFinish(const std::shared_ptr<CommonOperation>& operation,
                                              const kit::OptError& error) = 0;
};

class TZAppInstalledOperation : public CommonOperation {
  public:
    explicit TZAppInstalledOperation(kit::MakeKey key);

    // The base parameters, "idfa" and, when the device has one, "mac".
    ParamDict paramDict() override;
    void generateResponse(const kit::Json* reply) override;
    std::optional<CallbackInvocation> callbackInvocationOnObject(
        const std::shared_ptr<Requestor>& requestor) override;
};
