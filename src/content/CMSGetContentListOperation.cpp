/*
 * Builds the request for one feed page and turns its reply into articles: the constructor fixes
 * action, base address and callback name, paramDict adds the page fields, generateResponse fills
 * contentList_, and callbackInvocationOnObject passes that list, or null after an error, to the
 * requestor's callback.
 */
#include "content/CMSGetContentListOperation.h"

#include <string>

#include "kit/foundation/bundle.h"
#include "net/RequestorAssistant.h"

CMSGetContentListOperation::CMSGetContentListOperation(kit::MakeKey key) : CommonOperation(key) {
    setAction(kAction);
    setUseUserToken(false);
    setBaseApiUrl(kit::BuildSettings::value("kContentApiBaseUrl"));
    setProtocolMethod(GetCmsContentListProtocol::kCallback);
}

ParamDict CMSGetContentListOperation::paramDict() {
    ParamDict params = CommonOperation::paramDict();
    // A value of 0 is sent as the default: page 0 goes as "1" and size 0 as "20"; negative values
    // go unchanged.
    params.set("page_size", std::to_string(pageSize_ == 0 ? kDefaultPageSize : pageSize_));
    params.set("page", std::to_string(page_ == 0 ? kDefaultPage : page_));
    return params;
}

void CMSGetContentListOperation::generateResponse(const kit::Json* reply) {
    // Cleared first, so a reply lacking "body" → "list" never keeps an earlier page.
    contentList_ = nullptr;
    if (!reply || !reply->is_object()) return;
    auto body = reply->find("body");
    if (body == reply->end() || !body->is_object()) return;
    auto list = body->find("list");
    if (list == body->end()) return;
    contentList_ = CMSContentListInfo::listFromArray(*list);
}

std::optional<CallbackInvocation> CMSGetContentListOperation::callbackInvocationOnObject(
    const std::shared_ptr<Requestor>& requestor) {
    CMSContentListPtr result = errorMessage() ? nullptr : contentList_;
    return invocationOnTarget(requestor, protocolMethod(), {result});
}

std::optional<uint64_t> RequestorAssistant::requestGetCmsContentList(
    int64_t page, int64_t size, const std::shared_ptr<Requestor>& requestor) {
    auto operation = kit::make<CMSGetContentListOperation>();
    operation->setPage(page);
    operation->setPageSize(size);
    return sendOperation(operation, requestor);
}
