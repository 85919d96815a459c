/*
 * Keeps the process-wide registry that starts server operations, numbers them and routes each
 * outcome back to its requestor. sendOperation makes the shared registry the operation's delegate,
 * starts it and, only if it started, registers it through addRequesotr, which fills both maps and
 * the requestor list together. When an exchange ends, operationDidFinish lets
 * checkSkeyStateWithOperation re-send it, then lets checkLoginStateWithOperation hold it, and
 * otherwise calls the requestor back and unregisters the operation. The removal methods take
 * entries out of all three containers at once, so the containers keep agreeing.
 */
#include "net/RequestorAssistant.h"

#include <algorithm>

#include "app/NPLActiveRecordOperation.h"
#include "app/TZAppInstalledOperation.h"
#include "kit/foundation/shared_instance.h"

// Every static entry point below goes through this one instance, so all requestors share one
// numbering and one set of maps.
std::shared_ptr<RequestorAssistant> RequestorAssistant::sharedInstance() {
    // Lives for the whole process: what it holds (screens among them) is never torn down during
    // the static destruction at exit. It starts over its own way, with prepare().
    static constexpr kit::SharedInstance<RequestorAssistant> shared{
        [] { return kit::make<RequestorAssistant>(); },
        &kit::SharedInstance<RequestorAssistant>::keep};
    return shared.get();
}

void RequestorAssistant::prepare() {
    auto registry = sharedInstance();
    // What was registered goes away only after the registry is in its new state.
    auto oldOperations = std::move(registry->requestor2Opertaion_);
    auto oldRequestors = std::move(registry->reference2Requestor_);
    auto oldContainer = std::move(registry->requestorContainer_);
    // A moved-from container is valid but unspecified, so each one is emptied explicitly before
    // the moved-out locals are destroyed at the end of the function.
    registry->requestor2Opertaion_ = {};
    registry->reference2Requestor_ = {};
    registry->requestorContainer_ = {};
    // From here on, an earlier number finds nothing through getCommonOperationWithNumber until a
    // new send takes it again.
    registry->nextRef_ = 1;
}

std::optional<uint64_t> RequestorAssistant::sendOperation(
    const std::shared_ptr<CommonOperation>& operation,
    const std::shared_ptr<Requestor>& requestor) {
    if (!operation) return std::nullopt;
    auto registry = sharedInstance();
    // The delegate is set before the operation starts, so its end is reported to this registry's
    // operationDidFinish.
    operation->setOperationDelegate(registry);
    const auto started = static_cast<int32_t>(operation->operation());
    // An operation that did not start will never finish: registering it would hold it and its
    // requestor for good.
    if (started != NetworkClient::kStarted) return std::nullopt;
    // The reference number is assigned only now, after the start succeeded.
    return registry->addRequesotr(requestor, operation);
}

// Two lookups are needed because operations are stored per requestor: number to requestor, then
// requestor identity to its operations, then the number again.
std::shared_ptr<CommonOperation> RequestorAssistant::getCommonOperationWithNumber(uint64_t number) {
    auto registry = sharedInstance();
    auto r = registry->reference2Requestor_.find(number);
    if (r == registry->reference2Requestor_.end()) return nullptr;
    auto d = registry->requestor2Opertaion_.find(r->second.get());
    if (d == registry->requestor2Opertaion_.end()) return nullptr;
    auto o = d->second.find(number);
    return o == d->second.end() ? nullptr : o->second;
}

std::optional<uint64_t> RequestorAssistant::requestActRecord(
    const std::shared_ptr<Requestor>& requestor) {
    return sendOperation(kit::make<NPLActiveRecordOperation>(), requestor);
}

std::optional<uint64_t> RequestorAssistant::requestAppInstalled(
    const std::shared_ptr<Requestor>& requestor) {
    return sendOperation(kit::make<TZAppInstalledOperation>(), requestor);
}

std::optional<uint64_t> RequestorAssistant::addRequesotr(
    const std::shared_ptr<Requestor>& requestor,
    const std::shared_ptr<CommonOperation>& operation) {
    if (!operation) return std::nullopt;
    // Taken only for a non-null operation; right after prepare the first call returns 1 and leaves
    // nextRef_ at 2.
    const uint64_t number = nextRef_++;
    operation->setReferenceNumber(number);
    // Keyed by raw identity, so a null requestor gets a nullptr entry and is listed like any
    // other; the list is checked so each requestor appears once.
    auto [entry, inserted] = requestor2Opertaion_.try_emplace(requestor.get());
    if (inserted && std::find(requestorContainer_.begin(), requestorContainer_.end(), requestor) ==
                        requestorContainer_.end()) {
        requestorContainer_.push_back(requestor);
    }
    // This map owns the operation until it is unregistered.
    entry->second[number] = operation;
    reference2Requestor_[number] = requestor;
    return number;
}

