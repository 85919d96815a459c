// The throw-record archive in the user defaults, with outside bytes in it: the history reads
// without failing, and what it keeps survives being archived again.
#include <string>

#include "dice/JGPDiceRecordManager.h"
#include "fuzz_support.h"
#include "kit/foundation/app_home.h"
#include "kit/foundation/log.h"
#include "kit/foundation/property_list.h"
#include "kit/foundation/user_defaults.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kit::AppHome::setRoot(fuzz::makeScratchFolder());
    kit::setLogSinkForTesting([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kit::UserDefaults::standard()->setData(JGPDiceRecordManager::kRecordsKey,
                                           kit::Value::Data(data, data + size));
    auto manager = JGPDiceRecordManager::sharedInstance();
    manager->fetchRecord();
    kit::Value::Array archived;
    for (const auto& record : manager->recordInfoList()) {
        record->checkDice();
        archived.push_back(record->encodeWithCoder());
    }
    const auto back = kit::parsePropertyList(kit::serializePropertyList(kit::Value(archived)));
    FUZZ_CHECK(back && back->isArray() && back->size() == archived.size());
    for (const kit::Value& item : back->asArray())
        FUZZ_CHECK(JGPDiceRecordInfo::initWithCoder(item));
    return 0;
}
