#include "fontcommand.h"

#include "Unit1.h"

void RunFontCommand(TForm1 &) {}
