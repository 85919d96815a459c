// The start-up ad screen as the screen every launch passes through first (app/AppEntries.h).
//
// Main thread only.
#pragma once

void connectLaunchAdEntries();
