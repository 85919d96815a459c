/*
 * Holds the shared, capped history of throws in memory and mirrors it to the user defaults. Each
 * add or clear writes through at once, and fetchRecord fills the list when the shared store is
 * built.
 */
#include "dice/JGPDiceRecordManager.h"

#include "kit/foundation/property_list.h"
#include "kit/foundation/shared_instance.h"
#include "kit/foundation/user_defaults.h"

namespace {

constinit kit::SharedInstance<JGPDiceRecordManager> sharedManager{[] {
    auto manager = std::make_shared<JGPDiceRecordManager>();
    // The store is filled from the defaults before the factory returns it.
    manager->fetchRecord();
    return manager;
}};

}  // namespace

std::shared_ptr<JGPDiceRecordManager> JGPDiceRecordManager::sharedInstance() {
    return sharedManager.get();
}

void JGPDiceRecordManager::resetSharedInstanceForTesting() {
    kit::SharedInstance<JGPDiceRecordManager>::reset();
}

void JGPDiceRecordManager::addNewRecord(std::shared_ptr<JGPDiceRecordInfo> record) {
    if (!record) return;
    recordInfoList_.insert(recordInfoList_.begin(), std::move(record));
    // Inserting at the front moves the oldest to the back, where resize cuts it; with 10 stored,
    // an 11th add drops the one that was at index 9.
    if (recordInfoList_.size() > kMaxRecords) recordInfoList_.resize(kMaxRecords);
    saveRecord();
}

void JGPDiceRecordManager::clearRecord() {
    recordInfoList_.clear();
    auto defaults = kit::UserDefaults::standard();
    // The key is removed rather than an empty array written, so a later fetch finds no data and
    // returns early.
    defaults->removeObjectForKey(kRecordsKey);
    defaults->synchronize();
}

void JGPDiceRecordManager::fetchRecord() {
    // The list is cleared first, so any early return below leaves an empty history and no stale
    // records.
    recordInfoList_.clear();
    const auto data = kit::UserDefaults::standard()->dataForKey(kRecordsKey);
    if (!data) return;
    const std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
    const auto root = kit::parsePropertyList(bytes);
    if (!root || !root->isArray()) return;
    for (const kit::Value& item : root->asArray()) {
        if (auto record = JGPDiceRecordInfo::initWithCoder(item)) {
            recordInfoList_.push_back(std::move(record));
        }
    }
}

void JGPDiceRecordManager::saveRecord() {
    kit::Value::Array archived;
    for (const auto& record : recordInfoList_) {
        // Null entries are skipped, and each save rewrites the whole list.
        if (record) archived.push_back(record->encodeWithCoder());
    }
    const std::string bytes = kit::serializePropertyList(kit::Value(std::move(archived)));
    auto defaults = kit::UserDefaults::standard();
    defaults->setData(kRecordsKey, kit::Value::Data(bytes.begin(), bytes.end()));
    defaults->synchronize();
}
