#pragma once

class FontDialog;
class Memo;

// premene::FontLines over an editor's font and text colour.
void ApplyFontLines(Memo &editor);

// The editor font command up to the store: reload the settings, let the user choose a font
// starting from the stored one, store it and reload. True when a font was stored: the caller
// then gives every open editor the font as stored (ApplyFontLines), not the chooser's, since a
// combination of styles, which the stored text cannot hold, must not reach them.
bool runFontCommand(FontDialog &dialog);
