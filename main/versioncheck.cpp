#include "versioncheck.h"

#include "Unit1.h"

void RunVersionCheck(TForm1 &) {}
void CleanUpUpdater() {}
