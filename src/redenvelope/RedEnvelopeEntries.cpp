/*
 * Installs the home menu's factory, which builds a new red-envelope menu on every call.
 */
#include "redenvelope/RedEnvelopeEntries.h"

#include "app/AppEntries.h"
#include "redenvelope/JGPRedEnvelopeViewController.h"

void connectRedEnvelopeEntries() {
    AppEntries::shared().redEnvelopeMenu = [] { return JGPRedEnvelopeViewController::make(); };
}
