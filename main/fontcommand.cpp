#include "fontcommand.h"

#include "Unit1.h"
#include "fontdialog.h"
#include "fonttext.h"
#include "memo.h"
#include "premene.h"
#include "settingsstore.h"

void RunFontCommand(TForm1 &form)
{
    FontDialog &dialog = *form.FontDialog1;
    form.LoadSettings();
    ApplyFontLines(dialog.Font, dialog.FontColor);
    if (!dialog.Execute())
        return;
    settingsstore::StoreFont(FontToText(dialog.Font, dialog.FontColor));

    // The editors get the font as it was stored and read back, not the dialog's: a combination
    // of styles, which the stored text cannot hold, must not reach them.
    form.LoadSettings();
    const int count = form.documentCount();
    for (int index = 0; index < count; ++index) {
        form.activateTab(index);
        ApplyFontLines(*premene::DocEditors[form.ActiveSlot()]);
    }
    // The last tab stays active.
}
