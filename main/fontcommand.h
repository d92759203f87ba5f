#pragma once

class TForm1;

// The editor font command: reload the settings, let the user choose a font starting from the
// stored one, store it, reload, and give every open editor the font as stored.
void RunFontCommand(TForm1 &form);
