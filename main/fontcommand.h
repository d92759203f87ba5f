#pragma once

class TForm1;

// The editor font command: choose, store and apply the font to every editor.
void RunFontCommand(TForm1 &form);
