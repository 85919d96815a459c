// The nibs of the settings panel's rows.
#pragma once

// Registers the nibs "JGPSettingTableViewCell", "JGPSettingDictNumTableViewCell" and
// "JGPSettingMoreTableViewCell" (once; later calls do nothing).
void registerJGPSettingCellNibs();
