#include "searchcommands.h"

#include "Unit1.h"

void RunFindCommand(TForm1 &) {}
void RunFindNextCommand(TForm1 &) {}
void RunReplaceCommand(TForm1 &) {}
