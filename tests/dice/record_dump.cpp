// Prints the dice game's stored throw history of an app home, newest first, one throw a line as
// its points in drawing order ("3,1,6,6,2"): how the end-to-end runs look into the record store.
//
//     dice_record_dump HOME
#include <cstdio>
#include <string>

#include "dice/JGPDiceRecordManager.h"
#include "kit/foundation/app_home.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dice_record_dump HOME\n");
        return 2;
    }
    kit::AppHome::setRoot(argv[1]);
    for (const auto& record : JGPDiceRecordManager::sharedInstance()->recordInfoList()) {
        std::string line;
        for (const auto& die : record->diceList()) {
            if (!line.empty()) line += ",";
            line += die->description();
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
