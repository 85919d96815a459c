// The history of opened throws: newest first, at most 10, kept in the user defaults under
// "kJGPDiceRecordsKey" so that it survives restarts.
//
// Stored form: data holding a binary property list whose root is the array of records, newest
// first; each record is a dictionary tagged "$class" = "JGPDiceRecordInfo" whose
// "kJGPDiceRecordInfoKeyList" holds dictionaries tagged "$class" = "JGPDice" with the integer
// "kJGPDiceKeyPoint". Reading checks the shape only: damaged or foreign data gives an empty
// history, and records that do not have the shape of a throw are dropped.
#pragma once

#include <memory>
#include <vector>

#include "dice/JGPDiceRecordInfo.h"

class JGPDiceRecordManager {
  public:
    static constexpr const char* kRecordsKey = "kJGPDiceRecordsKey";
    static constexpr size_t kMaxRecords = 10;

    using RecordList = std::vector<std::shared_ptr<JGPDiceRecordInfo>>;

    // The one store; the first call reads the stored history.
    static std::shared_ptr<JGPDiceRecordManager> sharedInstance();
    // Drops the store, so that the next sharedInstance() reads the stored history again.
    static void resetSharedInstanceForTesting();

    // Puts the record first, drops the oldest beyond 10 and writes the history to disk at once.
    // A null record is ignored.
    void addNewRecord(std::shared_ptr<JGPDiceRecordInfo> record);
    // Empties the history and removes the stored value, on disk at once.
    void clearRecord();
    // Reads the stored history into the list (empty when there is none or it is unreadable).
    void fetchRecord();
    // Writes the whole list and flushes the user defaults.
    void saveRecord();

    // The live list, index 0 = newest.
    RecordList& recordInfoList() { return recordInfoList_; }
    const RecordList& recordInfoList() const { return recordInfoList_; }
    void setRecordInfoList(RecordList list) { recordInfoList_ = std::move(list); }

  private:
    RecordList recordInfoList_;
};