void RequestorAssistant::removeOperation(const std::shared_ptr<CommonOperation>& operation) {
    if (operation) cancelOperationShouldCancel(operation->referenceNumber(), false);
}

void RequestorAssistant::cancelOperation(const std::shared_ptr<CommonOperation>& operation) {
    if (operation) cancelOperationShouldCancel(operation->referenceNumber(), true);
}

// An unknown number returns at once, so a second removal of the same operation does nothing.
void RequestorAssistant::cancelOperationShouldCancel(uint64_t referenceNumber, bool shouldCancel) {
    auto r = reference2Requestor_.find(referenceNumber);
    if (r == reference2Requestor_.end()) return;
    // Both stay alive until the maps are consistent again.
    const std::shared_ptr<Requestor> requestor = r->second;
    auto d = requestor2Opertaion_.find(requestor.get());
    if (d == requestor2Opertaion_.end()) return;
    auto o = d->second.find(referenceNumber);
    if (o == d->second.end()) return;
    const std::shared_ptr<CommonOperation> operation = o->second;

    // The operation is cancelled while it is still registered; only then are its entries erased.
    if (shouldCancel) operation->cancelOperation();
    d->second.erase(o);
    reference2Requestor_.erase(r);
    // Dropping the requestor's last operation also drops the registry's hold on the requestor.
    if (d->second.empty()) {
        requestor2Opertaion_.erase(d);
        std::erase(requestorContainer_, requestor);
    }
}

void RequestorAssistant::cancelAllOperationOfRequestor(
    const std::shared_ptr<Requestor>& requestor) {
    if (!requestor) return;
    auto d = requestor2Opertaion_.find(requestor.get());
    if (d == requestor2Opertaion_.end()) return;
    // The loop runs over a moved-out copy, so it does not depend on the registry's maps staying
    // unchanged while operations are cancelled.
    const OperationsByNumber operations = std::move(d->second);
    requestor2Opertaion_.erase(d);
    for (const auto& [number, operation] : operations) {
        operation->cancelOperation();
        reference2Requestor_.erase(number);
    }
    std::erase(requestorContainer_, requestor);
}

bool RequestorAssistant::isSkeyExpired(const kit::OptError& error) {
    return error && (error->code == SkeyExpiredCode || error->code == SkeyExpiredCodeOther);
}

bool RequestorAssistant::checkLoginStateWithOperation(
    const std::shared_ptr<CommonOperation>& operation,
    const std::shared_ptr<Requestor>& /*requestor*/) {
    const auto& error = operation->errorMessage();
    // Holding leaves the operation registered and uncalled; the requestor argument is not used.
    return !(error && error->code == LoginStateCode && operation->shouldRetry());
}

bool RequestorAssistant::checkSkeyStateWithOperation(
    const std::shared_ptr<CommonOperation>& operation,
    const std::shared_ptr<Requestor>& requestor) {
    if (!isSkeyExpired(operation->errorMessage())) return true;
    // Example: on the first refusal the count goes from 0 to 1 and the operation is re-sent under
    // a new number; after three re-sends the fourth refusal returns true and reaches the
    // requestor.
    if (operation->skeyResendCount() >= kMaxSkeyResends) return true;
    operation->setSkeyResendCount(operation->skeyResendCount() + 1);
    removeOperation(operation);
    // Its body is rebuilt, so the token takes whatever key is stored now.
    if (sendOperation(operation, requestor)) return false;
    return true;  // it could not start again: the requestor hears the refusal
}

void RequestorAssistant::operationDidFinish(const std::shared_ptr<CommonOperation>& operation,
                                            const kit::OptError& /*error*/) {
    if (!operation) return;
    // Held for the whole decision, call-back and re-send included, whatever the call-back does
    // with the registry.
    const auto self = shared_from_this();
    const std::shared_ptr<CommonOperation> keptOperation = operation;
    const uint64_t number = operation->referenceNumber();
    auto r = reference2Requestor_.find(number);
    // A number that is no longer registered, because it was cancelled, removed or re-sent, gets no
    // call-back.
    if (r == reference2Requestor_.end()) return;
    const std::shared_ptr<Requestor> requestor = r->second;

    if (!checkSkeyStateWithOperation(operation, requestor)) return;
    // Reached once the key check lets the outcome through, whether it succeeded or the re-sends
    // ran out.
    operation->setSkeyResendCount(0);
    if (!checkLoginStateWithOperation(operation, requestor)) return;

    // The call-back runs before unregistering, so the operation can still be found by its number
    // during it; without a requestor nobody is called, but the operation is still forgotten.
    if (requestor) operation->callProtocolMethodOnObject(requestor);
    cancelOperationShouldCancel(number, false);
}
