// The start-up ad screen as the screen every launch passes through first (app/AppEntries.h).
//
// Main thread only.
#pragma once

void connectLaunchAdEntries();

// Starts making the pictures of the start-up screen's first frame on a background queue, once the
// screen and the folder of kept pictures are set: they are read while the window is made.
void prepareLaunchAdPictures();
