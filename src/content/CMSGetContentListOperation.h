// The request for one page of the dinner-party feed: "v1/content/list" on the content server
// (build setting kContentApiBaseUrl), its parameters enciphered in the field "token".
#pragma once

#include <cstdint>
#include <memory>

#include "content/CMSContentListInfo.h"
#include "net/CommonOperation.h"
#include "net/Requestor.h"

// Whoever asks for a page of the feed.
class GetCmsContentListProtocol : public virtual Requestor {
  public:
    static constexpr const char* kCallback = "operation:getCmsContentListDidFinish:contentList:";

    GetCmsContentListProtocol() {
        registerCallback(kCallback,
                         &GetCmsContentListProtocol::operationGetCmsContentListDidFinish);
    }
    // The operation, the error or none, and the page (null for an error or an empty page).
    virtual void operationGetCmsContentListDidFinish(
        const std::shared_ptr<CommonOperation>& operation, const kit::OptError& error,
        CMSContentListPtr contentList) = 0;
};

class CMSGetContentListOperation : public CommonOperation {
  public:
    static constexpr const char* kAction = "v1/content/list";
    static constexpr int64_t kDefaultPage = 1;
    static constexpr int64_t kDefaultPageSize = 20;

    explicit CMSGetContentListOperation(kit::MakeKey key);

    // The page asked for; 0 means 1.
    int64_t page() const { return page_; }
    void setPage(int64_t v) { page_ = v; }
    // Items per page asked for; 0 means 20.
    int64_t pageSize() const { return pageSize_; }
    void setPageSize(int64_t v) { pageSize_ = v; }
    // The page received: null until a successful reply, and for an empty page.
    const CMSContentListPtr& contentList() const { return contentList_; }

    // The base parameters, then "page_size" and "page".
    ParamDict paramDict() override;
    // "body" → "list" of the reply.
    void generateResponse(const kit::Json* reply) override;
    std::optional<CallbackInvocation> callbackInvocationOnObject(
        const std::shared_ptr<Requestor>& requestor) override;

  private:
    int64_t page_ = 0;
    int64_t pageSize_ = 0;
    CMSContentListPtr contentList_;
};
