/*
 * Gives the app's entry table a factory that makes a fresh dinner-party list page.
 */
#include "content/ContentEntries.h"

#include "app/AppEntries.h"
#include "content/JGPDinnerPartyViewController.h"

void connectContentEntries() {
    AppEntries::shared().dinnerPartyList = [] { return JGPDinnerPartyViewController::make(); };
}
