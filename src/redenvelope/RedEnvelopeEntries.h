// The red-envelope menu as the home menu opens it (app/AppEntries.h).
//
// Main thread only.
#pragma once

void connectRedEnvelopeEntries();
