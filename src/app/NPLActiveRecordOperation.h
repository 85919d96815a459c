// The activation record: the app id, the advertising identifier and the hardware address as one
// plain "name=value&..." text body without a Content-Type, to the app server's "app/act".
#pragma once

#include <memory>
#include <string>

#include "net/CommonOperation.h"

class NPLActiveRecordOperation : public CommonOperation {
  public:
    static constexpr const char* kCallback = "operation:activeRecordDidFinish:";

    explicit NPLActiveRecordOperation(kit::MakeKey key);

    // Kept for compatibility; nothing reads it.
    bool cancelEncryptedPostData() const { return cancelEncryptedPostData_; }
    void setCancelEncryptedPostData(bool v) { cancelEncryptedPostData_ = v; }

    // The base parameters, "idfa" and, when the device has one, "mac".
    ParamDict paramDict() override;
    // Sends the parameter text as the body, without the form-data header.
    int operation() override;
    // The UTF-8 bytes of the parameter text.
    using CommonOperation::postDataFromParamDict;
    std::string postDataFromParamDict(const ParamDict& params) const;
    void generateResponse(const kit::Json* reply) override;
    std::optional<CallbackInvocation> callbackInvocationOnObject(
        const std::shared_ptr<Requestor>& requestor) override;

  private:
    bool cancelEncryptedPostData_ = true;
};
