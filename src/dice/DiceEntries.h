// The dice game and the settings panel as the home menu opens them (app/AppEntries.h).
//
// Main thread only.
#pragma once

void connectDiceEntries();
