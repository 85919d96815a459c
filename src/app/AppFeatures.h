// Every feature connected to the core, as the program runs them: the start-up ads, the dice game
// with the settings panel, the red-envelope game and the dinner-party feed (app/AppEntries.h).
// Not part of the core library: it is the library pg_features, which links them all.
//
// Main thread only.
#pragma once

void connectAppFeatures();

// Starts what the first screen will need on background queues (its pictures), once the screen and
// the folder of kept pictures are set.
void prepareFirstScreen();
