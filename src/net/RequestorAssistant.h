// The request registry: the one place through which server operations are sent and through which
// their outcomes come back.
//
// Each send takes a new reference number (counted from 1, never reused). The registry owns each
// sent operation and holds its requestor from the send until the requestor's last operation is
// unregistered, so a screen that has been closed still receives its call-back. When an exchange
// ends it decides: send again (the request key was refused), hold (login state), or call the
// requestor back and forget the operation.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "net/CommonOperation.h"
#include "net/Requestor.h"

class RequestorAssistant : public CommonOperationDelegate,
                           public std::enable_shared_from_this<RequestorAssistant> {
  public:
    // Reply codes with a meaning here, whatever the error's domain.
    static constexpr long SkeyExpiredCode = 801;
    static constexpr long SkeyExpiredCodeOther = -11;
    static constexpr long LoginStateCode = 9;
    // Re-sends in a row after a refused key; the refusal after these reaches the requestor.
    static constexpr int kMaxSkeyResends = 3;

    explicit RequestorAssistant(kit::MakeKey) {}

    static std::shared_ptr<RequestorAssistant> sharedInstance();
    // Starts over: reference numbers from 1, nothing registered.
    static void prepare();

    // Starts the operation and registers it with the requestor (none: nobody is called back).
    // Returns its reference number; none when the operation did not start, in which case it is
    // not registered.
    static std::optional<uint64_t> sendOperation(const std::shared_ptr<CommonOperation>& operation,
                                                 const std::shared_ptr<Requestor>& requestor);
    // The registered operation of the number, or nullptr.
    static std::shared_ptr<CommonOperation> getCommonOperationWithNumber(uint64_t number);

    // ---- request methods ----
    // The activation record and the install report (nothing in the app sends them).
    static std::optional<uint64_t> requestActRecord(const std::shared_ptr<Requestor>& requestor);
    static std::optional<uint64_t> requestAppInstalled(const std::shared_ptr<Requestor>& requestor);
    // The features' requests, each defined with its operation in the feature's library (the
    // registry builds no feature's operation):
    // one page of the dinner-party feed (content/CMSGetContentListOperation.cpp),
    static std::optional<uint64_t> requestGetCmsContentList(
        int64_t page, int64_t size, const std::shared_ptr<Requestor>& requestor);
    // the start-up ad list for the screen-size type (launchad/RWGetLaunchInfoOperation.cpp).
    static std::optional<uint64_t> requestGetADLaunchInfoByType(
        long type, const std::shared_ptr<Requestor>& requestor);

    // ---- registration ----
    // Registers the operation under the next reference number and returns it; none for a null
    // operation.
    std::optional<uint64_t> addRequesotr(const std::shared_ptr<Requestor>& requestor,
                                         const std::shared_ptr<CommonOperation>& operation);
    // Unregisters without cancelling.
    void removeOperation(const std::shared_ptr<CommonOperation>& operation);
    // Cancels and unregisters.
    void cancelOperation(const std::shared_ptr<CommonOperation>& operation);
    void cancelOperationShouldCancel(uint64_t referenceNumber, bool shouldCancel);
    void cancelAllOperationOfRequestor(const std::shared_ptr<Requestor>& requestor);

    // False when the operation is to be held (code 9 while it should retry).
    bool checkLoginStateWithOperation(const std::shared_ptr<CommonOperation>& operation,
                                      const std::shared_ptr<Requestor>& requestor);
    // False when the operation has been sent again (codes 801 and -11, within the bound).
    bool checkSkeyStateWithOperation(const std::shared_ptr<CommonOperation>& operation,
                                     const std::shared_ptr<Requestor>& requestor);

    // CommonOperationDelegate
    void operationDidFinish(const std::shared_ptr<CommonOperation>& operation,
                            const kit::OptError& error) override;

    // For tests: what is registered.
    std::size_t registeredOperationCount() const { return reference2Requestor_.size(); }
    std::size_t requestorCount() const { return requestorContainer_.size(); }
    uint64_t nextRef() const { return nextRef_; }

  private:
    static bool isSkeyExpired(const kit::OptError& error);

    using OperationsByNumber = std::map<uint64_t, std::shared_ptr<CommonOperation>>;
    // Requestor identity (nullptr: sent without a requestor) -> its operations by number.
    std::map<const Requestor*, OperationsByNumber> requestor2Opertaion_;
    // Reference number -> requestor (nullptr: none).
    std::map<uint64_t, std::shared_ptr<Requestor>> reference2Requestor_;
    // Every requestor with operations in flight, once each.
    std::vector<std::shared_ptr<Requestor>> requestorContainer_;
    uint64_t nextRef_ = 1;
};
