#pragma once

class TForm1;

// Drivers of the find, find next and replace commands on the active document.
void RunFindCommand(TForm1 &form);
void RunFindNextCommand(TForm1 &form);
void RunReplaceCommand(TForm1 &form);
