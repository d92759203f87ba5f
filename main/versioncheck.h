#pragma once

class TForm1;

// The version check at the first showing: may offer the update, write and start the updater
// and ask the program to end.
void RunVersionCheck(TForm1 &form);
// Removes a leftover updater.
void CleanUpUpdater();
