/*
 * Builds the activation request: the base parameters plus the advertising identifier and, when
 * present, the hardware address, sent as unencrypted text to the "app/act" action without the user
 * token. The reply is ignored and the requestor is called back through kCallback with no extra
 * arguments.
 */
#include "app/NPLActiveRecordOperation.h"

#include "app/RWADID.h"

NPLActiveRecordOperation::NPLActiveRecordOperation(kit::MakeKey key) : CommonOperation(key) {
    setAction("app/act");
    setUseUserToken(false);
    setProtocolMethod(kCallback);
}

ParamDict NPLActiveRecordOperation::paramDict() {
    ParamDict params = CommonOperation::paramDict();
    params.set("idfa", RWADID::idfa());
    if (auto mac = RWADID::macaddress()) params.set("mac", *mac);
    return params;
}

// Each setting is made on the client only after attachClient(), and connect() comes last, so the
// body, address, token flag and form-data flag are all in place when it sends.
int NPLActiveRecordOperation::operation() {
    attachClient();
    const auto& client = networkClient();
    client->setPostData(postDataFromParamDict(paramDict()));
    client->setRequestUrl(requestUrl());
    client->setUseUserToken(useUserToken());
    client->setIsFormData(false);
    return client->connect();
}

std::string NPLActiveRecordOperation::postDataFromParamDict(const ParamDict& params) const {
    return unEncryptedPostDataStr(params);
}

void NPLActiveRecordOperation::generateResponse(const kit::Json* /*reply*/) {}

std::optional<CallbackInvocation> NPLActiveRecordOperation::callbackInvocationOnObject(
    const std::shared_ptr<Requestor>& requestor) {
    return invocationOnTarget(requestor, protocolMethod(), {});
}
