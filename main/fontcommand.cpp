/*
 * Carries the stored font lines into an editor or the font dialog, and an accepted choice back
 * into the store.
 */
#include "fontcommand.h"

#include "fontdialog.h"
#include "fonttext.h"
#include "memo.h"
#include "settingsstore.h"

void ApplyFontLines(Memo &editor)
{
    QFont font = editor.font();
    TColor color = editor.FontColor();
    ApplyFontLines(font, color);
    editor.setFont(font);
    editor.SetFontColor(color);
}

bool runFontCommand(FontDialog &dialog)
{
    settingsstore::LoadSettings();
    ApplyFontLines(dialog.Font, dialog.FontColor);
    if (!dialog.Execute())
        return false;
    // A cancelled dialog returns before this, so the stored font stays.
    settingsstore::storeFont(fontToText(dialog.Font, dialog.FontColor));
    settingsstore::LoadSettings();
    return true;
}
