/*
 * Fills the core's entry table from each feature library in turn, and starts the start-up ad
 * feature's picture preparation.
 */
#include "app/AppFeatures.h"

#include "content/ContentEntries.h"
#include "dice/DiceEntries.h"
#include "launchad/LaunchAdEntries.h"
#include "redenvelope/RedEnvelopeEntries.h"

void connectAppFeatures() {
    connectLaunchAdEntries();
    connectDiceEntries();
    connectRedEnvelopeEntries();
    connectContentEntries();
}

void prepareFirstScreen() {
    prepareLaunchAdPictures();
}
