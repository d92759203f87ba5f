#pragma once

#include "versionfile.h"

class QWidget;
class TForm2;

// The version check at the first showing: fetches the version file and, when it announces a
// newer version, asks in the prompt window placed from the main window whether to update. True
// when the updater has been written and started: the caller then ends the program.
bool runVersionCheck(TForm2 &prompt, const QWidget &mainWindow);
