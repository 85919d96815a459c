// The ad-list request: "app/index" on the app server, with the app id and the screen-size type
// as plain multipart fields; the reply's "body" becomes an RWADLaunchInfo. Sent at every launch by
// the launch manager through RequestorAssistant::requestGetADLaunchInfoByType.
//
// Main thread only.
#pragma once

#include <memory>

#include "launchad/RWADLaunchInfo.h"
#include "net/CommonOperation.h"
#include "net/Requestor.h"

// Whoever asks for the ad list: told once per finished request, on the main thread, with the
// error and no list when the request failed.
class GetLaunchInfoProtocol : public virtual Requestor {
  public:
    static constexpr const char* kCallback = "operation:getLaunchInfoDidFinish:launchInfo:";

    GetLaunchInfoProtocol() {
        registerCallback(kCallback, &GetLaunchInfoProtocol::operationGetLaunchInfoDidFinish);
    }
    virtual void operationGetLaunchInfoDidFinish(const std::shared_ptr<CommonOperation>& operation,
                                                 const kit::OptError& error,
                                                 RWADLaunchInfoPtr launchInfo) = 0;
};

class RWGetLaunchInfoOperation : public CommonOperation {
  public:
    static constexpr const char* kAction = "app/index";

    explicit RWGetLaunchInfoOperation(kit::MakeKey key);

    // The screen-size type sent as "type": 1 for 320 × 480 points, 2 for any other screen 320
    // wide, 3 for 375 wide, 4 for anything else.
    long sizeType() const { return sizeType_; }
    void setSizeType(long type) { sizeType_ = type; }
    static long sizeTypeForScreen();

    // The list of the last successful reply; null before one (or when its body was no object).
    const RWADLaunchInfoPtr& launchInfo() const { return launchInfo_; }

    // The base parameters and "type".
    ParamDict paramDict() override;
    void generateResponse(const kit::Json* reply) override;
    std::optional<CallbackInvocation> callbackInvocationOnObject(
        const std::shared_ptr<Requestor>& requestor) override;

  private:
    long sizeType_ = 0;
    RWADLaunchInfoPtr launchInfo_;
};
